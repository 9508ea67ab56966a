// HSM client certificates and HSM configurations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EnumStore.h"
#include "ModelChecks.h"
#include "core/utils/HashingUtils.h"
#include "plenth/model/HsmConfigurations.h"

namespace Zyl {
namespace Plenth {
namespace Model {
namespace {

using plenth_test::ParseXml;

using plenth_test::Read;
using plenth_test::VERSION;
using plenth_test::Written;

// Checks HSM client certificates and configurations, first as request text and then as parsed
// replies. The request test concentrates on parameter order, escaping and numbered lists. The
// reply test reads the same certificates from a result element at the root and from one below it,
// and then an empty result. The last test gives the element names of the records and results to
// the shared helpers.
TEST(PlenthHsmModel, RequestTexts) {
  CreateHsmConfigurationRequest create;
  Tag a, b;
  a.SetKey("a");
  b.SetKey("b");
  // The setters run in exactly the reverse of the expected order, from the tags up to the
  // identifier, so the text can match only if the serializer imposes its own order.
  create.SetTags({a, b});
  // The plus sign must become %2B, as a form decoder would read a bare one as a space. The hyphens
  // stay as they are.
  create.SetHsmServerPublicCertificate("-----BEGIN+");
  // Unescaped, the ampersand would end the password after p and start a new parameter named w.
  create.SetHsmPartitionPassword("p&w");
  create.SetHsmPartitionName("n");
  create.SetHsmIpAddress("10.0.0.1");
  create.SetDescription("d");
  create.SetHsmConfigurationIdentifier("h");
  EXPECT_EQ(
      "Action=CreateHsmConfiguration&HsmConfigurationIdentifier=h&Description=d&HsmIpAddress=10.0.0.1&"
      "HsmPartitionName=n&HsmPartitionPassword=p%26w&HsmServerPublicCertificate=-----BEGIN%2B&"
      "Tags.member.1.Key=a&Tags.member.2.Key=b&" +
          VERSION,
      create.SerializePayload());
  DescribeHsmConfigurationsRequest describe;
  EXPECT_EQ("Action=DescribeHsmConfigurations&" + VERSION, describe.SerializePayload());
  describe.SetMaxRecords(0);
  // The empty value list leaves no TagValues key, while MaxRecords is written even though it is 0.
  describe.SetTagValues({});
  describe.AddTagKeys("k 1");
  describe.AddTagKeys("k2");
  EXPECT_EQ("Action=DescribeHsmConfigurations&MaxRecords=0&TagKeys.member.1=k%201&TagKeys.member.2=k2&" + VERSION,
            describe.SerializePayload());
  HsmConfiguration configuration;
  // The tags that the request wrote as Tags.member.1 and Tags.member.2 become H.Tag.1 and H.Tag.2
  // in a record.
  configuration.SetTags({a, b});
  EXPECT_EQ("H.Tag.1.Key=a&H.Tag.2.Key=b&", Written(configuration, "H"));
}

TEST(PlenthHsmModel, Results) {
  // Three certificates, of which just the first has tags, allow a check that tags do not spill
  // over into the next item.
  const std::string inner =
      "<HsmClientCertificates><HsmClientCertificate><HsmClientCertificateIdentifier>1</HsmClientCertificateIdentifier>"
      "<Tags><Tag><Key>t</Key></Tag></Tags></HsmClientCertificate><HsmClientCertificate>"
      "<HsmClientCertificateIdentifier>2</HsmClientCertificateIdentifier></HsmClientCertificate><HsmClientCertificate>"
      "<HsmClientCertificateIdentifier>3</HsmClientCertificateIdentifier></HsmClientCertificate></"
      "HsmClientCertificates>";
  // Here the result element is itself the root, while in the next reply it is a child of R. Both
  // must give the same list.
  const auto root = Read<DescribeHsmClientCertificatesResult>("<DescribeHsmClientCertificatesResult>" + inner +
                                                              "</DescribeHsmClientCertificatesResult>");
  const auto child = Read<DescribeHsmClientCertificatesResult>("<R><DescribeHsmClientCertificatesResult>" + inner +
                                                               "</DescribeHsmClientCertificatesResult></R>");
  // The loop takes pointers, so neither result is copied. A failed ASSERT leaves the test and not
  // just this round, so the second result would then go unchecked.
  for (const auto* r : {&root, &child}) {
    ASSERT_EQ(3u, r->GetHsmClientCertificates().size());
    EXPECT_EQ(1u, r->GetHsmClientCertificates()[0].GetTags().size());
    EXPECT_TRUE(r->GetHsmClientCertificates()[1].GetTags().empty());
    EXPECT_EQ("3", r->GetHsmClientCertificates()[2].GetHsmClientCertificateIdentifier());
  }
  // An empty result element still yields a certificate object, with its identifier unset.
  const auto none = Read<CreateHsmClientCertificateResult>("<R><CreateHsmClientCertificateResult/></R>");
  EXPECT_FALSE(none.GetHsmClientCertificate().HsmClientCertificateIdentifierHasBeenSet());
}

TEST(PlenthHsmModel, EveryRecordAndResult) {
  using plenth_test::ExpectMembers;
  ExpectMembers<HsmClientCertificate>({"HsmClientCertificateIdentifier", "HsmClientCertificatePublicKey", "Tags/Tag"});
  // The partition password and the server certificate are set on the create request but are not
  // among the members of the record.
  ExpectMembers<HsmConfiguration>(
      {"HsmConfigurationIdentifier", "Description", "HsmIpAddress", "HsmPartitionName", "Tags/Tag"});
  ExpectMembers<CreateHsmClientCertificateResult>({"HsmClientCertificate"});
  ExpectMembers<CreateHsmConfigurationResult>({"HsmConfiguration"});
  ExpectMembers<DescribeHsmClientCertificatesResult>({"Marker", "HsmClientCertificates/HsmClientCertificate"});
  ExpectMembers<DescribeHsmConfigurationsResult>({"Marker", "HsmConfigurations/HsmConfiguration"});

  plenth_test::RecordChecks records;
  // Both records are registered before Run, and the four results are checked after it.
  PLENTH_CHECK_RECORD(HsmClientCertificate)
  PLENTH_CHECK_RECORD(HsmConfiguration)
  records.Run();
  PLENTH_CHECK_RESULT(CreateHsmClientCertificateResult)
  PLENTH_CHECK_RESULT(CreateHsmConfigurationResult)
  PLENTH_CHECK_RESULT(DescribeHsmClientCertificatesResult)
  PLENTH_CHECK_RESULT(DescribeHsmConfigurationsResult)
}

}  // namespace
}  // namespace Model
}  // namespace Plenth
}  // namespace Zyl
