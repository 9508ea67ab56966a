// PGOTypeInfoMetadataSource: the rows of SQLGetTypeInfo. They are built in
// memory from the connection's type-mapping settings (the same settings that
// type result columns), so the call needs no server round trip. The catalog
// framework filters the rows by the data-type argument and reads them one Move
// and one GetMetadata per output column at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "DSIMetadataSource.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGOClient;

class PGOTypeInfoMetadataSource : public DSI::DSIMetadataSource {
public:
    // One reported type name. A NULL string outputs SQL NULL; a NULL or empty
    // local type name is derived from the data type when read. -1 in the
    // column size, the unsigned and auto-unique attributes and the interval
    // precision outputs NULL. SQL_DATA_TYPE, SQL_DATETIME_SUB and
    // NUM_PREC_RADIX follow from the data type and are not stored.
    struct _SQLTypeInfo {
        Support::talvik_wstring m_typeName;
        int16_t m_dataType;
        int32_t m_columnSize;
        Support::talvik_wstring m_literalPrefix;
        Support::talvik_wstring m_literalSuffix;
        Support::talvik_wstring m_createParams;
        Support::talvik_wstring m_localTypeName;
        int16_t m_nullable;
        int16_t m_caseSensitive;
        int16_t m_searchable;
        int16_t m_unsignedAttribute;
        int16_t m_fixedPrecScale;
        int16_t m_autoUniqueValue;
        int16_t m_minimumScale;
        int16_t m_maximumScale;
        int16_t m_intervalPrecision;
    };

    // Builds and sorts the rows from the client's settings record and takes
    // the client's row limit (0: none); nothing of the client is kept. With a
    // DATA_TYPE restriction only the rows of that type are kept, so that the
    // limit counts rows the framework's filter passes. A null client is
    // refused with "PGONotAvailable".
    PGOTypeInfoMetadataSource(const DSI::DSIMetadataRestrictions& in_restrictions, bool in_isODBC3,
                              PGOClient* in_client);
    ~PGOTypeInfoMetadataSource() override;

    // Only the started flag is cleared: the next Move starts over at the
    // first row, but rows counted against the limit stay counted.
    void CloseCursor() override;
    // The current row's value of one output column; true while more of a
    // string remains. A tag the rows do not have throws BadColumnException
    // "InvalidColumnNum"; no current row throws "InvalidCursorPos".
    bool GetMetadata(DSI::DSIOutputMetadataColumnTag in_tag, Support::SqlData* io_data,
                     intptr_t in_offset, intptr_t in_maxSize) override;
    // Next only ("PGOResultSetTraverseDirNotSupported" otherwise); false at
    // the end of the rows or once the row limit is reached.
    bool Move(DSI::DSIDirection in_direction, intptr_t in_offset) override;

private:
    void InitializeData(bool in_isODBC3, PGOClient* in_client);

    std::vector<_SQLTypeInfo> m_rows;
    size_t m_current;
    uint32_t m_maxRows;
    uint32_t m_rowCounter;
    bool m_hasStarted;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
