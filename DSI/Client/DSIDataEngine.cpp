/*
 * Carries a catalog call from its restriction values to a result. MakeNewMetadataResult drives it:
 * it turns the restrictions into filters and a restriction map, asks MakeNewMetadataTable for a
 * source, fills the output columns, wraps these in a FilteredMetadataResult and, for OLE DB, may
 * put a schema adapter around that. The API value and ODBC version, read from the environment in
 * the constructor, steer the type codes, columns and adapters. Ownership passes along these steps,
 * and a failure on the way is logged and rethrown.
 */
#include "DSIDataEngine.h"

#include <exception>

#include "TalvikAbortAt.h"
#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "DSIException.h"
#include "DSIMetadataFilter.h"
#include "DSIMetadataFilterFactory.h"
#include "DSIMetadataRestrictionGenerator.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "FilteredMetadataResult.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "ILogger.h"
#include "IStatement.h"
#include "ProviderTypesResultAdapter.h"
#include "SchemaResultAdapter.h"
#include "TalvikAssert.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::AutoPtr;
using Support::Variant;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Client/DSIDataEngine.cpp";

// Requires a statement that has a parent connection. The constructor already calls this in its
// initializer list, so both must exist before an engine is made.
IConnection& ConnectionOf(IStatement* in_statement)
{
    TALVIK_ASSERT(in_statement && in_statement->GetParentConnection());
    return *in_statement->GetParentConnection();
}

// Deletes what one catalog call made and still holds.
struct CallObjects {
    // Deletes what the vectors still hold, newest first, columns before filters. A result that
    // keeps these pointers must therefore take them out of the vectors, or they dangle once the
    // call ends.
    ~CallObjects()
    {
        for (auto it = columns.rbegin(); it != columns.rend(); ++it)
            delete *it;
        for (auto it = filters.rbegin(); it != filters.rend(); ++it)
            delete *it;
    }
    std::vector<DSIMetadataFilter*> filters;
    std::vector<DSIOutputMetadataColumn*> columns;
};

// Logs the exception in flight, whatever its type; a failure while logging is
// only traced, so that the caller rethrows the original.
void LogCatalogFailure(Support::ILogger* in_log)
{
    static const char NS[] = "Talvik::DSI";
    static const char CLS[] = "DSIDataEngine";
    static const char FN[] = "MakeNewMetadataResult";
    try {
        try {
            // Rethrows the exception being handled to sort it by type, so this function may be
            // called only from a catch block; with no exception in flight, a bare throw terminates
            // the program. ErrorException is listed first because the first matching handler wins.
            throw;
        } catch (const Support::ErrorException& e) {
            TALVIK_LOG_ERROR(in_log, FILE_NAME, NS, CLS, FN, e);
        } catch (const std::exception& e) {
            TALVIK_LOG_ERROR(in_log, FILE_NAME, NS, CLS, FN, "%s", e.what());
        } catch (...) {
            TALVIK_LOG_ERROR(in_log, FILE_NAME, NS, CLS, FN, "Unknown exception type.");
        }
    } catch (...) {
        TALVIK_TRACE(1, "Logging the catalog failure failed");
    }
}

}  // namespace

DSIDataEngine::DSIDataEngine(IStatement* in_statement)
    : m_statement(in_statement),
      m_isDirectExecute(false),
      m_apiValue(GetEnvironmentApiValue(ConnectionOf(in_statement))),
      m_isODBCVersion3(true),
      m_catalogFunctionHelper(ConnectionOf(in_statement))
{
    // Reads m_statement, and replaces the provisional true given to m_isODBCVersion3 above.
    DetermineODBCVer();
}

DSIDataEngine::~DSIDataEngine() {}

void DSIDataEngine::DetermineODBCVer()
{
    // Only the value 2 selects version 2 behaviour; every other value counts as version 3.
    m_isODBCVersion3 = GetEnvironmentOdbcVersion(ConnectionOf(m_statement)) != 2;
}

void DSIDataEngine::SetDirectExecute()
{
    m_isDirectExecute = true;
}

// Takes back SetDirectExecute; the answer is true whether or not the flag was set.
bool DSIDataEngine::Retire()
{
    m_isDirectExecute = false;
    return true;
}

Support::ILogger* DSIDataEngine::GetLog()
{
    return m_statement->GetLog();
}

bool DSIDataEngine::IsOLEDB() const
{
    // MapTypeValuesIfNecessary and AdaptResultForAPI compare with the same 3, so the three places
    // must change together.
    return m_apiValue == 3;
}

bool DSIDataEngine::IsODBCVersion3()
{
    return m_isODBCVersion3;
}

// MakeNewMetadataResult uses the answer for the restriction generator, and
// GetMetadataResultImplementation uses it for the result. A property value other than 1 turns
// filtering off.
bool DSIDataEngine::ShouldPerformFiltering() const
{
    IEnvironment* environment = ConnectionOf(m_statement).GetParentEnvironment();
    TALVIK_ASSERT(environment && environment->GetParentDriver());
    Support::AttributeData* value =
        environment->GetParentDriver()->GetProperty(DSI_DRIVER_FILTER_CATALOG_RESULTS);
    // A driver without the property keeps its default, 1.
    return !value || value->GetUInt32Value() == 1;
}

// Three type codes differ between the ODBC versions, and the caller may pass either form. The one
// for the version in use comes back: 9 becomes 91 under version 3, and 91 becomes 9 under version
// 2. A code already in the right form, like any other code, passes unchanged.
int16_t DSIDataEngine::ProcessFilterValue(int16_t in_type)
{
    if (IsODBCVersion3()) {
        switch (in_type) {
        case 9: return 91;
        case 10: return 92;
        case 11: return 93;
        default: return in_type;
        }
    }
    switch (in_type) {
    case 91: return 9;
    case 92: return 10;
    case 93: return 11;
    default: return in_type;
    }
}

std::vector<Variant> DSIDataEngine::MapTypeValuesIfNecessary(const std::vector<Variant>& in_restrictions,
                                                             int32_t in_apiValue)
{
    std::vector<Variant> mapped;
    // For OLE DB a single 0 replaces the caller's restrictions. The real ones are applied later by
    // ProviderTypesResultAdapter, which AdaptResultForAPI builds from the unmapped list.
    if (in_apiValue == 3) {
        mapped.push_back(Variant(static_cast<short>(0)));
        return mapped;
    }
    mapped.reserve(in_restrictions.size());
    for (const Variant& value : in_restrictions) {
        // Outside OLE DB each restriction must be a 16-bit integer; a NULL variant aborts here as
        // well.
        if (Variant::VARIANT_INT16 != value.GetValueType())
            TALVIK_ABORT("Assertion Failed: %s", "Variant::TYPE_INT16 == (*itr).GetValueType()");
        mapped.push_back(Variant(static_cast<short>(ProcessFilterValue(value.GetInt16Value()))));
    }
    return mapped;
}

IResult* DSIDataEngine::AdaptResultForAPI(int32_t in_apiValue, DSIMetadataTableID in_tableId,
                                          const std::vector<Variant>& in_restrictions, AutoPtr<IResult> in_result)
{
    // The result is owned by this function from the call on; without an adapter it is released to
    // the caller as it came.
    if (in_apiValue != 3)
        return in_result.Detach();
    AutoPtr<SchemaResultAdapter> adapter;
    switch (in_tableId) {
    case DSI_META_TABLE_PRIVILEGES: adapter.Reset(new TablePrivilegesResultAdapter()); break;
    case DSI_META_COLUMNS: adapter.Reset(new ColumnsSchemaResultAdapter()); break;
    case DSI_META_COLUMN_PRIVILEGES: adapter.Reset(new ColumnPrivilegesResultAdapter()); break;
    case DSI_META_FOREIGN_KEYS: adapter.Reset(new ForeignKeysResultAdapter()); break;
    case DSI_META_PRIMARY_KEYS: adapter.Reset(new PrimaryKeysResultAdapter()); break;
    case DSI_META_PROCEDURES: adapter.Reset(new ProceduresResultAdapter()); break;
    case DSI_META_PROCEDURE_COLUMNS: adapter.Reset(new ProcedureColumnsResultAdapter()); break;
    case DSI_META_TYPE_INFO: {
        // Restriction 0 is the OLE DB data type, restriction 1 the best
        // match; a missing or NULL one is not given.
        const bool hasDataType = in_restrictions.size() > 0 && Variant::VARIANT_NULL != in_restrictions[0].GetValueType();
        const bool hasBestMatch = in_restrictions.size() > 1 && Variant::VARIANT_NULL != in_restrictions[1].GetValueType();
        // A restriction that is not given is passed as 0 or false together with a false has-flag,
        // so that the adapter can tell it from a given 0 or false. The flags also guard the reads
        // of in_restrictions, which may be shorter than two entries.
        adapter.Reset(new ProviderTypesResultAdapter(
            hasDataType, hasDataType ? in_restrictions[0].GetUInt16Value() : static_cast<uint16_t>(0), hasBestMatch,
            hasBestMatch && in_restrictions[1].GetBoolValue()));
        break;
    }
    default: return in_result.Detach();
    }
    // A failure deletes the adapter and, through it, the result.
    adapter->TakeResult(std::move(in_result));
    return adapter.Detach();
}

DSIMetadataSource* DSIDataEngine::MakeNewMetadataTable(DSIMetadataTableID in_tableId,
                                                       DSIMetadataRestrictions& in_restrictions,
                                                       const std::vector<DSIMetadataFilter*>&,
                                                       const talvik_wstring& in_escapeChar,
                                                       const talvik_wstring& in_identifierQuoteChar,
                                                       bool in_identifierFlag)
{
    // Drops the filters, so an engine that has no use for them needs to supply only the shorter
    // overload.
    return MakeNewMetadataTable(in_tableId, in_restrictions, in_escapeChar, in_identifierQuoteChar,
                                in_identifierFlag);
}

DSIMetadataSource* DSIDataEngine::MakeNewMetadataTable(DSIMetadataTableID, DSIMetadataRestrictions&,
                                                       const talvik_wstring&, const talvik_wstring&,
                                                       bool)
{
    // Reached when an engine supplies neither overload: its catalog calls then abort.
    TALVIK_ABORT_AT("Client/DSIDataEngine", __LINE__, "Not implemented!");
}

const DSIDataEngine::CatalogFunctionHelper& DSIDataEngine::GetCatalogFunctionHelper() const
{
    return m_catalogFunctionHelper;
}

IResult* DSIDataEngine::GetMetadataResultImplementation(DSIMetadataTableID,
                                                        DSIMetadataRestrictions& in_restrictions,
                                                        DSIMetadataSource* in_source,
                                                        std::vector<DSIOutputMetadataColumn*>& in_columns,
                                                        std::vector<DSIMetadataFilter*>& in_filters)
{
    const bool hasSource = in_source != nullptr;
    // A null source means that there are no rows to offer: an empty source takes its place, and
    // filtering stays off whatever the driver property says. The AutoPtr takes the caller's source
    // at once, so a later throw here frees it.
    AutoPtr<DSIMetadataSource> source(hasSource ? in_source : new DSIEmptyMetadataSource(in_restrictions));
    return new FilteredMetadataResult(std::move(source), in_columns, in_filters, GetLog(),
                                      hasSource && ShouldPerformFiltering());
}

IResult* DSIDataEngine::MakeNewMetadataResult(DSIMetadataTableID in_tableId,
                                              const std::vector<Variant>& in_restrictions,
                                              const talvik_wstring& in_escapeChar,
                                              const talvik_wstring& in_identifierQuoteChar,
                                              bool in_identifierFlag)
{
    // Declared outside the try so that the filters and columns outlive the source, which was given
    // the filters: on a failure the source goes first, during unwinding, and these only after the
    // logging.
    CallObjects made;
    try {
        // Without the identifier flag the value is 0, which skips both the OLE DB type mapping and
        // the adapters, even in an OLE DB environment. The output columns below go by IsOLEDB()
        // and ignore the flag.
        const int32_t apiValue = in_identifierFlag ? m_apiValue : 0;
        const std::vector<Variant> restrictions = in_tableId == DSI_META_TYPE_INFO
                                                      ? MapTypeValuesIfNecessary(in_restrictions, apiValue)
                                                      : in_restrictions;
        // The order of the next steps is fixed: the filters come from the restrictions, the
        // restriction map from both, and the source from the map and the filters.
        DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
            restrictions, in_tableId, in_escapeChar, in_identifierQuoteChar, in_identifierFlag,
            m_isODBCVersion3, made.filters, &ConnectionOf(m_statement));

        DSIMetadataRestrictions restrictionMap;
        DSIMetadataRestrictionGenerator generator(restrictionMap, ShouldPerformFiltering());
        generator.PopulateDSIInputFilterMap(in_tableId, restrictions, made.filters);

        AutoPtr<DSIMetadataSource> source(MakeNewMetadataTable(in_tableId, restrictionMap, made.filters,
                                                               in_escapeChar, in_identifierQuoteChar,
                                                               in_identifierFlag));
        // Has to run while the source is still held here, since it is handed the pointer, which is
        // null when the engine has no source for the table.
        DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(
            m_statement, in_tableId, IsOLEDB(), IsODBCVersion3(), made.columns,
            GetCatalogFunctionHelper(), source.Get());

        // The result owns the source from here on, also when it fails.
        AutoPtr<IResult> result(GetMetadataResultImplementation(in_tableId, restrictionMap,
                                                                source.Detach(), made.columns,
                                                                made.filters));
        // Passes the caller's own restrictions, not the mapped copy: for OLE DB type information
        // that copy holds only the 0, and the data type and best match would be lost.
        return AdaptResultForAPI(apiValue, in_tableId, in_restrictions, std::move(result));
    } catch (...) {
        LogCatalogFailure(GetLog());
        // A bare throw passes on the original exception object with its type intact.
        throw;
    }
}

}  // namespace DSI
}  // namespace Talvik
