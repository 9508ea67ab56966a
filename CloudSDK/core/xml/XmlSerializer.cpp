#include "core/xml/XmlSerializer.h"

#include <tinyxml2.h>

#include <iostream>
#include <iterator>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Utils {
namespace Xml {

namespace {
const char* const ALLOCATION_TAG = "XmlDocument";

// One pass, where replacing each entity over the whole text in turn would
// decode twice: a reply whose text is literally "&#xA;" (sent, and given
// back by GetText, as "&amp;#xA;") would come back as a line feed. Here the
// text an entity gives is never read again, so "&amp;#xA;" stays "&#xA;";
// the table keeps the order of the replacements.
const std::pair<const char*, const char*> ENTITIES[] = {{"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"},
                                                        {"&gt;", ">"},    {"&amp;", "&"},  {"&#xA;", "\n"},
                                                        {"&#xD;", "\r"}};
}  // namespace

std::string DecodeEscapedXmlText(const std::string& textToDecode) {
  std::string decoded;
  decoded.reserve(textToDecode.size());
  size_t i = 0;
  while (i < textToDecode.size()) {
    bool replaced = false;
    if (textToDecode[i] == '&') {
      for (const auto& entity : ENTITIES) {
        const size_t len = std::char_traits<char>::length(entity.first);
        if (textToDecode.compare(i, len, entity.first) == 0) {
          decoded += entity.second;
          i += len;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) decoded.push_back(textToDecode[i++]);
  }
  return decoded;
}

// --- XmlNode -------------------------------------------------------------------

std::string XmlNode::GetName() const { return m_node->Value(); }

void XmlNode::SetName(const std::string& name) { m_node->SetValue(name.c_str(), false); }

std::string XmlNode::GetAttributeValue(const std::string& name) const {
  const tinyxml2::XMLElement* element = m_node->ToElement();
  const char* value = element != nullptr ? element->Attribute(name.c_str()) : nullptr;
  return value != nullptr ? value : "";
}

void XmlNode::SetAttributeValue(const std::string& name, const std::string& value) {
  tinyxml2::XMLElement* element = m_node->ToElement();
  if (element != nullptr) element->SetAttribute(name.c_str(), value.c_str());
}

bool XmlNode::HasNextNode() const { return m_node->NextSibling() != nullptr; }

XmlNode XmlNode::NextNode() const { return XmlNode(m_node->NextSiblingElement(), *m_doc); }
XmlNode XmlNode::NextNode(const char* name) const { return XmlNode(m_node->NextSiblingElement(name), *m_doc); }
XmlNode XmlNode::NextNode(const std::string& name) const { return NextNode(name.c_str()); }
XmlNode XmlNode::FirstChild() const { return XmlNode(m_node->FirstChildElement(), *m_doc); }
XmlNode XmlNode::FirstChild(const char* name) const { return XmlNode(m_node->FirstChildElement(name), *m_doc); }
XmlNode XmlNode::FirstChild(const std::string& name) const { return FirstChild(name.c_str()); }
bool XmlNode::HasChildren() const { return !m_node->NoChildren(); }

XmlNode XmlNode::Parent() const {
  tinyxml2::XMLNode* parent = m_node->Parent();
  return XmlNode(parent != nullptr ? parent->ToElement() : nullptr, *m_doc);
}

std::string XmlNode::GetText() const {
  if (m_node == nullptr) return "";
  tinyxml2::XMLPrinter printer;
  for (tinyxml2::XMLNode* child = m_node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    child->Accept(&printer);
  }
  return printer.CStr();
}

void XmlNode::SetText(const std::string& textValue) {
  if (m_node == nullptr) return;
  m_node->InsertEndChild(m_doc->m_doc->NewText(textValue.c_str()));
}

XmlNode XmlNode::CreateChildElement(const std::string& name) {
  tinyxml2::XMLElement* element = m_doc->m_doc->NewElement(name.c_str());
  return XmlNode(m_node->InsertEndChild(element), *m_doc);
}

XmlNode XmlNode::CreateSiblingElement(const std::string& name) {
  tinyxml2::XMLElement* element = m_doc->m_doc->NewElement(name.c_str());
  return XmlNode(m_node->Parent()->InsertEndChild(element), *m_doc);
}

// --- XmlDocument -----------------------------------------------------------------

XmlDocument::XmlDocument() : m_doc(nullptr) {}

XmlDocument::XmlDocument(const XmlDocument& other) : m_doc(nullptr) {
  if (other.m_doc != nullptr) {
    InitDoc();
    if (m_doc != nullptr) other.m_doc->DeepCopy(m_doc);
  }
}

XmlDocument::XmlDocument(XmlDocument&& doc) noexcept : m_doc(doc.m_doc) { doc.m_doc = nullptr; }

XmlDocument& XmlDocument::operator=(const XmlDocument& other) {
  if (this == &other) return *this;
  if (other.m_doc == nullptr) {
    ReleaseDoc();
    return *this;
  }
  if (m_doc == nullptr) {
    InitDoc();
  } else {
    m_doc->Clear();
  }
  if (m_doc != nullptr) other.m_doc->DeepCopy(m_doc);
  return *this;
}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  std::swap(m_doc, other.m_doc);
  return *this;
}

XmlDocument::~XmlDocument() { ReleaseDoc(); }

void XmlDocument::InitDoc() {
  m_doc = NewObject<tinyxml2::XMLDocument>(ALLOCATION_TAG, true, tinyxml2::PRESERVE_WHITESPACE);
}

void XmlDocument::ReleaseDoc() {
  Delete(m_doc);
  m_doc = nullptr;
}

XmlNode XmlDocument::GetRootElement() const {
  return XmlNode(m_doc != nullptr ? m_doc->FirstChildElement() : nullptr, *this);
}

bool XmlDocument::WasParseSuccessful() const { return m_doc == nullptr || m_doc->ErrorID() == tinyxml2::XML_SUCCESS; }

std::string XmlDocument::GetErrorMessage() const {
  if (WasParseSuccessful()) return "";
  return tinyxml2::XMLDocument::ErrorIDToName(m_doc->ErrorID());
}

std::string XmlDocument::ConvertToString() const {
  if (m_doc == nullptr) return "";
  tinyxml2::XMLPrinter printer;
  // A parsed reply keeps its own declaration; a second one would make the
  // text ill-formed.
  const tinyxml2::XMLNode* first = m_doc->FirstChild();
  if (first == nullptr || first->ToDeclaration() == nullptr) {
    // Debian's tinyxml2 writes PushHeader's declaration without the
    // encoding ("<?xml version="1.0"?>"), so the declaration is written
    // whole here.
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
  }
  m_doc->Accept(&printer);
  return printer.CStr();
}

XmlDocument XmlDocument::CreateFromXmlStream(std::iostream& xmlStream) {
  const std::string xmlString((std::istreambuf_iterator<char>(xmlStream)), std::istreambuf_iterator<char>());
  return CreateFromXmlString(xmlString);
}

XmlDocument XmlDocument::CreateFromXmlString(const std::string& xmlText) {
  XmlDocument xmlDocument;
  xmlDocument.InitDoc();
  if (xmlDocument.m_doc != nullptr) xmlDocument.m_doc->Parse(xmlText.c_str(), xmlText.size());
  return xmlDocument;
}

XmlDocument XmlDocument::CreateWithRootNode(const std::string& rootNodeName) {
  XmlDocument xmlDocument;
  xmlDocument.InitDoc();
  if (xmlDocument.m_doc != nullptr) xmlDocument.m_doc->InsertEndChild(xmlDocument.m_doc->NewElement(rootNodeName.c_str()));
  return xmlDocument;
}

}  // namespace Xml
}  // namespace Utils
}  // namespace Zyl
