// The serverless service model's generic layer. Every request, result and
// record is a plain class whose members are listed once in an X-macro; from
// that list come the members with their has-been-set flags and accessors and,
// in the model's one source file, a member table per class (kind, JSON key,
// offsets, nested class or enumeration). One reader and one writer walk the
// tables, both without recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/client/OrvaneWebServiceRequest.h"
#include "core/model/ModelMembers.h"
#include "core/json/JsonSerializer.h"
#include "core/utils/DateTime.h"

namespace Zyl {
namespace PlenthBriselFennicService {
namespace Model {

enum class MemberKind : uint8_t { String, Int32, Int64, Double, Bool, Time, Enum, StringList, Record, RecordList };

struct ClassInfo;

// The wire names of one enumeration, values 1 to count, with their name hashes.
struct EnumInfo {
  const char* const* names;
  const int32_t* hashes;
  int32_t count;
};

struct MemberInfo {
  MemberKind kind;
  const char* key;
  int32_t offset;                // of the value within the object
  int32_t flagOffset;            // of the has-been-set flag; -1 for result members
  const ClassInfo& (*record)();  // Record and RecordList
  const EnumInfo* enumeration;   // Enum
};

// One class: its members and the operations on a std::vector of it that
// lists of it need.
struct ClassInfo {
  const char* name;
  const MemberInfo* members;
  size_t count;
  size_t (*listSize)(const void* list);
  const void* (*listAt)(const void* list, size_t index);
  void* (*listAppend)(void* list);
};

// Name to value: 1 to count by hash, else the name's hash kept in the
// overflow store, else 0 when there is no store.
int32_t EnumValueForName(const EnumInfo& enumeration, const std::string& name);
// Value to name: the wire name, else what the overflow store holds, else empty.
std::string EnumNameForValue(const EnumInfo& enumeration, int32_t value);

// Reads the keys present and not null into the object (setting flags where
// the table has them); lists grow, nothing is reset.
void ReadMembers(const ClassInfo& info, void* object, Utils::Json::JsonView view);
// The members whose flags are set; a value holding no object when none is.
Utils::Json::JsonValue WriteMembers(const ClassInfo& info, const void* object);

// ---- Declaration macros ---------------------------------------------------
// A member list is an X-macro of rows X(KIND, TYPE, NAME, KEY, NESTED): KIND a
// MemberKind, TYPE the C++ type, NAME the accessor stem, KEY the JSON key,
// NESTED ZYL_PBF_NESTED_NONE, ZYL_PBF_NESTED_RECORD(Class) or
// ZYL_PBF_NESTED_ENUM(EnumInfoObject).
// A class without members takes ZYL_PBF_NO_MEMBERS.
#define ZYL_PBF_NO_MEMBERS(X)

#define ZYL_PBF_FLAGGED_MEMBER ZYL_MODEL_FLAGGED_MEMBER
#define ZYL_PBF_PLAIN_MEMBER ZYL_MODEL_PLAIN_MEMBER

#define ZYL_PBF_RECORD(CLASS, MEMBERS)                                       \
  class CLASS {                                                              \
   public:                                                                   \
    CLASS() = default;                                                       \
    explicit CLASS(::Zyl::Utils::Json::JsonView view) { *this = view; }      \
    CLASS& operator=(::Zyl::Utils::Json::JsonView view);                     \
    ::Zyl::Utils::Json::JsonValue Jsonize() const;                           \
    static const ::Zyl::PlenthBriselFennicService::Model::ClassInfo& Info(); \
    MEMBERS(ZYL_PBF_FLAGGED_MEMBER)                                          \
  };

#define ZYL_PBF_RESULT(CLASS, MEMBERS)                                                                    \
  class CLASS {                                                                                           \
   public:                                                                                                \
    CLASS() = default;                                                                                    \
    CLASS(const ::Zyl::OrvaneWebServiceResult<::Zyl::Utils::Json::JsonValue>& result) { *this = result; } \
    CLASS& operator=(const ::Zyl::OrvaneWebServiceResult<::Zyl::Utils::Json::JsonValue>& result);         \
    static const ::Zyl::PlenthBriselFennicService::Model::ClassInfo& Info();                              \
    MEMBERS(ZYL_PBF_PLAIN_MEMBER)                                                                         \
  };

#define ZYL_PBF_REQUEST(CLASS, OPERATION, MEMBERS)                                          \
  class CLASS : public ::Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceRequest { \
   public:                                                                                  \
    CLASS() = default;                                                                      \
    CLASS(const CLASS&) = default;                                                          \
    CLASS& operator=(const CLASS&) = default;                                               \
    ~CLASS() override = default;                                                            \
    const char* GetServiceRequestName() const override { return OPERATION; }                \
    std::string SerializePayload() const override;                                          \
    ::Zyl::HeaderValueCollection GetRequestSpecificHeaders() const override;                \
    static const ::Zyl::PlenthBriselFennicService::Model::ClassInfo& Info();                \
    MEMBERS(ZYL_PBF_FLAGGED_MEMBER)                                                         \
  };

}  // namespace Model
}  // namespace PlenthBriselFennicService
}  // namespace Zyl
