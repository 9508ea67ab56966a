// The client of the serverless service: nineteen JSON 1.1 operations, each
// POSTed to the service endpoint and signed as "plenth-serverless", in four
// forms (the call, a future, a completion handler, and the handler's task).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/client/ZYLClient.h"
#include "core/utils/NoResult.h"
#include "core/utils/Outcome.h"
#include "plenth-serverless/PlenthBriselFennicServiceErrors.h"
#include "plenth-serverless/model/Model.h"

namespace Zyl {
namespace Auth {
class ZYLCredentialsProvider;
class ZYLCredentials;
}  // namespace Auth
namespace Utils {
namespace Threading {
class Executor;
}  // namespace Threading
}  // namespace Utils

namespace PlenthBriselFennicService {

// The signing name of the service's requests.
extern const char SERVICE_NAME[];

namespace PlenthBriselFennicServiceEndpoint {
// The service host of the region, without scheme.
std::string ForRegion(const std::string& regionName, bool useDualStack = false);
}  // namespace PlenthBriselFennicServiceEndpoint

// The operations in alphabetical order, each with its result class.
#define ZYL_PBF_OPERATIONS(X)                                                  \
  X(AssociateDataShareConsumer, Model::AssociateDataShareConsumerResult)       \
  X(AuthorizeDataShare, Model::AuthorizeDataShareResult)                       \
  X(CreateSnapshot, Model::CreateSnapshotResult)                               \
  X(CreateUsageLimit, Model::CreateUsageLimitResult)                           \
  X(DeauthorizeDataShare, Model::DeauthorizeDataShareResult)                   \
  X(DeleteSnapshot, Model::DeleteSnapshotResult)                               \
  X(DeleteUsageLimit, ::Zyl::NoResult)                                         \
  X(DescribeConfiguration, Model::DescribeConfigurationResult)                 \
  X(DescribeDataShares, Model::DescribeDataSharesResult)                       \
  X(DescribeDataSharesForConsumer, Model::DescribeDataSharesForConsumerResult) \
  X(DescribeDataSharesForProducer, Model::DescribeDataSharesForProducerResult) \
  X(DescribeSnapshots, Model::DescribeSnapshotsResult)                         \
  X(DescribeUsageLimit, Model::DescribeUsageLimitResult)                       \
  X(DisassociateDataShareConsumer, Model::DisassociateDataShareConsumerResult) \
  X(GetCredentials, Model::GetCredentialsResult)                               \
  X(ModifyUsageLimit, Model::ModifyUsageLimitResult)                           \
  X(RejectDataShare, Model::RejectDataShareResult)                             \
  X(RestoreFromSnapshot, Model::RestoreFromSnapshotResult)                     \
  X(SetConfiguration, Model::SetConfigurationResult)

class PlenthBriselFennicServiceClient;

namespace Model {
#define ZYL_PBF_OUTCOME_TYPES(OP, RESULT)                                                                \
  using OP##Outcome = Utils::Outcome<RESULT, PlenthBriselFennicServiceError>;                            \
  using OP##OutcomeCallable = std::future<OP##Outcome>;                                                  \
  using OP##ResponseReceivedHandler =                                                                    \
      std::function<void(const PlenthBriselFennicServiceClient*, const OP##Request&, const OP##Outcome&, \
                         const std::shared_ptr<const Client::AsyncCallerContext>&)>;
ZYL_PBF_OPERATIONS(ZYL_PBF_OUTCOME_TYPES)
#undef ZYL_PBF_OUTCOME_TYPES
}  // namespace Model

class PlenthBriselFennicServiceClient : public Client::ZYLJsonClient {
 public:
  using BASECLASS = Client::ZYLJsonClient;

  PlenthBriselFennicServiceClient(const Auth::ZYLCredentials& credentials,
                                  const Client::ClientConfiguration& clientConfiguration);
  PlenthBriselFennicServiceClient(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
                                  const Client::ClientConfiguration& clientConfiguration);
  explicit PlenthBriselFennicServiceClient(const Client::ClientConfiguration& clientConfiguration);
  ~PlenthBriselFennicServiceClient() override;

  // With "http://" or "https://" in front (exactly), the endpoint as it
  // stands; otherwise the configured scheme and "://" before it.
  void OverrideEndpoint(const std::string& endpoint);

#define ZYL_PBF_DECLARE_OPERATION(OP, RESULT)                                                                  \
  virtual Model::OP##Outcome OP(const Model::OP##Request& request) const;                                      \
  virtual Model::OP##OutcomeCallable OP##Callable(const Model::OP##Request& request) const;                    \
  virtual void OP##Async(const Model::OP##Request& request, const Model::OP##ResponseReceivedHandler& handler, \
                         const std::shared_ptr<const Client::AsyncCallerContext>& context = nullptr) const;    \
  void OP##AsyncHelper(const Model::OP##Request& request, const Model::OP##ResponseReceivedHandler& handler,   \
                       const std::shared_ptr<const Client::AsyncCallerContext>& context) const;
  ZYL_PBF_OPERATIONS(ZYL_PBF_DECLARE_OPERATION)
#undef ZYL_PBF_DECLARE_OPERATION

 private:
  template <typename Request, typename Outcome>
  using Operation = Outcome (PlenthBriselFennicServiceClient::*)(const Request&) const;
  template <typename Request, typename Outcome>
  using Handler = std::function<void(const PlenthBriselFennicServiceClient*, const Request&, const Outcome&,
                                     const std::shared_ptr<const Client::AsyncCallerContext>&)>;

  template <typename Request, typename Outcome>
  using AsyncHelper = void (PlenthBriselFennicServiceClient::*)(
      const Request&, const Handler<Request, Outcome>&, const std::shared_ptr<const Client::AsyncCallerContext>&) const;

  // The forms, each instantiated once per operation.
  template <typename Result, typename Request>
  Utils::Outcome<Result, PlenthBriselFennicServiceError> Send(const Request& request) const;
  template <typename Request, typename Outcome>
  std::future<Outcome> SubmitCallable(Operation<Request, Outcome> operation, const Request& request) const;
  template <typename Request, typename Outcome>
  void SubmitAsync(AsyncHelper<Request, Outcome> helper, const Request& request,
                   const Handler<Request, Outcome>& handler,
                   const std::shared_ptr<const Client::AsyncCallerContext>& context) const;
  template <typename Request, typename Outcome>
  void Complete(Operation<Request, Outcome> operation, const Request& request, const Handler<Request, Outcome>& handler,
                const std::shared_ptr<const Client::AsyncCallerContext>& context) const;

  void init(const Client::ClientConfiguration& configuration);

  std::string m_uri;
  std::string m_configScheme;
  std::shared_ptr<Utils::Threading::Executor> m_executor;
};

}  // namespace PlenthBriselFennicService
}  // namespace Zyl
