// SQLGetData pieces of values that the PostgreSQL peer returns through the
// wire client: long texts of 1- to 4-byte UTF-8 characters, Latin-1 text and
// bytea, read with random buffer sizes.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "OutputDataFixture.h"
#include "TestEnv.h"
#include "WireClient.h"

using namespace odbctest;

namespace {

// The cells of one row as raw bytes: in binary result format text comes in
// the database encoding (UTF-8) and bytea as its bytes.
std::vector<std::string> ServerRow(const char* in_sql)
{
    // A function that returns a value cannot use gtest's ASSERT_ macros, so these checks only
    // record a failure and go on. After a failed query PQnfields gives 0, the vector stays empty,
    // and the caller's check for four cells ends the test.
    pg_conn* connection =
        PQconnectdb(plenth_test::SharedPgServer().ConnInfo("trust_user", "sslmode=disable").c_str());
    EXPECT_EQ(CONN_OK, PQstatus(connection));
    pg_result* result = PQexecParams(connection, in_sql, 0, nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(PGRES_TUPLES_OK, PQresultStatus(result));
    std::vector<std::string> cells;
    // Each cell is copied with its reported length, since bytea cells hold zero bytes that would
    // end a C string. The copies must be made before PQclear, which frees the memory the value
    // pointers refer to.
    for (int i = 0; i < PQnfields(result); ++i)
        cells.emplace_back(PQgetvalue(result, 0, i), static_cast<size_t>(PQgetlength(result, 0, i)));
    PQclear(result);
    PQfinish(connection);
    return cells;
}

TEST_F(OutputDataTest, ServerValuesInRandomPieces)
{
    const std::vector<std::string> row = ServerRow(
        "select repeat('a\u00e9\u20ac\U0001F600 \u65e5\u672c|', 4000), "
        "convert_to(repeat('caf\u00e9 na\u00efve \u00df|', 5000), 'LATIN1'), "
        "decode(repeat('00ff7f10', 3000), 'hex'), encode(decode(repeat('00ff7f10', 3000), 'hex'), 'hex')");
    ASSERT_EQ(4u, row.size());
    const std::string& utf8 = row[0];
    const std::string& latin1 = row[1];
    // One run is 18 bytes in UTF-8 (1+2+3+4+1+3+3+1), so 4000 of them give 72000.
    ASSERT_GT(utf8.size(), 65532u);
    using namespace Talvik::Support;
    m_result->AddColumn(SQL_LONGVARCHAR, ENC_UTF_8);
    m_result->AddColumn(SQL_LONGVARCHAR, ENC_LATIN1);
    m_result->AddColumn(SQL_WLONGVARCHAR, ENC_UTF_16LE);
    m_result->AddColumn(SQL_LONGVARBINARY);
    // The third cell is the first one recoded here, because the server sends text as UTF-8. The
    // fourth field of the row, the server's own hex text, is no column but the expected value for
    // the bytea.
    m_result->rows = {{Cell(utf8), Cell(latin1), Cell(Recode(utf8, "UTF-8", "UTF-16LE")), Cell(row[2])}};
    m_result->Position(0);

    // The source name belongs to the text pointed to, not to the column: column 3 holds UTF-16LE,
    // yet its expected value is recoded from the UTF-8 text.
    struct Case {
        uint16_t column;
        const std::string* text;
        const char* sourceName;
        int16_t cType;
        EncodingType target;
        const char* targetName;
        size_t width;
    };
    const Case cases[] = {
        {1, &utf8, "UTF-8", SQL_C_CHAR, ENC_UTF_8, "UTF-8", 1},
        {2, &latin1, "ISO-8859-1", SQL_C_CHAR, ENC_UTF_8, "UTF-8", 1},
        {2, &latin1, "ISO-8859-1", SQL_C_CHAR, ENC_LATIN1, "ISO-8859-1", 1},
        {1, &utf8, "UTF-8", SQL_C_WCHAR, ENC_UTF_16LE, "UTF-16LE", 2},
        {1, &utf8, "UTF-8", SQL_C_WCHAR, ENC_UTF_32LE, "UTF-32LE", 4},
        {3, &utf8, "UTF-8", SQL_C_WCHAR, ENC_UTF_16LE, "UTF-16LE", 2},
        {3, &utf8, "UTF-8", SQL_C_WCHAR, ENC_UTF_32LE, "UTF-32LE", 4},
        {3, &utf8, "UTF-8", SQL_C_CHAR, ENC_UTF_8, "UTF-8", 1},
    };
    // A fixed seed repeats the same buffer sizes on every run. The cases share one generator, so
    // adding or moving a case changes the sizes that later ones see.
    std::mt19937 random(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " into " + c.targetName);
        // SQL_C_CHAR takes its encoding from the connection property and SQL_C_WCHAR from a
        // process-wide static, which TearDown puts back.
        if (c.cType == SQL_C_CHAR)
            SetAppEncoding(c.target);
        else
            talvik_wstring::s_driverManagerEncoding = c.target;
        Pieces pieces(*m_connection, *m_diag, *m_result, c.column, c.cType, false);
        EXPECT_TRUE(SameText(Recode(*c.text, c.sourceName, c.targetName),
                             ReadInRandomPieces(pieces, c.width, random)));
    }

    // bytea into SQL_C_CHAR is hexadecimal text.
    SetAppEncoding(ENC_UTF_8);
    Pieces hex(*m_connection, *m_diag, *m_result, 4, SQL_C_CHAR, false);
    std::string expected = row[3];
    for (char& ch : expected)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The server's encode gives lower-case digits and the converter upper-case ones, hence the
    // change of case before comparing.
    EXPECT_TRUE(SameText(expected, ReadInRandomPieces(hex, 1, random)));
}

}  // namespace
