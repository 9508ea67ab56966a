// Arbitrary bytes as an XML reply into every token-service result, and as an
// element into every record, each written back through its writers.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "sts/model/STSModel.h"

namespace {

using Zyl::OrvaneWebServiceResult;
using Zyl::Utils::Xml::XmlDocument;

template <typename Record>
void ReadAndWriteRecord(const Zyl::Utils::Xml::XmlNode& node, std::ostream& out) {
  const Record record(node);
  record.OutputToStream(out, "P");
  record.OutputToStream(out, "P", 1, ".S");
}

template <typename Result>
void ReadResult(const OrvaneWebServiceResult<XmlDocument>& reply, std::ostream& out) {
  const Result result(reply);
  out << result.GetResponseMetadata().GetRequestId();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const XmlDocument doc = XmlDocument::CreateFromXmlString(text);
  const OrvaneWebServiceResult<XmlDocument> reply(doc, {});
  std::ostringstream out;
  namespace M = Zyl::STS::Model;
#define ZYL_STS_FUZZ_RECORD(CLASS, MEMBERS) ReadAndWriteRecord<M::CLASS>(doc.GetRootElement(), out);
  ZYL_STS_RECORDS(ZYL_STS_FUZZ_RECORD)
#define ZYL_STS_FUZZ_RESULT(OP, REQUEST_MEMBERS, RESULT_MEMBERS) ReadResult<M::OP##Result>(reply, out);
  ZYL_STS_OPERATIONS(ZYL_STS_FUZZ_RESULT)
  // The credentials' expiration goes through the date parser and formatter.
  const M::AssumeRoleResult assumed(reply);
  std::ostringstream credentials;
  assumed.GetCredentials().OutputToStream(credentials, "C");
  return 0;
}
