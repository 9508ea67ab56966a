// The output road for one value: source adaptors, one-piece converters and
// the piecewise strategies, over an in-memory result.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DataWarningOrError.h"
#include "OutputDataConverter.h"
#include "OutputDataFixture.h"
#include "OutputDataMultipartConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"

using namespace odbctest;
using Talvik::ODBC::DataWarningOrError;
using Talvik::ODBC::FixedWidthCellConverter;
using Talvik::ODBC::OutputDataFixedWidthConverter;
using Talvik::ODBC::OutputDataMultipartConverter;
using Talvik::ODBC::OutputDataMultipartStrategy;
using Talvik::Support::SqlCData;

namespace {

// Both converters write to one target, so each value has to be checked before the next conversion
// overwrites it.
TEST_F(OutputDataTest, FixedWidthCellsAndNulls)
{
    m_result->AddColumn(SQL_INTEGER);
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->rows = {{Fixed<int32_t>(42), Cell("4711")}, {Cell(), Cell("9")}};
    // The piece limit counts columns from zero and the converters count from one: index 1 here is
    // the text column that the second converter reads.
    m_result->SetPieceLimit(1, 2);
    SqlCData target(*m_connection->GetSqlCTypeMetadataFactory(), SQL_C_SLONG);
    int32_t value = 0;
    target.SetBuffer(&value);
    FixedWidthCellConverter integer(*m_connection, m_result.get(), m_diag.get(), 1);
    FixedWidthCellConverter text(*m_connection, m_result.get(), m_diag.get(), 2);
    integer.SetTarget(&target);
    text.SetTarget(&target);

    SQLLEN length = 0;
    // The indicator starts at 99 so that the 0 expected for a value that is not NULL must have
    // been written by the conversion.
    SQLLEN indicator = 99;
    m_result->Position(0);
    // Length and indicator go to separate variables here: the length becomes 4, the size of the
    // integer, and the indicator 0.
    integer.ConvertFixedWidthType(&length, &indicator, 1);
    EXPECT_EQ(42, value);
    EXPECT_EQ(4, length);
    EXPECT_EQ(0, indicator);
    // Only "47" of "4711" came in one retrieval: converted, length unknown.
    text.ConvertFixedWidthType(&length, &indicator, 1);
    EXPECT_EQ(47, value);
    EXPECT_EQ(SQL_NO_TOTAL, length);

    m_result->Position(1);
    // The last argument is the row number; it does not select the row, which Position did, but
    // comes back in the exception below.
    integer.ConvertFixedWidthType(&length, &indicator, 2);
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    try {
        // With no indicator there is nowhere to report the NULL, so the same cell that just gave
        // SQL_NULL_DATA now has to throw.
        integer.ConvertFixedWidthType(&length, nullptr, 2);
        ADD_FAILURE() << "no exception";
    } catch (const DataWarningOrError& e) {
        EXPECT_TRUE(e.IsError());
        // KeyOf reads the key from an exception it catches itself, so a copy of the caught one is
        // thrown again inside the call.
        EXPECT_EQ("NullIndPtrNotSupplied", KeyOf([&] { throw e; }));
        EXPECT_EQ(2, e.GetRowNumber());
        EXPECT_EQ(1, e.GetColumnNumber());
    }
    // A single retrieval that completes the value gives its length.
    text.ConvertFixedWidthType(&length, &indicator, 2);
    EXPECT_EQ(9, value);
    // The length is that of the converted integer, 4 bytes, not that of the one-character source
    // text.
    EXPECT_EQ(4, length);
}

// An output parameter has a single value and no result to fetch it from again. The two conversions
// must both deliver it without a reset by the test, while a plain GetData afterwards finds it used
// up.
TEST_F(OutputDataTest, OutputParameterIsDeliveredOncePerReset)
{
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> metadata(
        m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
            SQL_INTEGER, false, Talvik::Support::TDW_BUFFER_OWNED));
    Talvik::Support::AutoPtr<Talvik::Support::SqlData> data =
        m_connection->GetSqlDataFactory()->CreateNewSqlData(*metadata);
    *static_cast<int32_t*>(data->GetBuffer()) = -5;
    // The converter gets a bare pointer to the data, which stays owned by the AutoPtr above.
    // Declared later, the converter is destroyed first and cannot outlive what it points to.
    Talvik::Support::AutoPtr<OutputDataFixedWidthConverter> converter =
        OutputDataFixedWidthConverter::MakeNewOutputParameterFixedWidthConverter(
            *m_connection, m_diag.get(), 3, data.Get());
    SqlCData target(*m_connection->GetSqlCTypeMetadataFactory(), SQL_C_DOUBLE);
    double value = 0;
    target.SetBuffer(&value);
    converter->SetTarget(&target);
    SQLLEN length = 0;
    for (int i = 0; i < 2; ++i) {
        // One variable serves as length and indicator, as applications often bind them. For a
        // value that is not NULL it must end up holding the length, here 8 for a double.
        converter->ConvertFixedWidthType(&length, &length, -2);
        EXPECT_EQ(-5.0, value);
        EXPECT_EQ(8, length);
    }
    // Asking the adaptor directly skips whatever the conversion call does to start afresh, so the
    // value delivered by the last conversion is not given a second time.
    EXPECT_EQ("NoMoreDataToGet", KeyOf([&] { converter->GetAdaptor().GetData(0, -1); }));
}

// A cell adaptor reads from its result, so handing it another data holder is refused with an
// exception, here even for a null pointer.
TEST_F(OutputDataTest, ResultAdaptorHasNoReplaceableHolder)
{
    m_result->AddColumn(SQL_INTEGER);
    Talvik::ODBC::ResultSetAdaptor cell(*m_connection->GetSqlDataFactory(), *m_result, 1);
    EXPECT_EQ("InvalidSrcData", KeyOf([&] { cell.ResetSqlData(nullptr); }));
}

// A result that breaks the length contract of RetrieveData.
class NegativeLengthResult : public MemoryResult {
public:
    using MemoryResult::MemoryResult;
    using MemoryResult::RetrieveData;
    // The contract allows SQL_NO_TOTAL, which is -4, or a length of zero or more; -2 is neither.
    // The data itself is made valid and empty, so that only the returned length can trip the
    // assertions. The using-declaration above keeps the other overloads visible, which this
    // override would otherwise hide.
    int64_t RetrieveData(uint16_t, Talvik::Support::SqlData& io_data, uint64_t, int32_t) override
    {
        io_data.SetLength(0);
        return -2;
    }
};

// The broken length is caught in two places with different conditions, by the adaptor when it is
// asked for data and by the fixed-width converter on its own road. Each death check runs its
// statement in a child process, so the first abort leaves this process able to go on to the
// second.
TEST_F(OutputDataTest, BrokenLengthContractStops)
{
    NegativeLengthResult result(*m_connection);
    result.AddColumn(SQL_INTEGER);
    result.rows = {{Fixed<int32_t>(1)}};
    result.Position(0);
    Talvik::ODBC::ResultSetAdaptor cell(*m_connection->GetSqlDataFactory(), result, 1);
    // The pattern is a regular expression matched against the child's error output, hence the
    // escaped brackets and bars. It repeats the asserted condition word for word, so rewording
    // that condition in the adaptor means changing it here too.
    EXPECT_DEATH(cell.GetData(0, -1),
                 "Assertion Failed: \\(SQL_NO_TOTAL == m_dataRemaining\\) \\|\\| "
                 "\\(\\(m_dataRemaining >= 0\\) && \\(m_data->IsNull\\(\\) \\|\\| "
                 "\\(m_data->GetLength\\(\\) <= m_dataRemaining\\)\\)\\)");
    FixedWidthCellConverter integer(*m_connection, &result, m_diag.get(), 1);
    SqlCData target(*m_connection->GetSqlCTypeMetadataFactory(), SQL_C_SLONG);
    int32_t value = 0;
    target.SetBuffer(&value);
    integer.SetTarget(&target);
    SQLLEN length = 0;
    EXPECT_DEATH(integer.ConvertFixedWidthType(&length, &length, 1),
                 "Assertion Failed: \\(SQL_NO_TOTAL == totalSourceLengthInBytes\\) \\|\\| "
                 "\\(totalSourceLengthInBytes >= 0\\)");
}

// Buffer sizes around the terminator, for SQLGetData (no read-ahead) and a
// bound column (full length by reading ahead).
TEST_F(OutputDataTest, CopyPiecesAtBufferEdges)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    // The two lengths differ only where the retrieval did not reach the end: SQLGetData may then
    // answer SQL_NO_TOTAL, while a bound column still has to give the full length.
    struct Case {
        const char* value;
        size_t buffer;
        const char* written;  // before the terminator; null: nothing written
        bool more;
        SQLLEN getDataLength;
        SQLLEN boundLength;
    };
    // A buffer of n bytes takes n - 1 characters and the terminator. For "abcd" in 4 bytes that is
    // "abc" with more to come and length 4, the length before the cut; "abc" in 4 bytes just fits
    // and ends the value. With 0 bytes not even the terminator fits, so the empty value too
    // reports more.
    const Case cases[] = {
        {"abc", 0, nullptr, true, SQL_NO_TOTAL, 3},
        {"abc", 1, "", true, SQL_NO_TOTAL, 3},
        // An empty value whose terminator fits is whole: no truncation is
        // reported where nothing was cut.
        {"", 1, "", false, 0, 0},
        {"", 0, nullptr, true, 0, 0},
        // At least 16 bytes are retrieved, so the end of a short value is seen.
        {"abc", 3, "ab", true, 3, 3},
        {"abc", 4, "abc", false, 3, 3},
        {"abcd", 4, "abc", true, 4, 4},
        {"", 5, "", false, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool bound : {false, true}) {
            SCOPED_TRACE(std::string(c.value) + " in " + std::to_string(c.buffer) +
                         (bound ? " bound" : " getdata"));
            m_result->rows = {{Cell(c.value)}};
            m_result->Position(0);
            // A new converter for each run starts at the beginning of the value, so the bound and
            // unbound runs do not influence each other.
            Pieces pieces(*m_connection, *m_diag, *m_result, 1, SQL_C_CHAR, bound);
            std::vector<char> buffer;
            // The odd starting value shows up in the comparison if the conversion leaves the
            // length unwritten.
            SQLLEN length = 77;
            EXPECT_EQ(c.more, pieces.Piece(buffer, c.buffer, &length));
            EXPECT_EQ(bound ? c.boundLength : c.getDataLength, length);
            // Piece fills the buffer with 0x7f before converting, so an unchanged first byte means
            // that nothing was written. It also allocates 8 bytes more than it announces, which is
            // why buffer[0] exists even for a size of 0.
            if (c.written)
                EXPECT_EQ(c.written, BeforeTerminator(buffer, 1));
            else
                EXPECT_EQ('\x7f', buffer[0]);
        }
    }
}

// Long values read in random piece sizes concatenate to ICU's conversion of
// the whole value.
TEST_F(OutputDataTest, RandomPiecesConcatenateToTheWholeConversion)
{
    struct Case {
        const char* name;
        int16_t sqlType;
        Talvik::Support::EncodingType sourceEncoding;
        const char* sourceName;
        int16_t cType;
        Talvik::Support::EncodingType targetEncoding;
        const char* targetName;
    };
    using namespace Talvik::Support;
    const Case cases[] = {
        {"utf8 copy", SQL_VARCHAR, ENC_UTF_8, "UTF-8", SQL_C_CHAR, ENC_UTF_8, "UTF-8"},
        {"latin1 to utf8", SQL_VARCHAR, ENC_LATIN1, "ISO-8859-1", SQL_C_CHAR, ENC_UTF_8, "UTF-8"},
        {"utf8 to latin1", SQL_VARCHAR, ENC_UTF_8, "UTF-8", SQL_C_CHAR, ENC_LATIN1, "ISO-8859-1"},
        {"utf8 to utf16", SQL_VARCHAR, ENC_UTF_8, "UTF-8", SQL_C_WCHAR, ENC_UTF_16LE, "UTF-16LE"},
        {"utf16 copy", SQL_WVARCHAR, ENC_UTF_16LE, "UTF-16LE", SQL_C_WCHAR, ENC_UTF_16LE,
         "UTF-16LE"},
        {"utf8 to utf32", SQL_VARCHAR, ENC_UTF_8, "UTF-8", SQL_C_WCHAR, ENC_UTF_32LE, "UTF-32LE"},
        {"utf16 to utf32", SQL_WVARCHAR, ENC_UTF_16LE, "UTF-16LE", SQL_C_WCHAR, ENC_UTF_32LE,
         "UTF-32LE"},
        {"utf16 to utf8", SQL_WVARCHAR, ENC_UTF_16LE, "UTF-16LE", SQL_C_CHAR, ENC_UTF_8, "UTF-8"},
    };
    // Past one retrieval chunk, so pieces also meet chunk borders.
    const std::string utf8 = MixedUtf8(2600);
    // The mixed text has characters that Latin-1 lacks, such as the euro sign, and could not be
    // converted to it whole. Cases with Latin-1 on either side use this text, whose 14 characters
    // per run all exist there: 126000 bytes in Latin-1, 162000 in UTF-8.
    std::string latin1Utf8;
    for (int i = 0; i < 9000; ++i)
        latin1Utf8 += "caf\xC3\xA9 na\xC3\xAFve \xC3\x9F\xC3\xBC|";
    std::mt19937 random(45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool latin = c.sourceEncoding == ENC_LATIN1 || c.targetEncoding == ENC_LATIN1;
        const std::string text = latin ? latin1Utf8 : utf8;
        // Each case needs a single column of its own type and encoding, so the result is replaced,
        // not extended. That is possible because the converter of the previous case, which refers
        // to the old result, went out of scope with its iteration.
        m_result.reset(new MemoryResult(*m_connection));
        m_result->AddColumn(c.sqlType, c.sourceEncoding);
        // The cell and the expected text both come from the same UTF-8 string, one recoded to the
        // source encoding and the other to the target encoding.
        m_result->rows = {{Cell(Recode(text, "UTF-8", c.sourceName))}};
        m_result->Position(0);
        if (c.cType == SQL_C_CHAR)
            SetAppEncoding(c.targetEncoding);
        else
            talvik_wstring::s_driverManagerEncoding = c.targetEncoding;
        // The width is the size of one code unit and so of the terminator. The reader needs it to
        // find the end of a piece and to skip buffers too small for a terminator, such as 3 bytes
        // for UTF-32.
        const size_t width = c.targetEncoding == ENC_UTF_32LE   ? 4
                             : c.targetEncoding == ENC_UTF_16LE ? 2
                                                                : 1;
        Pieces pieces(*m_connection, *m_diag, *m_result, 1, c.cType, false);
        const std::string joined = ReadInRandomPieces(pieces, width, random);
        EXPECT_TRUE(SameText(Recode(text, "UTF-8", c.targetName), joined));
    }
}

TEST_F(OutputDataTest, BinaryAsHexAndRawBytes)
{
    m_result->AddColumn(SQL_VARBINARY);
    // The bytes run from 1 to 16, so their hex text has leading zeros as well as letter digits.
    std::string bytes;
    for (int i = 1; i <= 16; ++i)
        bytes += static_cast<char>(i);
    m_result->rows = {{Cell(bytes)}};
    m_result->Position(0);
    std::vector<char> buffer;
    SQLLEN length = 0;
    {
        Pieces hex(*m_connection, *m_diag, *m_result, 1, SQL_C_CHAR, true);
        // Nine bytes hold eight digits and the terminator, which is four source bytes. The column
        // is bound, so the first piece already gives the whole length, 16 * 2 = 32.
        EXPECT_TRUE(hex.Piece(buffer, 9, &length));
        EXPECT_EQ("01020304", BeforeTerminator(buffer, 1));
        EXPECT_EQ(32, length);
    }
    {
        Pieces hex(*m_connection, *m_diag, *m_result, 1, SQL_C_CHAR, false);
        std::string joined;
        bool more = true;
        while (more) {
            more = hex.Piece(buffer, 9, &length);
            joined += BeforeTerminator(buffer, 1);
            // The 32 digits come in four pieces of 8. The first three leave the total open and the
            // last gives its own 8.
            EXPECT_EQ(more ? SQL_NO_TOTAL : 8, length);
        }
        EXPECT_EQ("0102030405060708090A0B0C0D0E0F10", joined);
    }
    {
        Pieces raw(*m_connection, *m_diag, *m_result, 1, SQL_C_BINARY, false);
        std::string joined;
        bool more = true;
        while (more) {
            more = raw.Piece(buffer, 5, &length);
            // Binary data has no terminator, so a piece with more to follow fills all 5 bytes and
            // only the last one is measured by its length: 16 = 5 + 5 + 5 + 1.
            const size_t got = more ? 5 : static_cast<size_t>(length);
            joined += std::string(buffer.data(), got);
        }
        EXPECT_EQ(1, length);
        EXPECT_EQ(bytes, joined);
    }
}

// A result of one row that tells the bytes of the cell from the offset on,
// as the driver does for binary cells.
class KnownLengthResult : public MemoryResult {
public:
    using MemoryResult::MemoryResult;
    using MemoryResult::RetrieveData;
    int64_t RetrieveData(uint16_t in_column, Talvik::Support::SqlData& io_data, uint64_t in_offset,
                         int32_t in_maxSize) override
    {
        // Passing the address of the data picks the overload of the base class that takes a
        // pointer, which does the copying; this override only replaces the return value.
        RetrieveData(in_column, &io_data, static_cast<int32_t>(in_offset), in_maxSize);
        const Cell& cell = rows.at(0).at(in_column);
        // For a cell of 16 bytes and offset 4 this gives 12. The offset is capped at the cell's
        // size, since the unsigned subtraction would otherwise wrap to a huge length. The cell
        // must not be NULL, and it is taken from the first row whatever the position.
        return static_cast<int64_t>(cell->size() - std::min<size_t>(cell->size(), in_offset));
    }
};

// ASCII text from code units of in_unit bytes, little-endian.
std::string Narrow(const std::string& in_units, size_t in_unit)
{
    std::string text;
    // In little-endian units the first byte holds the whole ASCII character, so the others are
    // skipped.
    for (size_t i = 0; i < in_units.size(); i += in_unit)
        text += in_units[i];
    return text;
}

// Hex text in pieces: every piece fills the buffer (an application may count
// BufferLength - 1 characters per truncated piece), an odd room ending on a
// byte's first digit, whose second starts the next piece; the length is the
// text remaining before the call when the result tells it, else SQL_NO_TOTAL
// until a retrieval reaches the end; a bound column's first piece gives the
// whole length.
TEST_F(OutputDataTest, HexPiecesFillTheBuffer)
{
    // The values are 0x01, 0x12, 0x23 and so on to 0xEF; the last, 15 * 17 + 1 = 256, becomes 0x00
    // in the cast. The value thus ends in a zero byte that must still give two digits.
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes += static_cast<char>(i * 17 + 1);
    const std::string hex = "0112233445566778899AABBCCDDEEF00";
    KnownLengthResult known(*m_connection);
    // Both results get the same column and row, so the cases below differ only in whether the
    // remaining length is told.
    for (MemoryResult* result : {m_result.get(), static_cast<MemoryResult*>(&known)}) {
        result->AddColumn(SQL_VARBINARY);
        result->rows = {{Cell(bytes)}};
        result->Position(0);
    }
    const struct {
        int16_t cType;
        size_t buffer;
    } cases[] = {{SQL_C_CHAR, 2}, {SQL_C_CHAR, 3}, {SQL_C_CHAR, 8}, {SQL_C_CHAR, 9}, {SQL_C_CHAR, 33},
                 {SQL_C_WCHAR, 4}, {SQL_C_WCHAR, 7}, {SQL_C_WCHAR, 18}};
    for (const auto& c : cases) {
        const size_t unit = c.cType == SQL_C_WCHAR ? 2 : 1;
        // Whole code units are counted before the terminator is taken off: 7 bytes of UTF-16 are 3
        // units and have room for 2 digits, with one byte left unused.
        const size_t room = c.buffer / unit - 1;
        for (bool tells : {false, true}) {
            SCOPED_TRACE(std::to_string(c.cType) + " buffer " + std::to_string(c.buffer) +
                         (tells ? " known" : " unknown"));
            MemoryResult& result = tells ? known : *m_result;
            std::vector<char> buffer;
            SQLLEN length = 0;
            Pieces bound(*m_connection, *m_diag, result, 1, c.cType, true);
            // With 33 bytes there is room for all 32 digits, so this is the one case where the
            // bound piece completes the value.
            EXPECT_EQ(room < hex.size(), bound.Piece(buffer, c.buffer, &length));
            EXPECT_EQ(hex.substr(0, room), Narrow(BeforeTerminator(buffer, unit), unit));
            EXPECT_EQ(static_cast<SQLLEN>(hex.size() * unit), length);

            Pieces pieces(*m_connection, *m_diag, result, 1, c.cType, false);
            std::string joined;
            bool more = true;
            // At most one piece per digit, also when pieces stop moving on.
            for (size_t n = 0; more && n < hex.size(); ++n) {
                // The rest is taken before the call, as the reported length counts what remained
                // then, including the piece just delivered. With 9 bytes it runs 32, 24, 16, 8,
                // and the last piece ends the value because the 8 digits left just fit.
                const size_t rest = hex.size() - joined.size();
                more = pieces.Piece(buffer, c.buffer, &length);
                const std::string piece = Narrow(BeforeTerminator(buffer, unit), unit);
                EXPECT_EQ(rest > room, more);
                EXPECT_EQ(std::min(rest, room), piece.size());
                const SQLLEN whole = static_cast<SQLLEN>(rest * unit);
                // Unknown until a retrieval reaches the end of the value.
                if (tells || !more)
                    EXPECT_EQ(whole, length);
                else
                    EXPECT_TRUE(SQL_NO_TOTAL == length || whole == length) << length;
                joined += piece;
            }
            EXPECT_EQ(hex, joined);
        }
    }
}

// With UTF-8 as the application's encoding the three columns take different roads: a plain copy, a
// conversion from Latin-1 and hex text. Each has to treat NULL and a misbehaving result the same
// way.
TEST_F(OutputDataTest, NullValuesAndLyingResults)
{
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
    m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_LATIN1);
    m_result->AddColumn(SQL_VARBINARY);
    m_result->rows = {{Cell(), Cell(), Cell()}};
    m_result->Position(0);
    std::vector<char> buffer;
    for (uint16_t column = 1; column <= 3; ++column) {
        SCOPED_TRACE(column);
        Pieces pieces(*m_connection, *m_diag, *m_result, column, SQL_C_CHAR, true);
        SQLLEN indicator = 0;
        // A NULL is finished with its first piece, so no more data is reported although no text
        // was delivered.
        EXPECT_FALSE(pieces.Piece(buffer, 10, &indicator));
        EXPECT_EQ(SQL_NULL_DATA, indicator);
        // The NULL above has already been delivered by the first converter, so a new one is made
        // to meet it without an indicator.
        Pieces noIndicator(*m_connection, *m_diag, *m_result, column, SQL_C_CHAR, true);
        EXPECT_EQ("NullIndPtrNotSupplied", KeyOf([&] { noIndicator.Piece(buffer, 10, nullptr); }));
    }
    // Claiming more while delivering nothing ends each strategy with an error.
    m_result->rows = {{Cell("abc"), Cell("abc"), Cell("abc")}};
    // The faults are set by column index from zero, while the converters below number the same
    // columns from one.
    for (uint16_t column = 0; column < 3; ++column)
        m_result->SetFault(column, MemoryResult::CLAIMS_MORE_WITHOUT_BYTES);
    for (uint16_t column = 1; column <= 3; ++column) {
        for (bool bound : {false, true}) {
            SCOPED_TRACE(column);
            Pieces pieces(*m_connection, *m_diag, *m_result, column, SQL_C_CHAR, bound);
            SQLLEN length = 0;
            // Without this error a caller that reads until no more is reported would never finish,
            // as no call would move the value on.
            EXPECT_EQ("InvalidSrcData", KeyOf([&] { pieces.Piece(buffer, 10, &length); }));
        }
    }
}

}  // namespace
