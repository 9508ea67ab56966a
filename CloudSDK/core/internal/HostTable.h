// The host values of the platform's endpoints, filled from build settings:
// service labels and domains of the token service, the serverless service and
// the single-sign-on portal, the dual-stack label, the domains of the isolated
// partitions, the instance metadata addresses and the container credentials
// address.
#pragma once

#include <string>

namespace Zyl {
namespace Internal {

struct HostTable {
  std::string tokenServiceLabel;
  std::string portalLabel;
  std::string partitionDomain;
  // Appended to the host in the two regions that need it.
  std::string furtherDomainLabel;
  std::string serverlessServiceLabel;
  // Between the service label and the region of a dual-stack host.
  std::string dualStackLabel;
  // Domains of the two isolated partitions ("us-iso-east-1", "us-isob-east-1").
  std::string isoPartitionDomain;
  std::string isobPartitionDomain;
  // "http://" URLs without port or trailing slash.
  std::string metadataIpv4Endpoint;
  std::string metadataIpv6Endpoint;
  std::string containerEndpoint;
  // Tests only: "host:port" used in place of every composed regional host,
  // and the CA file the web-identity and single-sign-on exchanges then trust.
  std::string regionalAuthorityForTesting;
  std::string regionalCaFileForTesting;
};

// label.region.domain, with the further label for the two regions that take
// it (or the testing authority when set).
std::string ComposeRegionalHost(const std::string& serviceLabel, const std::string& region);

// A copy of the table in use.
HostTable GetHostTable();
// Tests only: replaces the table until RestoreHostTable.
void SetHostTableForTesting(const HostTable& table);
void RestoreHostTable();

}  // namespace Internal
}  // namespace Zyl
