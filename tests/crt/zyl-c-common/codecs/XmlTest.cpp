// The XML reader: the visiting order, attributes, bodies, depth and the
// documents it must refuse; a generated document against Python's ElementTree.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PeerTools.h"
#include "zyl/common/common_library.h"
#include "zyl/common/error.h"
#include "zyl/common/xml_parser.h"

namespace {

std::string S(const zyl_byte_cursor& c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Walks the whole document into one line per element: depth, name,
// attributes, and for leaves (no "<" in the body) the body.
struct Walk {
  // One line per visited element, parents before children. OnNode raises depth around the visit of
  // the children, so it is back at its old value when a node is done.
  std::vector<std::string> lines;
  int depth = 0;
  bool stop_at_root = false;
};

// Visits a node and its children by passing itself to zyl_xml_node_traverse. Returning false stops
// the walk, which is how a failure further down reaches the outer levels.
bool OnNode(zyl_xml_parser* parser, zyl_xml_node* node, void* user) {
  Walk* walk = static_cast<Walk*>(user);
  zyl_byte_cursor name;
  zyl_xml_node_get_name(node, &name);
  std::string line = std::to_string(walk->depth) + " " + S(name);
  for (size_t i = 0; i < zyl_xml_node_get_num_attributes(node); ++i) {
    zyl_xml_attribute attribute;
    zyl_xml_node_get_attribute(node, i, &attribute);
    line += " " + S(attribute.name) + "=" + S(attribute.value);
  }
  // Stops before the body is looked at, so the children are never visited.
  if (walk->stop_at_root) {
    walk->lines.push_back(line);
    return false;
  }
  // A peek at the body decides between a leaf and an inner node.
  zyl_byte_cursor rest = node->doc_at_body;
  const void* lt = memchr(rest.ptr, '<', rest.len);
  // The first "<" of the body tells the two apart. In "t</b>" a slash follows it, so the closing
  // tag comes before any child; in "<b>t</b></a>" a child starts there. An empty element has no
  // body and is a leaf at once.
  bool leaf = node->is_empty_element || (lt != nullptr && static_cast<const uint8_t*>(lt)[1] == '/');
  if (leaf) {
    zyl_byte_cursor body;
    if (zyl_xml_node_as_body(parser, node, &body) != ZYL_OP_SUCCESS) return false;
    line += " [" + S(body) + "]";
    walk->lines.push_back(line);
    return true;
  }
  walk->lines.push_back(line);
  ++walk->depth;
  int rc = zyl_xml_node_traverse(parser, node, OnNode, walk);
  // Lowered before the result is tested, so depth is also right after a failed traverse.
  --walk->depth;
  return rc == ZYL_OP_SUCCESS;
}

// A max_depth of 0 selects the parser's own limit. The document must outlive the parse, since the
// options hold a cursor into it.
int ParseDoc(const std::string& doc, Walk* walk, size_t max_depth = 0) {
  zyl_xml_parser_options options = {zyl_byte_cursor_from_array(doc.data(), doc.size()), max_depth};
  zyl_xml_parser* parser = zyl_xml_parser_new(zyl_default_allocator(), &options);
  int rc = zyl_xml_parser_parse(parser, OnNode, walk);
  zyl_xml_parser_destroy(parser);
  return rc;
}

class Xml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zyl_common_library_init(zyl_default_allocator()); }
  static void TearDownTestSuite() { zyl_common_library_clean_up(); }
};

// Entities stay as written in bodies and attribute values: "&amp;&#65;" comes back unchanged.
// Attribute values may lack quotes, and ten attributes on one element are still accepted.
TEST_F(Xml, DocumentsThatParse) {
  struct Case {
    const char* doc;
    std::vector<std::string> lines;
  } cases[] = {
      {"<?xml version=\"1.0\"?><a x=\"1\" y=\"2\"><b>t</b></a>", {"0 a x=1 y=2", "1 b [t]"}},
      {"<!DOCTYPE r><r><e>&amp;&#65;</e><e k=\"&lt;\"/></r>", {"0 r", "1 e [&amp;&#65;]", "1 e k=&lt; []"}},
      // Names that begin alike and nested same-name elements.
      {"<a><ab/></a>", {"0 a", "1 ab []"}},
      {"<a><ab>1</ab><a>2</a></a>", {"0 a", "1 ab [1]", "1 a [2]"}},
      {"<a><b><b>x</b></b><c/></a>", {"0 a", "1 b", "2 b [x]", "1 c []"}},
      {"<r a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10></r>", {"0 r a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 []"}},
  };
  for (const Case& k : cases) {
    Walk walk;
    EXPECT_EQ(ZYL_OP_SUCCESS, ParseDoc(k.doc, &walk)) << k.doc;
    EXPECT_EQ(k.lines, walk.lines) << k.doc;
  }
}

TEST_F(Xml, SkippedBodiesFindTheirOwnClosingTag) {
  // Only the root callback runs; the body with look-alike names is skipped.
  // "<ab" is not a nested "<a": counted as one, the skip would look for a
  // second "</a>" and refuse a valid document; "<a/>" has no body to close.
  struct Root {
    static bool Fn(zyl_xml_parser*, zyl_xml_node* node, void* user) {
      *static_cast<std::string*>(user) = S(node->name);
      return true;
    }
  };
  // In the second document the pair "<a></a>" adds one nested level and "<ab>" and "<a/>" add
  // none. In the third, "<a >" with a space does count as nested, so the first "</a>" belongs to
  // it and the second closes the root.
  for (const char* doc : {"<a><ab/></a>", "<a><ab></ab><a></a><a/></a>", "<a x=\"1\"><a >t</a></a>"}) {
    std::string seen;
    zyl_xml_parser_options options = {zyl_byte_cursor_from_c_str(doc), 0};
    zyl_xml_parser* parser = zyl_xml_parser_new(zyl_default_allocator(), &options);
    EXPECT_EQ(ZYL_OP_SUCCESS, zyl_xml_parser_parse(parser, Root::Fn, &seen)) << doc;
    EXPECT_EQ("a", seen);
    zyl_xml_parser_destroy(parser);
  }
}

// False from the root callback is a request to stop, not an error, so the parse reports success
// and "b" does not appear in the lines.
TEST_F(Xml, RootCallbackReturningFalseStopsWithSuccess) {
  Walk walk;
  walk.stop_at_root = true;
  EXPECT_EQ(ZYL_OP_SUCCESS, ParseDoc("<a><b/></a>", &walk));
  EXPECT_EQ(std::vector<std::string>{"0 a"}, walk.lines);
}

// In order: nesting beyond the default depth, one attribute more than the ten that parse, a root
// that is never closed, a closing tag of another name, an unfinished tag, an unfinished
// declaration, and two tags without a name.
TEST_F(Xml, DocumentsThatAreRefused) {
  std::string deep;
  for (int i = 0; i < 25; ++i) deep += "<n>";
  deep += "x";
  for (int i = 0; i < 25; ++i) deep += "</n>";
  const std::string eleven = "<r a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11></r>";
  for (const std::string& doc : {deep, eleven, std::string("<a><b>t</b>"), std::string("<a>t</b>"),
                                 std::string("<a"), std::string("<?xml "), std::string("<>t</>"),
                                 std::string("< a=1>t</>")}) {
    Walk walk;
    EXPECT_EQ(ZYL_OP_ERR, ParseDoc(doc, &walk)) << doc;
    EXPECT_EQ(ZYL_ERROR_MALFORMED_INPUT_STRING, zyl_last_error()) << doc;
  }
  // The same depth parses with a larger limit.
  Walk walk;
  // With a limit of 30 the 25 levels succeed, which shows that the depth alone caused the refusal
  // above.
  EXPECT_EQ(ZYL_OP_SUCCESS, ParseDoc(deep, &walk, 30));
}

TEST_F(Xml, NullArgumentsAreRefused) {
  zyl_xml_parser_options options = {zyl_byte_cursor_from_c_str("<a/>"), 0};
  zyl_xml_parser* parser = zyl_xml_parser_new(zyl_default_allocator(), &options);
  EXPECT_EQ(ZYL_OP_ERR, zyl_xml_parser_parse(parser, nullptr, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  // The node is all zeros, so the calls have to refuse the null argument without relying on the
  // node's content.
  zyl_xml_node node = {};
  EXPECT_EQ(ZYL_OP_ERR, zyl_xml_node_traverse(parser, &node, nullptr, nullptr));
  EXPECT_EQ(ZYL_OP_ERR, zyl_xml_node_get_name(&node, nullptr));
  EXPECT_EQ(ZYL_OP_ERR, zyl_xml_node_get_attribute(&node, 0, nullptr));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  zyl_xml_parser_destroy(parser);
}

// A random tree of elements with attributes and text bodies, as ElementTree
// reads it.
TEST_F(Xml, GeneratedDocumentEqualsElementTree) {
  std::mt19937 rng(17);
  // Several names are prefixes of others, such as "Err" of "Error" and "C" of "Code", so a tag
  // search that compares just the beginning would go wrong.
  const char* names[] = {"Error", "Err", "Code", "Message", "Credentials", "C", "Expiration"};
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // A std::function captured by reference, because the lambda has to call itself for the children.
  std::function<void(int)> element = [&](int depth) {
    std::string name = names[rng() % 7];
    doc += "<" + name;
    // The limit is drawn again at each test. Its largest value is 2, so an element gets at most
    // the attributes a0 and a1, and no name occurs twice.
    for (unsigned a = 0; a < rng() % 3; ++a) doc += " a" + std::to_string(a) + "=\"v" + std::to_string(rng() % 100) + "\"";
    doc += ">";
    // Depth 4 always ends in text, which bounds the tree at five levels. Other elements get one to
    // three children, so text and children never mix.
    if (depth >= 4 || rng() % 3 == 0) {
      doc += "text" + std::to_string(rng() % 1000);
    } else {
      unsigned children = 1 + rng() % 3;
      for (unsigned c = 0; c < children; ++c) element(depth + 1);
    }
    doc += "</" + name + ">";
  };
  element(0);
  Walk walk;
  ASSERT_EQ(ZYL_OP_SUCCESS, ParseDoc(doc, &walk)) << doc;
  // The document is a single input; hex encoding keeps its newline from splitting it. The values
  // contain no entities, so the raw text of this parser and the decoded text of ElementTree agree.
  std::vector<std::string> expected = crt_peer::PythonPerLine(
      "import xml.etree.ElementTree as ET\n"
      "def walk(e, d):\n"
      "    line = str(d) + ' ' + e.tag + ''.join(' %s=%s' % kv for kv in e.attrib.items())\n"
      "    if len(e) == 0:\n"
      "        emit(line + ' [' + (e.text or '') + ']')\n"
      "    else:\n"
      "        emit(line)\n"
      "        for c in e: walk(c, d + 1)\n"
      "walk(ET.fromstring(data), 0)",
      {doc});
  EXPECT_EQ(expected, walk.lines);
}

}  // namespace
