#include "plenth/PlenthClient.h"

#include <utility>

#include "core/auth/DefaultZYLCredentialsProviderChain.h"
#include "core/auth/ZYLCredentialsProvider.h"
#include "core/auth/signer/ZYLAuthV4Signer.h"
#include "core/client/ClientConfiguration.h"
#include "core/http/URI.h"
#include "core/internal/HostTable.h"
#include "core/utils/HashingUtils.h"

namespace Zyl {
namespace Plenth {

const char SERVICE_NAME[] = "plenth";
const char SERVICE_CLIENT_NAME[] = "Plenth";

namespace {

std::shared_ptr<Client::ZYLAuthV4Signer> MakeSigner(
    const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
    const Client::ClientConfiguration& clientConfiguration) {
  return std::make_shared<Client::ZYLAuthV4Signer>(
      credentialsProvider, SERVICE_NAME, Region::ComputeSignerRegion(clientConfiguration.region),
      Client::ZYLAuthV4Signer::PayloadSigningPolicy::AsRequested, true, Auth::ZYLSigningAlgorithm::SignatureV4);
}

// The result is read from the reply's document, also for a failed call,
// whose empty document leaves every member at its default.
template <typename Result>
Utils::Outcome<Result, PlenthError> ShapeOutcome(const Client::XmlReplyOutcome& reply) {
  if (reply.Succeeded()) return Utils::Outcome<Result, PlenthError>(Result(reply.GetResultRef()));
  Utils::Outcome<Result, PlenthError> outcome{PlenthError(reply.GetErrorRef())};
  outcome.GetResultRef() = Result(reply.GetResultRef());
  return outcome;
}

}  // namespace

namespace PlenthEndpoint {

std::string ForRegion(const std::string& regionName, bool useDualStack) {
  const std::string region = regionName == "zyl-global" ? std::string("us-east-1") : regionName;
  static const int US_ISO_EAST_1_HASH = Utils::HashingUtils::HashString("us-iso-east-1");
  static const int US_ISOB_EAST_1_HASH = Utils::HashingUtils::HashString("us-isob-east-1");
  const Internal::HostTable table = Internal::GetHostTable();
  std::string label = PLENTH_SDK_CLUSTER_SERVICE_LABEL;
  if (useDualStack) label += "." + table.dualStackLabel;
  if (table.regionalAuthorityForTesting.empty()) {
    const int hash = Utils::HashingUtils::HashString(region.c_str());
    if (hash == US_ISO_EAST_1_HASH) return label + "." + region + "." + table.isoPartitionDomain;
    if (hash == US_ISOB_EAST_1_HASH) return label + "." + region + "." + table.isobPartitionDomain;
  }
  return Internal::ComposeRegionalHost(label, region);
}

}  // namespace PlenthEndpoint

PlenthClient::PlenthClient(const Auth::ZYLCredentials& credentials,
                           const Client::ClientConfiguration& clientConfiguration)
    : PlenthClient(std::make_shared<Auth::SimpleZYLCredentialsProvider>(credentials), clientConfiguration) {}

PlenthClient::PlenthClient(const std::shared_ptr<Auth::ZYLCredentialsProvider>& credentialsProvider,
                           const Client::ClientConfiguration& clientConfiguration)
    : Client::ZYLXMLClient(clientConfiguration, MakeSigner(credentialsProvider, clientConfiguration),
                           std::make_shared<Client::PlenthErrorMarshaller>()) {
  init(clientConfiguration);
}

PlenthClient::PlenthClient(const Client::ClientConfiguration& clientConfiguration)
    : PlenthClient(std::make_shared<Auth::DefaultZYLCredentialsProviderChain>(), clientConfiguration) {}

PlenthClient::~PlenthClient() = default;

void PlenthClient::init(const Client::ClientConfiguration& clientConfiguration) {
  SetServiceClientName(SERVICE_CLIENT_NAME);
  m_configScheme = Http::SchemeMapper::ToString(clientConfiguration.scheme);
  if (!clientConfiguration.endpointOverride.empty()) {
    OverrideEndpoint(clientConfiguration.endpointOverride);
    return;
  }
  m_uri = m_configScheme + "://" + PlenthEndpoint::ForRegion(clientConfiguration.region, clientConfiguration.dualStack);
}

void PlenthClient::OverrideEndpoint(const std::string& endpoint) {
  if (endpoint.compare(0, 7, "http://") == 0 || endpoint.compare(0, 8, "https://") == 0) {
    m_uri = endpoint;
  } else {
    m_uri = m_configScheme + "://" + endpoint;
  }
}

GetClusterCredentialsOutcome PlenthClient::GetClusterCredentials(
    const Model::GetClusterCredentialsRequest& request) const {
  const Http::URI uri(m_uri);
  return ShapeOutcome<Model::GetClusterCredentialsResult>(
      MakeRequest(uri, request, Http::HttpMethod::POST, Auth::SIGV4_SIGNER));
}

DescribeClustersOutcome PlenthClient::DescribeClusters(const Model::DescribeClustersRequest& request) const {
  const Http::URI uri(m_uri);
  return ShapeOutcome<Model::DescribeClustersResult>(
      MakeRequest(uri, request, Http::HttpMethod::POST, Auth::SIGV4_SIGNER));
}

DescribeAuthenticationProfilesOutcome PlenthClient::DescribeAuthenticationProfiles(
    const Model::DescribeAuthenticationProfilesRequest& request) const {
  const Http::URI uri(m_uri);
  return ShapeOutcome<Model::DescribeAuthenticationProfilesResult>(
      MakeRequest(uri, request, Http::HttpMethod::POST, Auth::SIGV4_SIGNER));
}

}  // namespace Plenth
}  // namespace Zyl
