// Generated number texts into SQL integers of every width, into NUMERIC(p,s)
// and DECIMAL(p,s), and into REAL and DOUBLE, narrow and UTF-16LE, against
// Python's decimal module and float (the oracle of the conversion tests): an
// error wherever a digit would be lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <random>
#include <set>
#include <type_traits>

#include "../Conversions/NumberTextGenerator.h"
#include "CToSqlShim.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "FloatReader.h"

namespace functor_test {
namespace {

// Hands the lines to the Python script through a temporary file and returns its answers, one per
// output line. Answers are matched to questions by position, so a text holding a newline would
// shift all later answers. Callers must compare the two sizes before indexing, because a failed
// script still lets this function return, with few answers or none.
std::vector<std::string> Oracle(const std::string& in_mode, const std::vector<std::string>& in_lines)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test processes running at the same time apart. Within one process the
    // same names come back on each call, which works because the calls run one after another and
    // both files are removed at the end.
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/ctosql_oracle_" +
                             std::to_string(getpid());
    {
        // The inner scope closes and flushes the stream before the script starts; otherwise the
        // script could read an incomplete file.
        std::ofstream out(base + ".in", std::ios::binary);
        for (const std::string& t : in_lines)
            out << t << '\n';
    }
    // FUNCTOR_ORACLE must be a string literal, since it is joined to its neighbours at compile
    // time. The single quotes let the paths contain spaces.
    const std::string command = "python3 '" FUNCTOR_ORACLE "' " + in_mode + " '" + base +
                                ".in' '" + base + ".out'";
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed run is
    // recorded here and the size checks of the callers stop the test.
    EXPECT_EQ(0, std::system(command.c_str()));
    std::vector<std::string> answers;
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);)
        answers.push_back(line);
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return answers;
}

// A refusal in the oracle's words.
std::string Refusal(const std::string& in_posts)
{
    if (in_posts == "22003/0")
        return "above";
    if (in_posts == "22003/1")
        return "below";
    if (in_posts == "22018")
        return "invalid";
    // An unknown result passes through unchanged, so it appears verbatim in the mismatch message
    // instead of being taken for one of the known refusals.
    return in_posts;
}

// The functor's outcome in the oracle's words.
template <TDWType C, TDWType S, typename T>
std::string IntegerOutcome(const std::string& in_text)
{
    CToSqlFunctor<C, S> f;
    // The source encoding is set for wide sources alone, and the discarded branch is not compiled
    // into the narrow instantiation.
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = ENC_UTF_16LE;
    T value = 0;
    const std::string source = C == TDW_C_WCHAR ? Encode(in_text, ENC_UTF_16LE) : in_text;
    const CToSqlOutcome o = CallCToSql(f, source, sizeof(T), &value);
    // The character-sized and short types are promoted to int here, so a signed char of 65 gives
    // "65" and not a letter.
    const std::string number = std::to_string(value);
    if (o.posts == "-")
        return "ok " + number;
    // A lost fraction is reported together with the stored number, so the integer that was written
    // is checked too: a post of 22001 with 12 in the target becomes "fract 12".
    if (o.posts == "22001")
        return "fract " + number;
    return Refusal(o.posts);
}

// Joins the outcomes for the eight integer targets into one string. The order, signed before
// unsigned and from narrow to wide, has to be the one the script prints in "integer" mode, as the
// whole string is compared at once.
template <TDWType C>
std::string AllIntegers(const std::string& in_text)
{
    return IntegerOutcome<C, TDW_SQL_STINYINT, signed char>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UTINYINT, unsigned char>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SSMALLINT, short>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_USMALLINT, unsigned short>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SINTEGER, int>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UINTEGER, unsigned int>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_SBIGINT, long long>(in_text) + " " +
           IntegerOutcome<C, TDW_SQL_UBIGINT, unsigned long long>(in_text);
}

TEST(CToSqlOracle, IntegersAgreeWithDecimal)
{
    // The fixed seed gives the same texts on each run, so a failing text can be reproduced.
    std::mt19937 random(2828);
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, random() % 4 == 0, 22);
        // The oracle's files hold one case per line, so a text with a newline would become two
        // cases. Skipped texts do not count, and the loop goes on until 1500 are collected.
        if (text.find_first_of("\t\n") != std::string::npos)
            continue;
        texts.push_back(text);
    }
    const std::vector<std::string> want = Oracle("integer", texts);
    // This must be fatal: the loop below indexes the answers by the position of the text.
    ASSERT_EQ(texts.size(), want.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The narrow and the wide form of a text are held to the same answer, so a difference
        // between the two paths shows up as a failure of one of them.
        EXPECT_EQ(want[i], AllIntegers<TDW_C_CHAR>(texts[i])) << texts[i];
        EXPECT_EQ(want[i], AllIntegers<TDW_C_WCHAR>(texts[i])) << texts[i];
    }
}

// Runs one text into an exact numeric column of the given precision and scale. Unlike the integer
// case there is no "fract" outcome: 22001 passes through Refusal as it is, and no value is
// reported with it.
template <TDWType C, TDWType S = TDW_SQL_NUMERIC>
std::string NumericOutcome(int16_t in_precision, int16_t in_scale, const std::string& in_text)
{
    CToSqlFunctor<C, S> f;
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = ENC_UTF_16LE;
    f.m_precision = in_precision;
    f.m_scale = in_scale;
    TDWExactNumericType value;
    const std::string source = C == TDW_C_WCHAR ? Encode(in_text, ENC_UTF_16LE) : in_text;
    const CToSqlOutcome o =
        CallCToSql(f, source, static_cast<int32_t>(sizeof(value)), &value);
    // The value is read only when nothing was posted.
    if (o.posts == "-") {
        std::string text = value.ToString(true);
        return "ok " + text;
    }
    return Refusal(o.posts);
}

TEST(CToSqlOracle, NumericAgreesWithDecimal)
{
    std::mt19937 random(2929);
    std::vector<std::string> lines;
    std::vector<std::pair<int16_t, int16_t>> kinds;
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        const std::string text = conv_test::NumberText(random, random() % 4 == 0, 24);
        if (text.find_first_of("\t\n") != std::string::npos)
            continue;
        // Precision runs from 1 to 38 and scale from 0 to the precision, both ends included. With
        // precision 5 the remainder is taken by 6, giving scales 0 to 5, so the scale cannot
        // exceed the precision.
        const int16_t precision = static_cast<int16_t>(1 + random() % 38);
        const int16_t scale = static_cast<int16_t>(random() % (precision + 1));
        kinds.emplace_back(precision, scale);
        texts.push_back(text);
        // The text goes last, after the two numbers, and the complete line is also what a failure
        // prints, so the column definition is visible with it.
        lines.push_back(std::to_string(precision) + " " + std::to_string(scale) + " " + text);
    }
    const std::vector<std::string> want = Oracle("numeric", lines);
    // The same lines are asked a second time because the two targets are judged by different
    // rules; kinds, texts and both answer lists share one index.
    const std::vector<std::string> wantDecimal = Oracle("decimal", lines);
    ASSERT_EQ(texts.size(), want.size());
    ASSERT_EQ(texts.size(), wantDecimal.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(want[i], NumericOutcome<TDW_C_CHAR>(kinds[i].first, kinds[i].second, texts[i]))
            << lines[i];
        EXPECT_EQ(want[i], NumericOutcome<TDW_C_WCHAR>(kinds[i].first, kinds[i].second, texts[i]))
            << lines[i];
        // DECIMAL fits the scale only.
        EXPECT_EQ(wantDecimal[i], (NumericOutcome<TDW_C_WCHAR, TDW_SQL_DECIMAL>(kinds[i].first,
                                                                        kinds[i].second, texts[i])))
            << lines[i];
    }
}

// The value as the oracle gives it: the big-endian bytes of the double.
std::string DoubleBytes(double in_value)
{
    // Walking from the last byte to the first yields big-endian text on a little-endian host: 1.0
    // becomes 3ff0000000000000. Comparing bytes rather than values also tells -0.0
    // (8000000000000000) from 0.0 and leaves no room for a rounding difference.
    unsigned char bytes[8];
    std::memcpy(bytes, &in_value, 8);
    std::string hex;
    char digits[3];
    for (int i = 7; i >= 0; --i) {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

// Runs one text into a REAL, FLOAT or DOUBLE target. REAL is received in a float and the other two
// in a double.
template <TDWType C, TDWType S>
std::string ApproxOutcome(const std::string& in_text)
{
    CToSqlFunctor<C, S> f;
    if constexpr (C == TDW_C_WCHAR)
        f.m_sourceEncoding = ENC_UTF_16LE;
    using T = typename std::conditional<S == TDW_SQL_REAL, float, double>::type;
    T value = 0;
    const std::string source = C == TDW_C_WCHAR ? Encode(in_text, ENC_UTF_16LE) : in_text;
    const CToSqlOutcome o = CallCToSql(f, source, sizeof(T), &value);
    if (o.posts == "-") {
        // A wrong reported length becomes an outcome of its own, which fails the comparison even
        // if the value is right.
        if (o.sqlLength != sizeof(T))
            return "length " + std::to_string(o.sqlLength);
        // Widening a float to double is exact, so both widths can be compared as the sixteen hex
        // digits of a double.
        return "ok " + DoubleBytes(static_cast<double>(value));
    }
    return Refusal(o.posts);
}

TEST(CToSqlOracle, RealAndDoubleAgreeWithFloat)
{
    // The driver's reader: the oracle is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937 random(3030);
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    while (texts.size() < 1500) {
        std::string text = conv_test::NumberText(random, true, 24);
        if (text.find_first_of("\t\n") != std::string::npos)
            continue;
        // Now and then a magnitude near the limits of a float or a double.
        if (random() % 6 == 0)
            text = std::to_string(1 + random() % 9) + "." + std::to_string(random() % 1000) + "e" +
                   (random() % 2 ? "-" : "") + std::to_string(30 + random() % 300);
        // A replaced text has an exponent from 30 to 329 of either sign, such as 7.123e-305, so it
        // falls on both sides of the range ends of a float (about 1e38) and of a double (about
        // 1e308).
        texts.push_back(text);
    }
    // The same texts are used for both widths. The prefix is the target's size in bytes and tells
    // the oracle which format to round to; its first character also selects the branch below.
    for (const char* width : {"4 ", "8 "}) {
        lines.clear();
        for (const std::string& t : texts)
            lines.push_back(width + t);
        const std::vector<std::string> want = Oracle("approx_target", lines);
        ASSERT_EQ(texts.size(), want.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            if (width[0] == '4') {
                // The additional parentheses are needed because the preprocessor would otherwise
                // split the macro's arguments at the comma between the template arguments.
                EXPECT_EQ(want[i], (ApproxOutcome<TDW_C_CHAR, TDW_SQL_REAL>(texts[i]))) << texts[i];
                EXPECT_EQ(want[i], (ApproxOutcome<TDW_C_WCHAR, TDW_SQL_REAL>(texts[i]))) << texts[i];
            } else {
                // The narrow form goes to DOUBLE and the wide one to FLOAT, so both SQL names of
                // the eight-byte type are covered by one answer.
                EXPECT_EQ(want[i], (ApproxOutcome<TDW_C_CHAR, TDW_SQL_DOUBLE>(texts[i]))) << texts[i];
                EXPECT_EQ(want[i], (ApproxOutcome<TDW_C_WCHAR, TDW_SQL_FLOAT>(texts[i]))) << texts[i];
            }
        }
    }
}

// ---- SQL_C_NUMERIC structures.

struct StructCase {
    // The raw sign byte of the structure, not restricted to the two values ODBC defines.
    unsigned sign;
    // The scale of the source. It may be negative, which stands for zeros added on the right: a
    // magnitude of 12 with scale -2 is 1200.
    int scale;
    uint64_t low, high;  // the 128-bit magnitude
    // Bytes available to the character target; zero is allowed.
    uint32_t room;
    // Passed on as the last two arguments of CallCToSql, and used for the character target alone.
    bool keep, trunc;
    // The first two describe the NUMERIC or DECIMAL column, the third the source. They are
    // independent of each other except that columnScale does not exceed precision.
    int precision, columnScale, sourcePrecision;
    // Leading precision of the day interval target.
    uint32_t leading;
};

// Builds the 19 bytes of a SQL_NUMERIC_STRUCT: precision, scale, sign, then a 16-byte
// little-endian magnitude. The first two bytes stay zero, as the functors get scale and precision
// through their members instead.
std::string StructBytes(const StructCase& in_case)
{
    std::string bytes(19, '\0');
    bytes[2] = static_cast<char>(in_case.sign);
    for (int i = 0; i < 8; ++i) {
        // The least significant byte goes first: a low half of 0x0102 puts 0x02 at offset 3 and
        // 0x01 at offset 4. The high half follows eight bytes later, at offset 11.
        bytes[3 + i] = static_cast<char>((in_case.low >> (8 * i)) & 0xFF);
        bytes[11 + i] = static_cast<char>((in_case.high >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The decimal digits of high * 2^64 + low, without a 128-bit type.
std::string Decimal128(uint64_t in_high, uint64_t in_low)
{
    // Long division by ten over four 32-bit words, the most significant first.
    uint32_t words[4] = {static_cast<uint32_t>(in_high >> 32), static_cast<uint32_t>(in_high),
                         static_cast<uint32_t>(in_low >> 32), static_cast<uint32_t>(in_low)};
    std::string digits;
    for (;;) {
        bool zero = true;
        uint64_t rest = 0;
        for (uint32_t& w : words) {
            // The remainder is at most 9, so this fits in 64 bits and its quotient in 32. For 2^64
            // the words are 0, 1, 0, 0; the third step divides 2^32 and leaves 6, the last divides
            // 6 * 2^32 + 0 and again leaves 6, which is the final digit of 18446744073709551616.
            const uint64_t cur = (rest << 32) | w;
            w = static_cast<uint32_t>(cur / 10);
            rest = cur % 10;
            zero = zero && w == 0;
        }
        // The division yields the lowest digit first, hence the insertion at the front.
        digits.insert(digits.begin(), static_cast<char>('0' + rest));
        // Tested after the digit is stored, so a magnitude of zero gives "0" and not an empty
        // string.
        if (zero)
            return digits;
    }
}

template <TDWType S, typename D>
std::string StructInteger(const std::string& in_bytes, int16_t in_scale)
{
    CToSqlFunctor<TDW_C_NUMERIC, S> f;
    f.m_sourceScale = in_scale;
    D value = 0;
    const CToSqlOutcome o = CallCToSql(f, in_bytes, sizeof(D), &value);
    const std::string v = std::to_string(value);
    // From a structure a lost fraction arrives as the warning 01S07, not as the 22001 that
    // IntegerOutcome looks for. Only the first five characters are compared, so a suffix after the
    // code does not matter.
    return o.posts == "-"                        ? "ok " + v
           : o.posts.compare(0, 5, "01S07") == 0 ? "fract " + v
                                                 : Refusal(o.posts);
}

template <TDWType S>
std::string StructExact(const std::string& in_bytes, const StructCase& in_case)
{
    CToSqlFunctor<TDW_C_NUMERIC, S> f;
    f.m_sourceScale = static_cast<int16_t>(in_case.scale);
    f.m_sourcePrecision = static_cast<int16_t>(in_case.sourcePrecision);
    f.m_precision = static_cast<int16_t>(in_case.precision);
    f.m_scale = static_cast<int16_t>(in_case.columnScale);
    TDWExactNumericType value;
    const CToSqlOutcome o = CallCToSql(f, in_bytes, 68, &value);
    // Only an outcome without posts gives a value; a warning about a lost fraction would come back
    // as its raw code.
    return o.posts == "-" ? "ok " + value.ToString(true) : Refusal(o.posts);
}

// Runs one structure into each tested target and joins the outcomes with semicolons: text, the
// eight integers, NUMERIC, DECIMAL, DOUBLE, BIT and the day interval. The script has to use the
// same order and wording, since the result is compared as one string. A new target must therefore
// be added on both sides.
std::string StructOutcome(const StructCase& c)
{
    const std::string bytes = StructBytes(c);
    const int16_t scale = static_cast<int16_t>(c.scale);
    std::string out;
    {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_VARCHAR> f;
        f.m_sourceScale = scale;
        f.m_targetLength = c.room;
        // With a room of zero the string is empty, and &text[0] still points at its terminator, so
        // the call gets a valid pointer.
        std::string text(c.room, '\0');
        const CToSqlOutcome o = CallCToSql(f, bytes, static_cast<int32_t>(c.room), &text[0],
                                           c.keep, c.trunc);
        // Cut to the reported length before comparing, so the padding zeros do not count, while a
        // wrong length does show.
        text.resize(o.sqlLength);
        // A truncated text is compared as well, after the word "cut". The range error with suffix
        // 2 is translated here because Refusal does not know it.
        out = o.posts == "-" ? "ok " + text : o.posts == "01004" ? "cut " + text
              : o.posts == "22003/2"                            ? "oor"
                                                                : o.posts;
    }
    out += ";" + StructInteger<TDW_SQL_STINYINT, signed char>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_UTINYINT, unsigned char>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_SSMALLINT, short>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_USMALLINT, unsigned short>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_SINTEGER, int>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_UINTEGER, unsigned int>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_SBIGINT, long long>(bytes, scale);
    out += ";" + StructInteger<TDW_SQL_UBIGINT, unsigned long long>(bytes, scale);
    out += ";" + StructExact<TDW_SQL_NUMERIC>(bytes, c);
    out += ";" + StructExact<TDW_SQL_DECIMAL>(bytes, c);
    {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_DOUBLE> f;
        f.m_sourceScale = scale;
        double value = 0;
        const CToSqlOutcome o = CallCToSql(f, bytes, 8, &value);
        out += ";" + (o.posts == "-" ? "ok " + DoubleBytes(value) : Refusal(o.posts));
    }
    {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_BIT> f;
        f.m_sourceScale = scale;
        unsigned char bit = 0;
        const CToSqlOutcome o = CallCToSql(f, bytes, 1, &bit);
        const std::string b = std::to_string(bit);
        out += ";" + (o.posts == "-" ? "ok " + b
                      : o.posts.compare(0, 5, "01S07") == 0 ? "fract " + b
                                                           : Refusal(o.posts));
    }
    {
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_INTERVAL_DAY> f;
        f.m_sourceScale = scale;
        f.m_leadingPrecision = c.leading;
        TDWSingleFieldInterval day;
        const CToSqlOutcome o = CallCToSql(f, bytes, 8, &day);
        // The sign is kept apart from the value, so a negative zero reads "-0" and the oracle has
        // to agree on the sign of a zero result too.
        const std::string v = (day.IsNegative ? "-" : "") + std::to_string(day.Value);
        // 22015 is the SQLSTATE for an interval field overflow. The value is left out in that
        // case, so what the target holds then is not checked.
        out += ";" + (o.posts == "-" ? "ok " + v
                      : o.posts.compare(0, 5, "01S07") == 0 ? "fract " + v
                      : o.posts.compare(0, 5, "22015") == 0 ? "overflow"
                                                           : o.posts);
    }
    return out;
}

TEST(CToSqlOracle, NumericStructuresAgreeWithDecimal)
{
    // The driver's reader: the oracle is correctly rounded.
    plenth_test::FloatReader reader;
    std::mt19937_64 random(3131);
    // ODBC defines 1 as positive and 0 as negative; 2 and 255 exercise bytes outside that pair.
    const unsigned signs[] = {0, 1, 2, 255};
    std::vector<StructCase> cases;
    std::vector<std::string> lines;
    while (cases.size() < 1200) {
        StructCase c;
        c.sign = signs[random() % 4];
        // Gives scales from -5 to 40, so also some beyond the 38 digits of the widest column.
        c.scale = static_cast<int>(random() % 46) - 5;
        // Magnitudes of every bit length up to 128, zero and small ones often.
        const unsigned bits = static_cast<unsigned>(random() % 130);
        // Shifting a 64-bit value by 64 is undefined, so full halves are handled separately. With
        // 10 bits the low half is masked by 1023 and the high half is 0; with 70 bits the low half
        // is full and the high half is masked by 63; 128 and 129 both fill the two halves.
        c.low = bits == 0 ? 0 : bits >= 64 ? random() : random() & ((1ULL << bits) - 1);
        c.high = bits > 64 ? (bits >= 128 ? random() : random() & ((1ULL << (bits - 64)) - 1)) : 0;
        // One case in three has room for at most 7 bytes, which makes truncation frequent; the
        // others have up to 136.
        c.room = static_cast<uint32_t>(random() % 3 == 0 ? random() % 8 : random() % 137);
        c.keep = random() % 2;
        c.trunc = random() % 2;
        c.precision = 1 + static_cast<int>(random() % 38);
        c.columnScale = static_cast<int>(random() % (c.precision + 1));
        c.sourcePrecision = 1 + static_cast<int>(random() % 38);
        c.leading = 1 + static_cast<uint32_t>(random() % 9);
        cases.push_back(c);
        // The field order is the script's input format. Decimal128 writes the magnitude in
        // decimal, so the script needs no knowledge of the two halves.
        lines.push_back(std::to_string(c.sign) + " " + std::to_string(c.scale) + " " +
                        Decimal128(c.high, c.low) + " " + std::to_string(c.room) + " " +
                        std::to_string(c.keep) + " " + std::to_string(c.trunc) + " " +
                        std::to_string(c.precision) + " " + std::to_string(c.columnScale) + " " +
                        std::to_string(c.sourcePrecision) + " " + std::to_string(c.leading));
    }
    const std::vector<std::string> want = Oracle("numeric_struct", lines);
    ASSERT_EQ(cases.size(), want.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(want[i], StructOutcome(cases[i])) << lines[i];
}

// ---- SQL_C_FLOAT and SQL_C_DOUBLE.

// Random doubles over the whole exponent range, and the boundary ones.
std::vector<double> ApproxValues(std::mt19937_64& io_random, bool in_single)
{
    // The fixed values include zeros of both signs, the smallest subnormals, the largest
    // magnitudes, the edge of a 32-bit integer, and 16777217, which is 2^24 + 1 and has no exact
    // float.
    std::vector<double> v = {0.0, -0.0, 0.5, -2.5, 0.125, 1e15 + 0.5, 123.456, 1.0 / 3,
                             4.9e-324, 2.2250738585072009e-308, 1e-7, 9.9999999e-8,
                             2147483647.0, 2147483648.0, 1e22, -1.7976931348623157e308,
                             3.4028234663852886e38, 1.17549435e-38, 1.4e-45, 16777217.0};
    while (v.size() < 800) {
        double x;
        if (io_random() % 2) {
            // Random bit patterns spread evenly over the exponents, so most of these are very
            // large or very small.
            uint64_t bits = io_random();
            std::memcpy(&x, &bits, 8);
        } else {
            // The other half is of moderate size: up to 9999.9999 times a power of two from -40 to
            // 39. These are the values likely to fit a column.
            x = std::ldexp(static_cast<double>(io_random() % 100000000) / 1e4,
                           static_cast<int>(io_random() % 80) - 40);
            if (io_random() % 2)
                x = -x;
        }
        // Random bits can form a NaN or an infinity. They are dropped without counting towards the
        // 800.
        if (std::isnan(x) || std::isinf(x))
            continue;
        if (in_single) {
            const float f = static_cast<float>(x);
            if (std::isinf(f))
                continue;
            // The rounded value is stored, so the oracle is asked about exactly the number the
            // float source will hold.
            x = f;
        }
        v.push_back(x);
    }
    if (in_single) {
        // The fixed values above were not rounded yet; for the random ones this changes nothing.
        for (double& x : v)
            x = static_cast<float>(x);
        // The largest double turns infinite as a float and is removed here, so the float list ends
        // up shorter than 800. Callers must use its size.
        v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isinf(x); }),
                v.end());
    }
    return v;
}

std::string Repr(double in_value)
{
    // Seventeen significant digits are enough to read the same double back. The longest result,
    // such as -1.7976931348623157e+308, takes 24 characters and fits the buffer.
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", in_value);
    return text;
}

// Checks each value twice, as text and as a NUMERIC of random precision and scale. All questions
// are collected first so that the script runs once per mode; values, columns and answers then
// share one index.
template <TDWType C>
void ApproxAgreesWithDecimal(unsigned in_seed)
{
    constexpr bool single = C == TDW_C_FLOAT;
    using T = typename std::conditional<single, float, double>::type;
    std::mt19937_64 random(in_seed);
    const std::vector<double> values = ApproxValues(random, single);
    std::vector<std::string> textLines;
    std::vector<std::string> exactLines;
    std::vector<std::pair<int16_t, int16_t>> columns;
    for (double x : values) {
        textLines.push_back(std::string(single ? "7 " : "15 ") + Repr(x));
        const int16_t p = static_cast<int16_t>(1 + random() % 38);
        const int16_t s = static_cast<int16_t>(random() % (p + 1));
        columns.emplace_back(p, s);
        // The bytes are sent instead of a decimal text, so the oracle works from the exact binary
        // value.
        exactLines.push_back(std::string(single ? "9 " : "17 ") + DoubleBytes(x) + " " +
                             std::to_string(p) + " " + std::to_string(s));
    }
    const std::vector<std::string> texts = Oracle("approx_text", textLines);
    const std::vector<std::string> exacts = Oracle("approx_exact", exactLines);
    ASSERT_EQ(values.size(), texts.size());
    ASSERT_EQ(values.size(), exacts.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const T x = static_cast<T>(values[i]);
        // The functor reads the raw bytes of the C value, so the source is its memory image with
        // its length, not a text.
        const std::string source(reinterpret_cast<const char*>(&x), sizeof(x));
        CToSqlFunctor<C, TDW_SQL_VARCHAR> text;
        text.m_targetLength = CToSqlNumberTextCap(C, 0, false);
        char buffer[32];
        const CToSqlOutcome o = CallCToSql(text, source, 32, buffer);
        // Formatting as text must post nothing at all, for each of the values.
        EXPECT_EQ("-", o.posts) << textLines[i];
        const std::string ours(buffer, o.sqlLength);
        // The oracle may allow either neighbour of a near-tie.
        const std::string& allowed = texts[i];
        bool found = false;
        // Compares our text with each alternative between the bars. For "1.5|1.6" the first bar is
        // at 3 and the next start is 4; then no bar is found, the end is taken as 7, and the start
        // becomes 8, which ends the loop.
        for (size_t at = 0; at <= allowed.size();) {
            const size_t bar = std::min(allowed.find('|', at), allowed.size());
            found = found || allowed.compare(at, bar - at, ours) == 0;
            at = bar + 1;
        }
        EXPECT_TRUE(found) << textLines[i] << ": " << ours << " not in " << allowed;

        CToSqlFunctor<C, TDW_SQL_NUMERIC> exact;
        exact.m_precision = columns[i].first;
        exact.m_scale = columns[i].second;
        TDWExactNumericType value;
        const CToSqlOutcome e = CallCToSql(exact, source, 68, &value);
        // The stored value is compared after a lost fraction as well, so the digits that remain
        // are checked too.
        const std::string got = e.posts == "-"                        ? "ok " + value.ToString(true)
                                : e.posts.compare(0, 5, "01S07") == 0 ? "fract " + value.ToString(true)
                                                                      : Refusal(e.posts);
        EXPECT_EQ(exacts[i], got) << exactLines[i];
    }
}

TEST(CToSqlOracle, DoublesAgreeWithDecimal) { ApproxAgreesWithDecimal<TDW_C_DOUBLE>(3232); }
TEST(CToSqlOracle, FloatsAgreeWithDecimal) { ApproxAgreesWithDecimal<TDW_C_FLOAT>(3333); }

// ---- C intervals into SQL intervals: a Python integer model of the 109
// pairs.

const char* IntervalName(TDWType in_type)
{
    // The C and the SQL type of the same kind share one name, as the script tells them apart by
    // their position in the line. The default covers both YEAR_TO_MONTH types, so only interval
    // types may be passed.
    switch (in_type) {
    case TDW_C_INTERVAL_DAY: case TDW_SQL_INTERVAL_DAY: return "DAY";
    case TDW_C_INTERVAL_HOUR: case TDW_SQL_INTERVAL_HOUR: return "HOUR";
    case TDW_C_INTERVAL_MINUTE: case TDW_SQL_INTERVAL_MINUTE: return "MINUTE";
    case TDW_C_INTERVAL_SECOND: case TDW_SQL_INTERVAL_SECOND: return "SECOND";
    case TDW_C_INTERVAL_DAY_TO_HOUR: case TDW_SQL_INTERVAL_DAY_TO_HOUR: return "DAY_TO_HOUR";
    case TDW_C_INTERVAL_DAY_TO_MINUTE: case TDW_SQL_INTERVAL_DAY_TO_MINUTE: return "DAY_TO_MINUTE";
    case TDW_C_INTERVAL_DAY_TO_SECOND: case TDW_SQL_INTERVAL_DAY_TO_SECOND: return "DAY_TO_SECOND";
    case TDW_C_INTERVAL_HOUR_TO_MINUTE: case TDW_SQL_INTERVAL_HOUR_TO_MINUTE: return "HOUR_TO_MINUTE";
    case TDW_C_INTERVAL_HOUR_TO_SECOND: case TDW_SQL_INTERVAL_HOUR_TO_SECOND: return "HOUR_TO_SECOND";
    case TDW_C_INTERVAL_MINUTE_TO_SECOND: case TDW_SQL_INTERVAL_MINUTE_TO_SECOND: return "MINUTE_TO_SECOND";
    case TDW_C_INTERVAL_MONTH: case TDW_SQL_INTERVAL_MONTH: return "MONTH";
    case TDW_C_INTERVAL_YEAR: case TDW_SQL_INTERVAL_YEAR: return "YEAR";
    default: return "YEAR_TO_MONTH";
    }
}

struct IntervalCase {
    bool negative;
    // A year or month source uses the first two entries and ignores the rest.
    uint32_t fields[5];  // day (year), hour (month), minute, second, fraction
    // Digits of the fraction, d for the source and e for the target; both run from 0 to 9.
    int16_t d, e;
    // Leading precision of the target, from 1 to 9.
    uint32_t lead;
};

using IntervalCall = std::string (*)(const IntervalCase&);

// The functor's outcome in the model's words: the target's fields, its sign
// and the distinct results posted.
template <TDWType C, TDWType S>
std::string CallIntervalPair(const IntervalCase& in_case)
{
    SQL_INTERVAL_STRUCT source;
    // Clears the whole union, so the fields the chosen branch does not set are zero.
    std::memset(&source, 0, sizeof(source));
    source.interval_sign = in_case.negative ? SQL_TRUE : SQL_FALSE;
    // The source type decides which member of the union is filled: the year-month pair or the
    // day-time fields.
    if (C == TDW_C_INTERVAL_MONTH || C == TDW_C_INTERVAL_YEAR || C == TDW_C_INTERVAL_YEAR_TO_MONTH) {
        source.intval.year_month.year = in_case.fields[0];
        source.intval.year_month.month = in_case.fields[1];
    } else {
        source.intval.day_second.day = in_case.fields[0];
        source.intval.day_second.hour = in_case.fields[1];
        source.intval.day_second.minute = in_case.fields[2];
        source.intval.day_second.second = in_case.fields[3];
        source.intval.day_second.fraction = in_case.fields[4];
    }
    CToSqlFunctor<C, S> f;
    f.m_sourceFractionalPrecision = in_case.d;
    // Nine digits hold the largest field generated, 999999999, so the limit under test is that of
    // the target.
    f.m_sourceLeadingPrecision = 9;
    f.m_fractionalPrecision = in_case.e;
    f.m_leadingPrecision = in_case.lead;
    using V = typename std::conditional<
        S == TDW_SQL_INTERVAL_SECOND, TDWSecondInterval,
        typename std::conditional<
            S == TDW_SQL_INTERVAL_DAY_TO_HOUR, TDWDayHourInterval,
            typename std::conditional<
                S == TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDWDayMinuteInterval,
                typename std::conditional<
                    S == TDW_SQL_INTERVAL_DAY_TO_SECOND, TDWDaySecondInterval,
                    typename std::conditional<
                        S == TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDWHourMinuteInterval,
                        typename std::conditional<
                            S == TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDWHourSecondInterval,
                            typename std::conditional<
                                S == TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDWMinuteSecondInterval,
                                typename std::conditional<S == TDW_SQL_INTERVAL_YEAR_TO_MONTH,
                                                          TDWYearMonthInterval,
                                                          TDWSingleFieldInterval>::type>::type>::
                                type>::type>::type>::type>::type>::type;
    V value;
    RecordingListener listener;
    // Starts at zero, so the right length at the end can only come from the functor.
    int32_t length = 0;
    f(&source, sizeof(source), &value, length, listener);
    std::string out;
    // The fields are printed in the order of the type's own member list, which has to match the
    // order in which the model prints them.
    for (auto member : V::s_members)
        out += std::to_string(value.*member) + " ";
    out += value.IsNegative ? "-" : "+";
    // The set drops repeated posts and sorts the others, so neither their number nor their order
    // affects the comparison.
    std::set<std::string> posts(listener.m_posts.begin(), listener.m_posts.end());
    std::string joined;
    for (const std::string& p : posts)
        joined += (joined.empty() ? "" : ",") + p;
    // The length is appended only when it is wrong. The model never prints one, so it needs no
    // knowledge of the C++ type sizes.
    return out + " " + (joined.empty() ? "-" : joined) +
           (length == static_cast<int32_t>(sizeof(V)) ? "" : " length " + std::to_string(length));
}

// True for C and SQL types that end in seconds, the ones for which the fractional precision
// matters.
bool HasSeconds(TDWType in_type)
{
    return in_type == TDW_C_INTERVAL_SECOND || in_type == TDW_C_INTERVAL_DAY_TO_SECOND ||
           in_type == TDW_C_INTERVAL_HOUR_TO_SECOND || in_type == TDW_C_INTERVAL_MINUTE_TO_SECOND ||
           in_type == TDW_SQL_INTERVAL_SECOND || in_type == TDW_SQL_INTERVAL_DAY_TO_SECOND ||
           in_type == TDW_SQL_INTERVAL_HOUR_TO_SECOND || in_type == TDW_SQL_INTERVAL_MINUTE_TO_SECOND;
}

void AddIntervalCases(std::mt19937& io_random, TDWType in_source, TDWType in_target,
                      IntervalCall in_call, std::vector<std::string>& io_lines,
                      std::vector<std::string>& io_ours)
{
    // Writes the question and runs the functor in the same step, so the two lists stay aligned by
    // index.
    const auto add = [&](int16_t d, int16_t e) {
        IntervalCase c;
        c.negative = io_random() % 2;
        // Small fields, fields one past their range, now and then a large
        // leading value; fractions with trailing zeros or of any size.
        for (int i = 0; i < 4; ++i) {
            // Of eight picks, one gives zero, four a value below 60, two a value below 100000 and
            // one a value below 10^9.
            const unsigned pick = io_random() % 8;
            c.fields[i] = pick == 0 ? 0 : pick < 5 ? io_random() % 60 : pick < 7 ? io_random() % 100000
                                                                                : io_random() % 1000000000;
        }
        // Becomes 10^d, at most 10^9, which still fits 32 bits.
        uint32_t p10 = 1;
        for (int i = 0; i < d; ++i)
            p10 *= 10;
        const unsigned pick = io_random() % 4;
        // The second choice clears the last two digits: with d = 5, 12345 becomes 12300, and with
        // d of 2 or less the result is 0. The last choice ignores d, so the fraction may have more
        // digits than the source's precision allows.
        c.fields[4] = pick == 0 ? 0 : pick == 1 ? (io_random() % p10) / 100 * 100
                                  : pick == 2 ? io_random() % p10 : io_random();
        c.d = d;
        c.e = e;
        c.lead = 1 + io_random() % 9;
        io_lines.push_back(std::string(IntervalName(in_source)) + " " + IntervalName(in_target) +
                           " " + (c.negative ? "1" : "0") + " " + std::to_string(c.fields[0]) + " " +
                           std::to_string(c.fields[1]) + " " + std::to_string(c.fields[2]) + " " +
                           std::to_string(c.fields[3]) + " " + std::to_string(c.fields[4]) + " " +
                           std::to_string(d) + " " + std::to_string(e) + " " + std::to_string(c.lead));
        io_ours.push_back(in_call(c));
    };
    if (HasSeconds(in_source) && HasSeconds(in_target)) {
        // When both sides have seconds, each of the 100 combinations of precisions is tried three
        // times, 300 cases per pair. Other pairs get 40 cases with random precisions.
        for (int16_t d = 0; d <= 9; ++d)
            for (int16_t e = 0; e <= 9; ++e)
                for (int n = 0; n < 3; ++n)
                    add(d, e);
    } else {
        for (int n = 0; n < 40; ++n)
            add(static_cast<int16_t>(io_random() % 10), static_cast<int16_t>(io_random() % 10));
    }
}

template <TDWType C, TDWType S>
void AddIfIntervalTarget(std::mt19937& io_random, std::vector<std::string>& io_lines,
                         std::vector<std::string>& io_ours, int& io_pairs)
{
    // The pair list is filtered at compile time, so CallIntervalPair is not instantiated for
    // targets that are not intervals. The range test relies on the interval types being
    // consecutive in the enumeration.
    if constexpr (S >= TDW_SQL_INTERVAL_DAY && S <= TDW_SQL_INTERVAL_YEAR_TO_MONTH) {
        // Passing the instantiation as a plain function pointer lets AddIntervalCases remain a
        // single non-template body.
        AddIntervalCases(io_random, C, S, &CallIntervalPair<C, S>, io_lines, io_ours);
        ++io_pairs;
    }
}

TEST(CToSqlOracle, IntervalPairsAgreeWithTheIntegerModel)
{
    std::mt19937 random(3434);
    std::vector<std::string> lines;
    std::vector<std::string> ours;
    // Counted so that a change in the pair list, or a filter that skips too much, is noticed
    // instead of silently testing less.
    int pairs = 0;
// The list macro expands this once per pair; the last two arguments are not needed here.
#define PLENTH_INTERVAL_PAIR(C, S, M, H) AddIfIntervalTarget<C, S>(random, lines, ours, pairs);
    PLENTH_CTOSQL_INTERVAL_PAIRS(PLENTH_INTERVAL_PAIR)
#undef PLENTH_INTERVAL_PAIR
    EXPECT_EQ(109, pairs);
    // The script is started once for all pairs together, after the functors have run, which avoids
    // one process per pair.
    const std::vector<std::string> want = Oracle("interval_pair", lines);
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(want[i], ours[i]) << lines[i];
}

}  // namespace
}  // namespace functor_test
