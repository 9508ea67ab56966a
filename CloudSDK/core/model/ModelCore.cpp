#include "core/model/ModelCore.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "core/utils/EnumParseOverflowContainer.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Model {

using Utils::StringUtils;

namespace {

template <typename T>
T& At(void* object, int32_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}

template <typename T>
const T& At(const void* object, int32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(object) + offset);
}

// Enumerations are 32-bit values held in their own enum type.
int32_t EnumAt(const void* object, int32_t offset) {
  int32_t value;
  std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof value);
  return value;
}

void SetEnumAt(void* object, int32_t offset, int32_t value) {
  std::memcpy(static_cast<char*>(object) + offset, &value, sizeof value);
}

std::string TimestampText(const Utils::DateTime& value) {
  return StringUtils::URLEncode(value.ToGmtString(Utils::DateFormat::ISO_8601).c_str());
}

// The list key after the prefix: "Name.member." for "member" items, else "Item.".
std::string ListKey(const MemberInfo& m, WriteForm form) {
  const char* item = form == WriteForm::Location && m.locationItemName != nullptr ? m.locationItemName : m.itemName;
  return std::strcmp(item, "member") == 0 ? std::string(m.name) + ".member." : std::string(item) + ".";
}

// Decoded and trimmed element text, as the scalar kinds other than string read it.
std::string ScalarText(const Utils::Xml::XmlNode& node) {
  return StringUtils::Trim(Utils::Xml::DecodeEscapedXmlText(node.GetText()).c_str());
}

// The metadata record's RequestId text; empty when it has none.
std::string RequestIdOf(const ClassInfo& metadata, const void* object) {
  for (size_t i = 0; i < metadata.count; ++i) {
    const MemberInfo& m = metadata.members[i];
    if (m.kind == MemberKind::String && std::strcmp(m.name, "RequestId") == 0) return At<std::string>(object, m.offset);
  }
  return std::string();
}

}  // namespace

int32_t EnumValueForName(const EnumInfo& enumeration, const std::string& name) {
  const int32_t hash = Utils::HashingUtils::HashString(name.c_str());
  for (int32_t i = 0; i < enumeration.count; ++i) {
    if (enumeration.hashes[i] == hash) return i + 1;
  }
  Utils::EnumParseOverflowContainer* store = GetEnumOverflowContainer();
  if (store == nullptr) return 0;
  store->StoreOverflow(hash, name);
  return hash;
}

std::string EnumNameForValue(const EnumInfo& enumeration, int32_t value) {
  if (value >= 1 && value <= enumeration.count) return enumeration.names[value - 1];
  Utils::EnumParseOverflowContainer* store = GetEnumOverflowContainer();
  return store != nullptr ? store->RetrieveOverflow(value) : std::string();
}

void WriteMembers(std::ostream& out, const ClassInfo& info, const void* object, const std::string& prefix,
                  WriteForm form) {
  // Requests write "Name=", records "<prefix>.Name=".
  const std::string lead = form == WriteForm::Request ? prefix : prefix + ".";
  for (size_t i = 0; i < info.count; ++i) {
    const MemberInfo& m = info.members[i];
    if (m.flagOffset < 0 || !At<bool>(object, m.flagOffset)) continue;
    switch (m.kind) {
      case MemberKind::String:
        out << lead << m.name << '=' << StringUtils::URLEncode(At<std::string>(object, m.offset).c_str()) << '&';
        break;
      case MemberKind::Int32:
        out << lead << m.name << '=' << std::to_string(At<int32_t>(object, m.offset)) << '&';
        break;
      case MemberKind::Int64:
        out << lead << m.name << '=' << std::to_string(At<int64_t>(object, m.offset)) << '&';
        break;
      case MemberKind::Double:
        out << lead << m.name << '=' << StringUtils::URLEncode(At<double>(object, m.offset)) << '&';
        break;
      case MemberKind::Bool:
        out << lead << m.name << '=' << (At<bool>(object, m.offset) ? "true" : "false") << '&';
        break;
      case MemberKind::Timestamp:
        out << lead << m.name << '=' << TimestampText(At<Utils::DateTime>(object, m.offset)) << '&';
        break;
      case MemberKind::Enum:
        out << lead << m.name << '=' << EnumNameForValue(*m.enumeration, EnumAt(object, m.offset)) << '&';
        break;
      case MemberKind::Record: {
        const ClassInfo& nested = m.record();
        WriteMembers(out, nested, static_cast<const char*>(object) + m.offset, lead + m.name, WriteForm::Location);
        break;
      }
      case MemberKind::StringList: {
        const auto& items = At<std::vector<std::string>>(object, m.offset);
        const std::string key = lead + ListKey(m, form);
        for (size_t n = 0; n < items.size(); ++n)
          out << key << (n + 1) << '=' << StringUtils::URLEncode(items[n].c_str()) << '&';
        break;
      }
      case MemberKind::TimestampList: {
        const auto& items = At<std::vector<Utils::DateTime>>(object, m.offset);
        const std::string key = lead + ListKey(m, form);
        for (size_t n = 0; n < items.size(); ++n) out << key << (n + 1) << '=' << TimestampText(items[n]) << '&';
        break;
      }
      case MemberKind::RecordList: {
        const ClassInfo& nested = m.record();
        const void* list = static_cast<const char*>(object) + m.offset;
        const std::string key = lead + ListKey(m, form);
        const size_t size = nested.listSize(list);
        for (size_t n = 0; n < size; ++n)
          WriteMembers(out, nested, nested.listAt(list, n), key + std::to_string(n + 1),
                       form == WriteForm::Request ? WriteForm::Indexed : WriteForm::Location);
        break;
      }
    }
  }
}

std::string SerializeRequest(const ServiceModel& service, const ClassInfo& info, const void* object) {
  std::ostringstream out;
  out << "Action=" << info.name << '&';
  WriteMembers(out, info, object, std::string(), WriteForm::Request);
  out << "Version=" << service.apiVersion;
  return out.str();
}

void ReadMembers(const ClassInfo& info, void* object, const Utils::Xml::XmlNode& node) {
  if (node.IsNull()) return;
  for (size_t i = 0; i < info.count; ++i) {
    const MemberInfo& m = info.members[i];
    if ((m.flags & MEMBER_NOT_READ) != 0) continue;
    const Utils::Xml::XmlNode element = node.FirstChild(m.name);
    if (element.IsNull()) continue;
    switch (m.kind) {
      case MemberKind::String:
        At<std::string>(object, m.offset) = Utils::Xml::DecodeEscapedXmlText(element.GetText());
        break;
      case MemberKind::Int32:
        At<int32_t>(object, m.offset) = StringUtils::ConvertToInt32(ScalarText(element).c_str());
        break;
      case MemberKind::Int64:
        At<int64_t>(object, m.offset) = StringUtils::ConvertToInt64(ScalarText(element).c_str());
        break;
      case MemberKind::Double:
        At<double>(object, m.offset) = StringUtils::ConvertToDouble(ScalarText(element).c_str());
        break;
      case MemberKind::Bool:
        At<bool>(object, m.offset) = StringUtils::ConvertToBool(ScalarText(element).c_str());
        break;
      case MemberKind::Timestamp:
        At<Utils::DateTime>(object, m.offset) = Utils::DateTime(ScalarText(element), Utils::DateFormat::ISO_8601);
        break;
      case MemberKind::Enum:
        SetEnumAt(object, m.offset, EnumValueForName(*m.enumeration, ScalarText(element)));
        break;
      case MemberKind::Record:
        ReadMembers(m.record(), static_cast<char*>(object) + m.offset, element);
        break;
      case MemberKind::StringList: {
        auto& items = At<std::vector<std::string>>(object, m.offset);
        for (Utils::Xml::XmlNode item = element.FirstChild(m.itemName); !item.IsNull();
             item = item.NextNode(m.itemName))
          items.push_back(item.GetText());
        break;
      }
      case MemberKind::TimestampList: {
        auto& items = At<std::vector<Utils::DateTime>>(object, m.offset);
        for (Utils::Xml::XmlNode item = element.FirstChild(m.itemName); !item.IsNull();
             item = item.NextNode(m.itemName))
          items.emplace_back(StringUtils::Trim(item.GetText().c_str()), Utils::DateFormat::ISO_8601);
        break;
      }
      case MemberKind::RecordList: {
        const ClassInfo& nested = m.record();
        void* list = static_cast<char*>(object) + m.offset;
        for (Utils::Xml::XmlNode item = element.FirstChild(m.itemName); !item.IsNull();
             item = item.NextNode(m.itemName))
          ReadMembers(nested, nested.listAppend(list), item);
        break;
      }
    }
    if (m.flagOffset >= 0) At<bool>(object, m.flagOffset) = true;
  }
}

void ReadResult(const ServiceModel& service, const ClassInfo& info, void* object, void* responseMetadata,
                const Utils::Xml::XmlDocument& document) {
  const Utils::Xml::XmlNode root = document.GetRootElement();
  if (root.IsNull()) return;
  const Utils::Xml::XmlNode resultNode = root.GetName() == info.name ? root : root.FirstChild(info.name);
  ReadMembers(info, object, resultNode);
  const ClassInfo& metadata = service.responseMetadata();
  ReadMembers(metadata, responseMetadata, root.FirstChild("ResponseMetadata"));
  ZYL_LOGSTREAM_DEBUG((std::string(service.logTagPrefix) + info.name).c_str(),
                      "x-vrzn-request-id: " << RequestIdOf(metadata, responseMetadata));
}

}  // namespace Model
}  // namespace Zyl
