// The default filter factory of a data-store connection, and the list builder
// that turns one catalog call's arguments into filters.
#pragma once

#include <vector>

#include "IMetadataFilterFactory.h"
#include "Variant.h"

namespace Talvik {
namespace DSI {

// Ordinary: OAMetadataFilter; pattern: PVMetadataFilter; identifier:
// IDMetadataFilter; value list: VLMetadataFilter; small integer:
// SmallIntMetadataFilter. The table is not used.
class DSIDefaultMetadataFilterFactory : public IMetadataFilterFactory {
public:
    // The connection is borrowed and must not be null.
    explicit DSIDefaultMetadataFilterFactory(IConnection* in_connection);
    ~DSIDefaultMetadataFilterFactory() override;

    DSIMetadataFilter* CreateOrdinaryFilter(const Support::talvik_wstring& in_filterValue,
                                            const Support::talvik_wstring& in_escapeChar,
                                            const Support::talvik_wstring& in_identifierQuoteChar,
                                            DSIMetadataTableID in_tableId,
                                            DSIOutputMetadataColumnTag in_tag,
                                            bool in_isWide) const override;
    DSIMetadataFilter* CreatePatternValueFilter(const Support::talvik_wstring& in_filterValue,
                                                const Support::talvik_wstring& in_escapeChar,
                                                const Support::talvik_wstring& in_identifierQuoteChar,
                                                DSIMetadataTableID in_tableId,
                                                DSIOutputMetadataColumnTag in_tag,
                                                bool in_isWide) const override;
    DSIMetadataFilter* CreateIdentifierFilter(const Support::talvik_wstring& in_filterValue,
                                              const Support::talvik_wstring& in_escapeChar,
                                              const Support::talvik_wstring& in_identifierQuoteChar,
                                              DSIMetadataTableID in_tableId,
                                              DSIOutputMetadataColumnTag in_tag,
                                              bool in_isWide) const override;
    DSIMetadataFilter* CreateValueListFilter(const Support::talvik_wstring& in_filterValue,
                                             const Support::talvik_wstring& in_escapeChar,
                                             const Support::talvik_wstring& in_identifierQuoteChar,
                                             DSIMetadataTableID in_tableId,
                                             DSIOutputMetadataColumnTag in_tag,
                                             bool in_isWide) const override;
    DSIMetadataFilter* CreateSmallIntFilter(DSIMetadataTableID in_tableId,
                                            DSIOutputMetadataColumnTag in_tag,
                                            int16_t in_filterValue) const override;

    IConnection* GetConnection() const { return m_connection; }

private:
    IConnection* m_connection;
};

class DSIMetadataFilterFactory {
public:
    DSIMetadataFilterFactory() {}

    // Makes the filters of one catalog call from its arguments (in ODBC
    // argument order) through the connection's filter factory and appends
    // them to out_filters, which then owns them, only when all were made.
    // The ODBC version and API value come from the connection's environment;
    // in_isODBCV3 is not consulted. Failures: "InvalidMetadataTableID",
    // "CatFnTooFewFilters" and those of the filters; out_filters is then
    // unchanged.
    static void PopulateDSIMetadataFilterList(const std::vector<Support::Variant>& in_restrictions,
                                              DSIMetadataTableID in_tableId,
                                              const Support::talvik_wstring& in_escapeChar,
                                              const Support::talvik_wstring& in_identifierQuoteChar,
                                              bool in_identifierFlag, bool in_isODBCV3,
                                              std::vector<DSIMetadataFilter*>& out_filters,
                                              IConnection* in_parentConnection);
};

// The environment's API value (property 4); 0 when the environment holds none.
int32_t GetEnvironmentApiValue(IConnection& in_connection);
// The environment's ODBC version (property 3).
int32_t GetEnvironmentOdbcVersion(IConnection& in_connection);

}  // namespace DSI
}  // namespace Talvik
