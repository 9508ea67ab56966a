// DSIDataEngine: the base of the driver's data engine. Besides preparing SQL
// (left to the driver) it answers the catalog functions the driver has no SQL
// for: the arguments become filters, the filters a restriction map, the driver
// supplies a metadata source, the output columns are made and a filtered
// result is built over the source. The slot order is fixed.
#pragma once

#include <cstdint>
#include <vector>

#include "AutoPtr.h"
#include "DSIOutputMetadataColumnTag.h"
#include "IDataEngine.h"
#include "SharedPtr.h"

namespace Talvik {
namespace Support {
class ILogger;
}  // namespace Support

namespace DSI {

class DSIMetadataFilter;
class DSIMetadataSource;
class DSIOutputMetadataColumn;
class ICollation;
class IConnection;
class IStatement;

class DSIDataEngine : public IDataEngine {
public:
    // Column lengths and collations of the catalog output columns. A derived
    // engine may hand out a helper of its own that overrides either answer.
    class CatalogFunctionHelper {
    public:
        explicit CatalogFunctionHelper(IConnection& in_connection);
        virtual ~CatalogFunctionHelper();

        // Characters; the connection's name-length limit for name columns
        // (1024 when it reports 0), fixed for the others, 0 for non-character
        // columns. A tag that defines no column throws "InvalidColumnTag".
        // The table is not used.
        virtual uint32_t GetColumnSize(DSIOutputMetadataColumnTag in_outputColumnTag,
                                       DSIMetadataTableID in_tableId) const;
        // The process default collation, for every tag and table.
        virtual Support::SharedPtr<ICollation> GetStringCollation(
            DSIOutputMetadataColumnTag in_outputColumnTag, DSIMetadataTableID in_tableId) const;

    private:
        IConnection* m_connection;
    };

    // Reads the environment's API value (property 4) and ODBC version
    // (property 3) once; a missing API value counts as 0.
    explicit DSIDataEngine(IStatement* in_statement);
    ~DSIDataEngine() override;

    // The catalog pipeline: filters, restriction map, source, output columns,
    // result, adapter, in this order. On a failure every filter and column
    // made so far is deleted and the exception passes on.
    IResult* MakeNewMetadataResult(DSIMetadataTableID in_tableId,
                                   const std::vector<Support::Variant>& in_restrictions,
                                   const Support::talvik_wstring& in_escapeChar,
                                   const Support::talvik_wstring& in_identifierQuoteChar,
                                   bool in_identifierFlag) override;
    using IDataEngine::Prepare;
    void SetDirectExecute() override;
    // Clears what the last execution set; the rest is read once per engine.
    bool Retire() override;

    // The base calls the form without filters. Owned by the caller; may be null.
    virtual DSIMetadataSource* MakeNewMetadataTable(
        DSIMetadataTableID in_tableId, DSIMetadataRestrictions& in_restrictions,
        const std::vector<DSIMetadataFilter*>& in_filters,
        const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, bool in_identifierFlag);
    // The driver overrides this; the base ends the process.
    virtual DSIMetadataSource* MakeNewMetadataTable(
        DSIMetadataTableID in_tableId, DSIMetadataRestrictions& in_restrictions,
        const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, bool in_identifierFlag);
    virtual const CatalogFunctionHelper& GetCatalogFunctionHelper() const;
    // A filtered result owning the source (an empty one when null), the
    // columns and the filters; the vectors are left empty.
    virtual IResult* GetMetadataResultImplementation(
        DSIMetadataTableID in_tableId, DSIMetadataRestrictions& in_restrictions,
        DSIMetadataSource* in_source, std::vector<DSIOutputMetadataColumn*>& in_columns,
        std::vector<DSIMetadataFilter*>& in_filters);
    virtual bool IsODBCVersion3();

    // The statement's log.
    Support::ILogger* GetLog();
    // The API value is 3 (OLE DB-style host).
    bool IsOLEDB() const;
    // The driver property DSI_DRIVER_FILTER_CATALOG_RESULTS is 1.
    bool ShouldPerformFiltering() const;

    void DetermineODBCVer();
    // 9, 10, 11 become 91, 92, 93 for ODBC 3 and the reverse for ODBC 2.
    int16_t ProcessFilterValue(int16_t in_type);
    // One 16-bit 0 for the API value 3; else each 16-bit value processed.
    std::vector<Support::Variant> MapTypeValuesIfNecessary(
        const std::vector<Support::Variant>& in_restrictions, int32_t in_apiValue);
    // Unchanged unless the API value is 3, where the tables with a schema
    // rowset get their adapter over the result; a failure of the adapter
    // deletes both and passes on.
    IResult* AdaptResultForAPI(int32_t in_apiValue, DSIMetadataTableID in_tableId,
                               const std::vector<Support::Variant>& in_restrictions,
                               Support::AutoPtr<IResult> in_result);

protected:
    IStatement* m_statement;

private:
    bool m_isDirectExecute;
    int32_t m_apiValue;
    bool m_isODBCVersion3;
    CatalogFunctionHelper m_catalogFunctionHelper;
};

}  // namespace DSI
}  // namespace Talvik
