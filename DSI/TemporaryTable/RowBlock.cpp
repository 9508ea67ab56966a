// Row blocks of the temporary tables.
#include "RowBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "TalvikAbortAt.h"
#include "DSIException.h"
#include "DSIResultSetColumns.h"
#include "DiagState.h"
#include "IColumn.h"
#include "NumberConverter.h"
#include "RowProperties.h"
#include "Slick/slick.h"
#include "SupportError.h"
#include "SupportException.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// Goes into the parameters of the invalid-argument and invalid-operation errors together with a
// line number, so a report leads back to the check that failed.
const char* const SOURCE_FILE = "TemporaryTable/RowBlock";
// Stays below the uint32_t maximum of 4294967295, so ClampRows can cast any capped value without
// overflow.
const uint64_t MAX_WRITABLE_ROWS = 4000000000ull;

// Callers pass their own __LINE__, so the error names the failing check and not this helper.
[[noreturn]] void ThrowInvalidArgument(int in_line)
{
    TALVIK_THROW(InvalidArgumentException(
        SupportError(SI_ERR_INVALID_ARG),
        std::vector<talvik_wstring>{talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

[[noreturn]] void ThrowInvalidOperation(const char* in_operation, int in_line)
{
    TALVIK_THROW(InvalidOperationException(
        SupportError(SI_ERR_INVALID_OPR),
        std::vector<talvik_wstring>{talvik_wstring(in_operation), talvik_wstring(SOURCE_FILE),
                                    NumberConverter::ConvertInt32ToWString(in_line)}));
}

[[noreturn]] void ThrowInvalidData()
{
    TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring("InvalidTemporaryTableData")));
}

// Turns a computed row estimate into a usable row limit from 1 to MAX_WRITABLE_ROWS. For example,
// 0.4 gives 1, 749.9 gives 749 and 5e9 gives 4000000000.
uint32_t ClampRows(double in_rows)
{
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    // Writing in_rows < 1.0 would let NaN reach the cast below.
    if (!(in_rows >= 1.0))
        return 1;
    if (in_rows > (double)MAX_WRITABLE_ROWS)
        return (uint32_t)MAX_WRITABLE_ROWS;
    return (uint32_t)in_rows;
}

// The slick type of a column from its concise SQL type.
uint32_t SlickType(const SqlTypeMetadata* in_metadata)
{
    bool isUnsigned = in_metadata->IsUnsigned();
    // Signedness matters only for the integer types. Everything not listed, such as character or
    // binary data, falls to ETC, where each value carries its own length.
    switch (in_metadata->GetSqlType()) {
    case -7: return U08;  // BIT
    case -6: return isUnsigned ? U08 : I08;  // TINYINT
    case 5: return isUnsigned ? U16 : I16;   // SMALLINT
    case 4: return isUnsigned ? U32 : I32;   // INTEGER
    case -5: return isUnsigned ? U64 : I64;  // BIGINT
    case 7: return FLT;                      // REAL
    case 6:                                  // FLOAT
    case 8: return DBL;                      // DOUBLE
    default: return ETC;
    }
}

}  // namespace

// A compressed block starts with no writable rows and gets its limit from PrepareWrite or
// TransferSlick. The written flags start as true so that the first AppendRow, which has no earlier
// row to complete, puts no nulls into the encoder.
RowBlock::RowBlock(const RowBlockProperties* in_properties)
    : m_properties(in_properties),
      m_writableRows(in_properties->IsUsingCompression() ? 0 : in_properties->GetRowsPerBlock()),
      m_flushed(false),
      m_columnsWritten(in_properties->GetColumnCount(), true),
      m_enslick(nullptr),
      m_deslick(nullptr),
      m_startRowNum(0),
      m_numRows(0),
      m_rowOffset(0),
      m_rowOffsetRow(~0ull),
      m_canAppend(true),
      m_encoderPeakRows(0)
{
}

RowBlock::~RowBlock()
{
    enslick_destroy(m_enslick);
    deslick_destroy(m_deslick);
}

// An uncompressed block counts as writable at any time, while a compressed one needs an encoder,
// made by PrepareWrite or taken over by TransferSlick.
bool RowBlock::IsWritable() const
{
    return !m_properties->IsUsingCompression() || m_enslick != nullptr;
}

bool RowBlock::IsReadable() const
{
    return !m_properties->IsUsingCompression() || m_deslick != nullptr;
}

// The compressed image is needed until the block has been both flushed and loaded into a reader.
// Whichever of this method and PrepareRead comes second releases it.
void RowBlock::Flushed()
{
    m_flushed = true;
    if (m_deslick)
        m_compSlickData.clear();
}

// Allocates the full maximum block size once, zero-filled. Reset does not release it, so a reused
// block keeps its buffer.
void RowBlock::EnsureDataBlock()
{
    if (m_dataBlock.empty())
        m_dataBlock.assign((size_t)m_properties->GetMaxBlockSize(), 0);
}

void RowBlock::InitSlickColTypes()
{
    // Both PrepareWrite and PrepareRead come here. Without this guard a second call would append
    // the types again and the list would no longer match the column count.
    if (!m_slickColTypes.empty())
        return;
    const DSIResultSetColumns* columns = m_properties->GetColumns();
    for (uint16_t i = 0; i < m_properties->GetColumnCount(); ++i)
        m_slickColTypes.push_back(SlickType(columns->GetColumn(i)->GetMetadata()));
}

void RowBlock::PrepareWrite()
{
    if (!m_properties->IsUsingCompression()) {
        EnsureDataBlock();
        // PrepareRead sets the limit to 0, so a block that was read and then Reset needs this line
        // before it accepts rows again.
        m_writableRows = m_properties->GetRowsPerBlock();
        return;
    }
    // An encoder received through TransferSlick is kept, along with the row limit worked out
    // there.
    if (m_enslick)
        return;
    TALVIK_ASSERT(0 == m_writableRows);
    // Columns that all hold nothing count one byte a row.
    uint64_t rowSize = std::max<uint64_t>(m_properties->GetMaxRowSize(), 1);
    // The first limit assumes rows of maximum size: a 1000000 byte block with 300 byte rows gives
    // 3333. A row larger than the block divides to 0, which ClampRows raises to 1.
    m_writableRows = ClampRows((double)(m_properties->GetMaxBlockSize() / rowSize));
    InitSlickColTypes();
    m_enslick = enslick_create(m_properties->GetColumnCount(), m_slickColTypes.data(), slick_version);
    // An encoder that cannot be made is reported here, as the reader's is,
    // rather than by the next write's assertion ending the process.
    if (!m_enslick) {
        m_writableRows = 0;
        TALVIK_THROW(std::bad_alloc());
    }
}

// Hands the encoder from a finished block to this one and adapts the row limit to the memory it
// really used. Call it before the other block's PrepareRead, which zeroes the writable row count
// compared here, and before its Reset, which asserts that the encoder is gone.
void RowBlock::TransferSlick(RowBlock& io_other)
{
    if (!m_properties->IsUsingCompression() || !io_other.m_enslick)
        return;
    TALVIK_ASSERT(NULL == m_enslick);
    m_enslick = io_other.m_enslick;
    // Both destructors destroy the encoder they hold, so the giver must let go of it or it would
    // be destroyed twice.
    io_other.m_enslick = nullptr;
    double M = (double)enslick_mem(m_enslick);
    uint32_t n = io_other.m_numRows;
    uint32_t w = io_other.m_writableRows;
    double B = (double)m_properties->GetMaxBlockSize();
    // The encoder keeps the capacity of the largest block it held, so its
    // memory is that of its peak row count: sized by n alone every block
    // would come out smaller than the last, down to one row.
    uint32_t peak = std::max(io_other.m_encoderPeakRows, n);
    m_encoderPeakRows = peak;
    io_other.m_encoderPeakRows = 0;
    // Only a full block tells whether its limit suited the data. The new limit is halfway between
    // the old row count and the count that would fill the block: with n and peak 1000, B 1000000
    // and M 2000000, the target is 500 and the result 750. A partly filled block passes its limit
    // on unchanged.
    if (n == w) {
        m_writableRows = ClampRows((n + peak * B / M) / 2.0);
    } else {
        TALVIK_ASSERT(io_other.m_writableRows > io_other.m_numRows);
        m_writableRows = w;
    }
    if (m_slickColTypes.empty())
        m_slickColTypes = io_other.m_slickColTypes;
}

// Opens the next row, and returns false once the limit is reached. After that m_canAppend keeps
// refusing until Reset. Cells are written to the row opened last, so this must come before the
// WriteData calls for a row.
bool RowBlock::AppendRow()
{
    if (!m_canAppend)
        return false;
    if (m_numRows >= m_writableRows) {
        // No later append will complete the last row, so its unwritten columns are filled here.
        // The flags are left as true, so the same call in Serialize adds nothing more.
        CheckColumnsWritten(true);
        m_canAppend = false;
        return false;
    }
    if (!m_properties->IsUsingCompression()) {
        // Reads and writes share this offset. A read of another row through GetCellBuffer also
        // moves the place where the next write lands.
        m_rowOffset = (uint64_t)m_numRows * m_properties->GetMaxRowSize();
        m_rowOffsetRow = m_numRows;
    }
    m_numRows += 1;
    // Completes the previous row, then clears the flags for the new one. If row 5 set only column
    // 0 of three, opening row 6 first adds nulls to columns 1 and 2 for row 5.
    CheckColumnsWritten(false);
    return true;
}

// Keeps the encoder's columns equally long. Each column is a separate sequence of values, so a
// skipped cell would shift all later values of that column up by one row. in_finishing becomes the
// new state of the flags: true when no row is left open, false when a new row begins.
void RowBlock::CheckColumnsWritten(bool in_finishing)
{
    if (!m_properties->IsUsingCompression() || m_columnsWritten.empty())
        return;
    for (size_t i = 0; i < m_columnsWritten.size(); ++i)
        if (!m_columnsWritten[i] && m_enslick)
            enslick_putval(m_enslick, (uint)i, nullptr, -1);
    std::fill(m_columnsWritten.begin(), m_columnsWritten.end(), in_finishing);
}

void RowBlock::CheckColumn(uint16_t in_columnNum) const
{
    if (in_columnNum >= m_properties->GetColumnProperties().size())
        TALVIK_THROW(DSIException(DIAG_GENERAL_ERROR, talvik_wstring(SWP_INVALID_COL_NUM)));
}

void RowBlock::WriteToCompressionTool(uint16_t in_columnNum, const void* in_data, int32_t in_length)
{
    // A length of -1 marks null, which keeps it apart from an empty value, whose length is 0 with
    // a non-null pointer.
    enslick_putval(m_enslick, in_columnNum, in_data, in_data ? in_length : -1);
    m_columnsWritten[in_columnNum] = true;
}

void RowBlock::WriteToDataBlock(uint16_t in_columnNum, const void* in_data, uint32_t in_length)
{
    m_properties->WriteData(in_columnNum, in_data, in_length, m_dataBlock.data() + m_rowOffset);
}

void RowBlock::WriteData(uint16_t in_columnNum, const void* in_data, uint32_t in_length)
{
    CheckColumn(in_columnNum);
    if (m_properties->IsUsingCompression()) {
        // An encoder must be in place, so PrepareWrite or TransferSlick has to come before the
        // first write.
        TALVIK_ASSERT(NULL != m_enslick);
        // The encoder counts lengths in 31 bits.
        if (in_data && in_length > 0x7FFFFFFFu) {
            std::vector<talvik_wstring> params{
                m_properties->GetQualifiedColumnName(in_columnNum),
                NumberConverter::ConvertUInt32ToWString(0x7FFFFFFFu),
                NumberConverter::ConvertUInt32ToWString(in_length)};
            TALVIK_THROW(
                DSIException(DIAG_GENERAL_ERROR, talvik_wstring("TempTableCellOverflow"), params));
        }
        // The check above makes this cast exact. A larger length would turn negative and be taken
        // for a null.
        WriteToCompressionTool(in_columnNum, in_data, (int32_t)in_length);
        return;
    }
    TALVIK_ASSERT_AS(!m_dataBlock.empty(), "NULL != m_dataBlock");
    WriteToDataBlock(in_columnNum, in_data, in_length);
}

void RowBlock::WriteData(uint16_t in_columnNum, SqlData* in_data)
{
    TALVIK_ASSERT(in_data);
    if (in_data->IsNull())
        WriteData(in_columnNum, nullptr, 0);
    else
        WriteData(in_columnNum, in_data->GetBuffer(), in_data->GetLength());
}

// Row numbers count across the whole table, not within the block. A block starting at row 100 with
// 50 rows accepts 100 to 149, and an empty block accepts none.
void RowBlock::CheckRow(uint64_t in_rowNum) const
{
    if (in_rowNum < m_startRowNum || in_rowNum >= m_startRowNum + m_numRows)
        ThrowInvalidArgument(__LINE__);
}

// Returns the address and length of a cell, with in_row counted from the start of this block. For
// compressed data a null pointer means a null value. The address points into the block's own
// storage or the reader's, so it must not be used after Reset.
const unsigned char* RowBlock::GetCellBuffer(uint32_t in_row, uint16_t in_columnNum,
                                             uint32_t& out_length)
{
    if (!m_properties->IsUsingCompression()) {
        TALVIK_ASSERT_AS(!m_dataBlock.empty(), "NULL != m_dataBlock");
        // Reading several columns of one row computes the offset once. The ~0 start value can
        // never equal a 32-bit row number, so the first lookup always computes it.
        if (in_row != m_rowOffsetRow) {
            m_rowOffset = (uint64_t)in_row * m_properties->GetMaxRowSize();
            m_rowOffsetRow = in_row;
        }
        return m_properties->RetrieveData(in_columnNum, m_dataBlock.data() + m_rowOffset,
                                          out_length);
    }
    TALVIK_ASSERT(NULL != m_deslick);
    CheckColumn(in_columnNum);
    // The map is laid out column by column, with m_numRows entries for each. With 3 rows, row 1 of
    // column 2 is at 1 + 2 * 3 = 7.
    const val_s& cell = m_slickDataMap[in_row + (size_t)in_columnNum * m_numRows];
    out_length = 0;
    if (cell.leng < 0)
        return nullptr;
    out_length = (uint32_t)cell.leng;
    // A present empty value still needs an address.
    static const unsigned char s_empty = 0;
    return cell.addr ? (const unsigned char*)cell.addr : &s_empty;
}

// Copies one row into the row last opened by AppendRow. Uncompressed rows are copied as raw bytes,
// which is why the row sizes must match. Compressed rows go cell by cell from the other block's
// reader into this block's encoder, so the other block must have been through PrepareRead.
void RowBlock::WriteRow(RowBlock& io_other, uint64_t in_rowNum)
{
    // Rows outside the other block, or another layout, are refused as reads are.
    if (io_other.m_properties->GetColumnCount() != m_properties->GetColumnCount() ||
        io_other.m_properties->GetMaxRowSize() != m_properties->GetMaxRowSize() ||
        io_other.m_properties->IsUsingCompression() != m_properties->IsUsingCompression())
        ThrowInvalidArgument(__LINE__);
    io_other.CheckRow(in_rowNum);
    uint32_t row = (uint32_t)(in_rowNum - io_other.m_startRowNum);
    if (!m_properties->IsUsingCompression()) {
        TALVIK_ASSERT_AS(!io_other.m_properties->IsUsingCompression(), "!in_other.m_properties->m_useCompression");
        TALVIK_ASSERT_AS(!m_dataBlock.empty() && !io_other.m_dataBlock.empty(), "NULL != m_dataBlock");
        uint64_t size = m_properties->GetMaxRowSize();
        memcpy(m_dataBlock.data() + m_rowOffset, io_other.m_dataBlock.data() + row * size,
               (size_t)size);
        return;
    }
    for (uint16_t c = 0; c < m_properties->GetColumnCount(); ++c) {
        uint32_t length = 0;
        const unsigned char* data = io_other.GetCellBuffer(row, c, length);
        WriteData(c, data, length);
    }
}

void RowBlock::Serialize()
{
    if (!m_properties->IsUsingCompression())
        return;
    // A block is serialized once per filling. An image left from an earlier use must have been
    // released, by Reset or by the flush and read handling.
    TALVIK_ASSERT(m_compSlickData.size() == 0);
    if (!m_enslick)
        ThrowInvalidOperation("DataSource::Serialize()", __LINE__);
    // The last row may still have unwritten columns, and they must be filled before the encoder is
    // measured and saved.
    CheckColumnsWritten(true);
    size_t size = enslick_size(m_enslick);
    TALVIK_ASSERT(size > 0);
    m_compSlickData.assign(size, 0);
    int64_t written = enslick_save(m_enslick, m_compSlickData.data());
    if (written <= 0)
        ThrowInvalidOperation("DataSource::Serialize()", __LINE__);
    // Drops the unused tail, because the vector's size is later taken as the exact length of the
    // image by GetBuffer and PrepareRead.
    m_compSlickData.resize((size_t)written);
}

// Gives the storage for writing the block out or reading it in. For compressed data a positive
// io_length makes room for that many incoming bytes, and a negative one asks for the existing
// image and receives its size. Uncompressed blocks ignore the incoming value and report the
// maximum block size.
unsigned char* RowBlock::GetBuffer(int64_t& io_length)
{
    if (!m_properties->IsUsingCompression()) {
        EnsureDataBlock();
        io_length = (int64_t)m_properties->GetMaxBlockSize();
        return m_dataBlock.data();
    }
    TALVIK_ASSERT(io_length != 0);
    if (io_length > 0) {
        m_compSlickData.resize((size_t)io_length, 0);
        return m_compSlickData.data();
    }
    io_length = (int64_t)m_compSlickData.size();
    return m_compSlickData.data();
}

// Takes the position of a block whose bytes have been loaded. Fill the buffer from GetBuffer
// first, since the uncompressed rows are validated at once.
void RowBlock::Update(uint64_t in_startRowNum, uint32_t in_numRows)
{
    m_startRowNum = in_startRowNum;
    m_numRows = in_numRows;
    Validate();
}

void RowBlock::Validate()
{
    // Compressed contents are checked in PrepareRead instead, where they are decoded.
    if (m_properties->IsUsingCompression())
        return;
    int64_t length = 0;
    const unsigned char* data = GetBuffer(length);
    uint64_t rowSize = m_properties->GetMaxRowSize();
    // A row count beyond the block cannot be valid.
    if ((uint64_t)m_numRows * rowSize > (uint64_t)length)
        ThrowInvalidData();
    for (uint32_t r = 0; r < m_numRows; ++r)
        m_properties->Validate(data + (size_t)r * rowSize);
}

void RowBlock::PrepareRead()
{
    if (m_numRows == 0)
        ThrowInvalidOperation("RowBlock::PrepareRead", __LINE__);
    // Closes the block for appending: with a limit of 0, AppendRow returns false.
    m_writableRows = 0;
    if (!m_properties->IsUsingCompression()) {
        // The offset and its row number must agree, because GetCellBuffer trusts the offset when
        // the row matches.
        m_rowOffset = 0;
        m_rowOffsetRow = 0;
        return;
    }
    TALVIK_ASSERT(NULL == m_deslick);
    InitSlickColTypes();
    size_t length = m_compSlickData.size();
    TALVIK_ASSERT(0 < length);
    m_deslick = deslick_create(m_properties->GetColumnCount(), m_slickColTypes.data(), slick_version);
    if (!m_deslick)
        TALVIK_THROW(std::bad_alloc());
    try {
        // The image must hold exactly this block's rows.
        if (deslick_preload_row_count_from_chunk(m_compSlickData.data(), length) != m_numRows ||
            deslick_load(m_deslick, m_compSlickData.data(), length) != 0) {
            TALVIK_TRACE(1, "deslick_load() failed, m_startRowNum=%llu",
                         (unsigned long long)m_startRowNum);
            ThrowInvalidData();
        }
        // The image can go once it is loaded, but only if it has been flushed. Otherwise it is
        // still needed for writing out, and Flushed clears it later.
        if (m_flushed)
            m_compSlickData.clear();
        TALVIK_ASSERT(0 == m_slickDataMap.size());
        m_slickDataMap.assign((size_t)m_properties->GetColumnCount() * m_numRows, val_s{nullptr, 0});
        deslick_map(m_deslick, m_slickDataMap.data());
        // A value longer than a fixed-length cell would overrun its holder.
        const std::vector<ColumnProperties>& cells = m_properties->GetColumnProperties();
        // Only columns without a stored length are checked. With a width of 4, a value of 8 bytes
        // is refused, while nulls (-1) and empty values pass.
        for (uint16_t c = 0; c < m_properties->GetColumnCount(); ++c) {
            if (cells[c].m_hasLength)
                continue;
            for (uint32_t r = 0; r < m_numRows; ++r) {
                const val_s& cell = m_slickDataMap[r + (size_t)c * m_numRows];
                if (cell.leng > 0 && (uint32_t)cell.leng > cells[c].m_width)
                    ThrowInvalidData();
            }
        }
    } catch (...) {
        // Leaves the block without a reader, so IsReadable reports false and the destructor does
        // not destroy it again.
        deslick_destroy(m_deslick);
        m_deslick = nullptr;
        // The map's addresses point into the reader just destroyed, and a
        // later PrepareRead requires it empty.
        m_slickDataMap.clear();
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
}

// Checks the table-wide row number, turns it into one within the block and hands the cell to
// WriteSqlData, which applies in_offset and in_maxSize. Compressed blocks must have been through
// PrepareRead.
bool RowBlock::RetrieveData(uint64_t in_rowNum, uint16_t in_columnNum, SqlData* io_data,
                            int32_t in_offset, int32_t in_maxSize)
{
    if (!io_data)
        ThrowInvalidArgument(__LINE__);
    CheckRow(in_rowNum);
    uint32_t row = (uint32_t)(in_rowNum - m_startRowNum);
    uint32_t length = 0;
    const unsigned char* data = GetCellBuffer(row, in_columnNum, length);
    return m_properties->WriteSqlData(in_columnNum, data, length, *io_data, in_offset, in_maxSize);
}

// Prepares the block for reuse with other rows. A compressed block must have given its encoder
// away through TransferSlick first.
void RowBlock::Reset()
{
    m_numRows = 0;
    m_startRowNum = 0;
    m_canAppend = true;
    m_flushed = false;
    if (m_properties->IsUsingCompression()) {
        TALVIK_ASSERT(NULL == m_enslick);
        m_writableRows = 0;
        m_compSlickData.clear();
        // The map holds addresses into the reader destroyed next, and PrepareRead asserts that it
        // is empty.
        m_slickDataMap.clear();
        deslick_destroy(m_deslick);
        m_deslick = nullptr;
        return;
    }
    m_rowOffset = 0;
    // Marks the cached offset as belonging to no row, so the next read computes it afresh.
    m_rowOffsetRow = ~0ull;
}

}  // namespace DSI
}  // namespace Talvik
