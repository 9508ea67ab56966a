// The C-to-SQL family and its character sources: the pair matrix, the length
// encoding, the two encoding functors and the parsing functors, each table
// run as SQL_C_CHAR and as SQL_C_WCHAR in a little- and a big-endian
// encoding, with guard bytes around the SQL buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>

#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CBitToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CGuidToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace functor_test {
namespace {

using Cell = std::pair<int, int>;

// Expands the pair matrix into a set and also counts the expansions. A cell listed twice raises
// the count but not the size of the set, so comparing the two finds duplicates.
std::set<Cell> MatrixCells(size_t* out_count)
{
    std::set<Cell> cells;
    size_t count = 0;
// Both actions form one expression, so each expansion stays a single statement.
#define CELL(C, S) cells.insert(Cell(C, S)), ++count;
    PLENTH_CTOSQL_MATRIX(CELL)
#undef CELL
    *out_count = count;
    return cells;
}

TEST(CToSqlFamily, MatrixHasEveryCellOnceAndFunctorsLieInIt)
{
    size_t count = 0;
    const std::set<Cell> cells = MatrixCells(&count);
    EXPECT_EQ(789u, count);
    EXPECT_EQ(789u, cells.size());
    // Indexed directly by the source type, which needs TDW_C_GUID to be the highest source value
    // in the matrix.
    size_t perSource[TDW_C_GUID + 1] = {};
    for (const Cell& c : cells)
        ++perSource[c.first];
    EXPECT_EQ(40u, perSource[TDW_C_CHAR]);
    EXPECT_EQ(40u, perSource[TDW_C_BINARY]);
    EXPECT_EQ(26u, perSource[TDW_C_BIT]);
    EXPECT_EQ(26u, perSource[TDW_C_DOUBLE]);
    EXPECT_EQ(8u, perSource[TDW_C_TYPE_DATE]);
    EXPECT_EQ(9u, perSource[TDW_C_TYPE_TIMESTAMP]);
    EXPECT_EQ(26u, perSource[TDW_C_INTERVAL_SECOND]);
    EXPECT_EQ(16u, perSource[TDW_C_INTERVAL_DAY_TO_SECOND]);
    EXPECT_EQ(19u, perSource[TDW_C_INTERVAL_YEAR]);
    EXPECT_EQ(9u, perSource[TDW_C_INTERVAL_YEAR_TO_MONTH]);
    EXPECT_EQ(7u, perSource[TDW_C_GUID]);
    std::set<Cell> functors;
// The lists pass four arguments; the last two do not matter for the position in the matrix and are
// ignored.
#define FUNCTOR(C, S, M, H) functors.insert(Cell(C, S));
    PLENTH_CTOSQL_CHAR_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_BIT_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_GUID_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_DATE_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_TIME_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_TIMESTAMP_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_NUMERIC_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_INTEGER_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_APPROX_PAIRS(FUNCTOR)
    PLENTH_CTOSQL_INTERVAL_PAIRS(FUNCTOR)
#undef FUNCTOR
    // Every cell but the 40 of SQL_C_BINARY and the 12 character-to-character
    // ones.
    EXPECT_EQ(789u - 40u - 12u, functors.size());
    // Equal sizes alone would not prove a match, so each pair is also looked up in the matrix.
    for (const Cell& f : functors)
        EXPECT_TRUE(cells.count(f)) << f.first << "/" << f.second;
}

TEST(CToSqlFamily, LengthEncoding)
{
    // A length that is not negative stands for itself and a negative one for its magnitude, so -7
    // decodes to 7. The six lowest values are set apart and decode to 0: INT32_MIN + 5 gives 0,
    // while INT32_MIN + 6 gives 2147483642.
    const std::pair<int32_t, uint32_t> cases[] = {
        {0, 0}, {5, 5}, {-7, 7}, {INT32_MAX, 2147483647u}, {INT32_MIN, 0}, {INT32_MIN + 1, 0},
        {INT32_MIN + 5, 0}, {INT32_MIN + 6, 2147483642u}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CToSqlDecodeLength(c.first)) << c.first;
}

// ---- The encoding functors.

TEST(CToSqlCharacter, SameEncodingCopyRefusesWhatTheColumnCannotHold)
{
    CToSqlIdentEncodingFunctor<1> f;
    // Three characters meet a column of two. The copy is refused and nothing is written, yet the
    // allowed length of 2 is still what comes back as sqlLength.
    f.m_targetLength = 2;
    f.m_allowedLength = 2;
    GuardedBuffer buf(8);
    CToSqlOutcome o = CallCToSql(f, "abc", 2, buf.Data());
    EXPECT_EQ("22001", o.posts);
    EXPECT_TRUE(buf.Untouched());
    EXPECT_EQ(2u, o.sqlLength);

    f.m_targetLength = 0;  // no limit
    f.m_allowedLength = 3;
    o = CallCToSql(f, "abc", 3, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(3u, o.converted);
    EXPECT_EQ(0, std::memcmp(buf.Data(), "abc", 3));
    EXPECT_TRUE(buf.Intact());

    // Without a target the full need of 4 is reported and the allowed length of 3 raises no error.
    o = CallCToSql(f, "abcd", 3, nullptr);  // length only
    EXPECT_EQ(4u, o.converted);
    EXPECT_EQ("-", o.posts);

    CToSqlIdentEncodingFunctor<2> wide;
    // An empty text into a length of 0 is a valid empty value, not a text that is too long.
    wide.m_allowedLength = 0;
    o = CallCToSql(wide, "", 0, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(0u, o.converted);
}

// A text that does not fit is refused with an empty value; only a length
// query (no target) reports what the whole text needs.
TEST(CToSqlCharacter, TranscodingThatDoesNotFitLeavesAnEmptyValue)
{
    const std::string text = "hello, world";  // 12 characters
    // Covers both code unit widths and both byte orders on the source side; the target stays
    // UTF-8, where this text takes one byte per character.
    for (EncodingType source : {ENC_UTF_16LE, ENC_UTF_32LE, ENC_UTF_16BE}) {
        CToSqlDiffEncodingFunctor f;
        f.m_sourceEncoding = source;
        f.m_targetEncoding = ENC_UTF_8;
        f.m_targetLength = 5;
        f.m_allowedLength = 5;
        GuardedBuffer buf(5);
        CToSqlOutcome o = CallCToSql(f, Encode(text, source), 5, buf.Data());
        EXPECT_EQ("22001", o.posts);
        // Unlike the copy within one encoding, which gives its allowed length after a refusal,
        // transcoding reports an empty value.
        EXPECT_EQ(0u, o.converted);
        EXPECT_EQ(0u, o.sqlLength);
        // Checks the guard bytes and not the content, since transcoding may have written into the
        // buffer before it found the text too long.
        EXPECT_TRUE(buf.Intact());

        // The kept converter serves the next value, which fits.
        f.m_allowedLength = 12;
        // Of the two limits just m_allowedLength was raised. m_targetLength is still 5 and all
        // twelve bytes are stored, so it is the allowed length that bounds this functor.
        GuardedBuffer whole(12);
        o = CallCToSql(f, Encode(text, source), 12, whole.Data());
        EXPECT_EQ("-", o.posts);
        EXPECT_EQ(12u, o.sqlLength);
        EXPECT_EQ(0, std::memcmp(whole.Data(), text.data(), 12));
        EXPECT_TRUE(whole.Intact());

        // With no target the same text reports its full 12 bytes.
        o = CallCToSql(f, Encode(text, source), 12, nullptr);
        EXPECT_EQ(12u, o.converted);
    }
    // Narrow into wide: 0xE9 in Latin-1 is U+00E9.
    CToSqlDiffEncodingFunctor toWide;
    toWide.m_sourceEncoding = ENC_LATIN1;
    toWide.m_targetEncoding = ENC_UTF_16LE;
    // Room in bytes, not characters: two UTF-16 code units.
    toWide.m_allowedLength = 4;
    GuardedBuffer buf(4);
    CToSqlOutcome o = CallCToSql(toWide, "a\xE9", 4, buf.Data());
    EXPECT_EQ("-", o.posts);
    EXPECT_EQ(4u, o.converted);
    EXPECT_EQ(0, std::memcmp(buf.Data(), "a\0\xE9\0", 4));
}

// ---- Parsing functors, through the narrow and two wide sources.

struct Row {
    std::string text;
    std::string posts;
    std::string value;  // shown value; "" when not checked
};

// Runs one row for one source type: sets up a functor, converts into a guarded buffer and
// compares. in_setup fills in the members the target needs, such as precision or scale, and
// in_show turns the stored bytes into text, so one driver serves all the targets below.
template <TDWType C, TDWType S, typename Setup, typename Show>
void RunOne(const Row& in_row, EncodingType in_encoding, int32_t in_preset, Setup in_setup,
            Show in_show)
{
    CToSqlFunctor<C, S> f;
    // A narrow source skips this, and its text is passed on unencoded further down.
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = in_encoding;
    in_setup(f);
    // At least one byte, so that a preset of 0 would still come with a real target address; a null
    // one means a length query.
    GuardedBuffer buf(in_preset > 0 ? static_cast<size_t>(in_preset) : 1);
    const std::string source = C == TDW_C_WCHAR ? Encode(in_row.text, in_encoding) : in_row.text;
    const CToSqlOutcome o = CallCToSql(f, source, in_preset, buf.Data());
    SCOPED_TRACE("text '" + in_row.text + "' source " + std::to_string(C) + " target " +
                 std::to_string(S) + " encoding " + std::to_string(in_encoding));
    EXPECT_EQ(in_row.posts, o.posts);
    EXPECT_TRUE(buf.Intact());
    // An empty value skips the comparison, which error rows rely on. A row that should pass with
    // an empty value leaving a trace needs a show function that prints something, as "/0" in the
    // binary table.
    if (!in_row.value.empty()) {
        EXPECT_EQ(in_row.value, in_show(buf.Data(), o));
    }
    // Length only: the same results, nothing written.
    if constexpr (S != TDW_SQL_BIT && S != TDW_SQL_NUMERIC && S != TDW_SQL_DECIMAL &&
                  S != TDW_SQL_GUID) {
        // A copy made after the first conversion, so the settings from in_setup carry over without
        // running it again.
        CToSqlFunctor<C, S> g = f;
        const CToSqlOutcome n = CallCToSql(g, source, in_preset, nullptr);
        // The exception covers the binary types as a range, which relies on their enumerators
        // lying next to each other.
        EXPECT_EQ(in_row.posts == "22001" && S >= TDW_SQL_BINARY && S <= TDW_SQL_LONGVARBINARY
                      ? "-"  // a length-only call checks the digits, not the room
                      : in_row.posts,
                  n.posts);
    }
}

// Runs each row three times, as narrow text, as UTF-16LE and as UTF-32BE. Posts and value must be
// the same each time, so a table cannot hold a result that depends on the encoding.
template <TDWType S, typename Setup, typename Show>
void RunTable(const std::vector<Row>& in_rows, int32_t in_preset, Setup in_setup, Show in_show)
{
    for (const Row& row : in_rows) {
        RunOne<TDW_C_CHAR, S>(row, ENC_UTF_8, in_preset, in_setup, in_show);
        RunOne<TDW_C_WCHAR, S>(row, ENC_UTF_16LE, in_preset, in_setup, in_show);
        RunOne<TDW_C_WCHAR, S>(row, ENC_UTF_32BE, in_preset, in_setup, in_show);
    }
}

// A generic lambda, so it fits any functor type whose defaults are enough.
const auto NoSetup = [](auto&) {};

// Prints the stored integer in decimal. to_string has no overload for the character types, so an
// unsigned char is promoted to int and the byte 1 shows as "1".
template <typename T>
std::string ShowInteger(const unsigned char* in_buf, const CToSqlOutcome&)
{
    T v;
    std::memcpy(&v, in_buf, sizeof(T));
    return std::to_string(v);
}

TEST(CToSqlCharSource, Bit)
{
    // Text that is no number gives 22018, while a number the bit cannot hold gives 22003. Blank
    // text belongs to the second group here, unlike for the approximate targets, where it is
    // 22018. The 0.5 and 1.5 rows are cut to 0 and 1 with a warning, and the digit after 01S07
    // equals the stored bit.
    RunTable<TDW_SQL_BIT>({{" 1 ", "-", "1"},
                           {"0", "-", "0"},
                           {"0.5", "01S07/0", "0"},
                           {"1.5", "01S07/1", "1"},
                           {"2", "22003/0", ""},
                           {"-1", "22003/1", ""},
                           {"nan", "22003/2", ""},
                           {"   ", "22003/2", ""},
                           {"x", "22018", ""}},
                          1, NoSetup, ShowInteger<unsigned char>);
}

TEST(CToSqlCharSource, Integers)
{
    // A dropped fraction posts 22001 here, not the 01S07 of the bit target, and the cut value 12
    // is stored all the same. Blanks around a number are accepted, trailing letters are not.
    RunTable<TDW_SQL_SINTEGER>({{"12.7", "22001", "12"},
                                {" -2147483648 ", "-", "-2147483648"},
                                {"2147483648", "22003/0", ""},
                                {"INFINITY", "22003/0", ""},
                                {"-infinity", "22003/1", ""},
                                {"NaN", "22003/2", ""},
                                {"12x", "22018", ""},
                                {"", "22018", ""}},
                               4, NoSetup, ShowInteger<int>);
    // One byte holds 0 to 255: 300 is too large, -1 too small and 255 the last value that fits.
    RunTable<TDW_SQL_UTINYINT>({{"300", "22003/0", ""}, {"-1", "22003/1", ""}, {"255", "-", "255"}},
                               1, NoSetup, ShowInteger<unsigned char>);
    RunTable<TDW_SQL_SBIGINT>({{"-9223372036854775808", "-", "-9223372036854775808"},
                               {"9223372036854775808", "22003/0", ""}},
                              8, NoSetup, ShowInteger<long long>);
    // 2^64 - 1 needs all its 20 digits. Parsed by way of a double it would round to 2^64 and no
    // longer fit.
    RunTable<TDW_SQL_UBIGINT>({{"18446744073709551615", "-", "18446744073709551615"}}, 8, NoSetup,
                              ShowInteger<unsigned long long>);
    // One below the minimum of -32768 is refused, and an explicit plus sign is accepted.
    RunTable<TDW_SQL_SSMALLINT>({{"-32769", "22003/1", ""}, {"+12", "-", "12"}}, 2, NoSetup,
                                ShowInteger<short>);
}

// Shows nine significant digits, enough to tell any two floats apart. It also keeps double results
// short: 1e39 prints as 1e+39.
template <typename T>
std::string ShowApprox(const unsigned char* in_buf, const CToSqlOutcome&)
{
    T v;
    std::memcpy(&v, in_buf, sizeof(T));
    char text[40];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
    return text;
}

TEST(CToSqlCharSource, ApproximateNumbers)
{
    // Too large is an error, too small is not: 1e-50 lies below the smallest float and becomes 0
    // with nothing posted. Infinity given as a word is stored, while 1e39, which overflows, is
    // refused.
    RunTable<TDW_SQL_REAL>({{"1e39", "22003/0", ""},
                            {"-1e39", "22003/1", ""},
                            {"1e-50", "-", "0"},
                            {"-infinity", "-", "-inf"},
                            {"0.25", "-", "0.25"},
                            {"abc", "22018", ""},
                            {" ", "22018", ""}},
                           4, NoSetup, ShowApprox<float>);
    // The same 1e39 fits a double, whose limit is near 1.8e308, so here 1e309 is the value that
    // overflows.
    RunTable<TDW_SQL_DOUBLE>({{"1e39", "-", "1e+39"}, {"1e309", "22003/0", ""}}, 8, NoSetup,
                             ShowApprox<double>);
    RunTable<TDW_SQL_FLOAT>({{"-2.5", "-", "-2.5"}}, 8, NoSetup, ShowApprox<double>);
}

std::string ShowExact(const unsigned char* in_buf, const CToSqlOutcome&)
{
    return reinterpret_cast<const TDWExactNumericType*>(in_buf)->ToString(true);
}

TEST(CToSqlCharSource, ExactNumbers)
{
    const int32_t size = static_cast<int32_t>(sizeof(TDWExactNumericType));
    // Five digits in all with two after the point, so the largest value is 999.99.
    const auto p5s2 = [](auto& f) {
        f.m_precision = 5;
        f.m_scale = 2;
    };
    // From text a lost digit is an error, not a warning: 12.345 posts 22003 and still holds the
    // cut 12.34. The digit after the state follows the sign, 0 for positive and 1 for negative.
    // 1234.5 fails for another reason, since at scale 2 it needs six digits.
    RunTable<TDW_SQL_NUMERIC>({{"12.345", "22003/0", "12.34"},
                               {"1234.5", "22003/0", ""},
                               {"12.30", "-", "12.30"},
                               {"-12.345", "22003/1", "-12.34"},
                               {"INFINITY", "22003/0", ""},
                               {"x", "22018", ""},
                               {"", "22018", ""}},
                              size, p5s2, ShowExact);
    // DECIMAL keeps the scale but does not check the precision.
    RunTable<TDW_SQL_DECIMAL>({{"1234.5", "-", "1234.50"}, {"1.005", "22003/0", ""}}, size, p5s2,
                              ShowExact);
}

TEST(CToSqlCharSource, Guid)
{
    const int32_t size = static_cast<int32_t>(sizeof(TDWGuid));
    // Appends the reported length, so a row with a value would check both at once.
    const auto show = [](const unsigned char* in_buf, const CToSqlOutcome& in_o) {
        return reinterpret_cast<const TDWGuid*>(in_buf)->ToString() + "/" +
               std::to_string(in_o.converted);
    };
    const std::string g = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
    // Blanks around the bare form are accepted, but an escape without its closing brace is not.
    // Malformed text gives 22003/2 here and not the 22018 of the numeric targets. The values are
    // left empty and so are not compared; the call after the table checks one.
    RunTable<TDW_SQL_GUID>({{"{guid '" + g + "'}", "-", ""},
                            {" " + g + " ", "-", ""},
                            {"   ", "22003/2", ""},
                            {"{guid '" + g + "'", "22003/2", ""},
                            {"xyz", "22003/2", ""}},
                           size, NoSetup, show);
    CToSqlFunctor<TDW_C_CHAR, TDW_SQL_GUID> f;
    GuardedBuffer buf(sizeof(TDWGuid));
    const CToSqlOutcome o = CallCToSql(f, "{guid '" + g + "'}", size, buf.Data());
    EXPECT_EQ(20u, o.converted);
    // The escape form must give the same GUID as one built directly from the bare text.
    EXPECT_EQ(TDWGuid(g, false).ToString(), reinterpret_cast<const TDWGuid*>(buf.Data())->ToString());
}

// Two hexadecimal digits make one byte, with an optional 0x in front: 0x0A1b is the two bytes 0A
// 1B. Empty text is a valid value of no bytes, but a lone 0x is refused.
TEST(CToSqlCharSource, HexadecimalBinary)
{
    const auto show = [](const unsigned char* in_buf, const CToSqlOutcome& in_o) {
        std::string hex;
        char two[3];
        // Takes the number of bytes from sqlLength but appends the raw return value, so the two
        // are checked independently.
        for (uint32_t i = 0; i < in_o.sqlLength; ++i) {
            std::snprintf(two, sizeof(two), "%02X", in_buf[i]);
            hex += two;
        }
        return hex + "/" + std::to_string(in_o.returned);
    };
    // Room for four bytes, that is eight digits; the five bytes of 0102030405 are one too many.
    const auto allow4 = [](auto& f) {
        f.m_targetLength = 4;
        f.m_allowedLength = 4;
    };
    // An odd digit count loses a half byte and is refused (22018); more bytes
    // than the column is 22001, ODBC's answer for a parameter, never a cut
    // value sent with a warning.
    RunTable<TDW_SQL_VARBINARY>({{"0x0A1b", "-", "0A1B/2"},
                                 {"010203  ", "-", "010203/3"},
                                 {"", "-", "/0"},
                                 {"ABC", "22018", ""},
                                 {"0G", "22018", ""},
                                 {"0x", "22018", ""},
                                 {"0102030405", "22001", ""}},
                                4, allow4, show);
}

// Pads to two digits but does not cut larger numbers. The buffer holds the ten digits of the
// largest 32-bit value and the terminator.
std::string Two(unsigned in_value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%02u", in_value);
    return text;
}

TEST(CToSqlCharSource, Dates)
{
    const auto show = [](const unsigned char* in_buf, const CToSqlOutcome&) {
        const TDWDate& d = *reinterpret_cast<const TDWDate*>(in_buf);
        return std::to_string(d.Year) + "-" + Two(d.Month) + "-" + Two(d.Day);
    };
    // A time after the date posts 22008 but the date is still stored. A day missing from the
    // calendar, such as February 29 in 2023, is 22018 like unreadable text. The escape form must
    // begin at the first character: one leading blank makes it invalid.
    RunTable<TDW_SQL_TYPE_DATE>({{"2024-02-29", "-", "2024-02-29"},
                                 {"{d '2024-02-29'}", "-", "2024-02-29"},
                                 {" {d '2024-02-29'}", "22018", ""},
                                 {"2024-02-29 10:00:00", "22008", "2024-02-29"},
                                 {"2023-02-29", "22018", ""},
                                 {"", "22018", ""}},
                                6, NoSetup, show);
}

TEST(CToSqlCharSource, TimesAndTimestamps)
{
    // Prints the fraction as the plain stored number, without leading zeros, so .5 shows as
    // 500000000 and an absent fraction as 0.
    const auto showTime = [](const unsigned char* in_buf, const CToSqlOutcome&) {
        const TDWTime& t = *reinterpret_cast<const TDWTime*>(in_buf);
        return Two(t.Hour) + ":" + Two(t.Minute) + ":" + Two(t.Second) + "." +
               std::to_string(t.Fraction);
    };
    // Returns a setup function for the given precision, so each table can name its own.
    const auto precision = [](int16_t p) { return [p](auto& f) { f.m_fractionalPrecision = p; }; };
    // Half a second does not fit a precision of 0 and is an error, not a cut. A date alone has no
    // time to take and is 22018.
    RunTable<TDW_SQL_TYPE_TIME>({{"10:11:12.5", "22008", ""}, {"2024-01-02", "22018", ""}}, 12,
                                precision(0), showTime);
    // The fraction is held in billionths of a second whatever the precision: .5 is 500000000. The
    // second digit of 12.50 is zero, so nothing is lost at precision 1. A full timestamp is
    // accepted here with its time at midnight.
    RunTable<TDW_SQL_TYPE_TIME>({{"10:11:12.5", "-", "10:11:12.500000000"},
                                 {"10:11:12.50", "-", "10:11:12.500000000"},
                                 {"2024-01-02 00:00:00", "-", "00:00:00.0"},
                                 {"{t '10:11:12'}", "-", "10:11:12.0"}},
                                12, precision(1), showTime);
    const auto showTs = [](const unsigned char* in_buf, const CToSqlOutcome&) {
        const TDWTimestamp& t = *reinterpret_cast<const TDWTimestamp*>(in_buf);
        return std::to_string(t.Year) + "-" + Two(t.Month) + "-" + Two(t.Day) + " " + Two(t.Hour) +
               ":" + Two(t.Minute) + ":" + Two(t.Second) + "." + std::to_string(t.Fraction);
    };
    // Nine fraction digits into a precision of 3 are refused with 22008, not shortened to .123.
    RunTable<TDW_SQL_TYPE_TIMESTAMP>({{"2024-01-02 03:04:05.123456789", "22008", ""},
                                      {"x", "22018", ""}},
                                     16, precision(3), showTs);
    RunTable<TDW_SQL_TYPE_TIMESTAMP>(
        {{"2024-01-02 03:04:05.123456789", "-", "2024-01-02 03:04:05.123456789"},
         {"{ts '2024-01-02 03:04:05'}", "-", "2024-01-02 03:04:05.0"}},
        16, precision(9), showTs);
    // Precisions above nine keep nine digits.
    RunTable<TDW_SQL_TYPE_TIMESTAMP>(
        {{"2024-01-02 03:04:05.123456789", "-", "2024-01-02 03:04:05.123456789"}}, 16,
        precision(12), showTs);
}

TEST(CToSqlCharSource, WideTextAboveLatin1IsRefusedBeforeParsing)
{
    // Given with its length because the text contains a zero byte; as a C string it would end
    // after the first character.
    const std::string text("1\0\x01\x01", 4);  // "1" then U+0101, UTF-16LE
    RecordingListener listener;
    GuardedBuffer buf(4);
    CToSqlFunctor<TDW_C_WCHAR, TDW_SQL_SINTEGER> f;
    int32_t length = 4;
    // Calls Convert directly with its own listener and length, so the posts are read from the
    // listener and not from an outcome.
    f.Convert(text.data(), 4, buf.Data(), length, listener);
    EXPECT_EQ("22018", listener.Joined());
    EXPECT_TRUE(buf.Untouched());
    // The same text is transcoded normally into a character column.
    CToSqlDiffEncodingFunctor toText;
    toText.m_sourceEncoding = ENC_UTF_16LE;
    toText.m_targetEncoding = ENC_UTF_8;
    toText.m_allowedLength = 6;
    GuardedBuffer out(6);
    const CToSqlOutcome o = CallCToSql(toText, text, 6, out.Data());
    EXPECT_EQ("-", o.posts);
    // One byte for the digit and two for U+0101, which UTF-8 writes as C4 81.
    EXPECT_EQ(3u, o.converted);
    EXPECT_EQ(0, std::memcmp(out.Data(), "1\xC4\x81", 3));
}

TEST(CToSqlCharSource, Intervals)
{
    // Prints the sign, the single field and the reported length, so "36/8" is a value of 36 in an
    // 8-byte interval.
    const auto show = [](const unsigned char* in_buf, const CToSqlOutcome& in_o) {
        const TDWSingleFieldInterval& v = *reinterpret_cast<const TDWSingleFieldInterval*>(in_buf);
        return std::string(v.IsNegative ? "-" : "") + std::to_string(v.Value) + "/" +
               std::to_string(in_o.converted);
    };
    // Sets both precisions for each interval target, so the functors used with it must have both
    // members, even those without a seconds field.
    const auto leading = [](uint32_t p) {
        return [p](auto& f) {
            f.m_leadingPrecision = p;
            f.m_fractionalPrecision = 6;
        };
    };
    // A bare number counts in the unit of the target. An interval literal has to name that unit: 5
    // days are refused as 22018 and not converted to hours.
    RunTable<TDW_SQL_INTERVAL_HOUR>({{"36", "-", "36/8"},
                                     {"INTERVAL '36' HOUR", "-", "36/8"},
                                     {"INTERVAL '5' DAY", "22018", ""},
                                     {"x", "22018", ""}},
                                    8, leading(2), show);
    // 36 has two digits and the leading precision allows one. The digit after 22015 follows the
    // sign of the text.
    RunTable<TDW_SQL_INTERVAL_HOUR>({{"36", "22015/0", ""}, {"-36", "22015/1", ""}}, 8, leading(1),
                                    show);
    // Plain field text folds into the target's field; what does not make a
    // whole unit of it is an error in this direction.
    RunTable<TDW_SQL_INTERVAL_DAY>({{"INTERVAL '5' HOUR", "22018", ""},
                                    {"INTERVAL '3' DAY", "-", "3/8"},
                                    {"1 12", "22015/0", ""},
                                    {"1 24", "-", "2/8"}},
                                   8, leading(2), show);
    // One day and 12 hours fold into 1 * 24 + 12 = 36 hours. The same text into DAY is refused
    // above, because 12 hours are no whole day.
    RunTable<TDW_SQL_INTERVAL_HOUR>({{"1 12", "-", "36/8"}}, 8, leading(2), show);
    // One year and six months fold into 1 * 12 + 6 = 18 months, the same as the literal.
    RunTable<TDW_SQL_INTERVAL_MONTH>({{"INTERVAL '18' MONTH", "-", "18/8"}, {"1-6", "-", "18/8"}},
                                     8, leading(2), show);
    // Six months are no whole year, so 1-6 is refused and not cut to 1. The leading minus belongs
    // to the whole interval and selects the digit 1.
    RunTable<TDW_SQL_INTERVAL_YEAR>({{"1-6", "22015/0", ""}, {"-1-6", "22015/1", ""}, {"7", "-", "7/8"}},
                                    8, leading(2), show);
    const auto showSeconds = [](const unsigned char* in_buf, const CToSqlOutcome& in_o) {
        const TDWSecondInterval& v = *reinterpret_cast<const TDWSecondInterval*>(in_buf);
        return std::to_string(v.Second) + "." + std::to_string(v.Fraction) + "/" +
               std::to_string(in_o.converted);
    };
    // With the fractional precision of 6 from the setup, half a second is 500000 millionths.
    RunTable<TDW_SQL_INTERVAL_SECOND>({{"12.5", "-", "12.500000/12"}}, 12, leading(2),
                                      showSeconds);
    const auto showYm = [](const unsigned char* in_buf, const CToSqlOutcome& in_o) {
        const TDWYearMonthInterval& v = *reinterpret_cast<const TDWYearMonthInterval*>(in_buf);
        return std::to_string(v.Year) + "-" + std::to_string(v.Month) + "/" +
               std::to_string(in_o.converted);
    };
    // Two fields need no folding: years and months are stored side by side, and the reported
    // length grows to 12.
    RunTable<TDW_SQL_INTERVAL_YEAR_TO_MONTH>({{"INTERVAL '1-6' YEAR TO MONTH", "-", "1-6/12"}}, 12,
                                             leading(2), showYm);
}

TEST(CToSqlCharSource, WideIntervalTextAboveLatin1StoresNothing)
{
    // A valid digit comes first, so a parser that stopped at the unreadable character would store
    // 3. The unchanged buffer shows that the whole text is refused before any field is written.
    const std::string text("3\0\x01\x01", 4);
    CToSqlFunctor<TDW_C_WCHAR, TDW_SQL_INTERVAL_DAY> f;
    f.m_leadingPrecision = 2;
    GuardedBuffer buf(8);
    const CToSqlOutcome o = CallCToSql(f, text, 8, buf.Data());
    EXPECT_EQ("22018", o.posts);
    EXPECT_TRUE(buf.Untouched());
}

}  // namespace
}  // namespace functor_test
