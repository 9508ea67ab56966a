// JSON documents over cJSON. Integers outside the 32-bit range keep their
// exact decimal text beside the double, so 64-bit ids survive a round trip.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "core/utils/Array.h"

struct cJSON;

namespace Zyl {
namespace Utils {
namespace Json {

class JsonView;

class JsonValue {
 public:
  JsonValue();
  explicit JsonValue(const std::string& value);
  explicit JsonValue(std::istream& istream);
  explicit JsonValue(cJSON* value);
  // A deep copy of the viewed item. JsonView is the document view here: the
  // non-owning cursor whose one member is the item.
  explicit JsonValue(const JsonView& view);
  JsonValue(const JsonValue& value);
  JsonValue(JsonValue&& value) noexcept;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  // From the document view (JsonView): the old tree freed, a deep copy taken.
  JsonValue& operator=(const JsonView& other);
  ~JsonValue();

  bool operator==(const JsonValue& other) const;
  bool operator!=(const JsonValue& other) const { return !(*this == other); }

  JsonValue& WithString(const char* key, const std::string& value);
  JsonValue& WithString(const std::string& key, const std::string& value);
  JsonValue& WithBool(const char* key, bool value);
  JsonValue& WithBool(const std::string& key, bool value);
  JsonValue& WithInteger(const char* key, int value);
  JsonValue& WithInteger(const std::string& key, int value);
  JsonValue& WithInt64(const char* key, long long value);
  JsonValue& WithInt64(const std::string& key, long long value);
  JsonValue& WithDouble(const char* key, double value);
  JsonValue& WithDouble(const std::string& key, double value);
  JsonValue& WithArray(const char* key, const Array<std::string>& array);
  JsonValue& WithArray(const std::string& key, const Array<std::string>& array);
  JsonValue& WithArray(const char* key, const Array<JsonValue>& array);
  JsonValue& WithArray(const std::string& key, const Array<JsonValue>& array);
  JsonValue& WithArray(const char* key, Array<JsonValue>&& array);
  JsonValue& WithArray(const std::string& key, Array<JsonValue>&& array);
  JsonValue& WithObject(const char* key, const JsonValue& value);
  JsonValue& WithObject(const std::string& key, const JsonValue& value);
  JsonValue& WithObject(const char* key, JsonValue&& value);
  JsonValue& WithObject(const std::string& key, JsonValue&& value);

  JsonValue& AsString(const std::string& value);
  JsonValue& AsBool(bool value);
  JsonValue& AsInteger(int value);
  JsonValue& AsInt64(long long value);
  JsonValue& AsDouble(double value);
  JsonValue& AsArray(const Array<JsonValue>& array);
  JsonValue& AsArray(Array<JsonValue>&& array);
  JsonValue& AsObject(const JsonValue& value);
  JsonValue& AsObject(JsonValue&& value);

  bool WasParseSuccessful() const { return m_wasParseSuccessful; }
  const std::string& GetErrorMessage() const { return m_errorMessage; }
  JsonView View() const;

 private:
  void Destroy();
  JsonValue& Set(const char* key, cJSON* item);
  JsonValue& Replace(cJSON* item);
  static cJSON* CopiedArray(const Array<JsonValue>& array);

  cJSON* m_value;
  bool m_wasParseSuccessful;
  std::string m_errorMessage;
  friend class JsonView;
};

class JsonView {
 public:
  JsonView();
  JsonView(const JsonValue& v);
  JsonView(cJSON* val);
  JsonView& operator=(const JsonValue& value);
  JsonView& operator=(cJSON* value);

  std::string GetString(const std::string& key) const;
  std::string AsString() const;
  bool GetBool(const std::string& key) const;
  bool AsBool() const;
  int GetInteger(const std::string& key) const;
  int AsInteger() const;
  int64_t GetInt64(const std::string& key) const;
  int64_t AsInt64() const;
  double GetDouble(const std::string& key) const;
  double AsDouble() const;
  JsonView GetObject(const std::string& key) const;
  JsonView AsObject() const;
  Array<JsonView> GetArray(const std::string& key) const;
  Array<JsonView> AsArray() const;
  std::map<std::string, JsonView> GetAllObjects() const;

  bool ValueExists(const std::string& key) const;
  bool KeyExists(const std::string& key) const;
  bool IsObject() const;
  bool IsBool() const;
  bool IsString() const;
  bool IsIntegerType() const;
  bool IsFloatingPointType() const;
  bool IsListType() const;
  bool IsNull() const;

  std::string WriteCompact(bool treatAsObject = true) const;
  std::string WriteReadable(bool treatAsObject = true) const;
  JsonValue Materialize() const;

 private:
  cJSON* m_value;
  friend class JsonValue;
};

}  // namespace Json
}  // namespace Utils
}  // namespace Zyl
