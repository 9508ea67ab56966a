// Arbitrary bytes as an XML reply into the three results the federated login
// reads, with the overflow store in place; the clusters are written back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "EnumStore.h"
#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterCredentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plenth_test::ScopedEnumStore store;
  using namespace Zyl::Plenth::Model;
  const Zyl::OrvaneWebServiceResult<Zyl::Utils::Xml::XmlDocument> reply(
      Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(std::string(reinterpret_cast<const char*>(data), size)), {});
  GetClusterCredentialsResult credentials(reply);
  DescribeAuthenticationProfilesResult profiles(reply);
  DescribeClustersResult clusters(reply);
  std::ostringstream out;
  for (size_t i = 0; i < clusters.GetClusters().size(); ++i)
    clusters.GetClusters()[i].OutputToStream(out, "Clusters.member.", static_cast<unsigned>(i + 1), "");
  for (const AuthenticationProfile& p : profiles.GetAuthenticationProfiles()) p.OutputToStream(out, "P");
  (void)credentials.GetExpiration().Millis();
  return 0;
}
