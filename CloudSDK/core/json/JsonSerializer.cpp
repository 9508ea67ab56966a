#include "core/json/JsonSerializer.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <istream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/utils/StringUtils.h"

namespace Zyl {
namespace Utils {
namespace Json {

namespace {

const double INT64_LIMIT = 9223372036854775808.0;  // 2^63

// Puts text into valuestring through cJSON's own allocator, so that
// cJSON_Delete and cJSON_Duplicate handle it like any other string.
void AttachText(cJSON* item, const char* text) {
  cJSON* carrier = cJSON_CreateString(text);
  if (carrier == nullptr) return;
  item->valuestring = carrier->valuestring;
  carrier->valuestring = nullptr;
  cJSON_Delete(carrier);
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// True for "-?digits" whose value lies outside the signed 32-bit range.
bool IsLargeInteger(const char* p, size_t len) {
  size_t i = 0;
  const bool negative = len > 0 && p[0] == '-';
  if (negative) ++i;
  if (i == len) return false;
  uint64_t value = 0;
  for (; i < len; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    const unsigned digit = static_cast<unsigned>(p[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return true;
    value = value * 10 + digit;
  }
  return negative ? value > 2147483648ull : value > 2147483647ull;
}

// The texts of the large integers of a document with their ordinal among all
// numbers, in document order (the order cJSON builds the items in).
std::vector<std::pair<size_t, std::string>> ScanLargeIntegers(const std::string& text) {
  std::vector<std::pair<size_t, std::string>> found;
  size_t ordinal = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '\0') break;
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < n && IsNumberChar(text[end])) ++end;
      if (end - i <= 63 && IsLargeInteger(text.data() + i, end - i)) found.emplace_back(ordinal, text.substr(i, end - i));
      ++ordinal;
      i = end;
    } else {
      ++i;
    }
  }
  return found;
}

void AttachLargeIntegers(cJSON* root, const std::string& text) {
  const std::vector<std::pair<size_t, std::string>> found = ScanLargeIntegers(text);
  if (found.empty()) return;
  size_t ordinal = 0, next = 0;
  std::vector<cJSON*> stack{root};
  while (!stack.empty() && next < found.size()) {
    cJSON* item = stack.back();
    stack.pop_back();
    if (cJSON_IsNumber(item)) {
      if (found[next].first == ordinal) AttachText(item, found[next++].second.c_str());
      ++ordinal;
    }
    // Children pushed last to first so they pop in document order.
    std::vector<cJSON*> children;
    for (cJSON* child = item->child; child != nullptr; child = child->next) children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

bool HasNumberText(const cJSON* item) {
  if (cJSON_IsNumber(item) && item->valuestring != nullptr) return true;
  for (const cJSON* child = item->child; child != nullptr; child = child->next) {
    if (HasNumberText(child)) return true;
  }
  return false;
}

void NumberTextToRaw(cJSON* item) {
  if (cJSON_IsNumber(item) && item->valuestring != nullptr) item->type = cJSON_Raw;
  for (cJSON* child = item->child; child != nullptr; child = child->next) NumberTextToRaw(child);
}

// cJSON's printer; numbers carrying text print as that text. The tree is not
// touched: a copy with those numbers as raw items is printed instead.
std::string Print(const cJSON* item, bool formatted) {
  cJSON* copy = nullptr;
  if (HasNumberText(item)) {
    copy = cJSON_Duplicate(item, 1);
    if (copy == nullptr) return "";
    NumberTextToRaw(copy);
    item = copy;
  }
  char* printed = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
  std::string out = printed != nullptr ? printed : "";
  cJSON_free(printed);
  cJSON_Delete(copy);
  return out;
}

cJSON* CreateInt64(long long value) {
  cJSON* item = cJSON_CreateNumber(static_cast<double>(value));
  if (item != nullptr && (value > INT32_MAX || value < INT32_MIN)) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%lld", value);
    AttachText(item, digits);
  }
  return item;
}

bool IsDigitText(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (!((*p >= '0' && *p <= '9') || *p == '+' || *p == '-')) return false;
  }
  return true;
}

// The double truncated toward zero, clamped to the 64-bit range (NaN gives 0).
int64_t TruncateToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= INT64_LIMIT) return INT64_MAX;
  if (d < -INT64_LIMIT) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// A double past the 64-bit range has no integer to convert to (the cast would
// be undefined): such a number counts as floating point, as the round trip
// through the processor's out-of-range result would make it.
bool FitsInt64(double d) { return !std::isnan(d) && d < INT64_LIMIT && d >= -INT64_LIMIT; }

}  // namespace

// --- JsonValue -------------------------------------------------------------------

JsonValue::JsonValue() : m_value(nullptr), m_wasParseSuccessful(true) {}

JsonValue::JsonValue(const std::string& value) : m_value(nullptr), m_wasParseSuccessful(true) {
  const char* parseEnd = nullptr;
  m_value = cJSON_ParseWithOpts(value.c_str(), &parseEnd, 1);
  if (m_value == nullptr || cJSON_IsInvalid(m_value)) {
    cJSON_Delete(m_value);
    m_value = nullptr;
    m_wasParseSuccessful = false;
    m_errorMessage = "Failed to parse JSON at: ";
    m_errorMessage += parseEnd != nullptr ? parseEnd : value.c_str();
    return;
  }
  AttachLargeIntegers(m_value, value);
}

JsonValue::JsonValue(std::istream& istream) : m_value(nullptr), m_wasParseSuccessful(true) {
  const std::string text((std::istreambuf_iterator<char>(istream)), std::istreambuf_iterator<char>());
  JsonValue parsed(text);
  if (!parsed.m_wasParseSuccessful) {
    m_wasParseSuccessful = false;
    m_errorMessage = "Failed to parse JSON. Invalid input at: " + parsed.m_errorMessage.substr(25);
    return;
  }
  std::swap(m_value, parsed.m_value);
}

JsonValue::JsonValue(cJSON* value)
    : m_value(value != nullptr ? cJSON_Duplicate(value, 1) : nullptr), m_wasParseSuccessful(true) {}

JsonValue::JsonValue(const JsonView& view)
    : m_value(view.m_value != nullptr ? cJSON_Duplicate(view.m_value, 1) : nullptr), m_wasParseSuccessful(true) {}

JsonValue::JsonValue(const JsonValue& value)
    : m_value(value.m_value != nullptr ? cJSON_Duplicate(value.m_value, 1) : nullptr),
      m_wasParseSuccessful(value.m_wasParseSuccessful),
      m_errorMessage(value.m_errorMessage) {}

JsonValue::JsonValue(JsonValue&& value) noexcept
    : m_value(value.m_value),
      m_wasParseSuccessful(value.m_wasParseSuccessful),
      m_errorMessage(std::move(value.m_errorMessage)) {
  value.m_value = nullptr;
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this == &other) return *this;
  Destroy();
  m_value = other.m_value != nullptr ? cJSON_Duplicate(other.m_value, 1) : nullptr;
  m_wasParseSuccessful = other.m_wasParseSuccessful;
  m_errorMessage = other.m_errorMessage;
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this == &other) return *this;
  std::swap(m_value, other.m_value);
  std::swap(m_errorMessage, other.m_errorMessage);
  m_wasParseSuccessful = other.m_wasParseSuccessful;
  return *this;
}

JsonValue& JsonValue::operator=(const JsonView& other) {
  cJSON* copy = other.m_value != nullptr ? cJSON_Duplicate(other.m_value, 1) : nullptr;
  Destroy();
  m_value = copy;
  m_wasParseSuccessful = true;
  m_errorMessage.clear();
  return *this;
}

JsonValue::~JsonValue() { Destroy(); }

void JsonValue::Destroy() {
  cJSON_Delete(m_value);
  m_value = nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
  return m_value != nullptr && other.m_value != nullptr && cJSON_Compare(m_value, other.m_value, 1) != 0;
}

JsonView JsonValue::View() const { return JsonView(*this); }

JsonValue& JsonValue::Set(const char* key, cJSON* item) {
  if (item == nullptr) return *this;
  if (m_value == nullptr) m_value = cJSON_CreateObject();
  if (m_value == nullptr) {
    cJSON_Delete(item);
    return *this;
  }
  if (cJSON_GetObjectItemCaseSensitive(m_value, key) != nullptr) {
    cJSON_ReplaceItemInObjectCaseSensitive(m_value, key, item);
  } else {
    cJSON_AddItemToObject(m_value, key, item);
  }
  return *this;
}

JsonValue& JsonValue::Replace(cJSON* item) {
  Destroy();
  m_value = item;
  return *this;
}

namespace {
cJSON* StringArray(const Array<std::string>& array) {
  cJSON* items = cJSON_CreateArray();
  for (uint32_t i = 0; items != nullptr && i < array.GetSize(); ++i) {
    cJSON_AddItemToArray(items, cJSON_CreateString(array[i].c_str()));
  }
  return items;
}

}  // namespace

// Deep copies in order; an element without a value adds nothing.
cJSON* JsonValue::CopiedArray(const Array<JsonValue>& array) {
  cJSON* items = cJSON_CreateArray();
  for (uint32_t i = 0; items != nullptr && i < array.GetSize(); ++i) {
    if (array[i].m_value != nullptr) cJSON_AddItemToArray(items, cJSON_Duplicate(array[i].m_value, 1));
  }
  return items;
}

#define ZYL_JSON_KEY_FORMS(Name, ArgType)                                    \
  JsonValue& JsonValue::Name(const std::string& key, ArgType value) {        \
    return Name(key.c_str(), std::forward<ArgType>(value));                  \
  }

JsonValue& JsonValue::WithString(const char* key, const std::string& value) {
  return Set(key, cJSON_CreateString(value.c_str()));
}
JsonValue& JsonValue::WithBool(const char* key, bool value) { return Set(key, cJSON_CreateBool(value)); }
JsonValue& JsonValue::WithInteger(const char* key, int value) {
  return Set(key, cJSON_CreateNumber(static_cast<double>(value)));
}
JsonValue& JsonValue::WithInt64(const char* key, long long value) { return Set(key, CreateInt64(value)); }
JsonValue& JsonValue::WithDouble(const char* key, double value) { return Set(key, cJSON_CreateNumber(value)); }
JsonValue& JsonValue::WithArray(const char* key, const Array<std::string>& array) {
  return Set(key, StringArray(array));
}
JsonValue& JsonValue::WithArray(const char* key, const Array<JsonValue>& array) { return Set(key, CopiedArray(array)); }
JsonValue& JsonValue::WithArray(const char* key, Array<JsonValue>&& array) {
  cJSON* items = cJSON_CreateArray();
  for (uint32_t i = 0; items != nullptr && i < array.GetSize(); ++i) {
    if (array[i].m_value == nullptr) continue;
    cJSON_AddItemToArray(items, array[i].m_value);
    array[i].m_value = nullptr;
  }
  return Set(key, items);
}
JsonValue& JsonValue::WithObject(const char* key, const JsonValue& value) {
  return Set(key, value.m_value != nullptr ? cJSON_Duplicate(value.m_value, 1) : cJSON_CreateObject());
}
JsonValue& JsonValue::WithObject(const char* key, JsonValue&& value) {
  cJSON* tree = value.m_value != nullptr ? value.m_value : cJSON_CreateObject();
  value.m_value = nullptr;
  return Set(key, tree);
}

ZYL_JSON_KEY_FORMS(WithString, const std::string&)
ZYL_JSON_KEY_FORMS(WithBool, bool)
ZYL_JSON_KEY_FORMS(WithInteger, int)
ZYL_JSON_KEY_FORMS(WithInt64, long long)
ZYL_JSON_KEY_FORMS(WithDouble, double)
ZYL_JSON_KEY_FORMS(WithArray, const Array<std::string>&)
ZYL_JSON_KEY_FORMS(WithArray, const Array<JsonValue>&)
ZYL_JSON_KEY_FORMS(WithArray, Array<JsonValue>&&)
ZYL_JSON_KEY_FORMS(WithObject, const JsonValue&)
ZYL_JSON_KEY_FORMS(WithObject, JsonValue&&)
#undef ZYL_JSON_KEY_FORMS

JsonValue& JsonValue::AsString(const std::string& value) { return Replace(cJSON_CreateString(value.c_str())); }
JsonValue& JsonValue::AsBool(bool value) { return Replace(cJSON_CreateBool(value)); }
JsonValue& JsonValue::AsInteger(int value) { return Replace(cJSON_CreateNumber(static_cast<double>(value))); }
JsonValue& JsonValue::AsInt64(long long value) { return Replace(CreateInt64(value)); }
JsonValue& JsonValue::AsDouble(double value) { return Replace(cJSON_CreateNumber(value)); }
JsonValue& JsonValue::AsArray(const Array<JsonValue>& array) { return Replace(CopiedArray(array)); }
JsonValue& JsonValue::AsArray(Array<JsonValue>&& array) {
  JsonValue holder;
  holder.WithArray("a", std::move(array));
  cJSON* items = cJSON_DetachItemFromObjectCaseSensitive(holder.m_value, "a");
  return Replace(items);
}
JsonValue& JsonValue::AsObject(const JsonValue& value) { return *this = value; }
JsonValue& JsonValue::AsObject(JsonValue&& value) { return *this = std::move(value); }

// --- JsonView --------------------------------------------------------------------

JsonView::JsonView() : m_value(nullptr) {}
JsonView::JsonView(const JsonValue& v) : m_value(v.m_value) {}
JsonView::JsonView(cJSON* val) : m_value(val) {}
JsonView& JsonView::operator=(const JsonValue& value) {
  m_value = value.m_value;
  return *this;
}
JsonView& JsonView::operator=(cJSON* value) {
  m_value = value;
  return *this;
}

namespace {
cJSON* Member(cJSON* object, const std::string& key) {
  return object != nullptr ? cJSON_GetObjectItemCaseSensitive(object, key.c_str()) : nullptr;
}

std::string StringOf(const cJSON* item) {
  return item != nullptr && cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "";
}

// True for a JSON true however it was built, or a number with a non-zero
// integer field: cJSON_CreateBool sets no integer field, and a true written by
// WithBool must not read back as false.
bool BoolOf(const cJSON* item) {
  return item != nullptr && (cJSON_IsTrue(item) || (cJSON_IsNumber(item) && item->valueint != 0));
}

int64_t Int64Of(const cJSON* item) {
  if (item == nullptr) return 0;
  // Only a number's own text: a string member is not read as a number.
  if (cJSON_IsNumber(item) && item->valuestring != nullptr) {
    return StringUtils::ConvertToInt64(item->valuestring);
  }
  return TruncateToInt64(item->valuedouble);
}

Array<JsonView> ChildrenOf(cJSON* item) {
  if (item == nullptr) return Array<JsonView>();
  Array<JsonView> children(static_cast<uint32_t>(cJSON_GetArraySize(item)));
  cJSON* child = item->child;
  for (uint32_t i = 0; i < children.GetSize() && child != nullptr; ++i, child = child->next) children[i] = child;
  return children;
}
}  // namespace

std::string JsonView::GetString(const std::string& key) const { return StringOf(Member(m_value, key)); }
std::string JsonView::AsString() const { return StringOf(m_value); }
bool JsonView::GetBool(const std::string& key) const { return BoolOf(Member(m_value, key)); }
bool JsonView::AsBool() const { return m_value != nullptr && cJSON_IsTrue(m_value); }
int JsonView::GetInteger(const std::string& key) const {
  const cJSON* item = Member(m_value, key);
  return item != nullptr ? item->valueint : 0;
}
int JsonView::AsInteger() const { return m_value != nullptr ? m_value->valueint : 0; }
int64_t JsonView::GetInt64(const std::string& key) const { return Int64Of(Member(m_value, key)); }
int64_t JsonView::AsInt64() const { return Int64Of(m_value); }
double JsonView::GetDouble(const std::string& key) const {
  const cJSON* item = Member(m_value, key);
  return item != nullptr ? item->valuedouble : 0.0;
}
double JsonView::AsDouble() const { return m_value != nullptr ? m_value->valuedouble : 0.0; }
JsonView JsonView::GetObject(const std::string& key) const { return JsonView(Member(m_value, key)); }
JsonView JsonView::AsObject() const { return *this; }
Array<JsonView> JsonView::GetArray(const std::string& key) const { return ChildrenOf(Member(m_value, key)); }
Array<JsonView> JsonView::AsArray() const { return ChildrenOf(m_value); }

std::map<std::string, JsonView> JsonView::GetAllObjects() const {
  std::map<std::string, JsonView> members;
  if (m_value == nullptr) return members;
  for (cJSON* child = m_value->child; child != nullptr; child = child->next) {
    members.emplace(child->string != nullptr ? child->string : "", JsonView(child));
  }
  return members;
}

bool JsonView::ValueExists(const std::string& key) const {
  const cJSON* item = cJSON_IsObject(m_value) ? Member(m_value, key) : nullptr;
  return item != nullptr && !cJSON_IsNull(item);
}
bool JsonView::KeyExists(const std::string& key) const {
  return cJSON_IsObject(m_value) && Member(m_value, key) != nullptr;
}
bool JsonView::IsObject() const { return cJSON_IsObject(m_value) != 0; }
bool JsonView::IsBool() const { return cJSON_IsBool(m_value) != 0; }
bool JsonView::IsString() const { return cJSON_IsString(m_value) != 0; }
bool JsonView::IsListType() const { return cJSON_IsArray(m_value) != 0; }
bool JsonView::IsNull() const { return cJSON_IsNull(m_value) != 0; }

bool JsonView::IsIntegerType() const {
  if (!cJSON_IsNumber(m_value)) return false;
  if (m_value->valuestring != nullptr) return IsDigitText(m_value->valuestring);
  const double d = m_value->valuedouble;
  return FitsInt64(d) && static_cast<double>(static_cast<int64_t>(d)) == d;
}

bool JsonView::IsFloatingPointType() const {
  if (!cJSON_IsNumber(m_value)) return false;
  if (m_value->valuestring != nullptr) return !IsDigitText(m_value->valuestring);
  const double d = m_value->valuedouble;
  return !FitsInt64(d) || static_cast<double>(static_cast<int64_t>(d)) != d;
}

std::string JsonView::WriteCompact(bool treatAsObject) const {
  if (m_value == nullptr) return treatAsObject ? "{}" : "";
  return Print(m_value, false);
}

std::string JsonView::WriteReadable(bool treatAsObject) const {
  if (m_value == nullptr) return treatAsObject ? "{\n}\n" : "";
  return Print(m_value, true);
}

JsonValue JsonView::Materialize() const { return JsonValue(m_value); }

}  // namespace Json
}  // namespace Utils
}  // namespace Zyl
