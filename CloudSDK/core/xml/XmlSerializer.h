// XML documents of the query-protocol replies over tinyxml2: an owned document
// and light element handles to walk and build it.
#pragma once

#include <iosfwd>
#include <string>

namespace tinyxml2 {
class XMLNode;
class XMLDocument;
}  // namespace tinyxml2

namespace Zyl {
namespace Utils {
namespace Xml {

// Undoes the entities tinyxml2 leaves in GetText's result, left to right, each once.
std::string DecodeEscapedXmlText(const std::string& textToDecode);

class XmlDocument;

class XmlNode {
 public:
  XmlNode(const XmlNode& other) = default;
  XmlNode& operator=(const XmlNode& other) = default;

  bool IsNull() const { return m_node == nullptr; }
  std::string GetName() const;
  void SetName(const std::string& name);
  std::string GetAttributeValue(const std::string& name) const;
  void SetAttributeValue(const std::string& name, const std::string& value);
  bool HasNextNode() const;
  XmlNode NextNode() const;
  XmlNode NextNode(const char* name) const;
  XmlNode NextNode(const std::string& name) const;
  XmlNode FirstChild() const;
  XmlNode FirstChild(const char* name) const;
  XmlNode FirstChild(const std::string& name) const;
  bool HasChildren() const;
  XmlNode Parent() const;
  std::string GetText() const;
  void SetText(const std::string& textValue);
  XmlNode CreateChildElement(const std::string& name);
  XmlNode CreateSiblingElement(const std::string& name);

 private:
  XmlNode(tinyxml2::XMLNode* node, const XmlDocument& document) : m_node(node), m_doc(&document) {}

  tinyxml2::XMLNode* m_node;
  const XmlDocument* m_doc;

  friend class XmlDocument;
};

class XmlDocument {
 public:
  XmlDocument();
  XmlDocument(const XmlDocument& other);
  XmlDocument(XmlDocument&& doc) noexcept;
  XmlDocument& operator=(const XmlDocument& other);
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  ~XmlDocument();

  XmlNode GetRootElement() const;
  std::string ConvertToString() const;
  bool WasParseSuccessful() const;
  std::string GetErrorMessage() const;

  static XmlDocument CreateFromXmlStream(std::iostream& xmlStream);
  static XmlDocument CreateFromXmlString(const std::string& xmlText);
  static XmlDocument CreateWithRootNode(const std::string& rootNodeName);

 private:
  void InitDoc();
  void ReleaseDoc();

  tinyxml2::XMLDocument* m_doc;

  friend class XmlNode;
};

}  // namespace Xml
}  // namespace Utils
}  // namespace Zyl
