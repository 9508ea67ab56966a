/*
 * Checks parsing, editing and writing of XML, and compares parsed trees with what Python's
 * ElementTree reads from the same bytes. One script makes a pseudo-random reply and prints one
 * line per element; Walk prints the same format here, so the two texts must be equal. The document
 * is then written out again, and a second script prints that tree beside the first one for
 * comparison. Since the format exists once in C++ and once in Python, both must be changed
 * together. The other tests use short literal documents for errors, entity decoding, building,
 * copying and moving.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "TestEnv.h"
#include "TestFiles.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/stream/SimpleStreamBuf.h"
#include "core/xml/XmlSerializer.h"

namespace {

using Zyl::Utils::Xml::DecodeEscapedXmlText;
using Zyl::Utils::Xml::XmlDocument;
using Zyl::Utils::Xml::XmlNode;
using sdk_test::ReadFile;
using sdk_test::WriteFile;

// Hex keeps spaces and line feeds in names and texts from breaking the line format, and it has to
// match the output of Python's hex method.
std::string HexText(const std::string& s) {
  return Zyl::Utils::HashingUtils::HexEncode(
      Zyl::Utils::ByteBuffer(reinterpret_cast<const unsigned char*>(s.data()), static_cast<uint32_t>(s.size())));
}

// tinyxml2 drops white-space-only texts and writes control characters in
// attributes raw (which readers normalise to spaces): the corpus has neither.
// One line per element in document order: depth, name, sorted attributes and,
// for leaves, the decoded text, all hex.
void Walk(XmlNode node, int depth, std::string& out) {
  for (; !node.IsNull(); node = node.NextNode()) {
    out += std::to_string(depth) + " " + HexText(node.GetName());
    // An empty value counts as absent, just as the Python side skips it with its test of e.get(a).
    for (const char* attr : {"id", "note"}) {
      const std::string value = node.GetAttributeValue(attr);
      if (!value.empty()) out += std::string(" ") + attr + "=" + HexText(value);
    }
    XmlNode child = node.FirstChild();
    // GetText leaves entities as they were written, so the text must be decoded before it can
    // equal Python's.
    if (child.IsNull()) out += " t=" + HexText(DecodeEscapedXmlText(node.GetText()));
    out += "\n";
    // Children come before the next sibling, which gives document order. A null child ends the
    // inner call at once, so no check is needed here.
    Walk(child, depth + 1, out);
  }
}

// Used by both scripts, so the maker and the checker print the same format. An element without
// children gets t= even when its text is empty, as in Walk.
const char* const PY_WALK =
    "def walk(e,d,out):\n"
    "  line=str(d)+' '+e.tag.encode().hex()\n"
    "  for a in ('id','note'):\n"
    "    if e.get(a): line+=' '+a+'='+e.get(a).encode().hex()\n"
    "  if len(e)==0: line+=' t='+(e.text or '').encode().hex()\n"
    "  out.append(line)\n"
    "  for c in e: walk(c,d+1,out)\n";

TEST(SdkXml, ServiceRepliesWalkAsPythonReadsThem) {
  const std::string dir = plenth_test::MakeTempDir("xml");
  // A text of white space alone gets a v in front, and the note attribute loses its returns, line
  // feeds and tabs; this is how the corpus keeps to the limits described above Walk. Carriage
  // returns are written as &#xD; because a parser turns raw ones into line feeds. The expected
  // lines come from parsing the final bytes, not from the tree in memory.
  WriteFile(dir + "/make.py",
            std::string("import random,sys,xml.etree.ElementTree as ET\n") + PY_WALK +
                "random.seed(5)\n"
                "alpha=['a','Z','&','<','>','\"',\"'\",' ','\\n','\\r\\n','\\u00e9','\\u4e2d','\\U0001F600',']]>','&amp;','#xA;','\\t']\n"
                "def txt():\n"
                "  t=''.join(random.choice(alpha) for _ in range(random.randint(0,12)))\n"
                "  return t if t.strip() or not t else 'v'+t\n"
                "root=ET.Element('DescribeClustersResponse',{'version':'2012-12-01'})\n"
                "res=ET.SubElement(root,'DescribeClustersResult'); cl=ET.SubElement(res,'Clusters')\n"
                "for i in range(40):\n"
                "  m=ET.SubElement(cl,'Cluster',{'id':str(i),'note':txt().replace('\\r','').replace('\\n','').replace('\\t','')})\n"
                "  for k in range(random.randint(0,4)):\n"
                "    ET.SubElement(m,random.choice(['Endpoint','Port','Name','Tag'])).text=txt() or None\n"
                "ET.SubElement(root,'ResponseMetadata').text='req-1'\n"
                "data=ET.tostring(root,encoding='utf-8',xml_declaration=True)\n"
                "data=data.replace(b'\\r',b'&#xD;')\n"
                "open(sys.argv[1],'wb').write(data)\n"
                "out=[]; walk(ET.fromstring(data),0,out); print('\\n'.join(out))\n");
  // Prints the tree that was written back, a line with two hyphens, and then the original tree
  // with its line endings normalised. The pair of return and line feed is replaced first, so that
  // it becomes one line feed and not two.
  WriteFile(dir + "/check.py", std::string("import sys,xml.etree.ElementTree as ET\n") + PY_WALK +
                                   "out=[]; walk(ET.fromstring(open(sys.argv[1],'rb').read()),0,out)\n"
                                   "orig=ET.fromstring(open(sys.argv[2],'rb').read())\n"
                                   "for e in orig.iter():\n"
                                   "  if e.text: e.text=e.text.replace('\\r\\n','\\n').replace('\\r','\\n')\n"
                                   "out.append('--'); walk(orig,0,out)\n"
                                   "print('\\n'.join(out))\n");
  std::string expected;
  ASSERT_EQ(0, plenth_test::RunCommand("/usr/bin/python3 " + dir + "/make.py " + dir + "/reply.xml", &expected));

  // Read from a stream positioned after a prefix that is not part of the reply.
  Zyl::SimpleStringStream stream("IGNORED" + ReadFile(dir + "/reply.xml"));
  // IGNORED has seven characters, so the stream now stands on the first byte of the reply; parsing
  // has to begin there and not at the start.
  stream.seekg(7);
  XmlDocument doc = XmlDocument::CreateFromXmlStream(stream);
  ASSERT_TRUE(doc.WasParseSuccessful()) << doc.GetErrorMessage();
  EXPECT_EQ("", doc.GetErrorMessage());
  std::string walked;
  Walk(doc.GetRootElement(), 0, walked);
  EXPECT_EQ(expected, walked);
  EXPECT_EQ("req-1", doc.GetRootElement().FirstChild("ResponseMetadata").GetText());
  XmlNode clusters = doc.GetRootElement().FirstChild("DescribeClustersResult").FirstChild("Clusters");
  // Ids count from 0, so the second Cluster has id 1.
  EXPECT_EQ("1", clusters.FirstChild("Cluster").NextNode("Cluster").GetAttributeValue("id"));
  EXPECT_EQ("Clusters", clusters.FirstChild().Parent().GetName());
  // In tinyxml2 the parent of the root element is the document itself, but here it shows as a null
  // node.
  EXPECT_TRUE(doc.GetRootElement().Parent().IsNull());
  EXPECT_EQ("", clusters.GetAttributeValue("absent"));

  // Written back (its own declaration kept, no second one), Python reads the same tree.
  EXPECT_EQ(0u, doc.ConvertToString().find("<?xml version='1.0' encoding='utf-8'?>"));
  // The search starts at 1 to pass over the declaration at position 0.
  EXPECT_EQ(std::string::npos, doc.ConvertToString().find("<?xml", 1));
  WriteFile(dir + "/back.xml", doc.ConvertToString());
  std::string reread;
  // Carriage returns in texts are written raw, so readers see line feeds there.
  ASSERT_EQ(0, plenth_test::RunCommand(
                   "/usr/bin/python3 " + dir + "/check.py " + dir + "/back.xml " + dir + "/reply.xml", &reread));
  const size_t cut = reread.find("\n--\n");
  ASSERT_NE(std::string::npos, cut);
  // The separator takes four characters, so the second tree starts at cut + 4. The first part runs
  // to cut + 1 to include its last line feed, because the second part ends with the one that print
  // adds. No line of a tree can be mistaken for the separator, since each starts with its depth.
  EXPECT_EQ(reread.substr(cut + 4), reread.substr(0, cut + 1));
}

TEST(SdkXml, ErrorsAndTexts) {
  const std::pair<const char*, const char*> errors[] = {{"", "XML_ERROR_EMPTY_DOCUMENT"},
                                                        {"<a><b></a>", "XML_ERROR_MISMATCHED_ELEMENT"},
                                                        {"<a x=1/>", "XML_ERROR_PARSING_ATTRIBUTE"},
                                                        {"<a>", "XML_ERROR_MISMATCHED_ELEMENT"},
                                                        {"<a/>", ""}};
  for (const auto& e : errors) {
    const XmlDocument doc = XmlDocument::CreateFromXmlString(e.first);
    // An empty expected name stands for success, so each row checks the flag and the message
    // together.
    EXPECT_EQ(e.second[0] == '\0', doc.WasParseSuccessful()) << e.first;
    EXPECT_EQ(e.second, doc.GetErrorMessage()) << e.first;
  }
  // After a failed parse the root is a null node that can still be queried.
  EXPECT_TRUE(XmlDocument::CreateFromXmlString("").GetRootElement().IsNull());

  const XmlDocument doc = XmlDocument::CreateFromXmlString(
      "<r><e>a &amp; b</e><c><![CDATA[x<y]]></c><m>1<i>2</i></m><n/><!-- note --></r>");
  XmlNode e = doc.GetRootElement().FirstChild("e");
  EXPECT_EQ("a &amp; b", e.GetText());
  EXPECT_EQ("a & b", DecodeEscapedXmlText(e.GetText()));
  // A CDATA section comes back with its markers, since GetText returns the text as written.
  EXPECT_EQ("<![CDATA[x<y]]>", e.NextNode().GetText());
  // An element with children gives its content as printed markup, and the line feed at the end
  // belongs to that output.
  EXPECT_EQ("1<i>2</i>\n", doc.GetRootElement().FirstChild("m").GetText());
  XmlNode n = doc.GetRootElement().FirstChild("n");
  // HasNextNode counts the comment after n, whereas NextNode looks for elements only. A true
  // result therefore does not promise an element, so loops should test IsNull, as Walk does.
  EXPECT_TRUE(n.HasNextNode());
  EXPECT_TRUE(n.NextNode().IsNull());
  EXPECT_FALSE(n.HasChildren());
  EXPECT_EQ("", XmlDocument().GetRootElement().GetText());

  // "&amp;#xA;" is the text "&#xA;" and stays so: decoding one entity at a
  // time over the whole text would turn it into a line feed.
  const std::pair<const char*, const char*> decodes[] = {
      {"&quot;&apos;&lt;&gt;&amp;&#xA;&#xD;", "\"'<>&\n\r"}, {"&amp;lt;", "&lt;"}, {"&amp;#xA;", "&#xA;"},
      {"&#10;&copy;&", "&#10;&copy;&"},                        {"", ""}};
  // What one entity decodes to is not read again, so &amp;lt; gives &lt; and not a bare less-than
  // sign. References outside the handled set, such as &#10; and &copy;, stay as they are, and so
  // does a lone ampersand.
  for (const auto& d : decodes) EXPECT_EQ(d.second, DecodeEscapedXmlText(d.first)) << d.first;
}

TEST(SdkXml, BuildCopyAndMove) {
  XmlDocument doc = XmlDocument::CreateWithRootNode("Root");
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root/>\n", doc.ConvertToString());
  XmlNode root = doc.GetRootElement();
  XmlNode a = root.CreateChildElement("A");
  a.SetText("x & y");
  // A second SetText adds to the first, so the element holds x & y<z>, which is escaped on
  // writing. Setting an attribute twice, by contrast, replaces its value.
  a.SetText("<z>");
  a.SetAttributeValue("k", "v\"1");
  a.SetAttributeValue("k", "v2");
  XmlNode b = a.CreateSiblingElement("B");
  EXPECT_EQ("Root", b.Parent().GetName());
  b.SetName("C");
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n    <A k=\"v2\">x &amp; y&lt;z&gt;</A>\n    <C/>\n</Root>\n",
            doc.ConvertToString());

  XmlDocument copy(doc);
  // Nodes are handles into their document, so a rename through a temporary changes copy itself.
  // The next check shows that the copy shares no nodes with doc.
  copy.GetRootElement().FirstChild().SetName("Changed");
  EXPECT_EQ("A", doc.GetRootElement().FirstChild().GetName());
  XmlDocument target = XmlDocument::CreateWithRootNode("Old");
  target = copy;
  EXPECT_EQ("Changed", target.GetRootElement().FirstChild().GetName());
  // A copy (not a move, which would only swap) from a document-less source.
  const XmlDocument empty;
  target = empty;
  // Assigning from an empty document discards the old tree. A document with no content counts as
  // parsed, prints as nothing and has a null root.
  EXPECT_EQ("", target.ConvertToString());
  EXPECT_TRUE(target.WasParseSuccessful());
  EXPECT_TRUE(target.GetRootElement().IsNull());
  XmlDocument moved(std::move(copy));
  // A document that has been moved from behaves like an empty one.
  EXPECT_EQ("", copy.ConvertToString());
  EXPECT_EQ("Root", moved.GetRootElement().GetName());
  target = std::move(moved);
  EXPECT_EQ("Root", target.GetRootElement().GetName());
}

}  // namespace
