// The XML reader. Structure is found by searching for "<" and ">"; an element
// body that no callback asked for is skipped to its matching closing tag.
#include "zyl/common/xml_parser.h"

#include <string.h>

#include "zyl/common/error.h"
#include "zyl/common/logging.h"

namespace {

// Parses an XML document in one forward pass, handing elements to callbacks as they are met. A
// single cursor in the parser marks the unread text; reading a tag, skipping a body and taking a
// body as text all work by moving it. Parsing skips the prolog, reads the root tag and calls the
// root's callback, which may descend into the children with a callback for them, take the body as
// raw text, or do neither and have it skipped. Descending nests on the C++ call stack and is
// mirrored by a stack of callbacks whose top serves the current level. Names, values and bodies
// are cursors into the caller's text, so that text must outlive the parser and whatever was read
// from it.
const size_t kDefaultMaxDepth = 20;
const size_t kMaxAttributes = 10;
// One piece for the element name plus one per attribute: 10 attributes make 11 pieces.
const size_t kMaxTagPieces = kMaxAttributes + 1;
const size_t kMaxNameLen = 256;

// One level of descent: the function to call for elements at that level and the caller's pointer
// passed back to it.
struct CallbackEntry {
  zyl_xml_parser_on_node_encountered_fn* callback;
  void* user_data;
};

}  // namespace

struct zyl_xml_parser {
  zyl_allocator* allocator;
  // The unread rest of the document. Starting a parse does not rewind it, so a second parse goes
  // on where the first one ended.
  zyl_byte_cursor doc;
  zyl_array_list callback_stack;
  // Backing storage for the attribute list of whichever start tag was read last. Reading a child's
  // tag overwrites its parent's attributes, so a callback must fetch those it needs before it
  // traverses the node.
  zyl_xml_attribute attributes[kMaxAttributes];
  zyl_byte_cursor split_scratch[kMaxTagPieces];
  size_t max_depth;
  // Kept here because callbacks return only a go-on flag: a failure inside a nested call reaches
  // the outer levels through this field.
  int error;
  // Set once a callback returns false and cleared when a parse starts, so one refusal ends the
  // loops at every level. It is not an error: the parse can still return success.
  bool stop_parsing;
};

namespace {

// Records the failure in the parser as well as raising it, so that the traversal loops stop and
// the parse returns it even if a callback ignores the result.
int Invalid(zyl_xml_parser* parser) {
  ZYL_LOGF_ERROR(ZYL_LS_COMMON_XML_PARSER, "XML document is invalid.");
  parser->error = ZYL_OP_ERR;
  return zyl_raise_error(ZYL_ERROR_MALFORMED_INPUT_STRING);
}

// Returns an offset from the cursor's start, or -1. The length test comes first because an empty
// cursor may hold a null pointer, which memchr must not be given.
ptrdiff_t FindByte(const zyl_byte_cursor& c, uint8_t b) {
  if (c.len == 0) {
    return -1;
  }
  const void* at = memchr(c.ptr, b, c.len);
  return at == nullptr ? -1 : static_cast<const uint8_t*>(at) - c.ptr;
}

ptrdiff_t FindText(const zyl_byte_cursor& c, const uint8_t* text, size_t len) {
  if (len == 0 || c.len < len) {
    return -1;
  }
  for (size_t i = 0; i + len <= c.len; ++i) {
    if (c.ptr[i] == text[0] && memcmp(c.ptr + i, text, len) == 0) {
      return static_cast<ptrdiff_t>(i);
    }
  }
  return -1;
}

// Does no bounds check: n must not exceed the length, or the unsigned subtraction wraps to a huge
// value.
void Advance(zyl_byte_cursor* c, size_t n) {
  c->ptr += n;
  c->len -= n;
}

// On success the document is either empty or starts at the "<" of the first real element. An empty
// document passes, but text without any tag is invalid.
int SkipProlog(zyl_xml_parser* parser) {
  while (parser->doc.len > 0) {
    ptrdiff_t open = FindByte(parser->doc, '<');
    ptrdiff_t close = FindByte(parser->doc, '>');
    if (open < 0 || close < 0) {
      return Invalid(parser);
    }
    Advance(&parser->doc, static_cast<size_t>(open));
    if (parser->doc.len > 1 && (parser->doc.ptr[1] == '?' || parser->doc.ptr[1] == '!')) {
      // Past the declaration's ">" (searched from its "<").
      ptrdiff_t end = FindByte(parser->doc, '>');
      if (end < 0) {
        return Invalid(parser);
      }
      Advance(&parser->doc, static_cast<size_t>(end) + 1);
      continue;
    }
    break;
  }
  return ZYL_OP_SUCCESS;
}

// Reads the next start tag into node. 1 when one was read, 0 when the
// document holds no further "<", -1 on invalid markup.
int ReadStartTag(zyl_xml_parser* parser, zyl_xml_node* node) {
  ptrdiff_t open = FindByte(parser->doc, '<');
  if (open < 0) {
    return 0;
  }
  // Works on a copy, so the parser's position stays unchanged if the tag turns out to have no ">".
  // The search starts after the "<", so a ">" in the text before the tag is not mistaken for its
  // end.
  zyl_byte_cursor after_open = parser->doc;
  Advance(&after_open, static_cast<size_t>(open) + 1);
  ptrdiff_t close = FindByte(after_open, '>');
  if (close < 0) {
    return Invalid(parser);
  }
  zyl_byte_cursor decl = {static_cast<size_t>(close), after_open.ptr};
  parser->doc = after_open;
  Advance(&parser->doc, static_cast<size_t>(close) + 1);

  memset(node, 0, sizeof(*node));
  // "<name/>" is an element without a body; read as a start tag it would send
  // the parser looking for a "</name/>" that no document holds.
  if (decl.len > 0 && decl.ptr[decl.len - 1] == '/') {
    node->is_empty_element = true;
    --decl.len;
  }
  size_t pieces = 0;
  size_t start = 0;
  // Runs one step past the last byte so the final piece is closed too: "a x=1" gives "a" and
  // "x=1". The limit is tested before a piece is stored, which keeps the writes inside
  // split_scratch.
  for (size_t i = 0; i <= decl.len; ++i) {
    if (i == decl.len || decl.ptr[i] == ' ') {
      if (pieces == kMaxTagPieces) {
        return Invalid(parser);
      }
      parser->split_scratch[pieces].ptr = decl.ptr + start;
      parser->split_scratch[pieces].len = i - start;
      ++pieces;
      start = i + 1;
    }
  }
  // A tag without a name ("<>", "< a>") is refused: its closing tag would be
  // "</>", and every "<" of the document would count as a nested start.
  if (pieces == 0 || parser->split_scratch[0].len == 0) {
    return Invalid(parser);
  }
  node->name = parser->split_scratch[0];
  // The list has a fixed capacity, and it suffices: at most 11 pieces pass the loop above, and the
  // first is the name.
  zyl_array_list_init_static(&node->attributes, parser->attributes, kMaxAttributes, sizeof(zyl_xml_attribute));
  for (size_t p = 1; p < pieces; ++p) {
    zyl_byte_cursor piece = parser->split_scratch[p];
    ptrdiff_t eq = FindByte(piece, '=');
    zyl_xml_attribute attribute;
    // A piece without "=" becomes an attribute whose value stays an empty cursor.
    memset(&attribute, 0, sizeof(attribute));
    if (eq < 0) {
      attribute.name = piece;
    } else {
      zyl_byte_cursor value = piece;
      Advance(&value, static_cast<size_t>(eq) + 1);
      if (FindByte(value, '=') >= 0) {
        // More than two parts.
        continue;
      }
      attribute.name.ptr = piece.ptr;
      attribute.name.len = static_cast<size_t>(eq);
      // Quotes are trimmed from both ends by narrowing the cursor, without touching the text:
      // id="7" yields name id and value 7.
      while (value.len > 0 && value.ptr[0] == '"') {
        Advance(&value, 1);
      }
      while (value.len > 0 && value.ptr[value.len - 1] == '"') {
        --value.len;
      }
      attribute.value = value;
    }
    zyl_array_list_push_back(&node->attributes, &attribute);
  }
  // Remembers where the body begins, so that it can be taken as text later without depending on
  // the current position.
  node->doc_at_body = parser->doc;
  return 1;
}

bool IsNameEnd(uint8_t c) { return c == ' ' || c == '/' || c == '>'; }

// The next start tag of an element named like the one whose body is skipped,
// before limit; -1 when none. A longer name that merely begins the same way
// does not count: "<ab>" inside "<a>" would otherwise raise the depth, and
// the body of "<a>" would run past its own closing tag.
ptrdiff_t FindNestedOpen(const zyl_byte_cursor& doc, const uint8_t* open_tag, size_t open_len, size_t limit) {
  // The window ends at the closing tag already found, so a start tag beyond it is not counted as
  // nested.
  zyl_byte_cursor window = {limit, doc.ptr};
  size_t offset = 0;
  while (true) {
    zyl_byte_cursor rest = {window.len - offset, window.ptr + offset};
    ptrdiff_t at = FindText(rest, open_tag, open_len);
    if (at < 0) {
      return -1;
    }
    size_t pos = offset + static_cast<size_t>(at);
    // Looks at the byte after the name in the whole document, since that byte may lie just outside
    // the window.
    if (pos + open_len < doc.len && IsNameEnd(doc.ptr[pos + open_len])) {
      return static_cast<ptrdiff_t>(pos);
    }
    offset = pos + 1;
  }
}

// Moves the document past the closing tag that matches the element whose body
// starts at the document; *body_len gets the body's length.
int SkipToClosingTag(zyl_xml_parser* parser, const zyl_byte_cursor& name, size_t* body_len) {
  // Sized for the longest form, "</" + name + ">", which is three bytes more than the name. The
  // length check below must come before the copies.
  uint8_t open_tag[kMaxNameLen + 3];
  uint8_t close_tag[kMaxNameLen + 3];
  if (name.len > kMaxNameLen) {
    return Invalid(parser);
  }
  open_tag[0] = '<';
  memcpy(open_tag + 1, name.ptr, name.len);
  size_t open_len = name.len + 1;
  close_tag[0] = '<';
  close_tag[1] = '/';
  memcpy(close_tag + 2, name.ptr, name.len);
  close_tag[name.len + 2] = '>';
  size_t close_len = name.len + 3;
  if (parser->doc.len < close_len) {
    return Invalid(parser);
  }
  const uint8_t* body_start = parser->doc.ptr;
  size_t depth = 1;
  // Each round finds the next closing tag, then looks for a same-named start tag before it. For
  // "a" and the text "x<a>y</a>z</a>", the nested tag at 1 raises the depth to 2, the close at 5
  // lowers it to 1, and the close at 10 ends the loop with a body length of 10.
  while (depth > 0) {
    ptrdiff_t close = FindText(parser->doc, close_tag, close_len);
    if (close < 0) {
      return Invalid(parser);
    }
    ptrdiff_t nested = FindNestedOpen(parser->doc, open_tag, open_len, static_cast<size_t>(close));
    if (nested >= 0) {
      // Stepping over just the "<" is enough to keep the same start tag from being counted again.
      Advance(&parser->doc, static_cast<size_t>(nested) + 1);
      // A nested element written "<name/>" has no body of its own.
      ptrdiff_t tag_end = FindByte(parser->doc, '>');
      if (tag_end > 0 && parser->doc.ptr[tag_end - 1] == '/') {
        Advance(&parser->doc, static_cast<size_t>(tag_end) + 1);
      } else {
        ++depth;
      }
    } else {
      // At depth 1 this close belongs to the element itself; the length must be taken before the
      // document moves past it.
      if (depth == 1) {
        *body_len = static_cast<size_t>(parser->doc.ptr + close - body_start);
      }
      Advance(&parser->doc, static_cast<size_t>(close) + close_len);
      --depth;
    }
  }
  return ZYL_OP_SUCCESS;
}

// Calls the current level's callback and then makes sure the element's body has been passed. The
// body of an unprocessed element is skipped even when the callback asked to stop.
int VisitNode(zyl_xml_parser* parser, zyl_xml_node* node) {
  // Copied out of the list, because the callback may traverse the node and push onto the same
  // stack, which can move its storage.
  CallbackEntry top;
  zyl_array_list_back(&parser->callback_stack, &top);
  if (!top.callback(parser, node, top.user_data)) {
    parser->stop_parsing = true;
  }
  if (parser->error != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (!node->processed && !node->is_empty_element) {
    size_t body_len = 0;
    return SkipToClosingTag(parser, node->name, &body_len);
  }
  return ZYL_OP_SUCCESS;
}

}  // namespace

struct zyl_xml_parser* zyl_xml_parser_new(struct zyl_allocator* allocator, const struct zyl_xml_parser_options* options) {
  zyl_xml_parser* parser = static_cast<zyl_xml_parser*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_xml_parser)));
  if (parser == nullptr) {
    return nullptr;
  }
  parser->allocator = allocator;
  parser->doc = options->doc;
  // A max_depth of 0 selects the default of 20.
  parser->max_depth = options->max_depth != 0 ? options->max_depth : kDefaultMaxDepth;
  if (zyl_array_list_init_dynamic(&parser->callback_stack, allocator, 4, sizeof(CallbackEntry)) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, parser);
    return nullptr;
  }
  return parser;
}

void zyl_xml_parser_destroy(struct zyl_xml_parser* parser) {
  if (parser == nullptr) {
    return;
  }
  zyl_array_list_clean_up(&parser->callback_stack);
  zyl_mem_release(parser->allocator, parser);
}

int zyl_xml_parser_parse(struct zyl_xml_parser* parser, zyl_xml_parser_on_node_encountered_fn* on_node_encountered,
                         void* user_data) {
  if (on_node_encountered == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_COMMON_XML_PARSER, "'on_node_encountered' argument for zyl_xml_parser_parse is invalid.");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // Resets the state of an earlier run, so that an old error or stop request does not end this one
  // at once.
  zyl_array_list_clear(&parser->callback_stack);
  parser->error = ZYL_OP_SUCCESS;
  parser->stop_parsing = false;
  if (SkipProlog(parser) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  CallbackEntry entry = {on_node_encountered, user_data};
  if (zyl_array_list_push_back(&parser->callback_stack, &entry) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  zyl_xml_node root;
  int read = ReadStartTag(parser, &root);
  if (read == 1) {
    // The return value can be dropped: the failures it reports are also in parser->error, which is
    // returned below.
    VisitNode(parser, &root);
  }
  zyl_array_list_clear(&parser->callback_stack);
  return parser->error;
}

int zyl_xml_node_traverse(struct zyl_xml_parser* parser, struct zyl_xml_node* node,
                          zyl_xml_parser_on_node_encountered_fn* on_node_encountered, void* user_data) {
  if (on_node_encountered == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_COMMON_XML_PARSER, "Callback 'on_node_encountered' for zyl_xml_node_traverse is invalid.");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  // Set before any check, so that VisitNode does not try to skip the body again after this call.
  node->processed = true;
  if (node->is_empty_element) {
    return ZYL_OP_SUCCESS;
  }
  // The root's callback already takes one entry. With max_depth 2 the root can be traversed
  // (length 1), but a child with a body cannot (length 2).
  if (zyl_array_list_length(&parser->callback_stack) >= parser->max_depth) {
    return Invalid(parser);
  }
  CallbackEntry entry = {on_node_encountered, user_data};
  if (zyl_array_list_push_back(&parser->callback_stack, &entry) != ZYL_OP_SUCCESS) {
    parser->error = ZYL_OP_ERR;
    return ZYL_OP_ERR;
  }
  // Handles one child per round until the closing tag is consumed, leaving the document just after
  // the element, where the parent's loop continues. Text between children is passed over.
  while (!parser->stop_parsing && parser->error == ZYL_OP_SUCCESS) {
    ptrdiff_t open = FindByte(parser->doc, '<');
    ptrdiff_t close = open >= 0 ? FindByte(parser->doc, '>') : -1;
    if (open < 0 || close < 0) {
      Invalid(parser);
      break;
    }
    if (static_cast<size_t>(open) + 1 < parser->doc.len && parser->doc.ptr[open + 1] == '/') {
      // The node's own closing tag.
      zyl_byte_cursor from_open = parser->doc;
      Advance(&from_open, static_cast<size_t>(open));
      ptrdiff_t end = FindByte(from_open, '>');
      Advance(&from_open, static_cast<size_t>(end) + 1);
      parser->doc = from_open;
      break;
    }
    zyl_xml_node child;
    int read = ReadStartTag(parser, &child);
    if (read != 1) {
      if (read == 0) {
        Invalid(parser);
      }
      break;
    }
    if (VisitNode(parser, &child) != ZYL_OP_SUCCESS) {
      break;
    }
  }
  // Every way out of the loop comes through here, so the parent's callback is on top again for the
  // next sibling.
  zyl_array_list_pop_back(&parser->callback_stack);
  return parser->error;
}

// Yields the raw text between the tags, nested markup included, as a view into the document. An
// element without a body gives length 0 and success.
int zyl_xml_node_as_body(struct zyl_xml_parser* parser, struct zyl_xml_node* node, struct zyl_byte_cursor* out_body) {
  node->processed = true;
  out_body->ptr = node->doc_at_body.ptr;
  out_body->len = 0;
  if (node->is_empty_element) {
    return ZYL_OP_SUCCESS;
  }
  // Starts from the remembered body position; the skip then leaves the document after the closing
  // tag, so parsing resumes with the next sibling.
  parser->doc = node->doc_at_body;
  size_t body_len = 0;
  if (SkipToClosingTag(parser, node->name, &body_len) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  out_body->len = body_len;
  return ZYL_OP_SUCCESS;
}

int zyl_xml_node_get_name(const struct zyl_xml_node* node, struct zyl_byte_cursor* out_name) {
  if (out_name == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_COMMON_XML_PARSER, "'out_name' argument for zyl_xml_node_get_name is invalid.");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  *out_name = node->name;
  return ZYL_OP_SUCCESS;
}

// The count includes attributes written without a value.
size_t zyl_xml_node_get_num_attributes(const struct zyl_xml_node* node) {
  return zyl_array_list_length(&node->attributes);
}

// Reads through the storage shared by all nodes of the parser, so call it before the next start
// tag is read.
int zyl_xml_node_get_attribute(const struct zyl_xml_node* node, size_t attribute_index,
                               struct zyl_xml_attribute* out_attribute) {
  if (out_attribute == nullptr) {
    ZYL_LOGF_ERROR(ZYL_LS_COMMON_XML_PARSER, "'out_attribute' argument for zyl_xml_node_get_attribute is invalid.");
    return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
  }
  return zyl_array_list_get_at(&node->attributes, out_attribute, attribute_index);
}
