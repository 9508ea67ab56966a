// libFuzzer target: JSON and XML parsing of arbitrary text, then walking and
// writing what parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json/JsonSerializer.h"
#include "core/xml/XmlSerializer.h"

namespace {
// Calls the type tests and conversions on values of any kind and ignores the results, since only a
// crash or a sanitizer report counts. The depth limit bounds this walk's own stack use.
void WalkJson(const Zyl::Utils::Json::JsonView& v, int depth) {
  if (depth > 64) return;
  v.IsIntegerType();
  v.IsFloatingPointType();
  v.AsInt64();
  v.AsBool();
  const auto children = v.AsArray();
  for (uint32_t i = 0; i < children.GetSize(); ++i) WalkJson(children[i], depth + 1);
  v.GetAllObjects();
}

void WalkXml(Zyl::Utils::Xml::XmlNode node, int depth) {
  // Siblings are taken by the loop and children by recursion, so a long list of siblings uses no
  // extra stack.
  for (; !node.IsNull() && depth < 64; node = node.NextNode()) {
    Zyl::Utils::Xml::DecodeEscapedXmlText(node.GetText());
    node.GetAttributeValue("id");
    WalkXml(node.FirstChild(), depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Zyl::Utils::Json::JsonValue json(text);
  if (json.WasParseSuccessful()) {
    WalkJson(json.View(), 0);
    // Feeds the compact output back to the parser; the two values are not compared.
    const Zyl::Utils::Json::JsonValue back(json.View().WriteCompact());
    (void)back;
    json.View().WriteReadable();
  }
  const Zyl::Utils::Xml::XmlDocument xml = Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(text);
  xml.GetErrorMessage();
  // Runs even after a failed parse; a null root simply ends the loop.
  WalkXml(xml.GetRootElement(), 0);
  xml.ConvertToString();
  return 0;
}
