// The serverless client: its endpoint rule, error table and marshaller, and
// its operations against the HTTPS fake's serverless service
// (tests/peers/cloud/svc_serverless.py), which checks every signature.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <type_traits>

#include "CapturingLog.h"
#include "HttpFakes.h"
#include "SdkFixture.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/RetryStrategy.h"
#include "core/internal/HostTable.h"
#include "core/utils/threading/Executor.h"
#include "plenth-serverless/PlenthBriselFennicServiceClient.h"
#include "plenth/PlenthErrors.h"

namespace {

namespace Sls = Zyl::PlenthBriselFennicService;
namespace M = Zyl::PlenthBriselFennicService::Model;
using Sls::PlenthBriselFennicServiceClient;
using Sls::PlenthBriselFennicServiceErrors;
using Zyl::Client::CoreErrors;

// Tests the serverless client from its endpoint and error tables up to complete calls. The fixture
// puts one key, secret and token into both the user's credentials file and the fake's secrets
// file, so the two sides agree on the signature. StartService has to run before Config is called
// without an endpoint, since Config asks the fake for its address. A call then returns an outcome,
// and the fake's records show what was sent. Script replaces the fake's own answers where a test
// needs a particular reply.
const char kKeyId[] = "AKIDSERVERLESS";
const char kSecret[] = "serverless/secret+key0";
const char kToken[] = "serverless-session-token-9";

// ---- Endpoint rule and error table ------------------------------------------

TEST(ServerlessEndpoint, ForRegionTable) {
  // The expected hosts are built from the same table that the client uses, so the test fixes the
  // order of the parts and not the domain names themselves.
  const Zyl::Internal::HostTable t = Zyl::Internal::GetHostTable();
  const std::string label = t.serverlessServiceLabel + ".";
  const std::string dual = label + t.dualStackLabel + ".";
  struct Case {
    const char* region;
    bool dualStack;
    std::string host;
  };
  // zyl-global is turned into us-east-1, while a fips- prefix stays in the host. Regions in cn-
  // get a further label at the end: cn-north-1 with dual stack gives service, dual-stack label,
  // region, domain, further label. The match minds case, so CN-NORTH-1 gets the ordinary domain.
  const Case cases[] = {
      {"zyl-global", false, label + "us-east-1." + t.partitionDomain},
      {"us-east-1", false, label + "us-east-1." + t.partitionDomain},
      {"eu-west-2", true, dual + "eu-west-2." + t.partitionDomain},
      {"cn-north-1", true, dual + "cn-north-1." + t.partitionDomain + "." + t.furtherDomainLabel},
      {"cn-northwest-1", false, label + "cn-northwest-1." + t.partitionDomain + "." + t.furtherDomainLabel},
      {"us-iso-east-1", false, label + "us-iso-east-1." + t.isoPartitionDomain},
      {"us-isob-east-1", true, dual + "us-isob-east-1." + t.isobPartitionDomain},
      {"fips-us-east-1", false, label + "fips-us-east-1." + t.partitionDomain},
      {"CN-NORTH-1", false, label + "CN-NORTH-1." + t.partitionDomain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.host, Sls::PlenthBriselFennicServiceEndpoint::ForRegion(c.region, c.dualStack)) << c.region;
  }
  // Signing has to use the same replacement for zyl-global as the host does.
  EXPECT_EQ("us-east-1", Zyl::Region::ComputeSignerRegion("zyl-global"));
  EXPECT_STREQ("plenth-serverless", Sls::SERVICE_NAME);
}

TEST(ServerlessErrors, NameTable) {
  // The order matters, because the codes count up from 129 along this list. InvalidTagException is
  // the fourteenth name and so has code 142, which a later test relies on.
  const char* const names[] = {"ConflictException",
                               "DatabaseNotFoundException",
                               "DatabaseSnapshotAlreadyExistsException",
                               "DatabaseSnapshotNotFoundException",
                               "DatabaseSnapshotQuotaExceededException",
                               "InternalServerException",
                               "InvalidConsumerQrnException",
                               "InvalidDatabaseSnapshotStateException",
                               "InvalidDatabaseStateException",
                               "InvalidDataShareException",
                               "InvalidInputException",
                               "InvalidProducerQrnException",
                               "InvalidRetentionPeriodException",
                               "InvalidTagException",
                               "KeyvoGrantLimitExceededException",
                               "ServiceQuotaExceededException",
                               "TagLimitExceededException",
                               "UnsupportedOperationException"};
  int code = 129;
  for (const char* name : names) {
    const Zyl::Client::CoreError e = Sls::PlenthBriselFennicServiceErrorMapper::GetErrorForName(name);
    EXPECT_EQ(code++, static_cast<int>(e.GetErrorType())) << name;
    EXPECT_FALSE(e.ShouldRetry());
    // The mapper leaves the exception name empty. In the outcome of a call the name is filled in,
    // as the error replies further down show.
    EXPECT_EQ("", e.GetExceptionName());
  }
  // The lookup minds case and knows just the serverless names. A name missing from this table, or
  // a null pointer, gives UNKNOWN.
  EXPECT_EQ(CoreErrors::UNKNOWN,
            Sls::PlenthBriselFennicServiceErrorMapper::GetErrorForName("conflictexception").GetErrorType());
  EXPECT_EQ(CoreErrors::UNKNOWN,
            Sls::PlenthBriselFennicServiceErrorMapper::GetErrorForName("Throttling").GetErrorType());
  EXPECT_EQ(CoreErrors::UNKNOWN, Sls::PlenthBriselFennicServiceErrorMapper::GetErrorForName(nullptr).GetErrorType());
}

// Federated login reports a serverless error as a cluster error.
void ExpectClusterConversion(const Sls::PlenthBriselFennicServiceError& error) {
  const Zyl::Plenth::PlenthError cluster(error);
  EXPECT_EQ(error.GetExceptionName(), cluster.GetExceptionName());
  EXPECT_EQ(error.GetMessage(), cluster.GetMessage());
  // The two errors use different enumeration types, so their codes are compared as integers. The
  // conversion must keep the number.
  EXPECT_EQ(static_cast<int>(error.GetErrorType()), static_cast<int>(cluster.GetErrorType()));
}

// ---- Over the fake ----------------------------------------------------------

class NoRetries : public Zyl::Client::RetryStrategy {
 public:
  // With a single attempt, each call leads to at most one request, so the tests can compare the
  // number of records exactly. An error marked as retryable also comes back at once.
  bool ShouldRetry(const Zyl::Client::CoreError&, int32_t) const override { return false; }
  int32_t CalculateDelayBeforeNextRetry(const Zyl::Client::CoreError&, int32_t) const override { return 0; }
  int32_t GetMaxAttempts() const override { return 1; }
};

// Refuses every task; counts what it was offered.
class RefusingExecutor : public Zyl::Utils::Threading::Executor {
 public:
  bool SubmitToThread(std::function<void()>&& task) override {
    ++offered;
    // Moving the task into a local destroys it when this method returns, together with whatever it
    // owns. For a Callable that includes the promise, so the waiting future is released with an
    // error instead of blocking for good.
    std::function<void()> dropped(std::move(task));
    return false;
  }
  std::atomic<int> offered{0};
};

class ServerlessCalls : public sdk_test::StartedSdk {
 protected:
  // Writes the default profile that a client built without explicit credentials reads. The home
  // directory comes from the base fixture.
  void PrepareEnvironment() override {
    sdk_test::WriteFile(home + "/.zyl/credentials", std::string("[default]\nzyl_access_key_id = ") + kKeyId +
                                                        "\nzyl_secret_access_key = " + kSecret +
                                                        "\nzyl_session_token = " + kToken + "\n");
  }

  // The secrets file maps the key ID to its secret, and under "_tokens" to its session token. Both
  // must match the constants that the client signs with, or the fake refuses the call. It returns
  // void because a fatal ASSERT may be used only in such a function.
  void StartService() {
    const std::string dir = plenth_test::MakeTempDir("secrets");
    sdk_test::WriteFile(dir + "/secrets.json", std::string("{\"") + kKeyId + "\": \"" + kSecret +
                                                   "\", \"_tokens\": {\"" + kKeyId + "\": \"" + kToken + "\"}}");
    ASSERT_TRUE(fake.Start("127.0.0.1", true, false, true,
                           "--service serverless --error-format json --sigv4-secrets " + dir + "/secrets.json"));
    // An empty script leaves the answers to the fake's serverless service, which keeps state
    // between calls.
    fake.SetScript("{}");
  }

  // An empty argument stands for the address of the TLS fake, which must be running by then. The
  // CA file lets the client verify the fake's certificate, and the region turns up again in the
  // signature scope.
  Zyl::Client::ClientConfiguration Config(const std::string& endpoint = "") {
    Zyl::Client::ClientConfiguration config;
    config.region = "test-region-1";
    config.caFile = sdk_test::TestCerts().ca;
    config.connectTimeoutMs = 60000;
    config.requestTimeoutMs = 60000;
    config.retryStrategy = std::make_shared<NoRetries>();
    config.endpointOverride = endpoint.empty() ? fake.Url("") : endpoint;
    return config;
  }

  // Passes the credentials directly, so clients made here do not depend on the credentials file.
  std::unique_ptr<PlenthBriselFennicServiceClient> Client(const Zyl::Client::ClientConfiguration& config) {
    return std::unique_ptr<PlenthBriselFennicServiceClient>(
        new PlenthBriselFennicServiceClient(Zyl::Auth::ZYLCredentials(kKeyId, kSecret, kToken), config));
  }

  static std::string Header(const sdk_test::Recorded& r, const std::string& name) {
    std::smatch m;
    // The name has to stand at the start of the text or behind a line break, so "content-type"
    // does not match the end of a longer header name. Group 2 is the value, and case is ignored. A
    // missing header gives a marker text, which differs from a header with an empty value.
    std::regex re("(^|\r\n)" + name + ": ([^\r]*)\r\n", std::regex::icase);
    return std::regex_search(r.headers, m, re) ? m[2].str() : std::string("<absent>");
  }

  // Replaces the whole script, so an earlier answer for the same path no longer applies.
  void Script(const std::string& answer) { fake.SetScript("{\"POST /\": [" + answer + "]}"); }
};

TEST_F(ServerlessCalls, GetCredentialsThroughTheDefaultChain) {
  StartService();
  PlenthBriselFennicServiceClient client(Config());  // keys from the credentials file in HOME
  M::GetCredentialsRequest request;
  request.SetDbName("dev");
  request.SetDurationSeconds(900);
  // Taken before the call, so the expiry can be compared with a time that is surely not later than
  // the service's own.
  const double before = Zyl::Utils::DateTime::Now().SecondsWithMSPrecision();
  const M::GetCredentialsOutcome outcome = client.GetCredentials(request);
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  // The user name combines the key ID and the database name, which shows that both the credentials
  // from the file and the request's member reached the service.
  EXPECT_EQ(std::string("IAMR:") + kKeyId + ":dev", outcome.GetResultRef().GetDbUser());
  EXPECT_EQ("sls-password-1", outcome.GetResultRef().GetDbPassword());
  // 900 seconds were asked for and 899 are required, which leaves one second of slack. The refresh
  // time must lie before the expiry.
  EXPECT_GE(outcome.GetResultRef().GetExpiration().SecondsWithMSPrecision(), before + 899);
  EXPECT_GT(outcome.GetResultRef().GetExpiration().Millis(), outcome.GetResultRef().GetNextRefreshTime().Millis());

  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("/", records[0].path);
  // The body is compared byte for byte, including tabs and line breaks, so a change in how the
  // JSON is laid out fails here. Only members that were set appear.
  EXPECT_EQ("{\n\t\"dbName\":\t\"dev\",\n\t\"durationSeconds\":\t900\n}", records[0].body);
  EXPECT_EQ("PlenthBriselFennicService.GetCredentials", Header(records[0], "X-Vrz-Target"));
  EXPECT_EQ("application/x-vrz-json-1.1", Header(records[0], "content-type"));
  EXPECT_EQ("2021-04-21", Header(records[0], "x-vrz-api-version"));
  EXPECT_EQ(kToken, Header(records[0], "x-vrz-security-token"));
  // The signature scope holds the configured region and then the service name, in that order.
  EXPECT_NE(std::string::npos, Header(records[0], "authorization").find("/test-region-1/plenth-serverless/"));
}

TEST_F(ServerlessCalls, DescribeConfigurationGivesTheEndpoint) {
  StartService();
  auto client = Client(Config());
  const M::DescribeConfigurationOutcome outcome = client->DescribeConfiguration(M::DescribeConfigurationRequest());
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  // A reference into the outcome, so the outcome has to stay alive while it is used.
  const M::Endpoint& endpoint = outcome.GetResultRef().GetEndpoint();
  EXPECT_EQ("default.serverless.example", endpoint.GetAddress());
  EXPECT_EQ(5439, endpoint.GetPort());
  // Fatal checks, because the line after them indexes both lists.
  ASSERT_EQ(1u, endpoint.GetVpcEndpoints().size());
  ASSERT_EQ(1u, endpoint.GetVpcEndpoints()[0].GetNetworkInterfaces().size());
  EXPECT_EQ("10.0.0.5", endpoint.GetVpcEndpoints()[0].GetNetworkInterfaces()[0].GetPrivateIpAddress());
  EXPECT_EQ(M::ConfigStatusString::AVAILABLE, outcome.GetResultRef().GetConfigStatus());
  const auto records = fake.Records();
  ASSERT_EQ(1u, records.size());
  // A request without members still sends an empty JSON object, not an empty body.
  EXPECT_EQ("{}", records[0].body);
}

// Every operation once, in an order in which each finds what the one before made.
TEST_F(ServerlessCalls, AllOperationsAgainstTheStatefulService) {
  StartService();
  auto client = Client(Config());
// Adds the service's message to a failed check. The macro is removed at the end of the test, so
// the name stays local to it.
#define EXPECT_OK(outcome) EXPECT_TRUE((outcome).Succeeded()) << (outcome).GetErrorRef().GetMessage()

  M::SetConfigurationRequest set;
  set.SetBaseCapacity(64);
  set.SetIamRoles({"qrn:iam:role/etl"});
  M::VpcConfig vpc;
  vpc.SetSubnetIds({"subnet-9"});
  set.SetVpcConfig(vpc);
  set.SetMasterUserPassword("never-echoed");
  const auto configured = client->SetConfiguration(set);
  EXPECT_OK(configured);
  EXPECT_EQ(64, configured.GetResultRef().GetBaseCapacity());
  // The service reports the change as under way: the configuration is MODIFYING and the new role
  // is ADDING, while the capacity already has its new value.
  EXPECT_EQ(M::ConfigStatusString::MODIFYING, configured.GetResultRef().GetConfigStatus());
  ASSERT_EQ(1u, configured.GetResultRef().GetIamRoles().size());
  EXPECT_EQ(M::IamRoleApplyStatusString::ADDING, configured.GetResultRef().GetIamRoles()[0].GetApplyStatus());

  M::CreateSnapshotRequest create;
  create.SetDbName("dev");
  create.SetSnapshotIdentifier("snap-1");
  M::Tag tag;
  tag.SetKey("team");
  tag.SetValue("bi");
  create.AddTags(tag);
  const auto created = client->CreateSnapshot(create);
  EXPECT_OK(created);
  EXPECT_EQ("snap-1", created.GetResultRef().GetSnapshot().GetSnapshotIdentifier());
  // 1024.5 has an exact binary form, so comparing the doubles for equality is sound.
  EXPECT_EQ(1024.5, created.GetResultRef().GetSnapshot().GetTotalBackupSizeInMegaBytes());
  // The same request object is sent twice. The second call fails because the service remembers
  // snap-1, which also shows that a call leaves its request usable.
  const auto duplicate = client->CreateSnapshot(create);
  ASSERT_FALSE(duplicate.Succeeded());
  EXPECT_EQ(PlenthBriselFennicServiceErrors::DATABASE_SNAPSHOT_ALREADY_EXISTS, duplicate.GetErrorRef().GetErrorType());

  M::DescribeSnapshotsRequest describe;
  describe.SetTagKeys({"team"});
  M::SnapshotSortingEntity sort;
  sort.SetAttribute(M::SnapshotAttributeToSortBy::CREATE_TIME);
  sort.SetSortOrder(M::SortByOrder::DESCENDING);
  describe.AddSortingEntities(sort);
  // The end of the range lies a minute ahead, so the snapshot made a moment ago falls within it.
  // The tag key matches the tag given at creation.
  describe.SetEndTime(Zyl::Utils::DateTime::Now() + std::chrono::milliseconds(60000));
  const auto described = client->DescribeSnapshots(describe);
  EXPECT_OK(described);
  ASSERT_EQ(1u, described.GetResultRef().GetSnapshotMessage().GetSnapshots().size());

  // Restoring has to come before the deletion, since both name snap-1.
  M::RestoreFromSnapshotRequest restore;
  restore.SetSnapshotId("snap-1");
  EXPECT_OK(client->RestoreFromSnapshot(restore));
  M::DeleteSnapshotRequest drop;
  drop.SetSnapshotIdentifier("snap-1");
  const auto dropped = client->DeleteSnapshot(drop);
  EXPECT_OK(dropped);
  // The reply to a deletion still describes the snapshot, now with the status "deleted".
  EXPECT_EQ("deleted", dropped.GetResultRef().GetSnapshot().GetStatus());

  M::CreateUsageLimitRequest limit;
  // Larger than a 32-bit integer can hold, so the amount's full width is tested in both the
  // request and the reply.
  limit.SetAmount(5000000000LL);
  limit.SetFeatureType(M::UsageLimitFeatureType::serverless_compute);
  limit.SetLimitType(M::UsageLimitLimitType::compute_used);
  limit.SetPeriod(M::UsageLimitPeriod::daily);
  limit.SetBreachAction(M::UsageLimitBreachAction::emit_metric);
  const auto limited = client->CreateUsageLimit(limit);
  EXPECT_OK(limited);
  // The service chooses the ID, so it is kept for the changes and the deletion that follow.
  const std::string id = limited.GetResultRef().GetUsageLimit().GetUsageLimitId();
  EXPECT_EQ(5000000000LL, limited.GetResultRef().GetUsageLimit().GetAmount());
  M::ModifyUsageLimitRequest modify;
  modify.SetUsageLimitId(id);
  modify.SetBreachAction(M::UsageLimitBreachAction::disable);
  EXPECT_EQ(M::UsageLimitBreachAction::disable,
            client->ModifyUsageLimit(modify).GetResultRef().GetUsageLimit().GetBreachAction());
  M::DescribeUsageLimitRequest limits;
  limits.SetFeatureType(M::UsageLimitFeatureType::serverless_compute);
  limits.SetMaxRecords(10);
  const auto listed = client->DescribeUsageLimit(limits);
  EXPECT_OK(listed);
  EXPECT_EQ(1u, listed.GetResultRef().GetUsageLimits().size());
  M::DeleteUsageLimitRequest remove;
  remove.SetUsageLimitId(id);
  // The type is written out so that the test compiles only while this operation's outcome carries
  // no result.
  const Zyl::Utils::Outcome<Zyl::NoResult, Sls::PlenthBriselFennicServiceError> removed =
      client->DeleteUsageLimit(remove);
  EXPECT_OK(removed);
  // Deleting the same limit again shows that the first deletion took effect and that a missing
  // limit has its own error code.
  const auto again = client->DeleteUsageLimit(remove);
  ASSERT_FALSE(again.Succeeded());
  EXPECT_EQ(PlenthBriselFennicServiceErrors::RESOURCE_NOT_FOUND, again.GetErrorRef().GetErrorType());

  const std::string shareQrn = "qrn:datashare:1", consumer = "qrn:consumer:7";
  M::AuthorizeDataShareRequest authorize;
  authorize.SetDataShareQrn(shareQrn);
  authorize.SetConsumerIdentifier(consumer);
  // The share is looked at through its first association. at(0) throws on an empty list, where
  // plain indexing would be undefined.
  EXPECT_EQ(
      M::DataShareStatus::AUTHORIZED,
      client->AuthorizeDataShare(authorize).GetResultRef().GetDataShare().GetDataShareAssociations().at(0).GetStatus());
  M::AssociateDataShareConsumerRequest associate;
  associate.SetDataShareQrn(shareQrn);
  associate.SetConsumerQrn(consumer);
  associate.SetAssociateEntireAccount(false);
  associate.SetConsumerRegion("test-region-1");
  EXPECT_OK(client->AssociateDataShareConsumer(associate));
  M::DescribeDataSharesForConsumerRequest forConsumer;
  forConsumer.SetConsumerQrn(consumer);
  // Associating the consumer makes the share ACTIVE, so filtering on that status finds it. Before
  // that step the status was AUTHORIZED.
  forConsumer.SetStatus(M::DataShareStatus::ACTIVE);
  EXPECT_EQ(1u, client->DescribeDataSharesForConsumer(forConsumer).GetResultRef().GetDataShares().size());
  M::DescribeDataSharesForProducerRequest forProducer;
  // An identifier that is not a QRN is refused by the service. The same request is then given a
  // proper one and succeeds, so a setter replaces the earlier value.
  forProducer.SetProducerQrn("producer-without-qrn");
  EXPECT_EQ(PlenthBriselFennicServiceErrors::INVALID_PRODUCER_QRN,
            client->DescribeDataSharesForProducer(forProducer).GetErrorRef().GetErrorType());
  forProducer.SetProducerQrn("qrn:producer:1");
  EXPECT_EQ(1u, client->DescribeDataSharesForProducer(forProducer).GetResultRef().GetDataShares().size());
  M::DisassociateDataShareConsumerRequest disassociate;
  disassociate.SetDataShareQrn(shareQrn);
  disassociate.SetConsumerQrn(consumer);
  disassociate.SetDisassociateEntireAccount(false);
  EXPECT_OK(client->DisassociateDataShareConsumer(disassociate));
  M::DeauthorizeDataShareRequest deauthorize;
  deauthorize.SetDataShareQrn(shareQrn);
  deauthorize.SetConsumerIdentifier(consumer);
  EXPECT_OK(client->DeauthorizeDataShare(deauthorize));
  M::RejectDataShareRequest reject;
  reject.SetDataShareQrn(shareQrn);
  EXPECT_OK(client->RejectDataShare(reject));
  M::DescribeDataSharesRequest shares;
  shares.SetDataShareQrn(shareQrn);
  const auto all = client->DescribeDataShares(shares);
  EXPECT_OK(all);
  ASSERT_EQ(1u, all.GetResultRef().GetDataShares().size());
  // Rejection does not remove the share: it is still listed, and its association is kept with the
  // status REJECTED.
  EXPECT_EQ(M::DataShareStatus::REJECTED,
            all.GetResultRef().GetDataShares()[0].GetDataShareAssociations().at(0).GetStatus());
#undef EXPECT_OK
}

TEST_F(ServerlessCalls, ErrorRepliesAndTheirCodes) {
  StartService();
  auto client = Client(Config());
  // The code is a plain integer so that one table can hold both the serverless codes from 129
  // upwards and the core codes, such as 100 and 13.
  struct Case {
    std::string answer;
    int code;
    std::string name;
    bool retryable;
  };
  // What stands before a # is dropped, so "com.example#ConflictException" gives 129. In the header
  // the part from the colon on is dropped, leaving InvalidTagException with 142. A name that
  // differs in case gets 100, yet keeps its spelling in the outcome.
  const Case cases[] = {
      {R"({"status": 400, "body": "{\"__type\": \"ConflictException\", \"message\": \"busy\"}"})", 129,
       "ConflictException", false},
      {R"({"status": 400, "body": "{\"__type\": \"com.example#ConflictException\", \"Message\": \"busy\"}"})", 129,
       "ConflictException", false},
      {R"({"status": 400, "body": "{\"__type\": \"conflictexception\", \"message\": \"busy\"}"})", 100,
       "conflictexception", false},
      // The header wins over the body's type.
      {R"({"status": 400, "headers": [["x-vrzn-ErrorType", "InvalidTagException:http://x"]],
           "body": "{\"__type\": \"ConflictException\", \"message\": \"busy\"}"})",
       142, "InvalidTagException", false},
      // A name only the core table knows keeps that row's code and flag.
      {R"({"status": 400, "body": "{\"__type\": \"ThrottlingException\", \"message\": \"busy\"}"})", 13,
       "ThrottlingException", true},
  };
  // One client serves all the cases, so an error from one round must not affect the next. The
  // answer is added to each message to show which case failed.
  for (const Case& c : cases) {
    Script(c.answer);
    const M::GetCredentialsOutcome outcome = client->GetCredentials(M::GetCredentialsRequest());
    ASSERT_FALSE(outcome.Succeeded()) << c.answer;
    EXPECT_EQ(c.code, static_cast<int>(outcome.GetErrorRef().GetErrorType())) << c.answer;
    EXPECT_EQ(c.name, outcome.GetErrorRef().GetExceptionName()) << c.answer;
    EXPECT_EQ(c.retryable, outcome.GetErrorRef().ShouldRetry()) << c.answer;
    // A failed call holds a result with every member at its default.
    EXPECT_EQ("", outcome.GetResultRef().GetDbUser());
    EXPECT_EQ(0, outcome.GetResultRef().GetExpiration().Millis());
  }
}

TEST_F(ServerlessCalls, AnErrorConvertsToTheClusterError) {
  StartService();
  auto client = Client(Config());
  // The error comes from a real reply rather than being built by hand, so it carries a name, a
  // message and a code for the conversion to keep.
  Script(R"({"status": 400, "body": "{\"__type\": \"ConflictException\", \"message\": \"in use\"}"})");
  const M::GetCredentialsOutcome conflict = client->GetCredentials(M::GetCredentialsRequest());
  EXPECT_EQ("ConflictException", conflict.GetErrorRef().GetExceptionName());
  EXPECT_EQ("in use", conflict.GetErrorRef().GetMessage());
  EXPECT_EQ(400, static_cast<int>(conflict.GetErrorRef().GetResponseCode()));
  ExpectClusterConversion(conflict.GetErrorRef());
}

TEST_F(ServerlessCalls, ServiceRefusalsComeBackTyped) {
  StartService();
  auto client = Client(Config());
  M::GetCredentialsRequest tooShort;
  // 60 seconds is too short for the service, which answers with a validation error; the client
  // sends the value as it is.
  tooShort.SetDurationSeconds(60);
  const auto refused = client->GetCredentials(tooShort);
  ASSERT_FALSE(refused.Succeeded());
  EXPECT_EQ(PlenthBriselFennicServiceErrors::VALIDATION, refused.GetErrorRef().GetErrorType());
  M::DeleteSnapshotRequest missing;
  missing.SetSnapshotIdentifier("none");
  const auto notFound = client->DeleteSnapshot(missing);
  EXPECT_EQ(PlenthBriselFennicServiceErrors::DATABASE_SNAPSHOT_NOT_FOUND, notFound.GetErrorRef().GetErrorType());
  // A failed outcome can still be asked for its result. The snapshot in it is a default one with
  // nothing set.
  EXPECT_FALSE(notFound.GetResultRef().GetSnapshot().SnapshotIdentifierHasBeenSet());

  // A wrong secret is refused by the signature check before the service sees
  // it, a wrong session token by the service.
  PlenthBriselFennicServiceClient wrong(Zyl::Auth::ZYLCredentials(kKeyId, "not-the-secret", kToken), Config());
  // Only the secret differs from the fixture's, so the error type can be put down to the
  // signature. The client below changes only the token, which gives a different type.
  const auto unsigned_ = wrong.DescribeConfiguration(M::DescribeConfigurationRequest());
  ASSERT_FALSE(unsigned_.Succeeded());
  EXPECT_EQ(PlenthBriselFennicServiceErrors::SIGNATURE_DOES_NOT_MATCH, unsigned_.GetErrorRef().GetErrorType());
  PlenthBriselFennicServiceClient stale(Zyl::Auth::ZYLCredentials(kKeyId, kSecret, "old-token"), Config());
  const auto untokened = stale.DescribeConfiguration(M::DescribeConfigurationRequest());
  ASSERT_FALSE(untokened.Succeeded());
  EXPECT_EQ(PlenthBriselFennicServiceErrors::UNRECOGNIZED_CLIENT, untokened.GetErrorRef().GetErrorType());
}

TEST_F(ServerlessCalls, EndpointOverrideTable) {
  StartService();
  // A second fake that speaks plain HTTP. Which of the two records a call shows whether the client
  // chose TLS.
  sdk_test::ServiceFake plain;
  ASSERT_TRUE(plain.Start("127.0.0.1", false, false, false, "--service serverless"));
  const std::string tlsAuthority = "127.0.0.1:" + std::to_string(fake.Port());
  const std::string plainAuthority = "127.0.0.1:" + std::to_string(plain.Port());
  struct Case {
    Zyl::Http::Scheme scheme;
    std::string endpoint;
    // How many calls each fake should receive. Where both are 0, the call is expected to fail.
    int tlsCalls, plainCalls;
  };
  const Case cases[] = {
      {Zyl::Http::Scheme::HTTPS, tlsAuthority, 1, 0},  // the configured scheme in front
      {Zyl::Http::Scheme::HTTP, plainAuthority, 0, 1},
      {Zyl::Http::Scheme::HTTP, "https://" + tlsAuthority, 1, 0},  // its own scheme wins
      {Zyl::Http::Scheme::HTTPS, "http://" + plainAuthority, 0, 1},
      {Zyl::Http::Scheme::HTTPS, "HTTPS://" + tlsAuthority, 0, 0},  // capitals are no scheme
  };
  for (const Case& c : cases) {
    // Both fakes are emptied in each round, so the counts belong to one case alone.
    fake.ClearRecords();
    plain.ClearRecords();
    Zyl::Client::ClientConfiguration config = Config(c.endpoint);
    config.scheme = c.scheme;
    // Limits the wait for a connection to 5 seconds in place of the fixture's 60.
    config.connectTimeoutMs = 5000;
    auto client = Client(config);
    const auto outcome = client->DescribeConfiguration(M::DescribeConfigurationRequest());
    // The two counts add up to 1 when the endpoint should be reachable, and then the call must
    // succeed.
    EXPECT_EQ(c.tlsCalls + c.plainCalls == 1, outcome.Succeeded()) << c.endpoint;
    EXPECT_EQ(static_cast<size_t>(c.tlsCalls), fake.Records().size()) << c.endpoint;
    EXPECT_EQ(static_cast<size_t>(c.plainCalls), plain.Records().size()) << c.endpoint;
  }
  // Without an override the host comes from the endpoint rule: a host table
  // whose parts compose the fake's address shows the scheme, the labels and
  // the region in their places.
  Zyl::Internal::HostTable table = Zyl::Internal::GetHostTable();
  table.serverlessServiceLabel = "127";
  table.dualStackLabel = "0";
  table.partitionDomain = "1:" + std::to_string(fake.Port());
  // The replaced table stays in force until RestoreHostTable below. The loop uses only checks that
  // let the test go on, so the restoring line is reached even after one of them fails.
  Zyl::Internal::SetHostTableForTesting(table);
  for (bool dualStack : {false, true}) {
    fake.ClearRecords();
    Zyl::Client::ClientConfiguration config = Config();
    config.endpointOverride = "";  // counts as none
    config.region = dualStack ? "0" : "0.0";
    config.dualStack = dualStack;
    const auto outcome = Client(config)->DescribeConfiguration(M::DescribeConfigurationRequest());
    EXPECT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
    EXPECT_EQ(1u, fake.Records().size());
  }
  Zyl::Internal::RestoreHostTable();

  // A later override applies to the calls that follow.
  auto client = Client(Config("http://" + plainAuthority));
  client->OverrideEndpoint(tlsAuthority);
  fake.ClearRecords();
  EXPECT_TRUE(client->DescribeConfiguration(M::DescribeConfigurationRequest()).Succeeded());
  EXPECT_EQ(1u, fake.Records().size());
}

// Overrides one operation; the Callable form reaches it through the virtual table.
class CannedClient : public PlenthBriselFennicServiceClient {
 public:
  using PlenthBriselFennicServiceClient::PlenthBriselFennicServiceClient;
  M::RejectDataShareOutcome RejectDataShare(const M::RejectDataShareRequest& request) const override {
    M::RejectDataShareOutcome outcome{M::RejectDataShareResult()};
    outcome.GetResultRef().GetDataShare();
    M::DataShare share;
    // The prefix shows that this override ran, and the text behind it that the request came
    // through unchanged.
    share.SetDataShareQrn("canned:" + request.GetDataShareQrn());
    outcome.GetResultRef().SetDataShare(share);
    return outcome;
  }
};

TEST_F(ServerlessCalls, CallableAndAsyncFormsOnAPooledExecutor) {
  StartService();
  Zyl::Client::ClientConfiguration config = Config();
  // A pool of two threads runs the tasks, so results arrive on a thread other than the test's.
  config.executor = std::make_shared<Zyl::Utils::Threading::PooledThreadExecutor>(2);
  auto client = Client(config);
  std::future<M::GetCredentialsOutcome> future;
  {
    M::GetCredentialsRequest request;  // destroyed before the task runs
    request.SetDbName("async");
    // The request goes out of scope with this block, so the task needs a copy of its own. The
    // database name in the answer shows that it had one.
    future = client->GetCredentialsCallable(request);
  }
  const M::GetCredentialsOutcome outcome = future.get();
  ASSERT_TRUE(outcome.Succeeded()) << outcome.GetErrorRef().GetMessage();
  EXPECT_EQ(std::string("IAMR:") + kKeyId + ":async", outcome.GetResultRef().GetDbUser());

  // The handler below uses these locals by reference from a pool thread. They have to outlive it,
  // which the wait further down ensures.
  std::mutex lock;
  std::condition_variable done;
  int calls = 0;
  std::string address, uuid;
  auto context = std::make_shared<const Zyl::Client::AsyncCallerContext>("ctx-1");
  client->DescribeConfigurationAsync(
      M::DescribeConfigurationRequest(),
      [&](const PlenthBriselFennicServiceClient* from, const M::DescribeConfigurationRequest&,
          const M::DescribeConfigurationOutcome& o, const std::shared_ptr<const Zyl::Client::AsyncCallerContext>& c) {
        // The lock is held until the handler ends, including the notification, so the waiting test
        // cannot go on while the handler still uses these locals.
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(client.get(), from);
        address = o.GetResultRef().GetEndpoint().GetAddress();
        uuid = c->GetUUID();
        ++calls;
        done.notify_all();
      },
      context);
  {
    std::unique_lock<std::mutex> guard(lock);
    // The condition covers a handler that finished before the wait began, and wakeups without
    // cause.
    done.wait(guard, [&] { return calls > 0; });
  }
  EXPECT_EQ("default.serverless.example", address);
  // The context reaches the handler unchanged, so a caller can match an answer to its call by this
  // ID.
  EXPECT_EQ("ctx-1", uuid);

  CannedClient canned(Zyl::Auth::ZYLCredentials(kKeyId, kSecret), config);
  M::RejectDataShareRequest reject;
  reject.SetDataShareQrn("d");
  // The fake does not take part: the answer is made by the override, which runs on the pool.
  EXPECT_EQ("canned:d", canned.RejectDataShareCallable(reject).get().GetResultRef().GetDataShare().GetDataShareQrn());
}

TEST_F(ServerlessCalls, RefusedTasksAndEmptyHandlers) {
  StartService();
  Zyl::Client::ClientConfiguration config = Config();
  // Kept in a variable of its own so that its counter can be read after the configuration has
  // taken a share in it.
  auto refusing = std::make_shared<RefusingExecutor>();
  config.executor = refusing;
  auto client = Client(config);
  // The Callable form returns a future even if its task was refused. The refusal shows only when
  // the future is asked for its value.
  std::future<M::DeleteUsageLimitOutcome> future = client->DeleteUsageLimitCallable(M::DeleteUsageLimitRequest());
  try {
    future.get();
    // Reached only if get returns normally; without it the test would pass when no exception is
    // thrown.
    ADD_FAILURE() << "a refused task gave an outcome";
  } catch (const std::future_error& e) {
    EXPECT_EQ(std::future_errc::broken_promise, e.code());
  }
  bool called = false;
  client->GetCredentialsAsync(
      M::GetCredentialsRequest(),
      [&](const PlenthBriselFennicServiceClient*, const M::GetCredentialsRequest&, const M::GetCredentialsOutcome&,
          const std::shared_ptr<const Zyl::Client::AsyncCallerContext>&) { called = true; });
  // The Callable and the Async call each offered one task, and both were dropped. The second
  // refusal gives the caller no sign, since its handler is not run.
  EXPECT_EQ(2, refusing->offered.load());
  // An empty handler submits nothing at all.
  client->GetCredentialsAsync(M::GetCredentialsRequest(), M::GetCredentialsResponseReceivedHandler());
  EXPECT_EQ(2, refusing->offered.load());
  EXPECT_FALSE(called);
  // Requests are sent only from within a task, so a refused task causes no traffic.
  EXPECT_TRUE(fake.Records().empty());
}

TEST_F(ServerlessCalls, TraceLogHoldsNoSecret) {
  StartService();
  // Set up before the client, at the most detailed level, so that the client's creation is
  // captured along with its calls.
  sdk_test::ScopedCapture capture(Zyl::Utils::Logging::LogLevel::Trace);
  auto client = Client(Config());
  const auto credentials = client->GetCredentials(M::GetCredentialsRequest());
  ASSERT_TRUE(credentials.Succeeded());
  M::SetConfigurationRequest set;
  set.SetMasterUserPassword("master-password-7");
  ASSERT_TRUE(client->SetConfiguration(set).Succeeded());
  // Makes the third call fail, so the log lines of the error path are searched as well as those of
  // successful calls.
  Script(R"({"status": 400, "body": "{\"__type\": \"ConflictException\", \"message\": \"x\"}"})");
  EXPECT_FALSE(client->DescribeConfiguration(M::DescribeConfigurationRequest()).Succeeded());
  // Shows that the capture worked. With an empty log the zero counts below would hold without
  // proving anything.
  EXPECT_GT(capture.log->Lines().size(), 10u);
  EXPECT_EQ(0u, capture.log->Count(kSecret));
  EXPECT_EQ(0u, capture.log->Count(kToken));
  // The password is taken from the reply itself, so the search follows whatever value the service
  // gave out.
  EXPECT_EQ(0u, capture.log->Count(credentials.GetResultRef().GetDbPassword()));
}

}  // namespace
