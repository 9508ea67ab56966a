// The cluster service's client: query-form requests signed with version 4,
// XML replies. Of the service's operations it offers those federated login
// calls.
#pragma once

#include <memory>
#include <string>

#include "core/client/ZYLClient.h"
#include "core/utils/Outcome.h"
#include "plenth/PlenthErrors.h"
#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterCredentials.h"

namespace Zyl {
namespace Auth {
class ZYLCredentials;
class ZYLCredentialsProvider;
}  // namespace Auth

namespace Plenth {

// The name requests are signed under.
extern const char SERVICE_NAME[];
// The name the client base reports as the service's.
extern const char SERVICE_CLIENT_NAME[];

using GetClusterCredentialsOutcome = Utils::Outcome<Model::GetClusterCredentialsResult, PlenthError>;
using DescribeClustersOutcome = Utils::Outcome<Model::DescribeClustersResult, PlenthError>;
using DescribeAuthenticationProfilesOutcome =
    Utils::Outcome<Model::DescribeAuthenticationProfilesResult, PlenthError>;

namespace PlenthEndpoint {
// The service host of a region, without scheme: the service label, the
// dual-stack label when asked for, and the region over the host table's
// domain ("zyl-global" stands for "us-east-1").
std::string ForRegion(const std::string& regionName, bool useDualStack = false);
}  // namespace PlenthEndpoint

class PlenthClient : public Client::ZYLXMLClient {
 public:
  // Signs with a copy of these credentials.
  PlenthClient(const Auth::ZYLCredentials& credentials, const Client::ClientConfiguration& clientConfiguration);
  // Signs with the provider's credentials, asked for at every request.
  PlenthClient(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
               const Client::ClientConfiguration& clientConfiguration);
  // Signs with the platform's default provider chain.
  explicit PlenthClient(const Client::ClientConfiguration& clientConfiguration);
  ~PlenthClient() override;

  // An endpoint with "http://" or "https://" is taken as it stands; any
  // other text gets the configured scheme in front. Not to be called while
  // operations of this client run.
  void OverrideEndpoint(const std::string& endpoint);

  // Each sends its request (POST, "SignatureV4") and never throws for a
  // failed call: the outcome then holds the error and a default result.
  virtual GetClusterCredentialsOutcome GetClusterCredentials(
      const Model::GetClusterCredentialsRequest& request) const;
  virtual DescribeClustersOutcome DescribeClusters(const Model::DescribeClustersRequest& request) const;
  virtual DescribeAuthenticationProfilesOutcome DescribeAuthenticationProfiles(
      const Model::DescribeAuthenticationProfilesRequest& request) const;

 private:
  void init(const Client::ClientConfiguration& clientConfiguration);

  std::string m_uri;
  std::string m_configScheme;
};

}  // namespace Plenth
}  // namespace Zyl
