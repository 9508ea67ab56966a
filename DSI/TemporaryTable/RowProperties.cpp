// Row layout of the temporary tables.
#include "RowProperties.h"

#include <cstring>

#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "DiagState.h"
#include "EncodingInfo.h"
#include "IColumn.h"
#include "NumberConverter.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWType.h"
#include "tool.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

// Works out where each column's cell lies in a temporary-table row and moves values into and out
// of those cells. FillOwnedMetadata clones the column descriptions, then PrepareRowInfo walks them
// once, adding one cell per column and growing m_maxRowSize, which without compression doubles as
// the offset of the next cell. WriteData, RetrieveData and Validate share one cell form: a null
// indicator byte at 0, then at 4 either the fixed-width value or a 4-byte length with the data at
// 8. RowBlockProperties turns the finished row size into rows per block, so it runs after the base
// constructor.
const char SWP_INVALID_COL_NUM[] = "SwapInvalidColumnNum";

namespace {

const char* const SOURCE_FILE = "TemporaryTable/RowProperties";

enum : int16_t { SQLT_BIGINT = -5, SQLT_GUID = -11, SQLT_TIME = 10, SQLT_TYPE_TIME = 92 };

// Rounds up to a multiple of 4: 17 gives 20, and 20 stays 20.
uint64_t Align4(uint64_t in_value)
{
    return (in_value + 3) & ~3ull;
}

[[noreturn]] void ThrowBadColumn()
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(SWP_INVALID_COL_NUM)));
}

[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

// The length sits 4 bytes into the cell. Copying it with memcpy puts no alignment demand on
// in_cell.
uint32_t GetLengthWord(const unsigned char* in_cell)
{
    uint32_t length;
    memcpy(&length, in_cell + 4, 4);
    return length;
}

// Adds one part of a dotted name in double quotes and doubles the quotes inside it, so a"b becomes
// "a""b".
void AppendQuoted(talvik_wstring& io_name, const talvik_wstring& in_part)
{
    // The dot depends on what is already in the name, not on the part, so a null part after a
    // present one still leaves its dot: schema s, no table and column c give "s".."c".
    if (io_name.GetLength() > 0)
        io_name += talvik_wstring(".");
    if (in_part.IsNull())
        return;
    std::string text = in_part.GetAsAnsiString(ENC_UTF_8);
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    io_name += talvik_wstring(quoted.c_str(), (int)quoted.size());
}

}  // namespace

// The columns have to be cloned first, since the extra column's index, the column count and the
// layout are all read from m_columns.
RowProperties::RowProperties(const IColumns* in_columns, const IColumn* in_extraColumn,
                             uint32_t in_longColumnWidth, bool in_useCompression)
    : m_useCompression(in_useCompression),
      m_maxRowSize(0),
      m_columnCount(0),
      m_extraColumnIndex(0xFFFF),
      m_hasExtraColumn(in_extraColumn != nullptr)
{
    TALVIK_ASSERT(in_columns);
    TALVIK_ASSERT(in_columns->GetColumnCount() > 0);
    FillOwnedMetadata(in_columns, in_extraColumn);
    // FillOwnedMetadata puts the extra column last, hence count - 1. Without an extra column the
    // index stays 0xFFFF.
    if (m_hasExtraColumn)
        m_extraColumnIndex = (uint16_t)(m_columns->GetColumnCount() - 1);
    m_columnCount = m_columns->GetColumnCount();
    PrepareRowInfo(in_longColumnWidth);
}

RowProperties::RowProperties(const RowProperties& in_other)
    : m_useCompression(in_other.m_useCompression),
      m_maxRowSize(in_other.m_maxRowSize),
      m_columnCount(in_other.m_columnCount),
      m_colProperties(in_other.m_colProperties),
      m_extraColumnIndex(in_other.m_extraColumnIndex),
      m_hasExtraColumn(in_other.m_hasExtraColumn)
{
    // The source's m_columns already contains its extra column, so passing one here would add it
    // twice. The layout was copied above and is not computed again.
    FillOwnedMetadata(in_other.m_columns.Get(), nullptr);
}

RowProperties& RowProperties::operator=(const RowProperties& in_other)
{
    if (this == &in_other)
        return *this;
    m_useCompression = in_other.m_useCompression;
    m_maxRowSize = in_other.m_maxRowSize;
    m_columnCount = in_other.m_columnCount;
    m_colProperties = in_other.m_colProperties;
    m_extraColumnIndex = in_other.m_extraColumnIndex;
    m_hasExtraColumn = in_other.m_hasExtraColumn;
    FillOwnedMetadata(in_other.m_columns.Get(), nullptr);
    return *this;
}

RowProperties::~RowProperties() {}

// Gives the bytes a value may need, without the indicator and length word that PrepareColumnInfo
// adds. A type that matches none of the tests falls back to its octet length.
uint64_t RowProperties::GetMaxColumnWidth(const IColumn* in_column, uint32_t in_longColumnWidth)
{
    TALVIK_ASSERT(in_column);
    const SqlTypeMetadata* metadata = in_column->GetMetadata();
    TALVIK_ASSERT(metadata);
    if (metadata->IsCharacterType() || metadata->IsWideCharacterType() ||
        metadata->IsBinaryType()) {
        // A long column's cell takes the caller's width in place of its declared size.
        if (metadata->IsLOBType())
            return in_longColumnWidth;
        // For wide text the size is multiplied by the bytes in a code unit: size 10 at 2 bytes a
        // unit needs 20.
        uint64_t size = in_column->GetColumnSize();
        if (metadata->IsWideCharacterType())
            return size * EncodingInfo::GetNumBytesInCodeUnit(metadata->GetEncoding());
        return size;
    }
    if (metadata->IsIntervalType()) {
        // The widths follow a pattern: 4 bytes plus 4 for each field in the range, with seconds
        // counting twice. Day to minute is 4 + 3 * 4 = 16, hour to second is 4 + 4 * 4 = 20.
        switch (metadata->GetTDWType()) {
        case TDW_SQL_INTERVAL_DAY:
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_MINUTE:
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR: return 8;
        case TDW_SQL_INTERVAL_DAY_TO_HOUR:
        case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
        case TDW_SQL_INTERVAL_SECOND:
        case TDW_SQL_INTERVAL_YEAR_TO_MONTH: return 12;
        case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
        case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return 16;
        case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return 20;
        case TDW_SQL_INTERVAL_DAY_TO_SECOND: return 24;
        default: TALVIK_ABORT("Unexpected TDWType %d", (int)metadata->GetTDWType());
        }
    }
    int16_t type = metadata->GetSqlType();
    // Tested before the exact numerics, so a bigint gets 8 bytes whatever IsExactNumericType says
    // of it.
    if (type == SQLT_BIGINT)
        return 8;
    if (metadata->IsExactNumericType())
        return 68;
    if (type == SQLT_GUID)
        return 20;
    if (type == SQLT_TIME || type == SQLT_TYPE_TIME)
        return 12;
    return metadata->GetOctetLength();
}

talvik_wstring RowProperties::GetQualifiedColumnName(uint16_t in_columnNum) const
{
    const IColumn* column = m_columns->GetColumn(in_columnNum);
    talvik_wstring name("");
    talvik_wstring part;
    column->GetCatalogName(part);
    AppendQuoted(name, part);
    // A new string for each getter, so that one that sets nothing cannot repeat the part before
    // it.
    part = talvik_wstring();
    column->GetSchemaName(part);
    AppendQuoted(name, part);
    part = talvik_wstring();
    column->GetTableName(part);
    AppendQuoted(name, part);
    part = talvik_wstring();
    column->GetName(part);
    AppendQuoted(name, part);
    return name;
}

// Clones both halves of the description, so the new column does not lean on the lifetime of
// in_column. The caller takes over the returned object.
DSIResultSetColumn* RowProperties::CopyIColumn(const IColumn* in_column)
{
    AutoPtr<SqlTypeMetadata> metadata(in_column->GetMetadata()->Clone());
    AutoPtr<DSIColumnMetadata> columnMetadata(in_column->GetColumnMetadata()->Clone());
    return new DSIResultSetColumn(std::move(metadata), std::move(columnMetadata));
}

void RowProperties::FillOwnedMetadata(const IColumns* in_columns, const IColumn* in_extraColumn)
{
    // Built aside and moved in at the end, so m_columns keeps what it had if a clone throws.
    AutoPtr<DSIResultSetColumns> columns(new DSIResultSetColumns(true));
    for (uint16_t i = 0; i < in_columns->GetColumnCount(); ++i)
        columns->AddColumn(CopyIColumn(in_columns->GetColumn(i)));
    if (in_extraColumn)
        columns->AddColumn(CopyIColumn(in_extraColumn));
    m_columns = std::move(columns);
}

void RowProperties::PrepareRowInfo(uint32_t in_longColumnWidth)
{
    // The layout is added onto these two members, so a second run on the same object would append
    // every column again.
    TALVIK_ASSERT(0 == m_maxRowSize);
    TALVIK_ASSERT(0 == m_colProperties.size());
    m_colProperties.reserve(m_columnCount);
    for (uint16_t i = 0; i < m_columnCount; ++i)
        PrepareColumnInfo(i, in_longColumnWidth);
    if (!m_useCompression)
        m_maxRowSize = Align4(m_maxRowSize);
}

// Adds one cell. Uncompressed, a text column of 10 bytes gets m_width 10 + 4 + 4 = 18 and moves
// the next offset on by 20; a bigint after it sits at 20 with m_width 12, and the row comes to 32
// bytes. With compression every offset is 0 and only the bare widths are summed.
void RowProperties::PrepareColumnInfo(uint16_t in_columnNum, uint32_t in_longColumnWidth)
{
    const IColumn* column = m_columns->GetColumn(in_columnNum);
    const SqlTypeMetadata* metadata = column->GetMetadata();
    uint64_t width = GetMaxColumnWidth(column, in_longColumnWidth);
    ColumnProperties cell;
    cell.m_hasLength = metadata->IsCharacterType() || metadata->IsWideCharacterType() ||
                       metadata->IsBinaryType();
    uint64_t cellWidth = width;
    cell.m_offset = 0;
    if (!m_useCompression) {
        cellWidth = width + 4 + (cell.m_hasLength ? 4 : 0);
        cell.m_offset = m_maxRowSize;
    }
    // Widths are 32-bit in the cell table: a column size near 2^32 (an
    // unbounded text column) would wrap to a small cell and overrun it, so a
    // cell beyond 32 bits is refused as too large to hold.
    if (cellWidth > 0xFFFFFFFFu)
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("DSIMemAllocErr")));
    cell.m_width = (uint32_t)cellWidth;
    m_colProperties.push_back(cell);
    // Only the step to the next cell is rounded. m_width stays exact, because the capacity of a
    // value is derived from it.
    m_maxRowSize += m_useCompression ? width : Align4(cellWidth);
}

void RowProperties::CheckColumnNum(uint16_t in_columnNum) const
{
    if (in_columnNum >= m_colProperties.size())
        ThrowBadColumn();
}

// Stores one value in its cell. A null in_data means SQL NULL, so an empty value has to come with
// a non-null pointer and in_length 0.
void RowProperties::WriteData(uint16_t in_columnNum, const void* in_data, uint32_t in_length,
                              unsigned char* io_rowBuffer) const
{
    CheckColumnNum(in_columnNum);
    const ColumnProperties& cell = m_colProperties[in_columnNum];
    unsigned char* p = io_rowBuffer + cell.m_offset;
    if (!in_data) {
        p[0] = 0;
        return;
    }
    p[0] = 1;
    // Undoes the sum in PrepareColumnInfo: an 18-byte text cell holds 18 - 8 = 10 bytes, a 12-byte
    // bigint cell 12 - 4 = 8.
    uint32_t capacity = cell.m_width - (cell.m_hasLength ? 8 : 4);
    if (in_length > capacity) {
        std::vector<talvik_wstring> params{GetQualifiedColumnName(in_columnNum),
                                           NumberConverter::ConvertUInt32ToWString(capacity),
                                           NumberConverter::ConvertUInt32ToWString(in_length)};
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableCellOverflow"), params));
    }
    if (cell.m_hasLength) {
        talvik_memcpy(p + 4, cell.m_width - 4, &in_length, 4);
        talvik_memcpy(p + 8, cell.m_width - 8, in_data, in_length);
    } else {
        talvik_memcpy(p + 4, cell.m_width - 4, in_data, in_length);
    }
}

// Returns a pointer into the row buffer, good only as long as that buffer. NULL gives nullptr,
// while an empty text gives a non-null pointer with out_length 0, so callers have to test the
// pointer and not the length.
const unsigned char* RowProperties::RetrieveData(uint16_t in_columnNum,
                                                 const unsigned char* in_rowBuffer,
                                                 uint32_t& out_length) const
{
    CheckColumnNum(in_columnNum);
    const ColumnProperties& cell = m_colProperties[in_columnNum];
    const unsigned char* p = in_rowBuffer + cell.m_offset;
    out_length = 0;
    if (p[0] == 0)
        return nullptr;
    if (cell.m_hasLength) {
        out_length = GetLengthWord(p);
        return p + 8;
    }
    // No length is stored for a fixed-width value, so the full width is reported.
    out_length = cell.m_width - 4;
    return p + 4;
}

// Hands a value to io_data, in pieces if it has a length word, and returns true while more is
// left. For a text of 10 bytes and in_maxSize 4, offset 0 delivers 4 bytes, offset 4 another 4,
// and offset 8 the last 2 with a result of false.
bool RowProperties::WriteSqlData(uint16_t in_columnNum, const void* in_data, uint32_t in_length,
                                 SqlData& io_data, int32_t in_offset, int32_t in_maxSize) const
{
    CheckColumnNum(in_columnNum);
    if (!in_data) {
        io_data.SetNull(true);
        return false;
    }
    // An offset equal to in_length is accepted; for a text it delivers 0 bytes.
    if (in_offset < 0 || (uint32_t)in_offset > in_length)
        ThrowInvalidArgument(__LINE__);
    const ColumnProperties& cell = m_colProperties[in_columnNum];
    const unsigned char* from = (const unsigned char*)in_data;
    uint32_t deliver = in_length;
    bool more = false;
    if (cell.m_hasLength) {
        // -1 stands for no limit.
        if (in_maxSize != -1)
            TALVIK_ASSERT(in_maxSize >= 0);
        uint32_t left = in_length - (uint32_t)in_offset;
        from += in_offset;
        deliver = left;
        if (in_maxSize != -1 && left > (uint32_t)in_maxSize) {
            deliver = (uint32_t)in_maxSize;
            more = true;
        }
    }
    // An attached buffer is given the address inside in_data and nothing is copied here, so
    // in_data has to stay in place while io_data uses it.
    if (io_data.GetMetadata()->GetBufferOwnership() == TDW_BUFFER_ATTACHED) {
        io_data.AttachBuffer(const_cast<unsigned char*>(from), deliver);
    } else {
        io_data.SetLength(deliver);
        talvik_memcpy(io_data.GetBuffer(), io_data.GetLength(), from, deliver);
    }
    return more;
}

RowBlockProperties::RowBlockProperties(const IColumns* in_columns, const IColumn* in_extraColumn,
                                       uint32_t in_longColumnWidth, uint64_t in_blockSizeHint,
                                       bool in_useCompression)
    : RowProperties(in_columns, in_extraColumn, in_longColumnWidth, in_useCompression),
      m_maxBlockSize(in_blockSizeHint),
      m_totalBlockSize(0),
      m_rowsPerBlock(0)
{
    // The base class has summed m_maxRowSize by now, which the division into rows needs.
    PrepareBlockInfo(in_blockSizeHint);
}

RowBlockProperties::RowBlockProperties(const RowBlockProperties& in_other)
    : RowProperties(in_other),
      m_maxBlockSize(in_other.m_maxBlockSize),
      m_totalBlockSize(in_other.m_totalBlockSize),
      m_rowsPerBlock(in_other.m_rowsPerBlock)
{
}

RowBlockProperties& RowBlockProperties::operator=(const RowBlockProperties& in_other)
{
    if (this == &in_other)
        return *this;
    RowProperties::operator=(in_other);
    m_maxBlockSize = in_other.m_maxBlockSize;
    m_totalBlockSize = in_other.m_totalBlockSize;
    m_rowsPerBlock = in_other.m_rowsPerBlock;
    return *this;
}

RowBlockProperties::~RowBlockProperties() {}

// Uncompressed, the hint is cut to whole rows: with 32-byte rows, 1000 gives 31 rows and 31 * 32 =
// 992 bytes. Compressed, the hint itself stays the block size and m_rowsPerBlock stays 0.
uint64_t RowBlockProperties::PrepareBlockInfo(uint64_t in_blockSizeHint)
{
    if (!m_useCompression) {
        // A row larger than the hint still gets a block to itself. The divisor is not 0, because
        // there is at least one column and an uncompressed cell takes at least 4 bytes.
        uint64_t rows = in_blockSizeHint >= m_maxRowSize ? in_blockSizeHint / m_maxRowSize : 1;
        // The row count is 32-bit: a hint of more rows than that holds the
        // most it can count rather than a wrapped (smaller, or zero) count.
        m_rowsPerBlock = rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)rows;
        m_maxBlockSize = (uint64_t)m_rowsPerBlock * m_maxRowSize;
    }
    m_totalBlockSize = m_maxBlockSize + 112;
    return m_totalBlockSize;
}

// Checks the cells of one row. RetrieveData returns a stored length as it finds it, so a damaged
// one would send its reader past the end of the cell.
void RowBlockProperties::Validate(const unsigned char* in_rowBuffer) const
{
    TALVIK_ASSERT(in_rowBuffer);
    for (size_t i = 0; i < m_colProperties.size(); ++i) {
        const ColumnProperties& cell = m_colProperties[i];
        const unsigned char* p = in_rowBuffer + cell.m_offset;
        // WriteData stores only 0 or 1 here.
        if (p[0] > 1) {
            TALVIK_TRACE(1, "Invalid null indicator for column %d: %d", (int)i, (int)p[0]);
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
        }
        if (cell.m_hasLength && GetLengthWord(p) > cell.m_width - 8) {
            TALVIK_TRACE(1, "Invalid length for column %d: was %u, expected max of %u", (int)i,
                         GetLengthWord(p), cell.m_width - 8);
            TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
        }
    }
}

}  // namespace DSI
}  // namespace Talvik
