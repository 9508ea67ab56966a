#include "PGODBCSemantics.h"

#include <string>
#include <vector>

#include "ErrorException.h"
#include "PGOParameterTexts.h"
#include "PGOMessageComponent.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace PostgreSQLODBC {

Support::talvik_wstring PGODBCSemantics::GetFilterForNullCatalog(DSI::DSIMetadataTableID,
                                                                 DSI::IStatement&)
{
    return Support::talvik_wstring();
}

bool PGODBCSemantics::IsLengthKnown(const Support::SqlTypeMetadata& in_metadata)
{
    return in_metadata.GetTDWType() != Support::TDW_SQL_LONGVARBINARY;
}

void PGODBCSemantics::SqlBindParameterPreHook(DSI::IStatement&, uint16_t& io_paramNumber,
                                              int16_t&, int16_t&, int16_t& io_sqlType,
                                              unsigned long&, int16_t&, void*&, long&, long*&)
{
    // The types the ODBC layer knows but no parameter text is made for (the
    // intervals): refused now rather than at every execution, as ODBC
    // defines SQLBindParameter's answer to a valid SQL type the driver does
    // not support (HYC00).
    if (Impl::InputKind(io_sqlType) != Impl::INPUT_UNSUPPORTED)
        return;
    std::vector<Support::talvik_wstring> params;
    params.push_back(Support::talvik_wstring(std::to_string(io_sqlType)));
    params.push_back(Support::talvik_wstring(std::to_string(io_paramNumber)));
    TALVIK_THROW(Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, PGO_COMPONENT_ID,
                                         Support::talvik_wstring("PGOParamTypeNotSupported"),
                                         params, -1, -1));
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
