// The maker of a connection's catalog-function argument filters. The
// connection owns one and deletes it through this interface; a driver may
// substitute filters of its own. Every filter made belongs to the caller. The
// slot order is fixed.
#pragma once

#include <cstdint>

#include "DSIExecutionTypes.h"
#include "DSIOutputMetadataColumnTag.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class DSIMetadataFilter;
class IConnection;

class IMetadataFilterFactory {
public:
    virtual ~IMetadataFilterFactory() {}

    // in_isWide: the filter holds the row value as SQL_WVARCHAR, else SQL_VARCHAR.
    virtual DSIMetadataFilter* CreateOrdinaryFilter(
        const Support::talvik_wstring& in_filterValue, const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID in_tableId,
        DSIOutputMetadataColumnTag in_tag, bool in_isWide) const = 0;
    virtual DSIMetadataFilter* CreatePatternValueFilter(
        const Support::talvik_wstring& in_filterValue, const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID in_tableId,
        DSIOutputMetadataColumnTag in_tag, bool in_isWide) const = 0;
    virtual DSIMetadataFilter* CreateIdentifierFilter(
        const Support::talvik_wstring& in_filterValue, const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID in_tableId,
        DSIOutputMetadataColumnTag in_tag, bool in_isWide) const = 0;
    virtual DSIMetadataFilter* CreateValueListFilter(
        const Support::talvik_wstring& in_filterValue, const Support::talvik_wstring& in_escapeChar,
        const Support::talvik_wstring& in_identifierQuoteChar, DSIMetadataTableID in_tableId,
        DSIOutputMetadataColumnTag in_tag, bool in_isWide) const = 0;
    virtual DSIMetadataFilter* CreateSmallIntFilter(DSIMetadataTableID in_tableId,
                                                    DSIOutputMetadataColumnTag in_tag,
                                                    int16_t in_filterValue) const = 0;
    // An IsNullOrEmptyMetadataFilter.
    virtual DSIMetadataFilter* CreateIsNullOrEmptyFilter(IConnection& in_connection,
                                                         DSIMetadataTableID in_tableId,
                                                         DSIOutputMetadataColumnTag in_tag,
                                                         bool in_isWide) const;
};

}  // namespace DSI
}  // namespace Talvik
