/*
 * Implements the token service client: it picks the endpoint, signs and posts requests, and offers
 * each operation as a direct, a future and a handler form. Construction builds the signer, then
 * init fills the scheme and the URI that later calls read. Four templates hold the logic, and
 * macros at the end stamp out thin members for each operation that forward to them. The future and
 * handler forms go through the executor and end in the same Invoke as the direct call. Presigned
 * URLs take a separate path that uses neither the stored URI nor the executor.
 */
#include "sts/STSClient.h"

#include <utility>

#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthSigner.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/http/URI.h"
#include "core/internal/HostTable.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/threading/Executor.h"

namespace Zyl {
namespace STS {

namespace {

// The name requests are signed under, and the client's own.
const char SERVICE_NAME[] = "sts";
// Given to the base class in init; signing uses the lower-case name above.
const char SERVICE_CLIENT_NAME[] = "STS";
// One hour, as 60 * 60 seconds.
const long long PRESIGNED_URL_EXPIRY_SECONDS = 3600;

// A free function, because it runs while the base class is being constructed, before any member of
// the client exists.
std::shared_ptr<Client::ZYLAuthV4Signer> MakeSigner(const std::shared_ptr<Auth::ZYLCredentialsProvider>& provider,
                                                    const Client::ClientConfiguration& configuration) {
  // The signing region comes from the configured region, so an endpoint override changes where
  // requests go but not the region they are signed for.
  return std::make_shared<Client::ZYLAuthV4Signer>(
      provider, SERVICE_NAME, Region::ComputeSignerRegion(configuration.region),
      Client::ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, true, Auth::ZYLSigningAlgorithm::SignatureV4);
}

}  // namespace

namespace STSEndpoint {

namespace {
// Computed when the library is loaded; only hashes choose the partition.
const int CN_NORTH_1_HASH = Utils::HashingUtils::HashString("cn-north-1");
// Both cn regions lead to the same branch in ForRegion.
const int CN_NORTHWEST_1_HASH = Utils::HashingUtils::HashString("cn-northwest-1");
// The two iso regions each have a domain of their own, so their hashes are tested separately.
const int US_ISO_EAST_1_HASH = Utils::HashingUtils::HashString("us-iso-east-1");
const int US_ISOB_EAST_1_HASH = Utils::HashingUtils::HashString("us-isob-east-1");
}  // namespace

// Builds the host from left to right. For "eu-west-1" with dual stack that is the service label,
// the dual-stack label, "eu-west-1" and the partition domain, joined by dots.
std::string ForRegion(const std::string& regionName, bool useDualStack) {
  // The alias is replaced before hashing and before the host is built, so both work on
  // "us-east-1".
  const std::string region = regionName == "zyl-global" ? std::string("us-east-1") : regionName;
  const int hash = Utils::HashingUtils::HashString(region.c_str());
  const Internal::HostTable table = Internal::GetHostTable();
  std::string host = table.tokenServiceLabel + ".";
  // This label goes between the service label and the region, so it has to be added before the
  // region is.
  if (useDualStack) host += table.dualStackLabel + ".";
  host += region;
  // The cn suffix is the default partition domain plus one further label, not a separate domain.
  if (hash == CN_NORTH_1_HASH || hash == CN_NORTHWEST_1_HASH) {
    host += "." + table.partitionDomain + "." + table.furtherDomainLabel;
  } else if (hash == US_ISO_EAST_1_HASH) {
    host += "." + table.isoPartitionDomain;
  } else if (hash == US_ISOB_EAST_1_HASH) {
    host += "." + table.isobPartitionDomain;
  } else {
    // Every region whose hash matches none of the four above ends here, "us-east-1" included.
    host += "." + table.partitionDomain;
  }
  return host;
}

}  // namespace STSEndpoint

// Wraps the credentials in a provider and delegates, so the setup is done in one place, the
// constructor below.
STSClient::STSClient(const Auth::ZYLCredentials& credentials, const Client::ClientConfiguration& clientConfiguration)
    : STSClient(std::make_shared<Auth::SimpleZYLCredentialsProvider>(credentials), clientConfiguration) {}

// The other two constructors end here. The base class gets the signer and the error marshaller
// first; init runs in the body, when base and members are ready.
STSClient::STSClient(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
                     const Client::ClientConfiguration& clientConfiguration)
    : Client::ZYLXMLClient(clientConfiguration, MakeSigner(credentialsProvider, clientConfiguration),
                           std::make_shared<Client::STSErrorMarshaller>()),
      m_executor(clientConfiguration.executor) {
  init(clientConfiguration);
}

STSClient::STSClient(const Client::ClientConfiguration& clientConfiguration)
    : STSClient(std::make_shared<Auth::DefaultZYLCredentialsProviderChain>(), clientConfiguration) {}

// Adds no waiting for submitted tasks, which hold a plain pointer to this client.
STSClient::~STSClient() = default;

void STSClient::init(const Client::ClientConfiguration& clientConfiguration) {
  SetServiceClientName(SERVICE_CLIENT_NAME);
  // Set before the override is looked at, because OverrideEndpoint reads it for endpoints without
  // a scheme.
  m_configScheme = Http::SchemeMapper::ToString(clientConfiguration.scheme);
  // A configured override wins over the region and the dual-stack flag.
  if (!clientConfiguration.endpointOverride.empty()) {
    OverrideEndpoint(clientConfiguration.endpointOverride);
    // Without this return the region's host would replace the override just set.
    return;
  }
  m_uri = m_configScheme + "://" + STSEndpoint::ForRegion(clientConfiguration.region, clientConfiguration.dualStack);
}

void STSClient::OverrideEndpoint(const std::string& endpoint) {
  // compare cuts the range to the string's length, so an endpoint shorter than the prefix is no
  // match and raises no error.
  if (endpoint.compare(0, 7, "http://") == 0 || endpoint.compare(0, 8, "https://") == 0) {
    m_uri = endpoint;
  } else {
    m_uri = m_configScheme + "://" + endpoint;
  }
}

// Endpoint override, configured scheme and dual-stack setting play no part here: the URL is built
// from the region argument, with https and the plain host.
std::string STSClient::ConvertRequestToPresignedUrl(const OrvaneSerializableWebServiceRequest& requestToConvert,
                                                    const char* region) const {
  // A std::string must not be built from a null pointer, so null is turned into an empty name.
  const std::string regionName = region != nullptr ? region : "";
  // A GET has no body to carry the parameters, so the serialized payload becomes the query.
  Http::URI uri("https://" + STSEndpoint::ForRegion(regionName, false) + "?" + requestToConvert.SerializePayload());
  return GeneratePresignedUrl(uri, Http::HttpMethod::GET, regionName.c_str(), PRESIGNED_URL_EXPIRY_SECONDS);
}

// ---- The four forms ---------------------------------------------------------

// The result is read from the reply's document also for a failed call, whose
// empty document leaves every member at its default.
template <typename Result, typename Request>
Utils::Outcome<Result, STSError> STSClient::Invoke(const Request& request) const {
  // Built from m_uri on each call, so an endpoint set between calls applies from the next one.
  const Http::URI uri(m_uri);
  const Client::XmlReplyOutcome reply = MakeRequest(uri, request, Http::HttpMethod::POST, Auth::SIGV4_SIGNER);
  Result result(reply.GetResultRef());
  if (reply.Succeeded()) return Utils::Outcome<Result, STSError>(std::move(result));
  // The outcome is made from the error first and then receives the result, so a caller sees a
  // failure but can still read the result object.
  Utils::Outcome<Result, STSError> outcome{STSError(reply.GetErrorRef())};
  outcome.GetResultRef() = std::move(result);
  return outcome;
}

// A refused task is dropped with the last share of its packaged task, which
// leaves the future a broken promise.
template <typename Outcome, typename Request, Outcome (STSClient::*Operation)(const Request&) const>
std::future<Outcome> STSClient::SubmitCallable(const Request& request) const {
  // A packaged task can't be copied, but a shared pointer to it can, which keeps the submitted
  // lambda copyable. The inner lambda copies the request, so the caller's may go away. Calling
  // through the member pointer still dispatches virtually, so a subclass override of the operation
  // is used here too.
  auto task =
      std::make_shared<std::packaged_task<Outcome()>>([this, request]() { return (this->*Operation)(request); });
  // The future can be taken only once per task; it stays usable after the task object is gone.
  std::future<Outcome> future = task->get_future();
  // Without an executor nothing is submitted, and get() on the returned future then throws
  // std::future_error.
  if (m_executor) m_executor->SubmitToThread([task]() { (*task)(); });
  return future;
}

template <typename Request, typename Handler,
          void (STSClient::*Helper)(const Request&, const Handler&,
                                    const std::shared_ptr<const Client::AsyncCallerContext>&) const>
void STSClient::SubmitAsync(const Request& request, const Handler& handler,
                            const std::shared_ptr<const Client::AsyncCallerContext>& context) const {
  // Returns silently in both cases, so without an executor the handler is never called.
  if (!handler || !m_executor) return;
  // Request, handler and context are copied into the task; only the client is held by plain
  // pointer.
  m_executor->SubmitToThread([this, request, handler, context]() { (this->*Helper)(request, handler, context); });
}

// Runs the operation on the current thread and then the handler. Called directly, it needs a
// non-empty handler, since the check sits in SubmitAsync.
template <typename Outcome, typename Request, typename Handler, Outcome (STSClient::*Operation)(const Request&) const>
void STSClient::RunAsyncHelper(const Request& request, const Handler& handler,
                               const std::shared_ptr<const Client::AsyncCallerContext>& context) const {
  // The outcome is a temporary that lives until the handler returns; a handler that needs it
  // longer must copy it.
  handler(this, request, (this->*Operation)(request), context);
}

// Instantiates the four templates for one operation. The two member-list parameters go unused but
// must be there, because the operation list passes three arguments.
#define ZYL_STS_INSTANTIATE_FORMS(OP, REQUEST_MEMBERS, RESULT_MEMBERS)                                  \
  template OP##Outcome STSClient::Invoke<Model::OP##Result, Model::OP##Request>(const Model::OP##Request&) const; \
  template OP##OutcomeCallable STSClient::SubmitCallable<OP##Outcome, Model::OP##Request, &STSClient::OP>(        \
      const Model::OP##Request&) const;                                                                 \
  template void STSClient::SubmitAsync<Model::OP##Request, OP##ResponseReceivedHandler, &STSClient::OP##AsyncHelper>( \
      const Model::OP##Request&, const OP##ResponseReceivedHandler&,                                    \
      const std::shared_ptr<const Client::AsyncCallerContext>&) const;                                  \
  template void                                                                                         \
  STSClient::RunAsyncHelper<OP##Outcome, Model::OP##Request, OP##ResponseReceivedHandler, &STSClient::OP>( \
      const Model::OP##Request&, const OP##ResponseReceivedHandler&,                                    \
      const std::shared_ptr<const Client::AsyncCallerContext>&) const;
// Stands after the template bodies, which must be visible for an explicit instantiation. An
// operation added to the list gets its instantiations here and its four members from the macro
// below.
ZYL_STS_OPERATIONS(ZYL_STS_INSTANTIATE_FORMS)

#define ZYL_STS_DEFINE_FORMS(OP, REQUEST_MEMBERS, RESULT_MEMBERS)                                       \
  OP##Outcome STSClient::OP(const Model::OP##Request& request) const {                                  \
    return Invoke<Model::OP##Result>(request);                                                          \
  }                                                                                                     \
  OP##OutcomeCallable STSClient::OP##Callable(const Model::OP##Request& request) const {                \
    return SubmitCallable<OP##Outcome, Model::OP##Request, &STSClient::OP>(request);                    \
  }                                                                                                     \
  void STSClient::OP##Async(const Model::OP##Request& request, const OP##ResponseReceivedHandler& handler, \
                            const std::shared_ptr<const Client::AsyncCallerContext>& context) const {   \
    SubmitAsync<Model::OP##Request, OP##ResponseReceivedHandler, &STSClient::OP##AsyncHelper>(request, handler, \
                                                                                              context); \
  }                                                                                                     \
  void STSClient::OP##AsyncHelper(const Model::OP##Request& request, const OP##ResponseReceivedHandler& handler, \
                                  const std::shared_ptr<const Client::AsyncCallerContext>& context) const { \
    RunAsyncHelper<OP##Outcome, Model::OP##Request, OP##ResponseReceivedHandler, &STSClient::OP>(request, handler, \
                                                                                                context);   \
  }
ZYL_STS_OPERATIONS(ZYL_STS_DEFINE_FORMS)

}  // namespace STS
}  // namespace Zyl
