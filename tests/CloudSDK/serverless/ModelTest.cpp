// The serverless model without a network: enumeration mappers, request
// bodies and headers, record and result readers, record writers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Api.h"
#include "core/utils/HashingUtils.h"
#include "plenth-serverless/model/Model.h"

namespace {

using namespace Zyl::PlenthBriselFennicService::Model;
using Zyl::Utils::DateTime;
using Zyl::Utils::Json::JsonValue;

// The overflow store that the SDK's start-up makes, for the scope of a test.
struct ScopedEnumStore {
  ScopedEnumStore() { Zyl::InitializeEnumOverflowContainer(); }
  ~ScopedEnumStore() { Zyl::CleanupEnumOverflowContainer(); }
};

Zyl::OrvaneWebServiceResult<JsonValue> Reply(const std::string& body) {
  return Zyl::OrvaneWebServiceResult<JsonValue>(JsonValue(body), Zyl::HeaderValueCollection());
}

// Compact text of a body, which keeps the keys' order.
std::string Compact(const std::string& body) { return JsonValue(body).View().WriteCompact(); }

struct Mapper {
  std::vector<std::string> names;
  std::function<int32_t(const std::string&)> forName;
  std::function<std::string(int32_t)> nameFor;
};

#define MAPPER(ENUM, ...)                                                                                          \
  Mapper {                                                                                                         \
    {__VA_ARGS__}, [](const std::string& n) { return static_cast<int32_t>(ENUM##Mapper::Get##ENUM##ForName(n)); }, \
        [](int32_t v) { return ENUM##Mapper::GetNameFor##ENUM(static_cast<ENUM>(v)); }                             \
  }

std::vector<Mapper> Mappers() {
  return {
      MAPPER(ConfigStatusString, "AVAILABLE", "MODIFYING"),
      MAPPER(DataShareStatus, "ACTIVE", "PENDING_AUTHORIZATION", "DEAUTHORIZED", "REJECTED", "AVAILABLE", "AUTHORIZED"),
      MAPPER(IamRoleApplyStatusString, "IN_SYNC", "ADDING", "REMOVING"),
      MAPPER(SnapshotAttributeToSortBy, "SOURCE_TYPE", "TOTAL_SIZE", "CREATE_TIME"),
      MAPPER(SortByOrder, "ASCENDING", "DESCENDING"),
      MAPPER(UsageLimitBreachAction, "log", "emit-metric", "disable"),
      MAPPER(UsageLimitFeatureType, "serverless-compute", "cross-region-datasharing"),
      MAPPER(UsageLimitLimitType, "compute-used", "data-scanned"),
      MAPPER(UsageLimitPeriod, "daily", "weekly", "monthly")};
}

TEST(ServerlessEnums, EveryWireNameReadsAsItsPositionAndWritesBack) {
  for (const Mapper& m : Mappers()) {
    for (size_t i = 0; i < m.names.size(); ++i) {
      EXPECT_EQ(static_cast<int32_t>(i + 1), m.forName(m.names[i])) << m.names[i];
      EXPECT_EQ(m.names[i], m.nameFor(static_cast<int32_t>(i + 1)));
    }
  }
  // Each mapper answers for its own enumeration.
  EXPECT_EQ(ConfigStatusString::AVAILABLE, ConfigStatusStringMapper::GetConfigStatusStringForName("AVAILABLE"));
  EXPECT_EQ(DataShareStatus::AVAILABLE, DataShareStatusMapper::GetDataShareStatusForName("AVAILABLE"));
  EXPECT_EQ(5, static_cast<int32_t>(DataShareStatus::AVAILABLE));
}

TEST(ServerlessEnums, UnmodelledNamesGoThroughTheOverflowStore) {
  {
    ScopedEnumStore store;
    const UsageLimitBreachAction upper = UsageLimitBreachActionMapper::GetUsageLimitBreachActionForName("EMIT-METRIC");
    EXPECT_EQ(Zyl::Utils::HashingUtils::HashString("EMIT-METRIC"), static_cast<int32_t>(upper));
    EXPECT_EQ("EMIT-METRIC", UsageLimitBreachActionMapper::GetNameForUsageLimitBreachAction(upper));
    // Stored values are found by any mapper of the process.
    EXPECT_EQ("EMIT-METRIC", SortByOrderMapper::GetNameForSortByOrder(static_cast<SortByOrder>(upper)));
    // The empty name is its hash, 0, stored under 0.
    EXPECT_EQ(UsageLimitPeriod::NOT_SET, UsageLimitPeriodMapper::GetUsageLimitPeriodForName(""));
    EXPECT_EQ("", UsageLimitPeriodMapper::GetNameForUsageLimitPeriod(UsageLimitPeriod::NOT_SET));
    // Never read, never modelled.
    EXPECT_EQ("", UsageLimitPeriodMapper::GetNameForUsageLimitPeriod(static_cast<UsageLimitPeriod>(77)));
  }
  // Without a store an unmodelled name is "not set", and that writes as empty.
  EXPECT_EQ(ConfigStatusString::NOT_SET, ConfigStatusStringMapper::GetConfigStatusStringForName("PAUSED"));
  EXPECT_EQ("", ConfigStatusStringMapper::GetNameForConfigStatusString(ConfigStatusString::NOT_SET));
  EXPECT_EQ("MODIFYING", ConfigStatusStringMapper::GetNameForConfigStatusString(ConfigStatusString::MODIFYING));
}

// ---- Requests -------------------------------------------------------------

struct Operation {
  std::string name;
  std::function<std::unique_ptr<Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceRequest>()> make;
};

using RequestBase = Zyl::PlenthBriselFennicService::PlenthBriselFennicServiceRequest;
#define OPERATION(OP) \
  Operation { #OP, [] { return std::unique_ptr<RequestBase>(new OP##Request); } }

TEST(ServerlessRequests, NamesHeadersAndEmptyBodiesOfAllOperations) {
  const std::vector<Operation> operations = {OPERATION(AssociateDataShareConsumer),
                                             OPERATION(AuthorizeDataShare),
                                             OPERATION(CreateSnapshot),
                                             OPERATION(CreateUsageLimit),
                                             OPERATION(DeauthorizeDataShare),
                                             OPERATION(DeleteSnapshot),
                                             OPERATION(DeleteUsageLimit),
                                             OPERATION(DescribeConfiguration),
                                             OPERATION(DescribeDataShares),
                                             OPERATION(DescribeDataSharesForConsumer),
                                             OPERATION(DescribeDataSharesForProducer),
                                             OPERATION(DescribeSnapshots),
                                             OPERATION(DescribeUsageLimit),
                                             OPERATION(DisassociateDataShareConsumer),
                                             OPERATION(GetCredentials),
                                             OPERATION(ModifyUsageLimit),
                                             OPERATION(RejectDataShare),
                                             OPERATION(RestoreFromSnapshot),
                                             OPERATION(SetConfiguration)};
  ASSERT_EQ(19u, operations.size());
  for (const Operation& op : operations) {
    auto request = op.make();
    EXPECT_STREQ(op.name.c_str(), request->GetServiceRequestName());
    const Zyl::HeaderValueCollection expected = {{"X-Vrz-Target", "PlenthBriselFennicService." + op.name},
                                                 {"content-type", "application/x-vrz-json-1.1"},
                                                 {"x-vrz-api-version", "2021-04-21"}};
    EXPECT_EQ(expected, request->GetHeaders()) << op.name;
    EXPECT_EQ(op.name == "DescribeConfiguration" ? "{}" : "{\n}\n", request->SerializePayload()) << op.name;
  }
}

// A request whose own headers name a content type keeps it.
class TypedRequest : public GetCredentialsRequest {
 public:
  Zyl::HeaderValueCollection GetRequestSpecificHeaders() const override {
    return {{"content-type", "text/plain"}, {"x-vrz-api-version", "own"}};
  }
};

TEST(ServerlessRequests, OwnHeadersAreNotReplaced) {
  const Zyl::HeaderValueCollection expected = {{"content-type", "text/plain"}, {"x-vrz-api-version", "own"}};
  EXPECT_EQ(expected, TypedRequest().GetHeaders());
}

TEST(ServerlessRequests, GetCredentialsBodyCharacterByCharacter) {
  GetCredentialsRequest request;
  request.SetDbName("dev");
  request.SetDurationSeconds(900);
  EXPECT_EQ("{\n\t\"dbName\":\t\"dev\",\n\t\"durationSeconds\":\t900\n}", request.SerializePayload());
  // The flag decides, not the value; a copy keeps values and flags.
  GetCredentialsRequest zero;
  zero.SetDurationSeconds(0);
  const GetCredentialsRequest copy(zero);
  EXPECT_EQ("{\n\t\"durationSeconds\":\t0\n}", copy.SerializePayload());
  EXPECT_FALSE(copy.DbNameHasBeenSet());
}

TEST(ServerlessRequests, BodiesKeepTheKeyOrderAndEveryKind) {
  ScopedEnumStore store;
  DescribeSnapshotsRequest snapshots;
  snapshots.SetTagValues({"b", ""});
  snapshots.SetStartTime(DateTime(static_cast<int64_t>(1500)));
  SnapshotSortingEntity sort;
  sort.SetAttribute(SnapshotAttributeToSortBy::CREATE_TIME);
  sort.SetSortOrder(SortByOrder::DESCENDING);
  snapshots.SetSortingEntities({sort, SnapshotSortingEntity()});  // the empty element adds nothing
  snapshots.SetMaxRecords(20);
  snapshots.SetDbName("");
  snapshots.SetTagKeys({});
  EXPECT_EQ(
      "{\"dbName\":\"\",\"maxRecords\":20,\"sortingEntities\":[{\"attribute\":\"CREATE_TIME\",\"sortOrder\":"
      "\"DESCENDING\"}],\"startTime\":1.5,\"tagKeys\":[],\"tagValues\":[\"b\",\"\"]}",
      Compact(snapshots.SerializePayload()));

  CreateUsageLimitRequest limit;
  limit.SetPeriod(UsageLimitPeriodMapper::GetUsageLimitPeriodForName("fortnightly"));
  limit.SetBreachAction(UsageLimitBreachAction::emit_metric);
  limit.SetAmount(5000000000LL);
  EXPECT_EQ("{\"amount\":5000000000,\"breachAction\":\"emit-metric\",\"period\":\"fortnightly\"}",
            Compact(limit.SerializePayload()));

  SetConfigurationRequest config;
  config.SetVpcConfig(VpcConfig());
  config.SetIamRoles({"role-a"});
  ConfigParameter parameter;
  parameter.SetParameterKey("k");
  config.AddConfigParameters(parameter);
  config.SetMasterUserPassword("p\"w");
  EXPECT_EQ(
      "{\"configParameters\":[{\"parameterKey\":\"k\"}],\"iamRoles\":[\"role-a\"],\"masterUserPassword\":\"p\\\"w\","
      "\"vpcConfig\":{}}",
      Compact(config.SerializePayload()));

  CreateSnapshotRequest create;
  Tag tag;
  tag.SetKey("team");
  tag.SetValue("data");
  create.SetTags({tag, tag});
  create.SetManualSnapshotRetentionPeriod(-1);
  EXPECT_EQ(
      "{\"manualSnapshotRetentionPeriod\":-1,\"tags\":[{\"key\":\"team\",\"value\":\"data\"},{\"key\":"
      "\"team\",\"value\":\"data\"}]}",
      Compact(create.SerializePayload()));
}

TEST(ServerlessRequests, ClockTimesKeepTheirFraction) {
  DescribeSnapshotsRequest request;
  const DateTime now = DateTime::Now();
  request.SetEndTime(now);
  const double written = JsonValue(request.SerializePayload()).View().GetDouble("endTime");
  EXPECT_DOUBLE_EQ(now.SecondsWithMSPrecision(), written);
}

// ---- Results and records --------------------------------------------------

TEST(ServerlessResults, GetCredentialsReader) {
  GetCredentialsResult r(Reply(
      R"({"dbUser": "IAM:u", "dbPassword": "pw", "expiration": 1700000000.9999, "nextRefreshTime": 1700000100})"));
  EXPECT_EQ("IAM:u", r.GetDbUser());
  EXPECT_EQ("pw", r.GetDbPassword());
  EXPECT_EQ(1700000000999LL, r.GetExpiration().Millis());
  EXPECT_EQ(1700000100000LL, r.GetNextRefreshTime().Millis());

  // Missing, null, text, beyond the range and hostile values leave the epoch and empty strings.
  for (const char* body : {"{}", "", "not json", "[1,2]", R"({"expiration": null, "dbUser": 42})",
                           R"({"expiration": "2026-01-02T03:04:05Z", "dbPassword": null})",
                           R"({"expiration": 1e300, "nextRefreshTime": -1e300})"}) {
    GetCredentialsResult empty(Reply(body));
    EXPECT_EQ("", empty.GetDbUser()) << body;
    EXPECT_EQ("", empty.GetDbPassword()) << body;
    EXPECT_EQ(0, empty.GetExpiration().Millis()) << body;
    EXPECT_EQ(0, empty.GetNextRefreshTime().Millis()) << body;
  }
  // Negative fractions are cut toward zero as well.
  GetCredentialsResult negative(Reply(R"({"expiration": -1.0019})"));
  EXPECT_EQ(-1001, negative.GetExpiration().Millis());
}

TEST(ServerlessResults, DescribeConfigurationReadsTheWholeTree) {
  ScopedEnumStore store;
  DescribeConfigurationResult r(Reply(R"({
      "baseCapacity": 32, "configStatus": "MODIFYING", "createdDate": 1.5, "dbName": "dev",
      "configParameters": [{"parameterKey": "a", "parameterValue": "1"}, {"parameterKey": "b"}],
      "endpoint": {"address": "wg.example", "port": 5439, "vpcEndpoints": [
          {"vpcEndpointId": "vpce-1", "networkInterfaces": [{"privateIpAddress": "10.0.0.1"},
                                                            {"subnetId": "s-2", "unknown": true}]},
          {"vpcId": "vpc-2"}]},
      "exportedLogs": ["userlog", 7, "connectionlog"],
      "iamRoles": [{"applyStatus": "ADDING", "iamRoleQrn": "qrn:r"}, {"applyStatus": "FROZEN"}],
      "vpcConfig": {"subnetIds": []}, "namespaceQrn": "qrn:ns"})"));
  EXPECT_EQ(32, r.GetBaseCapacity());
  EXPECT_EQ(ConfigStatusString::MODIFYING, r.GetConfigStatus());
  EXPECT_EQ(1500, r.GetCreatedDate().Millis());
  ASSERT_EQ(2u, r.GetConfigParameters().size());
  EXPECT_FALSE(r.GetConfigParameters()[1].ParameterValueHasBeenSet());
  const Endpoint& endpoint = r.GetEndpoint();
  EXPECT_EQ("wg.example", endpoint.GetAddress());
  EXPECT_EQ(5439, endpoint.GetPort());
  ASSERT_EQ(2u, endpoint.GetVpcEndpoints().size());
  ASSERT_EQ(2u, endpoint.GetVpcEndpoints()[0].GetNetworkInterfaces().size());
  EXPECT_EQ("10.0.0.1", endpoint.GetVpcEndpoints()[0].GetNetworkInterfaces()[0].GetPrivateIpAddress());
  EXPECT_EQ("s-2", endpoint.GetVpcEndpoints()[0].GetNetworkInterfaces()[1].GetSubnetId());
  EXPECT_EQ("vpc-2", endpoint.GetVpcEndpoints()[1].GetVpcId());
  EXPECT_FALSE(endpoint.GetVpcEndpoints()[1].NetworkInterfacesHasBeenSet());
  EXPECT_EQ((std::vector<std::string>{"userlog", "", "connectionlog"}), r.GetExportedLogs());
  ASSERT_EQ(2u, r.GetIamRoles().size());
  EXPECT_EQ(IamRoleApplyStatusString::ADDING, r.GetIamRoles()[0].GetApplyStatus());
  // An unmodelled name is its hash and writes back for the rest of the process.
  const IamRoleApplyStatusString frozen = r.GetIamRoles()[1].GetApplyStatus();
  EXPECT_EQ(Zyl::Utils::HashingUtils::HashString("FROZEN"), static_cast<int32_t>(frozen));
  EXPECT_EQ("{\"applyStatus\":\"FROZEN\"}", r.GetIamRoles()[1].Jsonize().View().WriteCompact());
  EXPECT_TRUE(r.GetVpcConfig().SubnetIdsHasBeenSet());
  EXPECT_FALSE(r.GetVpcConfig().SecurityGroupIdsHasBeenSet());
  EXPECT_EQ("qrn:ns", r.GetNamespaceQrn());

  DescribeConfigurationResult paused(Reply(R"({"configStatus": "PAUSED"})"));
  EXPECT_EQ(Zyl::Utils::HashingUtils::HashString("PAUSED"), static_cast<int32_t>(paused.GetConfigStatus()));
  EXPECT_EQ("PAUSED", ConfigStatusStringMapper::GetNameForConfigStatusString(paused.GetConfigStatus()));
}

TEST(ServerlessRecords, ReadFlagsAndWriteBack) {
  Endpoint text(JsonValue(R"({"address": 5, "port": "5439"})").View());
  EXPECT_TRUE(text.AddressHasBeenSet());
  EXPECT_EQ("", text.GetAddress());
  EXPECT_EQ(0, text.GetPort());
  EXPECT_TRUE(text.PortHasBeenSet());

  Endpoint listed(JsonValue(R"({"vpcEndpoints": [], "address": null})").View());
  EXPECT_TRUE(listed.VpcEndpointsHasBeenSet());
  EXPECT_FALSE(listed.AddressHasBeenSet());
  EXPECT_EQ("{\"vpcEndpoints\":[]}", listed.Jsonize().View().WriteCompact());
  Endpoint bare(JsonValue(R"({"port": 5439})").View());
  EXPECT_EQ("{\"port\":5439}", bare.Jsonize().View().WriteCompact());
  // Nothing set: no object at all.
  EXPECT_EQ("", Endpoint().Jsonize().View().WriteCompact(false));

  UsageLimit limit(JsonValue(R"({"amount": 5000000000, "usageLimitId": "u-1"})").View());
  EXPECT_EQ(5000000000LL, limit.GetAmount());
  EXPECT_EQ("{\"amount\":5000000000,\"usageLimitId\":\"u-1\"}", limit.Jsonize().View().WriteCompact());

  // A second read keeps what it does not name and grows lists.
  VpcEndpoint twice(JsonValue(R"({"vpcId": "a", "networkInterfaces": [{"subnetId": "1"}]})").View());
  twice = JsonValue(R"({"vpcEndpointId": "e", "networkInterfaces": [{"subnetId": "2"}]})").View();
  EXPECT_EQ("a", twice.GetVpcId());
  EXPECT_EQ("e", twice.GetVpcEndpointId());
  ASSERT_EQ(2u, twice.GetNetworkInterfaces().size());
  EXPECT_EQ("2", twice.GetNetworkInterfaces()[1].GetSubnetId());
  EXPECT_EQ(
      "{\"networkInterfaces\":[{\"subnetId\":\"1\"},{\"subnetId\":\"2\"}],\"vpcEndpointId\":\"e\",\"vpcId\":\"a\"}",
      twice.Jsonize().View().WriteCompact());

  Snapshot snapshot(JsonValue(R"({"elapsedTimeInSeconds": 9007199254740993, "encrypted": true,
                                  "totalBackupSizeInMegaBytes": 1.25, "status": "available",
                                  "snapshotCreateTime": 2})")
                        .View());
  EXPECT_EQ(9007199254740993LL, snapshot.GetElapsedTimeInSeconds());
  EXPECT_TRUE(snapshot.GetEncrypted());
  EXPECT_DOUBLE_EQ(1.25, snapshot.GetTotalBackupSizeInMegaBytes());
  EXPECT_EQ("available", snapshot.GetStatus());
  EXPECT_EQ(
      "{\"elapsedTimeInSeconds\":9007199254740993,\"encrypted\":true,\"snapshotCreateTime\":2,\"status\":"
      "\"available\",\"totalBackupSizeInMegaBytes\":1.25}",
      snapshot.Jsonize().View().WriteCompact());
}

TEST(ServerlessResults, ListingResultsAndNestedObjects) {
  ScopedEnumStore store;
  DescribeUsageLimitResult limits(Reply(
      R"({"marker": "m", "usageLimits": [{"amount": 5000000000, "breachAction": "emit-metric",
          "featureType": "cross-region-datasharing", "limitType": "data-scanned", "period": "weekly"}]})"));
  EXPECT_EQ("m", limits.GetMarker());
  ASSERT_EQ(1u, limits.GetUsageLimits().size());
  const UsageLimit& u = limits.GetUsageLimits()[0];
  EXPECT_EQ(5000000000LL, u.GetAmount());
  EXPECT_EQ(UsageLimitBreachAction::emit_metric, u.GetBreachAction());
  EXPECT_EQ(UsageLimitFeatureType::cross_region_datasharing, u.GetFeatureType());
  EXPECT_EQ(UsageLimitLimitType::data_scanned, u.GetLimitType());
  EXPECT_EQ(UsageLimitPeriod::weekly, u.GetPeriod());

  DescribeSnapshotsResult snapshots(
      Reply(R"({"snapshotMessage": {"marker": "2", "snapshots": [{"snapshotIdentifier": "s1"}, "junk"]}})"));
  ASSERT_EQ(2u, snapshots.GetSnapshotMessage().GetSnapshots().size());
  EXPECT_EQ("s1", snapshots.GetSnapshotMessage().GetSnapshots()[0].GetSnapshotIdentifier());
  EXPECT_EQ("2", snapshots.GetSnapshotMessage().GetMarker());

  DescribeDataSharesForConsumerResult shares(Reply(
      R"({"dataShares": [{"dataShareQrn": "d", "allowPubliclyAccessibleConsumers": true,
          "dataShareAssociations": [{"status": "PENDING_AUTHORIZATION", "statusChangeDate": 3.25}]}]})"));
  ASSERT_EQ(1u, shares.GetDataShares().size());
  const DataShare& share = shares.GetDataShares()[0];
  EXPECT_TRUE(share.GetAllowPubliclyAccessibleConsumers());
  ASSERT_EQ(1u, share.GetDataShareAssociations().size());
  EXPECT_EQ(DataShareStatus::PENDING_AUTHORIZATION, share.GetDataShareAssociations()[0].GetStatus());
  EXPECT_EQ(3250, share.GetDataShareAssociations()[0].GetStatusChangeDate().Millis());

  RestoreFromSnapshotResult restored(Reply(R"({"snapshotId": "s1"})"));
  EXPECT_EQ("s1", restored.GetSnapshotId());
  RejectDataShareResult rejected(Reply(R"({"dataShare": "not an object"})"));
  EXPECT_FALSE(rejected.GetDataShare().DataShareQrnHasBeenSet());
}

}  // namespace
