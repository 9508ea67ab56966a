// The generic layer of the query-form service models. Every request, result
// and record is a plain class whose members are listed once in an X-macro;
// from that list come the members with their has-been-set flags and
// accessors, and, in the family's source file, a member table (kind, name,
// list item, offsets, nested class or enumeration). Three routines walk the
// tables: the query writer, the record writer and the record reader. A
// service supplies its API version, its log tag and its metadata record
// through a ServiceModel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/client/OrvaneWebServiceRequest.h"
#include "core/model/ModelMembers.h"
#include "core/utils/DateTime.h"
#include "core/xml/XmlSerializer.h"

namespace Zyl {
namespace Utils {
class EnumParseOverflowContainer;
}  // namespace Utils

// Created and destroyed by the SDK's start-up and shut-down; null outside them.
Utils::EnumParseOverflowContainer* GetEnumOverflowContainer();

namespace Model {

enum class MemberKind : uint8_t {
  String,
  Int32,
  Int64,
  Double,
  Bool,
  Timestamp,
  Enum,
  Record,
  StringList,
  TimestampList,
  RecordList
};

struct ClassInfo;

// The wire names of one enumeration, values 1 to count, with their name hashes.
struct EnumInfo {
  const char* const* names;
  const int32_t* hashes;
  int32_t count;
};

// Member attributes beyond kind and names.
enum MemberFlags : uint8_t {
  MEMBER_NOT_READ = 1,  // written when set, never taken from XML
};

struct MemberInfo {
  MemberKind kind;
  const char* name;      // element name; query key without its point and "="
  const char* itemName;  // list item element, lists only
  int32_t offset;        // of the value within the object
  int32_t flagOffset;    // of the has-been-set flag; -1 for result members
  const ClassInfo& (*record)();  // Record and RecordList
  const EnumInfo* enumeration;   // Enum
  uint8_t flags;                 // MemberFlags
  const char* locationItemName;  // list item key of the location-form writer when it differs from itemName
};

// One class: its name (operation, record or result class name), its members
// and the three operations on a std::vector of it that lists of it need.
struct ClassInfo {
  const char* name;
  const MemberInfo* members;
  size_t count;
  size_t (*listSize)(const void* list);
  const void* (*listAt)(const void* list, size_t index);
  void* (*listAppend)(void* list);
};

// What differs between the services that share this layer.
struct ServiceModel {
  const char* apiVersion;    // the request's closing "Version=" value
  const char* logTagPrefix;  // the result's class name follows it in the request-id line
  const ClassInfo& (*responseMetadata)();  // read from the reply root's "ResponseMetadata"
};

// The hash of Utils::HashingUtils::HashString, at compile time.
constexpr int32_t NameHash(const char* text) {
  uint32_t h = 0;
  for (; *text != '\0'; ++text)
    h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
  return static_cast<int32_t>(h);
}

// Name to value: 1 to count, else the name's hash kept in the overflow store,
// else 0 when there is no store.
int32_t EnumValueForName(const EnumInfo& enumeration, const std::string& name);
// Value to name: the wire name, else what the overflow store holds, else empty.
std::string EnumNameForValue(const EnumInfo& enumeration, int32_t value);

// The three writers: a request's parameters ("Name=", record list items in the
// indexed form), a record's indexed form and its location form (prefix ".Name=",
// nested records and list items in the location form).
enum class WriteForm : uint8_t { Request, Indexed, Location };

// Members with flags set, under the prefix.
void WriteMembers(std::ostream& out, const ClassInfo& info, const void* object, const std::string& prefix,
                  WriteForm form);
// "Action=", the operation, "&", the set members, "Version=" and the service's version.
std::string SerializeRequest(const ServiceModel& service, const ClassInfo& info, const void* object);
// The reader of a record (or of a result's members when the table has no flags).
void ReadMembers(const ClassInfo& info, void* object, const Utils::Xml::XmlNode& node);
// Reads the result element (the root or its child named after the class) and
// the root's ResponseMetadata; logs the request id at debug level.
void ReadResult(const ServiceModel& service, const ClassInfo& info, void* object, void* responseMetadata,
                const Utils::Xml::XmlDocument& document);

}  // namespace Model
}  // namespace Zyl

// ---- Declaration macros ---------------------------------------------------
// A member list is an X-macro of rows X(KIND, TYPE, NAME, ITEM, NESTED): KIND
// a MemberKind, TYPE the C++ type, ITEM the list item element (a literal, or
// nullptr), NESTED one of the ZYL_MODEL_NESTED_ forms of ModelTables.h:
// NONE, RECORD(Class), ENUM(EnumInfoObject), UNREAD_RECORD(Class) (a record
// member the reader leaves alone) or LOCATION_ITEM("Item") (a list whose
// location-form writer keys its items by another name). A class without
// members takes ZYL_MODEL_NO_MEMBERS.
#define ZYL_MODEL_NO_MEMBERS(X)

#define ZYL_MODEL_RECORD(CLASS, MEMBERS)                                                                               \
  class CLASS {                                                                                                        \
   public:                                                                                                             \
    CLASS() = default;                                                                                                 \
    explicit CLASS(const ::Zyl::Utils::Xml::XmlNode& node) { *this = node; }                                           \
    CLASS& operator=(const ::Zyl::Utils::Xml::XmlNode& node);                                                          \
    void OutputToStream(std::ostream& out, const char* location, unsigned int index,                                   \
                        const char* locationValue) const;                                                              \
    void OutputToStream(std::ostream& out, const char* location) const;                                                \
    static const ::Zyl::Model::ClassInfo& Info();                                                                      \
    MEMBERS(ZYL_MODEL_FLAGGED_MEMBER)                                                                                  \
  };

// The result's ResponseMetadata is the record of that name in the namespace
// of the result.
#define ZYL_MODEL_RESULT(CLASS, MEMBERS)                                                                               \
  class CLASS {                                                                                                        \
   public:                                                                                                             \
    CLASS() = default;                                                                                                 \
    CLASS(const ::Zyl::OrvaneWebServiceResult<::Zyl::Utils::Xml::XmlDocument>& result) { *this = result; }             \
    CLASS& operator=(const ::Zyl::OrvaneWebServiceResult<::Zyl::Utils::Xml::XmlDocument>& result);                     \
    static const ::Zyl::Model::ClassInfo& Info();                                                                      \
    MEMBERS(ZYL_MODEL_PLAIN_MEMBER)                                                                                    \
    const ResponseMetadata& GetResponseMetadata() const { return m_ResponseMetadata; }                                 \
    void SetResponseMetadata(const ResponseMetadata& value) { m_ResponseMetadata = value; }                            \
    ResponseMetadata m_ResponseMetadata;                                                                               \
  };

#define ZYL_MODEL_REQUEST(CLASS, BASE, OPERATION, MEMBERS)                                                             \
  class CLASS : public BASE {                                                                                          \
   public:                                                                                                             \
    CLASS() = default;                                                                                                 \
    const char* GetServiceRequestName() const override { return OPERATION; }                                           \
    std::string SerializePayload() const override;                                                                     \
    static const ::Zyl::Model::ClassInfo& Info();                                                                      \
    MEMBERS(ZYL_MODEL_FLAGGED_MEMBER)                                                                                  \
  };
