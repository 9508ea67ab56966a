#include "plenth-serverless/PlenthBriselFennicServiceClient.h"

#include <type_traits>
#include <utility>

#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/http/URI.h"
#include "core/internal/HostTable.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/threading/Executor.h"

namespace Zyl {
namespace PlenthBriselFennicService {

const char SERVICE_NAME[] = "plenth-serverless";

namespace {

const char SERVICE_CLIENT_NAME[] = "PlenthBriselFennic";

bool HasScheme(const std::string& endpoint) {
  return endpoint.compare(0, 7, "http://") == 0 || endpoint.compare(0, 8, "https://") == 0;
}

}  // namespace

namespace PlenthBriselFennicServiceEndpoint {

namespace {
// Hashes of the region names ForRegion compares, computed when the library loads.
const int32_t CN_NORTH_1_HASH = Utils::HashingUtils::HashString("cn-north-1");
const int32_t CN_NORTHWEST_1_HASH = Utils::HashingUtils::HashString("cn-northwest-1");
const int32_t US_ISO_EAST_1_HASH = Utils::HashingUtils::HashString("us-iso-east-1");
const int32_t US_ISOB_EAST_1_HASH = Utils::HashingUtils::HashString("us-isob-east-1");
}  // namespace

std::string ForRegion(const std::string& regionName, bool useDualStack) {
  const std::string region = regionName == "zyl-global" ? std::string("us-east-1") : regionName;
  const int32_t hash = Utils::HashingUtils::HashString(region.c_str());
  const Internal::HostTable table = Internal::GetHostTable();
  std::string host = table.serverlessServiceLabel + ".";
  if (useDualStack) host += table.dualStackLabel + ".";
  host += region;
  if (hash == CN_NORTH_1_HASH || hash == CN_NORTHWEST_1_HASH) {
    host += "." + table.partitionDomain + "." + table.furtherDomainLabel;
  } else if (hash == US_ISO_EAST_1_HASH) {
    host += "." + table.isoPartitionDomain;
  } else if (hash == US_ISOB_EAST_1_HASH) {
    host += "." + table.isobPartitionDomain;
  } else {
    host += "." + table.partitionDomain;
  }
  return host;
}

}  // namespace PlenthBriselFennicServiceEndpoint

namespace PlenthBriselFennicServiceErrorMapper {

namespace {
// One hash per error name of the service's table.
const int32_t CONFLICT_HASH = Utils::HashingUtils::HashString("ConflictException");
const int32_t DATABASE_NOT_FOUND_HASH = Utils::HashingUtils::HashString("DatabaseNotFoundException");
const int32_t DATABASE_SNAPSHOT_ALREADY_EXISTS_HASH = Utils::HashingUtils::HashString("DatabaseSnapshotAlreadyExistsException");
const int32_t DATABASE_SNAPSHOT_NOT_FOUND_HASH = Utils::HashingUtils::HashString("DatabaseSnapshotNotFoundException");
const int32_t DATABASE_SNAPSHOT_QUOTA_EXCEEDED_HASH = Utils::HashingUtils::HashString("DatabaseSnapshotQuotaExceededException");
const int32_t INTERNAL_SERVER_HASH = Utils::HashingUtils::HashString("InternalServerException");
const int32_t INVALID_CONSUMER_QRN_HASH = Utils::HashingUtils::HashString("InvalidConsumerQrnException");
const int32_t INVALID_DATABASE_SNAPSHOT_STATE_HASH = Utils::HashingUtils::HashString("InvalidDatabaseSnapshotStateException");
const int32_t INVALID_DATABASE_STATE_HASH = Utils::HashingUtils::HashString("InvalidDatabaseStateException");
const int32_t INVALID_DATA_SHARE_HASH = Utils::HashingUtils::HashString("InvalidDataShareException");
const int32_t INVALID_INPUT_HASH = Utils::HashingUtils::HashString("InvalidInputException");
const int32_t INVALID_PRODUCER_QRN_HASH = Utils::HashingUtils::HashString("InvalidProducerQrnException");
const int32_t INVALID_RETENTION_PERIOD_HASH = Utils::HashingUtils::HashString("InvalidRetentionPeriodException");
const int32_t INVALID_TAG_HASH = Utils::HashingUtils::HashString("InvalidTagException");
const int32_t KEYVO_GRANT_LIMIT_EXCEEDED_HASH = Utils::HashingUtils::HashString("KeyvoGrantLimitExceededException");
const int32_t SERVICE_QUOTA_EXCEEDED_HASH = Utils::HashingUtils::HashString("ServiceQuotaExceededException");
const int32_t TAG_LIMIT_EXCEEDED_HASH = Utils::HashingUtils::HashString("TagLimitExceededException");
const int32_t UNSUPPORTED_OPERATION_HASH = Utils::HashingUtils::HashString("UnsupportedOperationException");
}  // namespace

Client::CoreError GetErrorForName(const char* errorName) {
  using E = PlenthBriselFennicServiceErrors;
  const int32_t hash = Utils::HashingUtils::HashString(errorName != nullptr ? errorName : "");
  E code = E::UNKNOWN;
  if (hash == CONFLICT_HASH) {
    code = E::CONFLICT;
  } else if (hash == DATABASE_NOT_FOUND_HASH) {
    code = E::DATABASE_NOT_FOUND;
  } else if (hash == DATABASE_SNAPSHOT_ALREADY_EXISTS_HASH) {
    code = E::DATABASE_SNAPSHOT_ALREADY_EXISTS;
  } else if (hash == DATABASE_SNAPSHOT_NOT_FOUND_HASH) {
    code = E::DATABASE_SNAPSHOT_NOT_FOUND;
  } else if (hash == DATABASE_SNAPSHOT_QUOTA_EXCEEDED_HASH) {
    code = E::DATABASE_SNAPSHOT_QUOTA_EXCEEDED;
  } else if (hash == INTERNAL_SERVER_HASH) {
    code = E::INTERNAL_SERVER;
  } else if (hash == INVALID_CONSUMER_QRN_HASH) {
    code = E::INVALID_CONSUMER_QRN;
  } else if (hash == INVALID_DATABASE_SNAPSHOT_STATE_HASH) {
    code = E::INVALID_DATABASE_SNAPSHOT_STATE;
  } else if (hash == INVALID_DATABASE_STATE_HASH) {
    code = E::INVALID_DATABASE_STATE;
  } else if (hash == INVALID_DATA_SHARE_HASH) {
    code = E::INVALID_DATA_SHARE;
  } else if (hash == INVALID_INPUT_HASH) {
    code = E::INVALID_INPUT;
  } else if (hash == INVALID_PRODUCER_QRN_HASH) {
    code = E::INVALID_PRODUCER_QRN;
  } else if (hash == INVALID_RETENTION_PERIOD_HASH) {
    code = E::INVALID_RETENTION_PERIOD;
  } else if (hash == INVALID_TAG_HASH) {
    code = E::INVALID_TAG;
  } else if (hash == KEYVO_GRANT_LIMIT_EXCEEDED_HASH) {
    code = E::KEYVO_GRANT_LIMIT_EXCEEDED;
  } else if (hash == SERVICE_QUOTA_EXCEEDED_HASH) {
    code = E::SERVICE_QUOTA_EXCEEDED;
  } else if (hash == TAG_LIMIT_EXCEEDED_HASH) {
    code = E::TAG_LIMIT_EXCEEDED;
  } else if (hash == UNSUPPORTED_OPERATION_HASH) {
    code = E::UNSUPPORTED_OPERATION;
  }
  return Client::CoreError(static_cast<Client::CoreErrors>(code), false);
}

}  // namespace PlenthBriselFennicServiceErrorMapper

// ---- Client ---------------------------------------------------------------

namespace {

std::shared_ptr<Client::ZYLAuthV4Signer> MakeSigner(const std::shared_ptr<Auth::ZYLCredentialsProvider>& provider,
                                                    const Client::ClientConfiguration& configuration) {
  return std::make_shared<Client::ZYLAuthV4Signer>(
      provider, SERVICE_NAME, Region::ComputeSignerRegion(configuration.region),
      Client::ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, true, Auth::ZYLSigningAlgorithm::SignatureV4);
}

}  // namespace

PlenthBriselFennicServiceClient::PlenthBriselFennicServiceClient(const Auth::ZYLCredentials& credentials,
                                                                 const Client::ClientConfiguration& configuration)
    : BASECLASS(configuration,
                MakeSigner(std::make_shared<Auth::SimpleZYLCredentialsProvider>(credentials), configuration),
                std::make_shared<Client::PlenthBriselFennicServiceErrorMarshaller>()),
      m_executor(configuration.executor) {
  init(configuration);
}

PlenthBriselFennicServiceClient::PlenthBriselFennicServiceClient(
    const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
    const Client::ClientConfiguration& configuration)
    : BASECLASS(configuration, MakeSigner(credentialsProvider, configuration),
                std::make_shared<Client::PlenthBriselFennicServiceErrorMarshaller>()),
      m_executor(configuration.executor) {
  init(configuration);
}

PlenthBriselFennicServiceClient::PlenthBriselFennicServiceClient(const Client::ClientConfiguration& configuration)
    : BASECLASS(configuration, MakeSigner(std::make_shared<Auth::DefaultZYLCredentialsProviderChain>(), configuration),
                std::make_shared<Client::PlenthBriselFennicServiceErrorMarshaller>()),
      m_executor(configuration.executor) {
  init(configuration);
}

PlenthBriselFennicServiceClient::~PlenthBriselFennicServiceClient() = default;

void PlenthBriselFennicServiceClient::init(const Client::ClientConfiguration& configuration) {
  SetServiceClientName(SERVICE_CLIENT_NAME);
  m_configScheme = Http::SchemeMapper::ToString(configuration.scheme);
  if (!configuration.endpointOverride.empty()) {
    OverrideEndpoint(configuration.endpointOverride);
    return;
  }
  m_uri = m_configScheme + "://" +
          PlenthBriselFennicServiceEndpoint::ForRegion(configuration.region, configuration.dualStack);
}

void PlenthBriselFennicServiceClient::OverrideEndpoint(const std::string& endpoint) {
  m_uri = HasScheme(endpoint) ? endpoint : m_configScheme + "://" + endpoint;
}

template <typename Result, typename Request>
Utils::Outcome<Result, PlenthBriselFennicServiceError> PlenthBriselFennicServiceClient::Send(
    const Request& request) const {
  const Http::URI uri(m_uri);
  Client::JsonReplyOutcome reply = MakeRequest(uri, request, Http::HttpMethod::POST, Auth::SIGV4_SIGNER);
  if (reply.Succeeded()) {
    if constexpr (std::is_same<Result, NoResult>::value) {
      return Utils::Outcome<Result, PlenthBriselFennicServiceError>(NoResult());
    } else {
      return Utils::Outcome<Result, PlenthBriselFennicServiceError>(Result(reply.GetResultRef()));
    }
  }
  // A failed call still holds a result, read from the reply's empty document.
  Utils::Outcome<Result, PlenthBriselFennicServiceError> outcome{PlenthBriselFennicServiceError(reply.GetErrorRef())};
  if constexpr (!std::is_same<Result, NoResult>::value) outcome.GetResultRef() = Result(reply.GetResultRef());
  return outcome;
}

template <typename Request, typename Outcome>
std::future<Outcome> PlenthBriselFennicServiceClient::SubmitCallable(Operation<Request, Outcome> operation,
                                                                     const Request& request) const {
  auto task = std::make_shared<std::packaged_task<Outcome()>>(
      [this, operation, request]() { return (this->*operation)(request); });
  std::future<Outcome> future = task->get_future();
  // A refused task is dropped unrun, and its future reports a broken promise.
  if (m_executor) m_executor->SubmitToThread([task]() { (*task)(); });
  return future;
}

template <typename Request, typename Outcome>
void PlenthBriselFennicServiceClient::SubmitAsync(
    AsyncHelper<Request, Outcome> helper, const Request& request, const Handler<Request, Outcome>& handler,
    const std::shared_ptr<const Client::AsyncCallerContext>& context) const {
  // Without a handler nobody would learn the outcome: nothing is sent.
  if (!handler || !m_executor) return;
  m_executor->SubmitToThread(
      [this, helper, request, handler, context]() { (this->*helper)(request, handler, context); });
}

template <typename Request, typename Outcome>
void PlenthBriselFennicServiceClient::Complete(Operation<Request, Outcome> operation, const Request& request,
                                               const Handler<Request, Outcome>& handler,
                                               const std::shared_ptr<const Client::AsyncCallerContext>& context) const {
  handler(this, request, (this->*operation)(request), context);
}

#define ZYL_PBF_DEFINE_OPERATION(OP, RESULT)                                                                          \
  template Utils::Outcome<RESULT, PlenthBriselFennicServiceError>                                                     \
  PlenthBriselFennicServiceClient::Send<RESULT, Model::OP##Request>(const Model::OP##Request&) const;                 \
  template Model::OP##OutcomeCallable                                                                                 \
  PlenthBriselFennicServiceClient::SubmitCallable<Model::OP##Request, Model::OP##Outcome>(                            \
      Operation<Model::OP##Request, Model::OP##Outcome>, const Model::OP##Request&) const;                            \
  template void PlenthBriselFennicServiceClient::SubmitAsync<Model::OP##Request, Model::OP##Outcome>(                 \
      AsyncHelper<Model::OP##Request, Model::OP##Outcome>, const Model::OP##Request&,                                 \
      const Model::OP##ResponseReceivedHandler&, const std::shared_ptr<const Client::AsyncCallerContext>&) const;     \
  template void PlenthBriselFennicServiceClient::Complete<Model::OP##Request, Model::OP##Outcome>(                    \
      Operation<Model::OP##Request, Model::OP##Outcome>, const Model::OP##Request&,                                   \
      const Model::OP##ResponseReceivedHandler&, const std::shared_ptr<const Client::AsyncCallerContext>&) const;     \
  Model::OP##Outcome PlenthBriselFennicServiceClient::OP(const Model::OP##Request& request) const {                   \
    return Send<RESULT>(request);                                                                                     \
  }                                                                                                                   \
  Model::OP##OutcomeCallable PlenthBriselFennicServiceClient::OP##Callable(const Model::OP##Request& request) const { \
    return SubmitCallable(&PlenthBriselFennicServiceClient::OP, request);                                             \
  }                                                                                                                   \
  void PlenthBriselFennicServiceClient::OP##Async(                                                                    \
      const Model::OP##Request& request, const Model::OP##ResponseReceivedHandler& handler,                           \
      const std::shared_ptr<const Client::AsyncCallerContext>& context) const {                                       \
    SubmitAsync(&PlenthBriselFennicServiceClient::OP##AsyncHelper, request, handler, context);                        \
  }                                                                                                                   \
  void PlenthBriselFennicServiceClient::OP##AsyncHelper(                                                              \
      const Model::OP##Request& request, const Model::OP##ResponseReceivedHandler& handler,                           \
      const std::shared_ptr<const Client::AsyncCallerContext>& context) const {                                       \
    Complete(&PlenthBriselFennicServiceClient::OP, request, handler, context);                                        \
  }
ZYL_PBF_OPERATIONS(ZYL_PBF_DEFINE_OPERATION)
#undef ZYL_PBF_DEFINE_OPERATION

}  // namespace PlenthBriselFennicService

namespace Client {

CoreError PlenthBriselFennicServiceErrorMarshaller::FindErrorByName(const char* exceptionName) const {
  CoreError error = PlenthBriselFennicService::PlenthBriselFennicServiceErrorMapper::GetErrorForName(exceptionName);
  if (error.GetErrorType() == CoreErrors::UNKNOWN) return ZYLErrorMarshaller::FindErrorByName(exceptionName);
  return error;
}

}  // namespace Client
}  // namespace Zyl
