// Arbitrary bytes as a JSON reply into every result class of the serverless
// model, with the overflow store in place; the records each result holds are
// written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Api.h"
#include "plenth-serverless/model/Model.h"

namespace {

namespace M = Zyl::PlenthBriselFennicService::Model;

// The records and record lists among a result's members, through the record writer.
void WriteRecords(const M::ClassInfo& info, const void* result) {
  // Only members of the two record kinds are written back; members of other kinds pass without a
  // call.
  for (size_t i = 0; i < info.count; ++i) {
    const M::MemberInfo& m = info.members[i];
    // A member is found by its byte offset from the start of the object, so info must describe the
    // very class that result points to.
    const void* member = static_cast<const char*>(result) + m.offset;
    if (m.kind == M::MemberKind::Record) {
      M::WriteMembers(m.record(), member).View().WriteReadable();
    } else if (m.kind == M::MemberKind::RecordList) {
      const M::ClassInfo& item = m.record();
      // An empty list gives no rounds, so nothing is written for it.
      for (size_t j = 0; j < item.listSize(member); ++j)
        M::WriteMembers(item, item.listAt(member, j)).View().WriteReadable();
    }
  }
}

template <typename Result>
void Feed(const Zyl::OrvaneWebServiceResult<Zyl::Utils::Json::JsonValue>& reply) {
  // The constructor does the parsing; the object lives until the records have been written from
  // its members.
  const Result result(reply);
  WriteRecords(Result::Info(), &result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function-local static is set up once per process, so the container is in place before the
  // first parse and later inputs share it.
  static const bool started = [] {
    Zyl::InitializeEnumOverflowContainer();
    return true;
  }();
  (void)started;
  // Passing the size with the pointer keeps zero bytes inside the input and allows a size of 0.
  const Zyl::OrvaneWebServiceResult<Zyl::Utils::Json::JsonValue> reply(
      Zyl::Utils::Json::JsonValue(std::string(reinterpret_cast<const char*>(data), size)), {});
  Feed<M::AssociateDataShareConsumerResult>(reply);
  Feed<M::AuthorizeDataShareResult>(reply);
  Feed<M::CreateSnapshotResult>(reply);
  Feed<M::CreateUsageLimitResult>(reply);
  Feed<M::DeauthorizeDataShareResult>(reply);
  Feed<M::DeleteSnapshotResult>(reply);
  Feed<M::DescribeConfigurationResult>(reply);
  Feed<M::DescribeDataSharesResult>(reply);
  Feed<M::DescribeDataSharesForConsumerResult>(reply);
  Feed<M::DescribeDataSharesForProducerResult>(reply);
  Feed<M::DescribeSnapshotsResult>(reply);
  Feed<M::DescribeUsageLimitResult>(reply);
  Feed<M::DisassociateDataShareConsumerResult>(reply);
  Feed<M::GetCredentialsResult>(reply);
  Feed<M::ModifyUsageLimitResult>(reply);
  Feed<M::RejectDataShareResult>(reply);
  Feed<M::RestoreFromSnapshotResult>(reply);
  Feed<M::SetConfigurationResult>(reply);
  // LLVM's fuzzer expects 0 here; a failure shows as a crash, not as a return value.
  return 0;
}
