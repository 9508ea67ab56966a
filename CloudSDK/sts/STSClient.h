// The token service's client: its eight operations, each as a call, a
// Callable form (a future) and an Async form (a completion handler) run on
// the configuration's executor; its endpoint rule and its presigned URLs.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/auth/ZYLCredentials.h"
#include "core/client/ClientConfiguration.h"
#include "core/client/ZYLClient.h"
#include "core/utils/Outcome.h"
#include "sts/STSErrors.h"
#include "sts/model/STSModel.h"

namespace Zyl {
namespace Auth {
class ZYLCredentialsProvider;
}  // namespace Auth
namespace Utils {
namespace Threading {
class Executor;
}  // namespace Threading
}  // namespace Utils

namespace STS {

namespace STSEndpoint {
// The service host for the region, without scheme: service label, the
// dual-stack label when asked for, the region ("zyl-global" reads as
// "us-east-1") and the domain suffix of the region's partition.
std::string ForRegion(const std::string& regionName, bool useDualStack);
}  // namespace STSEndpoint

class STSClient;

#define ZYL_STS_OPERATION_TYPES(OP, REQUEST_MEMBERS, RESULT_MEMBERS)                                                   \
  using OP##Outcome = Utils::Outcome<Model::OP##Result, STSError>;                                                     \
  using OP##OutcomeCallable = std::future<OP##Outcome>;                                                                \
  using OP##ResponseReceivedHandler =                                                                                  \
      std::function<void(const STSClient*, const Model::OP##Request&, const OP##Outcome&,                              \
                         const std::shared_ptr<const Client::AsyncCallerContext>&)>;
ZYL_STS_OPERATIONS(ZYL_STS_OPERATION_TYPES)
#undef ZYL_STS_OPERATION_TYPES

class STSClient : public Client::ZYLXMLClient {
 public:
  // Signs with a fixed copy of the credentials.
  STSClient(const Auth::ZYLCredentials& credentials, const Client::ClientConfiguration& clientConfiguration);
  // Signs with what the provider gives at every signature.
  STSClient(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
            const Client::ClientConfiguration& clientConfiguration);
  // Signs with the default provider chain.
  explicit STSClient(const Client::ClientConfiguration& clientConfiguration);
  ~STSClient() override;

  // Every operation posts its request to the endpoint, signed as "sts". The
  // Callable and Async forms copy the request and run the operation on the
  // configuration's executor; the client must outlive them. An Async form
  // given an empty handler submits nothing.
#define ZYL_STS_OPERATION_FORMS(OP, REQUEST_MEMBERS, RESULT_MEMBERS)                                                   \
  virtual OP##Outcome OP(const Model::OP##Request& request) const;                                                     \
  virtual OP##OutcomeCallable OP##Callable(const Model::OP##Request& request) const;                                   \
  virtual void OP##Async(const Model::OP##Request& request, const OP##ResponseReceivedHandler& handler,                \
                         const std::shared_ptr<const Client::AsyncCallerContext>& context = nullptr) const;            \
  void OP##AsyncHelper(const Model::OP##Request& request, const OP##ResponseReceivedHandler& handler,                  \
                       const std::shared_ptr<const Client::AsyncCallerContext>& context) const;
  ZYL_STS_OPERATIONS(ZYL_STS_OPERATION_FORMS)
#undef ZYL_STS_OPERATION_FORMS

  // An endpoint that starts with "http://" or "https://" is used as it
  // stands; any other gets the configured scheme and "://" in front. Must
  // not run while calls of this client are in flight.
  void OverrideEndpoint(const std::string& endpoint);

  // The request's query text on the region's host over https, presigned for
  // GET in that region for an hour; empty when presigning fails.
  std::string ConvertRequestToPresignedUrl(const OrvaneSerializableWebServiceRequest& requestToConvert,
                                           const char* region) const;

 private:
  void init(const Client::ClientConfiguration& clientConfiguration);

  // One template per form, instantiated once per operation.
  template <typename Result, typename Request>
  Utils::Outcome<Result, STSError> Invoke(const Request& request) const;
  template <typename Outcome, typename Request, Outcome (STSClient::*Operation)(const Request&) const>
  std::future<Outcome> SubmitCallable(const Request& request) const;
  template <typename Request, typename Handler,
            void (STSClient::*Helper)(const Request&, const Handler&,
                                      const std::shared_ptr<const Client::AsyncCallerContext>&) const>
  void SubmitAsync(const Request& request, const Handler& handler,
                   const std::shared_ptr<const Client::AsyncCallerContext>& context) const;
  template <typename Outcome, typename Request, typename Handler,
            Outcome (STSClient::*Operation)(const Request&) const>
  void RunAsyncHelper(const Request& request, const Handler& handler,
                      const std::shared_ptr<const Client::AsyncCallerContext>& context) const;

  std::string m_uri;
  std::string m_configScheme;
  std::shared_ptr<Utils::Threading::Executor> m_executor;
};

}  // namespace STS
}  // namespace Zyl
