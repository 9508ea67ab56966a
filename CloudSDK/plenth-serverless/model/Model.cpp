// The serverless model's tables, its reader and writer, the enumeration
// mappers and the request base: the one source file of the model.
#include "plenth-serverless/model/Model.h"

#include <cmath>
#include <cstring>

#include "core/Api.h"
#include "core/http/HttpTypes.h"
#include "core/utils/EnumParseOverflowContainer.h"
#include "core/utils/HashingUtils.h"

namespace Zyl {

const char VRZN_JSON_CONTENT_TYPE_1_1[] = "application/x-vrz-json-1.1";

namespace PlenthBriselFennicService {

const char API_VERSION[] = "2021-04-21";

HeaderValueCollection PlenthBriselFennicServiceRequest::GetHeaders() const {
  HeaderValueCollection headers = GetRequestSpecificHeaders();
  headers.emplace(Http::CONTENT_TYPE_HEADER, VRZN_JSON_CONTENT_TYPE_1_1);
  headers.emplace(Http::API_VERSION_HEADER, API_VERSION);
  return headers;
}

namespace Model {

namespace {

using Utils::Json::JsonValue;
using Utils::Json::JsonView;

// The largest number of seconds a date-time holds (nanoseconds in 64 bits).
constexpr double MAX_DATE_TIME_SECONDS = 9223372036.0;

int32_t OffsetIn(const void* object, const void* member) {
  return static_cast<int32_t>(static_cast<const char*>(member) - static_cast<const char*>(object));
}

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

bool IsSet(const void* object, const MemberInfo& m) { return m.flagOffset < 0 || At<bool>(object, m.flagOffset); }

// Seconds since the epoch; NaN and numbers beyond a date-time's range give
// the epoch rather than a clipped time.
Utils::DateTime TimeFromSeconds(double seconds) {
  if (!(std::fabs(seconds) <= MAX_DATE_TIME_SECONDS)) seconds = 0.0;
  return Utils::DateTime(seconds);
}

// One object still to be read.
struct ReadFrame {
  const ClassInfo* info;
  void* object;
  JsonView view;
};

// One object being written: the members done so far and, inside a record
// list, the items written so far.
struct WriteFrame {
  WriteFrame(const ClassInfo* classInfo, const void* written) : info(classInfo), object(written) {}
  const ClassInfo* info;
  const void* object;
  JsonValue value;
  size_t member = 0;
  size_t item = 0;
  std::vector<JsonValue> items;
};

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

void ReadMembers(const ClassInfo& info, void* object, JsonView view) {
  std::vector<ReadFrame> pending;
  pending.push_back({&info, object, view});
  while (!pending.empty()) {
    const ReadFrame frame = pending.back();
    pending.pop_back();
    for (size_t i = 0; i < frame.info->count; ++i) {
      const MemberInfo& m = frame.info->members[i];
      if (!frame.view.ValueExists(m.key)) continue;
      switch (m.kind) {
        case MemberKind::String:
          At<std::string>(frame.object, m.offset) = frame.view.GetString(m.key);
          break;
        case MemberKind::Int32:
          At<int32_t>(frame.object, m.offset) = frame.view.GetInteger(m.key);
          break;
        case MemberKind::Int64:
          At<int64_t>(frame.object, m.offset) = frame.view.GetInt64(m.key);
          break;
        case MemberKind::Double:
          At<double>(frame.object, m.offset) = frame.view.GetDouble(m.key);
          break;
        case MemberKind::Bool:
          At<bool>(frame.object, m.offset) = frame.view.GetBool(m.key);
          break;
        case MemberKind::Time:
          At<Utils::DateTime>(frame.object, m.offset) = TimeFromSeconds(frame.view.GetDouble(m.key));
          break;
        case MemberKind::Enum:
          SetEnumAt(frame.object, m.offset, EnumValueForName(*m.enumeration, frame.view.GetString(m.key)));
          break;
        case MemberKind::StringList: {
          auto& list = At<std::vector<std::string>>(frame.object, m.offset);
          const Utils::Array<JsonView> elements = frame.view.GetArray(m.key);
          for (size_t j = 0; j < elements.GetSize(); ++j) list.push_back(elements[j].AsString());
          break;
        }
        case MemberKind::Record:
          pending.push_back({&m.record(), static_cast<char*>(frame.object) + m.offset, frame.view.GetObject(m.key)});
          break;
        case MemberKind::RecordList: {
          // All items are appended before any is read, so the frames' pointers stay valid.
          const ClassInfo& item = m.record();
          void* list = static_cast<char*>(frame.object) + m.offset;
          const Utils::Array<JsonView> elements = frame.view.GetArray(m.key);
          const size_t first = item.listSize(list);
          for (size_t j = 0; j < elements.GetSize(); ++j) item.listAppend(list);
          for (size_t j = 0; j < elements.GetSize(); ++j) {
            pending.push_back({&item, const_cast<void*>(item.listAt(list, first + j)), elements[j].AsObject()});
          }
          break;
        }
      }
      if (m.flagOffset >= 0) At<bool>(frame.object, m.flagOffset) = true;
    }
  }
}

JsonValue WriteMembers(const ClassInfo& info, const void* object) {
  std::vector<WriteFrame> stack;
  stack.emplace_back(&info, object);
  JsonValue finished;
  bool childFinished = false;
  for (;;) {
    WriteFrame& f = stack.back();
    if (childFinished) {
      // The nested record, or the list item, that the member below descended into.
      const MemberInfo& m = f.info->members[f.member];
      if (m.kind == MemberKind::Record) {
        f.value.WithObject(m.key, std::move(finished));
        ++f.member;
      } else {
        f.items.push_back(std::move(finished));
        ++f.item;
      }
      childFinished = false;
    }
    const ClassInfo* childInfo = nullptr;
    const void* child = nullptr;
    while (child == nullptr && f.member < f.info->count) {
      const MemberInfo& m = f.info->members[f.member];
      if (!IsSet(f.object, m)) {
        ++f.member;
        continue;
      }
      const void* at = static_cast<const char*>(f.object) + m.offset;
      switch (m.kind) {
        case MemberKind::String:
          f.value.WithString(m.key, *static_cast<const std::string*>(at));
          break;
        case MemberKind::Int32:
          f.value.WithInteger(m.key, *static_cast<const int32_t*>(at));
          break;
        case MemberKind::Int64:
          f.value.WithInt64(m.key, *static_cast<const int64_t*>(at));
          break;
        case MemberKind::Double:
          f.value.WithDouble(m.key, *static_cast<const double*>(at));
          break;
        case MemberKind::Bool:
          f.value.WithBool(m.key, *static_cast<const bool*>(at));
          break;
        case MemberKind::Time:
          f.value.WithDouble(m.key, static_cast<const Utils::DateTime*>(at)->SecondsWithMSPrecision());
          break;
        case MemberKind::Enum:
          f.value.WithString(m.key, EnumNameForValue(*m.enumeration, EnumAt(f.object, m.offset)));
          break;
        case MemberKind::StringList: {
          const auto& list = *static_cast<const std::vector<std::string>*>(at);
          Utils::Array<std::string> items(static_cast<uint32_t>(list.size()));
          for (size_t j = 0; j < list.size(); ++j) items[static_cast<uint32_t>(j)] = list[j];
          f.value.WithArray(m.key, items);
          break;
        }
        case MemberKind::Record:
          childInfo = &m.record();
          child = at;
          continue;
        case MemberKind::RecordList: {
          const ClassInfo& item = m.record();
          if (f.item < item.listSize(at)) {
            childInfo = &item;
            child = item.listAt(at, f.item);
            continue;
          }
          Utils::Array<JsonValue> items(static_cast<uint32_t>(f.items.size()));
          for (size_t j = 0; j < f.items.size(); ++j) items[static_cast<uint32_t>(j)] = std::move(f.items[j]);
          f.value.WithArray(m.key, std::move(items));
          f.items.clear();
          f.item = 0;
          break;
        }
      }
      ++f.member;
    }
    if (child != nullptr) {
      stack.emplace_back(childInfo, child);  // f is not used past this point
      continue;
    }
    finished = std::move(f.value);
    stack.pop_back();
    if (stack.empty()) return finished;
    childFinished = true;
  }
}

// ---- Enumerations ---------------------------------------------------------

namespace {

// The wire names of an enumeration and their hashes, computed at load time.
#define ZYL_PBF_ENUM_TABLE(INFO, ...)                                            \
  const char* const INFO##_WIRE[] = {__VA_ARGS__};                               \
  constexpr int32_t INFO##_COUNT = sizeof(INFO##_WIRE) / sizeof(INFO##_WIRE[0]); \
  int32_t INFO##_HASHES[INFO##_COUNT];                                           \
  const bool INFO##_HASHED = [] {                                                \
    for (int32_t i = 0; i < INFO##_COUNT; ++i) {                                 \
      INFO##_HASHES[i] = Utils::HashingUtils::HashString(INFO##_WIRE[i]);        \
    }                                                                            \
    return true;                                                                 \
  }();                                                                           \
  const EnumInfo INFO = {INFO##_WIRE, INFO##_HASHES, INFO##_COUNT};

ZYL_PBF_ENUM_TABLE(CONFIG_STATUS_STRING, "AVAILABLE", "MODIFYING")
ZYL_PBF_ENUM_TABLE(DATA_SHARE_STATUS, "ACTIVE", "PENDING_AUTHORIZATION", "DEAUTHORIZED", "REJECTED", "AVAILABLE",
                   "AUTHORIZED")
ZYL_PBF_ENUM_TABLE(IAM_ROLE_APPLY_STATUS_STRING, "IN_SYNC", "ADDING", "REMOVING")
ZYL_PBF_ENUM_TABLE(SNAPSHOT_ATTRIBUTE_TO_SORT_BY, "SOURCE_TYPE", "TOTAL_SIZE", "CREATE_TIME")
ZYL_PBF_ENUM_TABLE(SORT_BY_ORDER, "ASCENDING", "DESCENDING")
ZYL_PBF_ENUM_TABLE(USAGE_LIMIT_BREACH_ACTION, "log", "emit-metric", "disable")
ZYL_PBF_ENUM_TABLE(USAGE_LIMIT_FEATURE_TYPE, "serverless-compute", "cross-region-datasharing")
ZYL_PBF_ENUM_TABLE(USAGE_LIMIT_LIMIT_TYPE, "compute-used", "data-scanned")
ZYL_PBF_ENUM_TABLE(USAGE_LIMIT_PERIOD, "daily", "weekly", "monthly")

}  // namespace

#define ZYL_PBF_ENUM_MAPPER(ENUM, INFO)                                                                          \
  namespace ENUM##Mapper {                                                                                       \
    ENUM Get##ENUM##ForName(const std::string& name) { return static_cast<ENUM>(EnumValueForName(INFO, name)); } \
    std::string GetNameFor##ENUM(ENUM value) { return EnumNameForValue(INFO, static_cast<int32_t>(value)); }     \
  }

ZYL_PBF_ENUM_MAPPER(ConfigStatusString, CONFIG_STATUS_STRING)
ZYL_PBF_ENUM_MAPPER(DataShareStatus, DATA_SHARE_STATUS)
ZYL_PBF_ENUM_MAPPER(IamRoleApplyStatusString, IAM_ROLE_APPLY_STATUS_STRING)
ZYL_PBF_ENUM_MAPPER(SnapshotAttributeToSortBy, SNAPSHOT_ATTRIBUTE_TO_SORT_BY)
ZYL_PBF_ENUM_MAPPER(SortByOrder, SORT_BY_ORDER)
ZYL_PBF_ENUM_MAPPER(UsageLimitBreachAction, USAGE_LIMIT_BREACH_ACTION)
ZYL_PBF_ENUM_MAPPER(UsageLimitFeatureType, USAGE_LIMIT_FEATURE_TYPE)
ZYL_PBF_ENUM_MAPPER(UsageLimitLimitType, USAGE_LIMIT_LIMIT_TYPE)
ZYL_PBF_ENUM_MAPPER(UsageLimitPeriod, USAGE_LIMIT_PERIOD)

// ---- Member tables --------------------------------------------------------

#define ZYL_PBF_NESTED_NONE nullptr, nullptr
#define ZYL_PBF_NESTED_RECORD(CLASS) &CLASS::Info, nullptr
#define ZYL_PBF_NESTED_ENUM(INFO) nullptr, &INFO

#define ZYL_PBF_FLAGGED_ROW(KIND, TYPE, NAME, KEY, NESTED) \
  {MemberKind::KIND, KEY, OffsetIn(&p, &p.m_##NAME), OffsetIn(&p, &p.m_##NAME##HasBeenSet), NESTED},
#define ZYL_PBF_PLAIN_ROW(KIND, TYPE, NAME, KEY, NESTED) {MemberKind::KIND, KEY, OffsetIn(&p, &p.m_##NAME), -1, NESTED},

// Offsets are taken from a default-constructed object; an empty row ends the
// table, so that a class without members has one.
#define ZYL_PBF_CLASS_INFO(CLASS, MEMBERS, ROW)                                                                        \
  const ClassInfo& CLASS::Info() {                                                                                     \
    static const CLASS p{};                                                                                            \
    static const MemberInfo members[] = {MEMBERS(ROW){}};                                                              \
    (void)p;                                                                                                           \
    static const ClassInfo info = {                                                                                    \
        #CLASS,                                                                                                        \
        members,                                                                                                       \
        sizeof(members) / sizeof(members[0]) - 1,                                                                      \
        [](const void* list) { return static_cast<const std::vector<CLASS>*>(list)->size(); },                         \
        [](const void* list, size_t i) -> const void* { return &(*static_cast<const std::vector<CLASS>*>(list))[i]; }, \
        [](void* list) -> void* {                                                                                      \
          auto* items = static_cast<std::vector<CLASS>*>(list);                                                        \
          items->emplace_back();                                                                                       \
          return &items->back();                                                                                       \
        }};                                                                                                            \
    return info;                                                                                                       \
  }

#define ZYL_PBF_RECORD_IMPL(CLASS, MEMBERS)               \
  ZYL_PBF_CLASS_INFO(CLASS, MEMBERS, ZYL_PBF_FLAGGED_ROW) \
  CLASS& CLASS::operator=(JsonView view) {                \
    ReadMembers(Info(), this, view);                      \
    return *this;                                         \
  }                                                       \
  JsonValue CLASS::Jsonize() const { return WriteMembers(Info(), this); }

#define ZYL_PBF_RESULT_IMPL(CLASS, MEMBERS)                                  \
  ZYL_PBF_CLASS_INFO(CLASS, MEMBERS, ZYL_PBF_PLAIN_ROW)                      \
  CLASS& CLASS::operator=(const OrvaneWebServiceResult<JsonValue>& result) { \
    ReadMembers(Info(), this, result.GetPayload().View());                   \
    return *this;                                                            \
  }

#define ZYL_PBF_REQUEST_HEADERS(CLASS, OPERATION)                                     \
  HeaderValueCollection CLASS::GetRequestSpecificHeaders() const {                    \
    return {{"X-Vrz-Target", std::string("PlenthBriselFennicService.") + OPERATION}}; \
  }

#define ZYL_PBF_REQUEST_IMPL(CLASS, OPERATION, MEMBERS)   \
  ZYL_PBF_CLASS_INFO(CLASS, MEMBERS, ZYL_PBF_FLAGGED_ROW) \
  ZYL_PBF_REQUEST_HEADERS(CLASS, OPERATION)               \
  std::string CLASS::SerializePayload() const { return WriteMembers(Info(), this).View().WriteReadable(true); }

ZYL_PBF_RECORD_IMPL(NetworkInterface, ZYL_PBF_NETWORK_INTERFACE_MEMBERS)
ZYL_PBF_RECORD_IMPL(VpcEndpoint, ZYL_PBF_VPC_ENDPOINT_MEMBERS)
ZYL_PBF_RECORD_IMPL(Endpoint, ZYL_PBF_ENDPOINT_MEMBERS)
ZYL_PBF_RECORD_IMPL(ConfigParameter, ZYL_PBF_CONFIG_PARAMETER_MEMBERS)
ZYL_PBF_RECORD_IMPL(IamRole, ZYL_PBF_IAM_ROLE_MEMBERS)
ZYL_PBF_RECORD_IMPL(VpcConfig, ZYL_PBF_VPC_CONFIG_MEMBERS)
ZYL_PBF_RECORD_IMPL(DataShareAssociation, ZYL_PBF_DATA_SHARE_ASSOCIATION_MEMBERS)
ZYL_PBF_RECORD_IMPL(DataShare, ZYL_PBF_DATA_SHARE_MEMBERS)
ZYL_PBF_RECORD_IMPL(Snapshot, ZYL_PBF_SNAPSHOT_MEMBERS)
ZYL_PBF_RECORD_IMPL(SnapshotMessage, ZYL_PBF_SNAPSHOT_MESSAGE_MEMBERS)
ZYL_PBF_RECORD_IMPL(SnapshotSortingEntity, ZYL_PBF_SNAPSHOT_SORTING_ENTITY_MEMBERS)
ZYL_PBF_RECORD_IMPL(Tag, ZYL_PBF_TAG_MEMBERS)
ZYL_PBF_RECORD_IMPL(UsageLimit, ZYL_PBF_USAGE_LIMIT_MEMBERS)

ZYL_PBF_RESULT_IMPL(AssociateDataShareConsumerResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(AuthorizeDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DeauthorizeDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DisassociateDataShareConsumerResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(RejectDataShareResult, ZYL_PBF_DATA_SHARE_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(CreateSnapshotResult, ZYL_PBF_SNAPSHOT_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DeleteSnapshotResult, ZYL_PBF_SNAPSHOT_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(CreateUsageLimitResult, ZYL_PBF_USAGE_LIMIT_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(ModifyUsageLimitResult, ZYL_PBF_USAGE_LIMIT_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeConfigurationResult, ZYL_PBF_CONFIGURATION_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(SetConfigurationResult, ZYL_PBF_CONFIGURATION_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeDataSharesResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeDataSharesForConsumerResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeDataSharesForProducerResult, ZYL_PBF_DATA_SHARES_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeSnapshotsResult, ZYL_PBF_DESCRIBE_SNAPSHOTS_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(DescribeUsageLimitResult, ZYL_PBF_DESCRIBE_USAGE_LIMIT_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(GetCredentialsResult, ZYL_PBF_GET_CREDENTIALS_RESULT_MEMBERS)
ZYL_PBF_RESULT_IMPL(RestoreFromSnapshotResult, ZYL_PBF_RESTORE_FROM_SNAPSHOT_RESULT_MEMBERS)

ZYL_PBF_REQUEST_IMPL(AssociateDataShareConsumerRequest, "AssociateDataShareConsumer",
                     ZYL_PBF_ASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(AuthorizeDataShareRequest, "AuthorizeDataShare", ZYL_PBF_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(CreateSnapshotRequest, "CreateSnapshot", ZYL_PBF_CREATE_SNAPSHOT_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(CreateUsageLimitRequest, "CreateUsageLimit", ZYL_PBF_CREATE_USAGE_LIMIT_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DeauthorizeDataShareRequest, "DeauthorizeDataShare", ZYL_PBF_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DeleteSnapshotRequest, "DeleteSnapshot", ZYL_PBF_SNAPSHOT_IDENTIFIER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DeleteUsageLimitRequest, "DeleteUsageLimit", ZYL_PBF_USAGE_LIMIT_ID_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DescribeDataSharesRequest, "DescribeDataShares", ZYL_PBF_DESCRIBE_DATA_SHARES_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DescribeDataSharesForConsumerRequest, "DescribeDataSharesForConsumer",
                     ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_CONSUMER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DescribeDataSharesForProducerRequest, "DescribeDataSharesForProducer",
                     ZYL_PBF_DESCRIBE_DATA_SHARES_FOR_PRODUCER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DescribeSnapshotsRequest, "DescribeSnapshots", ZYL_PBF_DESCRIBE_SNAPSHOTS_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DescribeUsageLimitRequest, "DescribeUsageLimit", ZYL_PBF_DESCRIBE_USAGE_LIMIT_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(DisassociateDataShareConsumerRequest, "DisassociateDataShareConsumer",
                     ZYL_PBF_DISASSOCIATE_DATA_SHARE_CONSUMER_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(GetCredentialsRequest, "GetCredentials", ZYL_PBF_GET_CREDENTIALS_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(ModifyUsageLimitRequest, "ModifyUsageLimit", ZYL_PBF_MODIFY_USAGE_LIMIT_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(RejectDataShareRequest, "RejectDataShare", ZYL_PBF_DATA_SHARE_QRN_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(RestoreFromSnapshotRequest, "RestoreFromSnapshot", ZYL_PBF_RESTORE_FROM_SNAPSHOT_REQUEST_MEMBERS)
ZYL_PBF_REQUEST_IMPL(SetConfigurationRequest, "SetConfiguration", ZYL_PBF_SET_CONFIGURATION_REQUEST_MEMBERS)

// No members: always the two characters "{}".
ZYL_PBF_CLASS_INFO(DescribeConfigurationRequest, ZYL_PBF_NO_MEMBERS, ZYL_PBF_FLAGGED_ROW)
ZYL_PBF_REQUEST_HEADERS(DescribeConfigurationRequest, "DescribeConfiguration")
std::string DescribeConfigurationRequest::SerializePayload() const { return "{}"; }

}  // namespace Model
}  // namespace PlenthBriselFennicService
}  // namespace Zyl
