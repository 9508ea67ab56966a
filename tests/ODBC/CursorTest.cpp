// Rowset fetches and SQLGetData through the forward-only cursor over an
// in-memory result: buffers, lengths, indicators, statuses, rows fetched,
// return codes and diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CursorFixture.h"
#include "ODBCInternalException.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace odbctest;

namespace {

// Column-wise and row-wise arrays with a bind offset, rowsets of 1, 10 and 150.
TEST_F(CursorTest, RowsetsFillBoundArrays)
{
    const int total = 161;
    IntegerAndText(total);
    for (SQLULEN size : {1u, 10u, 150u}) {
        for (bool rowWise : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (rowWise ? " row-wise" : " column-wise"));
            m_result->Rewind();
            m_descriptors.reset(new TestOwner(*m_odbcConnection));
            Open();
            struct Row {
                int32_t value;
                SQLLEN valueLength;
                char text[8];
                SQLLEN textLength;
            };
            const SQLLEN bindOffset = 100;
            std::vector<unsigned char> memory(sizeof(Row) * size + bindOffset + 64, 0xEE);
            std::vector<int32_t> values(size);
            std::vector<SQLLEN> valueLengths(size), textLengths(size);
            std::vector<char> texts(8 * size);
            SQLLEN offset = bindOffset;
            if (rowWise) {
                Row* rows = reinterpret_cast<Row*>(memory.data());
                ASSERT_EQ(SQL_SUCCESS, Ard().SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE,
                                                              reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0));
                ASSERT_EQ(SQL_SUCCESS, Ard().SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
                // Addresses before the offset; the fetch adds it.
                unsigned char* base = memory.data() - bindOffset;
                Ard().SqlBindCol(1, SQL_C_SLONG, 4, base + offsetof(Row, value),
                                 reinterpret_cast<SQLLEN*>(base + offsetof(Row, valueLength)),
                                 reinterpret_cast<SQLLEN*>(base + offsetof(Row, valueLength)));
                Ard().SqlBindCol(2, SQL_C_CHAR, 8, base + offsetof(Row, text),
                                 reinterpret_cast<SQLLEN*>(base + offsetof(Row, textLength)),
                                 reinterpret_cast<SQLLEN*>(base + offsetof(Row, textLength)));
                (void)rows;
            } else {
                Ard().SqlBindCol(1, SQL_C_SLONG, 4, values.data(), valueLengths.data(),
                                 valueLengths.data());
                Ard().SqlBindCol(2, SQL_C_CHAR, 8, texts.data(), textLengths.data(),
                                 textLengths.data());
            }
            std::vector<SQLUSMALLINT> statuses(size, 99);
            SQLULEN fetched = 0;
            int next = 1;
            for (;;) {
                const SQLRETURN rc = Fetch(size, statuses.data(), &fetched);
                if (rc == SQL_NO_DATA)
                    break;
                const int remaining = total - next + 1;
                ASSERT_EQ(static_cast<SQLULEN>(std::min<int>(size, remaining)), fetched);
                // "row 10" and longer do not fit 8 bytes: truncated, so with info.
                bool anyTruncated = false;
                for (SQLULEN r = 0; r < size; ++r) {
                    if (r >= fetched) {
                        EXPECT_EQ(SQL_ROW_NOROW, statuses[r]);
                        continue;
                    }
                    const int expected = next + static_cast<int>(r);
                    const std::string text = "row " + std::to_string(expected);
                    int32_t value;
                    SQLLEN valueLength, textLength;
                    std::string got;
                    if (rowWise) {
                        const Row& row = reinterpret_cast<const Row*>(memory.data())[r];
                        value = row.value;
                        valueLength = row.valueLength;
                        textLength = row.textLength;
                        got = row.text;
                    } else {
                        value = values[r];
                        valueLength = valueLengths[r];
                        textLength = textLengths[r];
                        got = std::string(&texts[8 * r]);
                    }
                    EXPECT_EQ(expected, value);
                    EXPECT_EQ(4, valueLength);
                    EXPECT_EQ(static_cast<SQLLEN>(text.size()), textLength);
                    EXPECT_EQ(text.substr(0, 7), got);
                    const bool truncated = text.size() > 7;
                    anyTruncated = anyTruncated || truncated;
                    EXPECT_EQ(truncated ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS, statuses[r]);
                }
                EXPECT_EQ(anyTruncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, rc);
                next += static_cast<int>(fetched);
            }
            EXPECT_EQ(total + 1, next);
            // After the end: nothing fetched, every status without a row.
            std::fill(statuses.begin(), statuses.end(), 99);
            EXPECT_EQ(SQL_NO_DATA, Fetch(size, statuses.data(), &fetched));
            EXPECT_EQ(0u, fetched);
            EXPECT_EQ(SQL_ROW_NOROW, statuses[0]);
            // Nothing was written after the last row.
            if (rowWise) {
                EXPECT_EQ(0xEE, memory[memory.size() - 1]);
            }
        }
    }
}

TEST_F(CursorTest, NoRowAtAllLeavesTheStatuses)
{
    IntegerAndText(0);
    Open();
    int32_t value = 0;
    SQLLEN length = 0;
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, &value, &length, &length);
    SQLUSMALLINT statuses[3] = {7, 7, 7};
    SQLULEN fetched = 9;
    EXPECT_EQ(SQL_NO_DATA, Fetch(3, statuses, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(7, statuses[0]);
    EXPECT_EQ(SQL_NO_DATA, Fetch(3, statuses, &fetched));
    EXPECT_EQ(SQL_ROW_NOROW, statuses[2]);
}

TEST_F(CursorTest, RowLimitShortensAndEndsRowsets)
{
    IntegerAndText(20);
    SetMaxRows(5);
    Open();
    int32_t values[3];
    SQLLEN lengths[3];
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, values, lengths, lengths);
    SQLUSMALLINT statuses[3];
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS, Fetch(3, statuses, &fetched));
    EXPECT_EQ(3u, fetched);
    statuses[2] = 42;
    EXPECT_EQ(SQL_SUCCESS, Fetch(3, statuses, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(5, values[1]);
    // Past the limit's cut there is no row, as past a short rowset (the 42
    // left there would read as a status of a row that was not fetched).
    EXPECT_EQ(SQL_ROW_NOROW, statuses[2]);
    EXPECT_EQ(SQL_NO_DATA, Fetch(3, statuses, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(SQL_ROW_NOROW, statuses[0]);
    EXPECT_EQ(SQL_ROW_NOROW, statuses[2]);
}

// The cells a rowset truncates are kept a hundred at a time: past the
// hundredth each cell still gets its own 01004 record, with its row.
TEST_F(CursorTest, EveryTruncatedCellOfARowsetIsReported)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    const SQLULEN rows = 150;
    for (SQLULEN i = 0; i < rows; ++i)
        m_result->rows.push_back({Cell("abcdef")});
    Open();
    std::vector<char> text(4 * rows);
    std::vector<SQLLEN> lengths(rows);
    Ard().SqlBindCol(1, SQL_C_CHAR, 4, text.data(), lengths.data(), lengths.data());
    std::vector<SQLUSMALLINT> statuses(rows);
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(rows, statuses.data(), &fetched));
    EXPECT_EQ(rows, fetched);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(rows, SQL_ROW_SUCCESS_WITH_INFO), statuses);
    const std::vector<Record> records = Diags();
    ASSERT_EQ(rows, records.size());
    std::vector<SQLLEN> rowNumbers;
    for (SQLSMALLINT i = 1; i <= static_cast<SQLSMALLINT>(rows); ++i) {
        EXPECT_EQ("01004", records[i - 1].state);
        SQLLEN row = 0;
        ASSERT_EQ(SQL_SUCCESS, m_diag->SQLGetDiagFieldW(i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
        rowNumbers.push_back(row);
    }
    std::sort(rowNumbers.begin(), rowNumbers.end());
    for (SQLULEN i = 0; i < rows; ++i)
        EXPECT_EQ(static_cast<SQLLEN>(i + 1), rowNumbers[i]);
}

TEST_F(CursorTest, CellErrorsAreTheirRowsOutcome)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    // Row 2: a truncation in column 1 and a bad number in column 2; row 3: NULL.
    m_result->rows = {{Cell("a"), Cell("1")}, {Cell("abcdef"), Cell("x")}, {Cell("c"), Cell()}};
    Open();
    char text[4];
    SQLLEN textLength[3];
    int32_t numbers[3];
    Ard().SqlBindCol(1, SQL_C_CHAR, 4, text, textLength, textLength);
    // No indicator for column 2: its NULL is 22002.
    Ard().SqlBindCol(2, SQL_C_SLONG, 4, numbers, nullptr, nullptr);
    SQLUSMALLINT statuses[3];
    SQLULEN fetched = 0;
    // One row per fetch, so each row's diagnostics can be read.
    std::vector<SQLUSMALLINT> seen;
    std::vector<SQLRETURN> codes;
    for (int i = 0; i < 3; ++i) {
        codes.push_back(Fetch(1, statuses, &fetched));
        seen.push_back(statuses[0]);
        if (i == 1) {
            std::vector<Record> records = Diags();
            std::vector<std::string> states;
            for (const Record& r : records)
                states.push_back(r.state);
            EXPECT_NE(std::find(states.begin(), states.end(), "01004"), states.end());
            EXPECT_NE(std::find(states.begin(), states.end(), "22018"), states.end());
        }
        if (i == 2) {
            EXPECT_EQ("22002", OneState(*m_diag));
        }
    }
    EXPECT_EQ(SQL_ROW_SUCCESS, seen[0]);
    EXPECT_EQ(SQL_ROW_ERROR, seen[1]);
    EXPECT_EQ(SQL_ROW_ERROR, seen[2]);
    EXPECT_EQ(SQL_SUCCESS, codes[0]);
    EXPECT_EQ(SQL_ERROR, codes[1]);
    EXPECT_EQ(SQL_ERROR, codes[2]);
}

TEST_F(CursorTest, OneBadRowOfManyIsWithInfo)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    // "1.5" is a warning (01S07) of its row; the failed row keeps its length.
    m_result->rows = {{Cell("1")}, {Cell("x")}, {Cell("3")}, {Cell("1.5")}, {Cell("2.5")}};
    Open();
    int32_t numbers[4] = {0, 0, 0, 0};
    SQLLEN lengths[4] = {77, 77, 77, 77};
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, numbers, lengths, lengths);
    SQLUSMALLINT statuses[4];
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(4, statuses, &fetched));
    EXPECT_EQ(4u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_ROW_ERROR, statuses[1]);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[2]);
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, statuses[3]);
    EXPECT_EQ(77, lengths[1]);
    EXPECT_EQ(3, numbers[2]);
    EXPECT_EQ(1, numbers[3]);
    // Alone in its rowset, a warned row is still SQL_ROW_SUCCESS_WITH_INFO.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(1, statuses, &fetched));
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, statuses[0]);
    EXPECT_EQ("01S07", OneState(*m_diag));
}

TEST_F(CursorTest, ManyTruncationsGiveOneRecordPerCell)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    for (int i = 0; i < 80; ++i)
        m_result->rows.push_back({Cell("long text"), Cell("more text")});
    Open();
    std::vector<char> a(4 * 80), b(4 * 80);
    std::vector<SQLLEN> la(80), lb(80);
    Ard().SqlBindCol(1, SQL_C_CHAR, 4, a.data(), la.data(), la.data());
    Ard().SqlBindCol(2, SQL_C_CHAR, 4, b.data(), lb.data(), lb.data());
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(80, nullptr, &fetched));
    EXPECT_EQ(160, m_diag->GetNumberOfRecords());
    EXPECT_EQ("mor", std::string(&b[4 * 79]));
}

// A C type the column has no conversion into: a NULL cell is SQL_NULL_DATA
// as into any C type, a value 07006 for its own row only, in a rowset (row
// by row even where the result fetches in bulk), a row at a time and by
// SQLGetData.
TEST_F(CursorTest, RefusedCTypeAnswersNullsAndFailsValues)
{
    using namespace Talvik::Support;
    m_result->AddColumn(SQL_TYPE_DATE);
    m_result->AddColumn(SQL_INTEGER);
    m_result->rows = {{Cell(), Fixed<int32_t>(1)},
                      {Fixed(TDWDate(2026, 12, 17)), Fixed<int32_t>(2)},
                      {Cell(), Fixed<int32_t>(3)}};
    m_result->bulkSupported = true;
    Open();
    SQLGUID guids[3];
    SQLLEN guidLengths[3] = {7, 7, 7}, keyLengths[3] = {7, 7, 7};
    int32_t keys[3] = {0, 0, 0};
    Ard().SqlBindCol(1, SQL_C_GUID, sizeof(SQLGUID), guids, guidLengths, guidLengths);
    Ard().SqlBindCol(2, SQL_C_SLONG, 4, keys, keyLengths, keyLengths);
    SQLUSMALLINT statuses[3] = {99, 99, 99};
    SQLULEN fetched = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(3, statuses, &fetched));
    EXPECT_EQ(3u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[0]);
    EXPECT_EQ(SQL_ROW_ERROR, statuses[1]);
    EXPECT_EQ(SQL_ROW_SUCCESS, statuses[2]);
    EXPECT_EQ(SQL_NULL_DATA, guidLengths[0]);
    EXPECT_EQ(SQL_NULL_DATA, guidLengths[2]);
    EXPECT_EQ(1, keys[0]);
    EXPECT_EQ(3, keys[2]);
    EXPECT_EQ("07006", OneState(*m_diag));
    EXPECT_EQ(0, m_result->bulkCalls);

    // One row at a time: the value's fetch is the error.
    m_result->Rewind();
    Open();
    const SQLRETURN rowCodes[3] = {SQL_SUCCESS, SQL_ERROR, SQL_SUCCESS};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        guidLengths[0] = 7;
        EXPECT_EQ(rowCodes[row], Fetch(1));
        EXPECT_EQ(row + 1, keys[0]);
        if (row == 1) {
            EXPECT_EQ("07006", OneState(*m_diag));
        } else {
            EXPECT_EQ(SQL_NULL_DATA, guidLengths[0]);
            EXPECT_EQ(0, m_diag->GetNumberOfRecords());
        }
    }

    // SQLGetData: a NULL once, then no more data, as for any NULL; a value,
    // also asked for its length alone, is refused.
    Ard().SqlBindCol(1, SQL_C_GUID, 0, nullptr, nullptr, nullptr);
    Ard().SqlBindCol(2, SQL_C_SLONG, 0, nullptr, nullptr, nullptr);
    m_result->Rewind();
    Open();
    SQLLEN length = 7;
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("", GetData(1, SQL_C_GUID, guids, sizeof(SQLGUID), &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
    EXPECT_EQ("NO_DATA", GetData(1, SQL_C_GUID, guids, sizeof(SQLGUID), &length));
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("DataConvNotSupported", GetData(1, SQL_C_GUID, guids, sizeof(SQLGUID), &length));
    EXPECT_EQ("DataConvNotSupported", GetData(1, SQL_C_GUID, guids, 0, &length));
    SQL_DATE_STRUCT date{};
    EXPECT_EQ("", GetData(1, SQL_C_TYPE_DATE, &date, sizeof(date), &length));
    EXPECT_EQ(2026, date.year);
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    length = 7;
    EXPECT_EQ("", GetData(1, SQL_C_GUID, guids, 0, &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
}

TEST_F(CursorTest, OnlyForwardOrientations)
{
    IntegerAndText(5);
    Open();
    for (int16_t orientation : {SQL_FETCH_RELATIVE, SQL_FETCH_ABSOLUTE}) {
        try {
            Fetch(1, nullptr, nullptr, orientation, orientation == SQL_FETCH_RELATIVE ? 3 : 1);
            ADD_FAILURE() << "no exception";
        } catch (const Talvik::Support::ErrorException& e) {
            EXPECT_EQ(Talvik::Support::DIAG_FETCH_TYPE_OUT_OF_RANGE, e.GetStateKey());
        }
    }
}

TEST_F(CursorTest, GetDataPiecesAndStates)
{
    const std::string longText(1 << 20, 'x');
    m_result->AddColumn(SQL_INTEGER);
    m_result->AddColumn(SQL_LONGVARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->rows = {{Fixed<int32_t>(7), Cell("abcdefghijklmnopqrstuvwxyz"), Cell()},
                      {Fixed<int32_t>(8), Cell(longText), Cell("z")}};
    Open();
    int32_t value = 0;
    SQLLEN length = 0;
    char buffer[10];
    EXPECT_EQ("InvalidCursorPos", GetData(1, SQL_C_SLONG, &value, 4, &length));
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("BookmarkColumnNotSupported", GetData(0, SQL_C_SLONG, &value, 4, &length));
    EXPECT_EQ("InvalidColNumInResultSet", GetData(4, SQL_C_SLONG, &value, 4, &length));
    EXPECT_EQ("InvalidDescIndex", GetData(1, SQL_ARD_TYPE, &value, 4, &length));

    // A probe returns the value and leaves it to be read again.
    EXPECT_EQ("", GetData(1, SQL_C_SLONG, &value, 0, &length));
    EXPECT_EQ(7, value);
    EXPECT_EQ("", GetData(1, SQL_C_SLONG, &value, 4, &length));
    EXPECT_EQ(4, length);
    EXPECT_EQ("NO_DATA", GetData(1, SQL_C_SLONG, &value, 4, &length));

    // A probe of a character value does not consume it, and reads ahead for
    // its length (within the read-ahead budget).
    EXPECT_EQ("", GetData(2, SQL_C_CHAR, buffer, 0, &length));
    EXPECT_EQ(26, length);
    // 9 characters per piece with 01004, the last without, then no data. A
    // length is known once the result has delivered the end of the value.
    std::string joined;
    std::vector<SQLLEN> lengths;
    std::vector<std::string> states;
    for (;;) {
        const std::string outcome = GetData(2, SQL_C_CHAR, buffer, 10, &length);
        if (outcome == "NO_DATA")
            break;
        ASSERT_EQ("", outcome);
        joined += buffer;
        lengths.push_back(length);
        states.push_back(OneState(*m_diag));
    }
    EXPECT_EQ("abcdefghijklmnopqrstuvwxyz", joined);
    EXPECT_EQ((std::vector<SQLLEN>{SQL_NO_TOTAL, 17, 8}), lengths);
    EXPECT_EQ((std::vector<std::string>{"01004", "01004", "records: 0"}), states);
    // A NULL value without an indicator is 22002 and leaves the value unread;
    // into an indicator it is SQL_NULL_DATA, and then there is no more data.
    EXPECT_EQ("NullIndPtrNotSupplied", GetData(3, SQL_C_CHAR, buffer, 10, nullptr));
    EXPECT_EQ("", GetData(3, SQL_C_CHAR, buffer, 10, &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
    EXPECT_EQ("NO_DATA", GetData(3, SQL_C_CHAR, buffer, 10, &length));

    // A 1 MB value in 4 KB pieces; another C type in the middle of it is refused.
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    std::vector<char> piece(4096);
    EXPECT_EQ("", GetData(2, SQL_C_CHAR, piece.data(), 4096, &length));
    size_t total = std::strlen(piece.data());
    SQLWCHAR wide[10];
    EXPECT_EQ("ChangeTypesInMultipartSQLGetDataNotSupported",
              GetData(2, SQL_C_WCHAR, wide, sizeof(wide), &length));
    for (;;) {
        const std::string outcome = GetData(2, SQL_C_CHAR, piece.data(), 4096, &length);
        if (outcome == "NO_DATA")
            break;
        ASSERT_EQ("", outcome);
        total += std::strlen(piece.data());
    }
    EXPECT_EQ(longText.size(), total);

    // After a rowset of 2 rows SQLGetData is refused.
    m_result->Rewind();
    Open();
    int32_t values[2];
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, values, nullptr, nullptr);
    ASSERT_EQ(SQL_SUCCESS, Fetch(2));
    EXPECT_EQ("InvalidCursorPos", GetData(3, SQL_C_CHAR, buffer, 10, &length));
}

}  // namespace

namespace {

// A number read as text with a smaller buffer on a later row is measured
// against that buffer: too few digits fit, 22003, and nothing is written past it.
TEST_F(CursorTest, GetDataTextOfNumberFollowsEachBufferLength)
{
    m_result->AddColumn(SQL_INTEGER);
    m_result->rows = {{Fixed<int32_t>(123456)}, {Fixed<int32_t>(654321)}};
    Open();
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    std::vector<char> wide(20);
    EXPECT_EQ("", GetData(1, SQL_C_CHAR, wide.data(), 20, &length));
    EXPECT_EQ("123456", std::string(wide.data()));
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    std::vector<char> narrow(3);
    EXPECT_EQ("posted", GetData(1, SQL_C_CHAR, narrow.data(), 3, &length));
    EXPECT_EQ("22003", OneState(*m_diag));
}

}  // namespace

namespace {

// One row of each type family bound to its default C type, then a row of NULLs.
TEST_F(CursorTest, TypeFamiliesAndNullsInBoundColumns)
{
    using namespace Talvik::Support;
    m_result->AddColumn(SQL_BIGINT);
    m_result->AddColumn(SQL_DOUBLE);
    m_result->AddColumn(SQL_TYPE_DATE);
    m_result->AddColumn(SQL_VARBINARY);
    m_result->AddColumn(SQL_WVARCHAR, ENC_UTF_16LE);
    m_result->AddColumn(SQL_LONGVARCHAR, ENC_UTF_8);
    const std::string megabyte(1 << 20, 'm');
    m_result->rows = {{Fixed<int64_t>(-9000000000LL), Fixed<double>(2.5),
                       Fixed(TDWDate(2026, 12, 17)), Cell(std::string("\x00\x01\xff", 3)),
                       Cell(Recode("d\xC3\xA9j\xC3\xA0", "UTF-8", "UTF-16LE")), Cell(megabyte)},
                      {Cell(), Cell(), Cell(), Cell(), Cell(), Cell()}};
    Open();
    int64_t big = 0;
    double real = 0;
    SQL_DATE_STRUCT date{};
    unsigned char bytes[8];
    SQLWCHAR wide[8];
    char text[16];
    SQLLEN lengths[6];
    Ard().SqlBindCol(1, SQL_C_SBIGINT, 8, &big, &lengths[0], &lengths[0]);
    Ard().SqlBindCol(2, SQL_C_DOUBLE, 8, &real, &lengths[1], &lengths[1]);
    Ard().SqlBindCol(3, SQL_C_TYPE_DATE, sizeof(date), &date, &lengths[2], &lengths[2]);
    Ard().SqlBindCol(4, SQL_C_BINARY, sizeof(bytes), bytes, &lengths[3], &lengths[3]);
    Ard().SqlBindCol(5, SQL_C_WCHAR, sizeof(wide), wide, &lengths[4], &lengths[4]);
    Ard().SqlBindCol(6, SQL_C_CHAR, sizeof(text), text, &lengths[5], &lengths[5]);
    SQLUSMALLINT status = 99;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, Fetch(1, &status));
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status);
    EXPECT_EQ(-9000000000LL, big);
    EXPECT_EQ(2.5, real);
    EXPECT_EQ(2026, date.year);
    EXPECT_EQ(12, date.month);
    EXPECT_EQ(17, date.day);
    EXPECT_EQ(3, lengths[3]);
    EXPECT_EQ(0, std::memcmp(bytes, "\x00\x01\xff", 3));
    EXPECT_EQ(8, lengths[4]);
    EXPECT_EQ((std::vector<SQLWCHAR>{'d', 0xE9, 'j', 0xE0, 0}), std::vector<SQLWCHAR>(wide, wide + 5));
    // The megabyte is past the read-ahead budget: its length stays unknown.
    EXPECT_EQ(SQL_NO_TOTAL, lengths[5]);
    EXPECT_EQ(std::string(15, 'm'), std::string(text));
    EXPECT_EQ("01004", OneState(*m_diag));

    EXPECT_EQ(SQL_SUCCESS, Fetch(1, &status));
    EXPECT_EQ(SQL_ROW_SUCCESS, status);
    for (SQLLEN length : lengths)
        EXPECT_EQ(SQL_NULL_DATA, length);
}

}  // namespace

namespace {

// Closing the result's cursor never throws out of the cursor: a data-store
// error becomes a warning, anything else the general error.
TEST_F(CursorTest, CloseCursorFailuresArePosted)
{
    IntegerAndText(1);
    for (int failure : {1, 2}) {
        SCOPED_TRACE(failure);
        m_diag->Clear();
        m_result->failClose = failure;
        Open();
        m_cursor.reset();
        // The data-store error keeps its state but is a warning record.
        EXPECT_EQ("HY000", OneState(*m_diag));
        EXPECT_EQ(failure == 2, m_diag->HasError());
        EXPECT_EQ(failure == 1, m_diag->HasWarning());
    }
    m_result->failClose = 0;
}

// An output parameter's text is written piecewise from its value in memory,
// delivered once per value.
TEST_F(CursorTest, OutputParameterText)
{
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> metadata(
        m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
            SQL_VARCHAR, false, Talvik::Support::TDW_BUFFER_OWNED));
    metadata->SetEncoding(Talvik::Support::ENC_UTF_8);
    Talvik::Support::AutoPtr<Talvik::Support::SqlData> data =
        m_connection->GetSqlDataFactory()->CreateNewSqlData(*metadata);
    const std::string value = "output value";
    data->SetLength(static_cast<uint32_t>(value.size()));
    std::memcpy(data->GetBuffer(), value.data(), value.size());
    EXPECT_TRUE(OutputDataMultipartConverter::RequiresMultipartConverter(*m_connection, SQL_VARCHAR,
                                                                        SQL_C_CHAR));
    EXPECT_FALSE(OutputDataMultipartConverter::RequiresMultipartConverter(*m_connection,
                                                                         SQL_INTEGER, SQL_C_CHAR));
    Talvik::Support::AutoPtr<OutputDataMultipartConverter> converter =
        OutputDataMultipartConverter::MakeNewOutputParameterMultipartConverter(
            *m_connection, m_diag.get(), 2, data.Get());
    converter->InitializeStrategy(SQL_C_CHAR);
    SqlCData target(*m_connection->GetSqlCTypeMetadataFactory(), SQL_C_CHAR);
    char buffer[8];
    target.SetBuffer(buffer);
    target.GetMetadata()->SetOctetLength(sizeof(buffer));
    OutputDataMultipartStrategy& strategy = *converter->GetStrategy();
    strategy.SetTarget(&target);
    for (int round = 0; round < 2; ++round) {
        converter->GetAdaptor().Reset();
        strategy.ReInitialize();
        SQLLEN length = 0;
        SQLLEN indicator = 5;
        EXPECT_TRUE(strategy.Convert(&length, &indicator));
        EXPECT_EQ("output ", std::string(buffer));
        EXPECT_EQ(static_cast<SQLLEN>(value.size()), length);
        EXPECT_EQ(0, indicator);
    }
}

}  // namespace

namespace {

// With restricted SQLGetData only unbound columns after the highest bound one
// are read, in increasing order.
TEST_F(CursorTest, RestrictedGetData)
{
    m_result->AddColumn(SQL_INTEGER);
    m_result->AddColumn(SQL_INTEGER);
    m_result->AddColumn(SQL_INTEGER);
    m_result->rows = {{Fixed<int32_t>(1), Fixed<int32_t>(2), Fixed<int32_t>(3)}};
    m_cursor.reset(new ForwardOnlyCursor(*m_owner, m_result.get(), m_diag.get(), false, true));
    int32_t bound = 0;
    Ard().SqlBindCol(1, SQL_C_SLONG, 4, &bound, nullptr, nullptr);
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    int32_t value = 0;
    SQLLEN length = 0;
    EXPECT_EQ("InvalidColNumInResultSet", GetData(1, SQL_C_SLONG, &value, 4, &length));
    EXPECT_EQ("", GetData(3, SQL_C_SLONG, &value, 4, &length));
    EXPECT_EQ(3, value);
    EXPECT_EQ("NotAllowedToGetSpecifiedColumn", GetData(2, SQL_C_SLONG, &value, 4, &length));
    // Once refused, the exhausted column is refused too instead of SQL_NO_DATA.
    EXPECT_EQ("NotAllowedToGetSpecifiedColumn", GetData(3, SQL_C_SLONG, &value, 4, &length));
}

}  // namespace

namespace {

// SQLGetData's converter of a column, kept for the next row and for the
// next result of the same shape, checks each C type asked for as a new one
// does: a conversion the column has none of is refused as such, never
// attempted.
TEST_F(CursorTest, KeptGetDataConverterChecksEachCType)
{
    m_result->AddColumn(SQL_BIGINT);
    m_result->rows = {{Fixed<int64_t>(9000000000)}, {Fixed<int64_t>(5)}};
    Open();
    int64_t value = 0;
    SQLGUID guid;
    SQLLEN length = 0;
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("", GetData(1, SQL_C_SBIGINT, &value, 8, &length));
    EXPECT_EQ(9000000000, value);
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("DataConvNotSupported", GetData(1, SQL_C_GUID, &guid, sizeof guid, &length));
    EXPECT_EQ("", GetData(1, SQL_C_SBIGINT, &value, 8, &length));
    EXPECT_EQ(5, value);

    // The same result's columns again, as a result of the same shape.
    m_cursor->Retire();
    m_result->Rewind();
    m_cursor->Renew(m_result.get(), m_diag.get(), false, false);
    ASSERT_EQ(SQL_SUCCESS, Fetch(1));
    EXPECT_EQ("DataConvNotSupported", GetData(1, SQL_C_GUID, &guid, sizeof guid, &length));
    EXPECT_EQ("", GetData(1, SQL_C_SBIGINT, &value, 8, &length));
    EXPECT_EQ(9000000000, value);
}

// A cursor retired and renewed over another result reads it as a new
// cursor does: results of other column counts and types, NULLs, a bound
// column, SQLGetData in the column's and in other C types, one after another
// and back to the first (whose column metadata objects are the same again).
TEST_F(CursorTest, RenewedCursorReadsTheNextResultAsANewOne)
{
    using Talvik::Support::ENC_UTF_8;
    std::vector<std::unique_ptr<MemoryResult>> results;
    auto add = [&]() -> MemoryResult& {
        results.emplace_back(new MemoryResult(*m_connection));
        return *results.back();
    };
    MemoryResult& numbers = add();  // (INTEGER, VARCHAR)
    numbers.AddColumn(SQL_INTEGER);
    numbers.AddColumn(SQL_VARCHAR, ENC_UTF_8);
    numbers.rows = {{Fixed<int32_t>(41), Cell("first")}, {Cell(), Cell("second")}};
    MemoryResult& swapped = add();  // (VARCHAR, INTEGER, DOUBLE)
    swapped.AddColumn(SQL_VARCHAR, ENC_UTF_8);
    swapped.AddColumn(SQL_INTEGER);
    swapped.AddColumn(SQL_DOUBLE);
    swapped.rows = {{Cell("12"), Fixed<int32_t>(-3), Fixed<double>(2.5)},
                    {Cell("not a number"), Fixed<int32_t>(9), Cell()}};
    MemoryResult& one = add();  // (DOUBLE)
    one.AddColumn(SQL_DOUBLE);
    one.rows = {{Fixed<double>(0.125)}};
    MemoryResult& none = add();  // no columns: a row count
    (void)none;

    // SQLGetData's outcome on io_cursor, as the fixture's GetData.
    auto getData = [&](ForwardOnlyCursor& io_cursor, uint16_t in_column, int16_t in_cType,
                       void* out_target, SQLLEN in_length, SQLLEN* out_indicator) -> std::string {
        m_diag->Clear();
        try {
            if (!io_cursor.GetData(Ard(), in_column, in_cType, out_target, in_length, out_indicator))
                return "posted:" + OneState(*m_diag);
        } catch (const NoDataException&) {
            return "NO_DATA";
        } catch (const Talvik::Support::ErrorException& e) {
            return e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        }
        return "";
    };
    // Every row fetched; the columns read as SQL_C_SLONG and SQL_C_CHAR in turn.
    auto transcript = [&](ForwardOnlyCursor& io_cursor, const char* in_bound) {
        std::string out = "cols" + std::to_string(io_cursor.GetColumnCount());
        for (int row = 0; row < 4; ++row) {
            m_diag->Clear();
            const SQLRETURN rc = io_cursor.FetchRowset(SQL_FETCH_NEXT, 0, 1, Ard(), nullptr, nullptr);
            out += " fetch" + std::to_string(rc) + ":" + OneState(*m_diag);
            if (!SQL_SUCCEEDED(rc))
                break;
            out += " bound[" + std::string(in_bound) + "]";
            for (uint16_t c = 1; c <= io_cursor.GetColumnCount(); ++c) {
                int32_t value = -1;
                SQLLEN length = -7;
                char text[8];
                std::memset(text, 0, sizeof text);
                if ((row + c) % 2) {
                    out += " " + getData(io_cursor, c, SQL_C_SLONG, &value, 4, &length) + "/" + OneState(*m_diag);
                    out += "=" + std::to_string(value) + "," + std::to_string(length);
                } else {
                    out += " " + getData(io_cursor, c, SQL_C_CHAR, text, 5, &length) + "/" + OneState(*m_diag);
                    out += "=" + std::string(text) + "," + std::to_string(length);
                }
            }
        }
        return out;
    };

    char bound[16];
    SQLLEN boundLength = 0;
    Ard().SqlBindCol(1, SQL_C_CHAR, sizeof bound, bound, &boundLength, &boundLength);
    auto oneCursor = [&](MemoryResult& in_result) {
        in_result.Rewind();
        std::memset(bound, 0, sizeof bound);
        ForwardOnlyCursor fresh(*m_owner, &in_result, m_diag.get(), false, false);
        const std::string text = transcript(fresh, bound);
        return text;
    };
    Open();
    m_cursor->Retire();
    for (size_t step : {0, 1, 0, 0, 2, 3, 1, 2, 0}) {
        SCOPED_TRACE("step over result " + std::to_string(step));
        MemoryResult& result = *results[step];
        const std::string expected = oneCursor(result);
        result.Rewind();
        std::memset(bound, 0, sizeof bound);
        const int closed = result.closed;
        m_cursor->Renew(&result, m_diag.get(), false, false);
        EXPECT_EQ(expected, transcript(*m_cursor, bound));
        m_cursor->Retire();
        EXPECT_EQ(closed + 1, result.closed);
    }
    // The oracle reads the values themselves.
    const std::string first = oneCursor(numbers);
    EXPECT_NE(std::string::npos, first.find("bound[41] /records: 0=41,4 /records: 0=firs,5")) << first;
    // A value's refusal is posted, not thrown: the call answers false.
    EXPECT_NE(std::string::npos, first.find("/records: 0=,-1 posted:22018/")) << first;
}

}  // namespace
