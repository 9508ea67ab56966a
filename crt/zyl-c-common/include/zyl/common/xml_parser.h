// A callback-driven reader of simple XML documents. It works in place: names,
// attribute values and bodies are cursors into the document, never decoded.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"

struct zyl_xml_parser;

struct zyl_xml_parser_options {
  struct zyl_byte_cursor doc;
  // 0 means 20.
  size_t max_depth;
};

struct zyl_xml_attribute {
  struct zyl_byte_cursor name;
  struct zyl_byte_cursor value;
};

// Valid only during the callback that receives it.
struct zyl_xml_node {
  struct zyl_byte_cursor name;
  struct zyl_array_list attributes;
  // The document just after the start tag.
  struct zyl_byte_cursor doc_at_body;
  // Set once the callback took the body or traversed the children.
  bool processed;
  // A start tag ending in "/>": the element has no body.
  bool is_empty_element;
};

// true to go on, false to stop the whole parse.
typedef bool(zyl_xml_parser_on_node_encountered_fn)(struct zyl_xml_parser* parser, struct zyl_xml_node* node,
                                                    void* user_data);

struct zyl_xml_parser* zyl_xml_parser_new(struct zyl_allocator* allocator, const struct zyl_xml_parser_options* options);
void zyl_xml_parser_destroy(struct zyl_xml_parser* parser);
// Skips the prolog and visits the root element; 0, or -1 with the error raised.
int zyl_xml_parser_parse(struct zyl_xml_parser* parser, zyl_xml_parser_on_node_encountered_fn* on_node_encountered,
                         void* user_data);
// Visits each child element of node in document order.
int zyl_xml_node_traverse(struct zyl_xml_parser* parser, struct zyl_xml_node* node,
                          zyl_xml_parser_on_node_encountered_fn* on_node_encountered, void* user_data);
// The raw text up to the matching closing tag (child markup included).
int zyl_xml_node_as_body(struct zyl_xml_parser* parser, struct zyl_xml_node* node, struct zyl_byte_cursor* out_body);
int zyl_xml_node_get_name(const struct zyl_xml_node* node, struct zyl_byte_cursor* out_name);
size_t zyl_xml_node_get_num_attributes(const struct zyl_xml_node* node);
int zyl_xml_node_get_attribute(const struct zyl_xml_node* node, size_t attribute_index,
                               struct zyl_xml_attribute* out_attribute);
