// Arbitrary bytes as an XML reply into every result class of the model, with
// the overflow store in place; the records each result holds are written back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "EnumStore.h"
#include "plenth/model/Cluster.h"
#include "plenth/model/ClusterCredentials.h"
#include "plenth/model/ClusterLifecycle.h"
#include "plenth/model/ClusterOperations.h"
#include "plenth/model/ClusterVersions.h"
#include "plenth/model/DataShares.h"
#include "plenth/model/EndpointAccess.h"
#include "plenth/model/Events.h"
#include "plenth/model/HsmConfigurations.h"
#include "plenth/model/NodeConfiguration.h"
#include "plenth/model/ParameterGroups.h"
#include "plenth/model/PartnersAndTags.h"
#include "plenth/model/ReservedNodes.h"
#include "plenth/model/ScheduledActions.h"
#include "plenth/model/SecurityGroups.h"
#include "plenth/model/SnapshotCopy.h"
#include "plenth/model/Snapshots.h"
#include "plenth/model/TableRestore.h"
#include "plenth/model/UsageLimits.h"

namespace {

using Zyl::Plenth::Model::ClassInfo;
using Zyl::Plenth::Model::MemberKind;

// The records and record lists among a result's members, through their location writers.
void WriteRecords(const ClassInfo& info, const void* result, std::ostream& out) {
  // Walks the member table of the class instead of calling getters, so a result type needs no code
  // of its own here. Members that are neither a record nor a record list are passed over.
  for (size_t i = 0; i < info.count; ++i) {
    const auto& m = info.members[i];
    // The offset counts bytes, hence the cast to a char pointer before adding. It is only valid
    // when result points to an object of the very class that info describes, because the void
    // pointer carries no type to check.
    const void* member = static_cast<const char*>(result) + m.offset;
    if (m.kind == MemberKind::Record) {
      Zyl::Plenth::Model::WriteMembers(out, m.record(), member, m.name, Zyl::Plenth::Model::WriteForm::Location);
    } else if (m.kind == MemberKind::RecordList) {
      // The element type is unknown here, so the size and the address of each item come from
      // functions held in the item's own class table.
      const ClassInfo& item = m.record();
      // The loop counts from 0 but names count from 1: a list member with two items is written
      // under its name followed by 1, then 2. An empty list writes nothing.
      for (size_t n = 0; n < item.listSize(member); ++n)
        Zyl::Plenth::Model::WriteMembers(out, item, item.listAt(member, n), m.name + std::to_string(n + 1),
                                         Zyl::Plenth::Model::WriteForm::Indexed);
    }
  }
}

// Result needs a constructor taking the reply, a static Info() and GetResponseMetadata(). A class
// lacking one of them fails to compile once it is added to the list below.
template <typename Result>
void ReadAndWrite(const Zyl::OrvaneWebServiceResult<Zyl::Utils::Xml::XmlDocument>& reply, std::ostream& out) {
  const Result result(reply);
  // Info() and the object come from the same type, which is what keeps the offsets used by
  // WriteRecords correct.
  WriteRecords(Result::Info(), &result, out);
  // The metadata is read through its getter, apart from the table walk, so that the request
  // identifier is used for every result too.
  out << result.GetResponseMetadata().GetRequestId();
}

}  // namespace

// Calls the macro X once per result class, so the list of types is kept apart from what is done
// with them. A new result class must be added by hand, and its header included above. Each line
// but the last ends in a backslash; an entry appended at the end needs one put on the line before
// it.
#define PLENTH_FUZZED_RESULTS(X) \
  X(GetClusterCredentialsResult) \
  X(CreateAuthenticationProfileResult) \
  X(ModifyAuthenticationProfileResult) \
  X(DeleteAuthenticationProfileResult) \
  X(DescribeAuthenticationProfilesResult) \
  X(DescribeClustersResult) \
  X(CreateClusterResult) \
  X(ModifyClusterResult) \
  X(RestoreFromClusterSnapshotResult) \
  X(DeleteClusterResult) \
  X(DescribeClusterDbRevisionsResult) \
  X(DescribeClusterTracksResult) \
  X(DescribeClusterVersionsResult) \
  X(DescribeOrderableClusterOptionsResult) \
  X(DescribeNodeConfigurationOptionsResult) \
  X(DescribeAccountAttributesResult) \
  X(DescribeStorageResult) \
  X(EnableLoggingResult) \
  X(DisableLoggingResult) \
  X(DescribeLoggingStatusResult) \
  X(AuthorizeSnapshotAccessResult) \
  X(CopyClusterSnapshotResult) \
  X(CreateClusterSnapshotResult) \
  X(DeleteClusterSnapshotResult) \
  X(ModifyClusterSnapshotResult) \
  X(RevokeSnapshotAccessResult) \
  X(BatchDeleteClusterSnapshotsResult) \
  X(BatchModifyClusterSnapshotsResult) \
  X(DescribeClusterSnapshotsResult) \
  X(EnableSnapshotCopyResult) \
  X(DisableSnapshotCopyResult) \
  X(ModifySnapshotCopyRetentionPeriodResult) \
  X(CreateSnapshotCopyGrantResult) \
  X(DescribeSnapshotCopyGrantsResult) \
  X(CreateSnapshotScheduleResult) \
  X(ModifySnapshotScheduleResult) \
  X(DescribeSnapshotSchedulesResult) \
  X(RestoreTableFromClusterSnapshotResult) \
  X(DescribeTableRestoreStatusResult) \
  X(CreateClusterParameterGroupResult) \
  X(DescribeClusterParameterGroupsResult) \
  X(ModifyClusterParameterGroupResult) \
  X(ResetClusterParameterGroupResult) \
  X(DescribeClusterParametersResult) \
  X(DescribeDefaultClusterParametersResult) \
  X(AuthorizeClusterSecurityGroupIngressResult) \
  X(RevokeClusterSecurityGroupIngressResult) \
  X(CreateClusterSecurityGroupResult) \
  X(DescribeClusterSecurityGroupsResult) \
  X(CreateClusterSubnetGroupResult) \
  X(ModifyClusterSubnetGroupResult) \
  X(DescribeClusterSubnetGroupsResult) \
  X(DescribeEventsResult) \
  X(DescribeEventCategoriesResult) \
  X(CreateEventSubscriptionResult) \
  X(ModifyEventSubscriptionResult) \
  X(DescribeEventSubscriptionsResult) \
  X(CreateHsmClientCertificateResult) \
  X(CreateHsmConfigurationResult) \
  X(DescribeHsmClientCertificatesResult) \
  X(DescribeHsmConfigurationsResult) \
  X(AcceptReservedNodeExchangeResult) \
  X(PurchaseReservedNodeOfferingResult) \
  X(DescribeReservedNodeOfferingsResult) \
  X(GetReservedNodeExchangeOfferingsResult) \
  X(DescribeReservedNodesResult) \
  X(CreateScheduledActionResult) \
  X(ModifyScheduledActionResult) \
  X(DescribeScheduledActionsResult) \
  X(CreateUsageLimitResult) \
  X(ModifyUsageLimitResult) \
  X(DescribeUsageLimitsResult) \
  X(AuthorizeDataShareResult) \
  X(DeauthorizeDataShareResult) \
  X(AssociateDataShareConsumerResult) \
  X(DisassociateDataShareConsumerResult) \
  X(RejectDataShareResult) \
  X(DescribeDataSharesResult) \
  X(DescribeDataSharesForConsumerResult) \
  X(DescribeDataSharesForProducerResult) \
  X(CreateEndpointAccessResult) \
  X(ModifyEndpointAccessResult) \
  X(DeleteEndpointAccessResult) \
  X(AuthorizeEndpointAccessResult) \
  X(RevokeEndpointAccessResult) \
  X(DescribeEndpointAccessResult) \
  X(DescribeEndpointAuthorizationResult) \
  X(AddPartnerResult) \
  X(DeletePartnerResult) \
  X(UpdatePartnerStatusResult) \
  X(DescribePartnersResult) \
  X(DescribeTagsResult) \
  X(PauseClusterResult) \
  X(ResumeClusterResult) \
  X(RebootClusterResult) \
  X(RotateEncryptionKeyResult) \
  X(ResizeClusterResult) \
  X(ModifyClusterDbRevisionResult) \
  X(ModifyClusterIamRolesResult) \
  X(ModifyClusterMaintenanceResult) \
  X(ModifyVelmoConfigurationResult) \
  X(CancelResizeResult) \
  X(DescribeResizeResult)

// The fuzzing engine calls this once per input, many times in one process. The bytes are not
// zero-terminated and may contain zeros, so the string is built from pointer and size together.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Being static, the store is created on the first call and stays in place for all later inputs
  // instead of being set up for each one.
  static plenth_test::ScopedEnumStore store;
  using namespace Zyl::Plenth::Model;
  // The input is parsed once and the reply is shared as const by all the classes. There is no test
  // for a successful parse, so the constructors also meet input that is not XML. Most inputs will
  // not name the right element for a given class, which exercises the missing-element paths as
  // well.
  const Zyl::OrvaneWebServiceResult<Zyl::Utils::Xml::XmlDocument> reply(
      Zyl::Utils::Xml::XmlDocument::CreateFromXmlString(std::string(reinterpret_cast<const char*>(data), size)), {});
  // Collects the output of all classes for one input. The text is never compared; writing it is
  // what makes the stored values get read.
  std::ostringstream out;
// The semicolon belongs in this macro because the entries in the list have no separator between
// them.
#define PLENTH_FUZZ_ONE(CLASS) ReadAndWrite<CLASS>(reply, out);
  // Expands to one ReadAndWrite call per listed class, in list order.
  PLENTH_FUZZED_RESULTS(PLENTH_FUZZ_ONE)
#undef PLENTH_FUZZ_ONE
  return 0;
}
