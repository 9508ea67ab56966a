/*
 * Expands the member lists of the model header into the tables and functions behind its records,
 * requests and results, all of which share one service description.
 */
#include "sts/model/STSModel.h"

#include "core/model/ModelTables.h"

namespace Zyl {
namespace STS {
namespace Model {

// Requests and results are both given this object, so the version, the log tag and the metadata
// record are set in one place.
const ::Zyl::Model::ServiceModel SERVICE_MODEL = {API_VERSION, "Zyl::STS::Model::", &ResponseMetadata::Info};

#define ZYL_STS_RECORD_IMPL(CLASS, MEMBERS) ZYL_MODEL_RECORD_IMPL(CLASS, MEMBERS)
// Walks the header's record list, so a new record gets its table by being added to that list. A
// record declared in the header but left out of the list gets none.
ZYL_STS_RECORDS(ZYL_STS_RECORD_IMPL)

#define ZYL_STS_OPERATION_IMPL(OP, REQUEST_MEMBERS, RESULT_MEMBERS)           \
  ZYL_MODEL_REQUEST_IMPL(OP##Request, #OP, REQUEST_MEMBERS, SERVICE_MODEL)    \
  ZYL_MODEL_RESULT_IMPL(OP##Result, RESULT_MEMBERS, SERVICE_MODEL)
ZYL_STS_OPERATIONS(ZYL_STS_OPERATION_IMPL)

}  // namespace Model
}  // namespace STS
}  // namespace Zyl
