/*
 * Supplies the default behaviour for the points where ODBC handling can be adapted to a data
 * source. Hooks with empty bodies leave their arguments as they came, and most queries return
 * fixed values, so a class that overrides nothing gets no row limit and no fake transactions. Two
 * methods depend on more than that: the null-catalog filter is read from the statement's parent
 * connection, and OnRowLimitReached picks its abort message from what GetRowLimit returns.
 */
#include "ODBCSemantics.h"

#include "AttributeData.h"
#include "IConnection.h"
#include "IStatement.h"
#include "TalvikAbort.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

void ODBCSemantics::NotifyConnectionMethod(IConnection&, ConnectionMethod) const
{
}

void ODBCSemantics::OnSqlDescribeParamReturnsZeroSize(IStatement&) const
{
}

// Zero stands for no limit, and OnRowLimitReached relies on that to tell whether an override is in
// force.
uint64_t ODBCSemantics::GetRowLimit(IStatement&) const
{
    return 0;
}

void ODBCSemantics::GetSensitiveKeyValue(IConnection&, const talvik_wstring&, talvik_wstring&,
                                         const DSIConnSettingRequestMap&)
{
}

void ODBCSemantics::OnRowLimitReached(IStatement& in_statement) const
{
    // An override of GetRowLimit that returns 100, say, without a matching OnRowLimitReached ends
    // at this message; a limit of 0 goes on to the next one.
    if (0 != GetRowLimit(in_statement))
        TALVIK_ABORT("OnRowLimitReached must be overriden if GetRowLimit is.");
    TALVIK_ABORT("Should never be called, unless GetRowLimit is overriden.");
}

bool ODBCSemantics::HandleParameterSetStatuses(IQueryExecutor&, unsigned short*, unsigned short*, uint32_t)
{
    return false;
}

void ODBCSemantics::SqlBindParameterPostHook(IStatement&, uint16_t, DSIParameterType, int16_t, int16_t,
                                             uint32_t, int16_t, bool, int32_t, Support::SqlTypeMetadata&,
                                             Support::SqlCTypeMetadata&)
{
}

talvik_wstring::CaseInsensitiveBehaviour ODBCSemantics::GetCaseInsensitiveBehaviourForConnSettings(IConnection&)
{
    return talvik_wstring::CASE_INSENSITIVE_DEFAULT;
}

void ODBCSemantics::SqlBindParameterPreHook(IStatement&, uint16_t&, int16_t&, int16_t&, int16_t&,
                                            unsigned long&, int16_t&, void*&, long&, long*&)
{
}

void ODBCSemantics::SqlGetDataPreHook(IStatement&, uint16_t, const Support::SqlTypeMetadata&, Support::SqlCData&)
{
}

bool ODBCSemantics::AllowFakeTransactions(IConnection&)
{
    return false;
}

talvik_wstring ODBCSemantics::GetFilterForNullCatalog(DSIMetadataTableID, IStatement& in_statement)
{
    // The string is returned by value, so the caller's filter does not change if the connection's
    // current catalog does.
    return *in_statement.GetParentConnection()->GetProperty(DSI_CONN_CURRENT_CATALOG)->GetWStringValue();
}

bool ODBCSemantics::EnableAutoIPDByDefault(IConnection&)
{
    return true;
}

void ODBCSemantics::SQLColAttributeNumericPostHook(IStatement&, const IColumn&, uint16_t, long&)
{
}

void ODBCSemantics::SQLDescribeParamPostHook(IStatement&, uint16_t, int16_t*, unsigned long*, int16_t*,
                                             int16_t*, const Support::SqlTypeMetadata&)
{
}

bool ODBCSemantics::StrictFowardOnlyCursorOrientation(IConnection&)
{
    return true;
}

bool ODBCSemantics::IsLengthKnown(const Support::SqlTypeMetadata&)
{
    return true;
}

bool ODBCSemantics::FetchAndConvertExtraDataToComputeConvertedLength(FetchAndConvertContext in_context,
                                                                     const Support::SqlTypeMetadata&)
{
    // Contexts numbered 0 and 1 give true, 2 and above give false. The unsigned cast turns a
    // negative value into a very large one, so -1 gives false as well.
    return static_cast<uint32_t>(in_context) <= 1;
}

void ODBCSemantics::SQLConnectEmptyStringAsNull(bool& out_userEmptyAsNull, bool& out_passwordEmptyAsNull)
{
    out_userEmptyAsNull = false;
    out_passwordEmptyAsNull = false;
}

}  // namespace DSI
}  // namespace Talvik
