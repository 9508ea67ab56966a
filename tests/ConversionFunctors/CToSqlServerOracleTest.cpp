// C-to-SQL functors against PostgreSQL 15: number texts made from NUMERIC
// structures and doubles read back by ::numeric and ::float8 as the values
// they stand for, interval texts read back as the same interval, the text
// made from C timestamps
// equals the server's to_char of the same value, ISO date, time and timestamp
// texts into DATE, TIME(p) and TIMESTAMP(p) agree with ::date, ::time and
// ::timestamp on validity and fields, and UTF-16LE and UTF-32LE text into
// UTF-8 VARCHAR columns writes a prefix of the server's convert_to.
#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "CToSqlShim.h"
#include "TestEnv.h"
#include "TypedDataWrapper/ConversionFunctors/CApproxNumToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CIntervalToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CDateTimeToSqlFunctor.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace functor_test {
namespace {

// Sends the texts as one array in a single statement and returns one line per text. WITH
// ORDINALITY numbers the elements and the sort restores that order, so line i answers text i.
// in_select refers to the text as x. The texts go between single quotes unescaped, so they must
// hold no quote themselves, and in_setup must end its own statements with a semicolon.
std::vector<std::string> ServerLines(const std::string& in_setup, const std::string& in_select,
                                     const std::vector<std::string>& in_texts)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    // EXPECT is used because the ASSERT macros return without a value and need a void function. A
    // failure here does not stop the caller, which is why callers assert the line count again
    // before indexing.
    EXPECT_TRUE(server.Running()) << server.Error();
    std::string sql = in_setup + "SELECT " + in_select + " FROM unnest(ARRAY[";
    for (size_t i = 0; i < in_texts.size(); ++i)
        sql += (i ? ",'" : "'") + in_texts[i] + "'";
    sql += "]::text[]) WITH ORDINALITY AS t(x, n) ORDER BY n;";
    std::string out;
    EXPECT_EQ(0, server.Psql(sql, &out)) << out.substr(0, 400);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Blank lines are dropped, so a select must give a non-empty text for each row, or the
        // count below fails.
        if (!line.empty())
            lines.push_back(line);
    }
    EXPECT_EQ(in_texts.size(), lines.size()) << out.substr(0, 400);
    return lines;
}

TEST(CToSqlServerOracle, TimestampTextEqualsToChar)
{
    std::mt19937 random(77);
    std::vector<std::string> ours;
    for (int i = 0; i < 400; ++i) {
        SQL_TIMESTAMP_STRUCT ts;
        ts.year = static_cast<SQLSMALLINT>(1 + random() % 9999);
        ts.month = static_cast<SQLUSMALLINT>(1 + random() % 12);
        // Stopping at 28 keeps each day valid in every month, February included, so no source
        // value may be refused.
        ts.day = static_cast<SQLUSMALLINT>(1 + random() % 28);
        ts.hour = static_cast<SQLUSMALLINT>(random() % 24);
        ts.minute = static_cast<SQLUSMALLINT>(random() % 60);
        ts.second = static_cast<SQLUSMALLINT>(random() % 60);
        // The fraction is in nanoseconds but a whole number of microseconds, for instance 123456 *
        // 1000 = 123456000, so six digits hold it without loss.
        ts.fraction = static_cast<SQLUINTEGER>((random() % 1000000) * 1000);
        CToSqlFunctor<TDW_C_TYPE_TIMESTAMP, TDW_SQL_VARCHAR> f;
        f.m_fractionalPrecision = 6;
        // The server's US pattern prints six digits even for zero, so a zero fraction has to come
        // out as .000000 for the strings to match.
        f.m_keepZeroFraction = true;
        // The text takes 26 characters (10 for the date, a space, 8 for the time, a point and 6
        // digits), which leaves one byte of room. The string is later built from sqlLength, not
        // from a terminator.
        f.m_targetLength = 27;
        char text[27];
        const std::string source(reinterpret_cast<const char*>(&ts), sizeof(ts));
        const CToSqlOutcome o = CallCToSql(f, source, 27, text);
        ASSERT_EQ("-", o.posts);
        ours.emplace_back(text, o.sqlLength);
    }
    // The server parses the functor's own text and prints it again, so equality means the text is
    // already in the form that to_char gives.
    const std::vector<std::string> server =
        ServerLines("", "to_char(x::timestamp, 'YYYY-MM-DD HH24:MI:SS.US')", ours);
    ASSERT_EQ(ours.size(), server.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(server[i], ours[i]);
}

TEST(CToSqlServerOracle, IsoDatesAgreeWithDateCast)
{
    std::mt19937 random(78);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        char text[32];
        // Days run to 31 in every month, so the set also holds dates that do not exist, such as a
        // 30 February, and both sides have to refuse them.
        std::snprintf(text, sizeof(text), "%04u-%02u-%02u", 1 + static_cast<unsigned>(random() % 9999),
                      1 + static_cast<unsigned>(random() % 12),
                      1 + static_cast<unsigned>(random() % 31));
        texts.push_back(text);
    }
    // A failed cast would abort the whole SELECT. The exception block turns it into the word
    // 'invalid' for that row alone. The function lives in pg_temp, which belongs to the session,
    // so it has to be created in the same Psql call that uses it.
    const char* probe =
        "CREATE FUNCTION pg_temp.probe(t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "BEGIN RETURN to_char(t::date, 'YYYY-MM-DD'); "
        "EXCEPTION WHEN others THEN RETURN 'invalid'; END $$;";
    const std::vector<std::string> server = ServerLines(probe, "pg_temp.probe(x)", texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        CToSqlFunctor<TDW_C_CHAR, TDW_SQL_TYPE_DATE> f;
        TDWDate date;
        const CToSqlOutcome o = CallCToSql(f, texts[i], 6, &date);
        std::string ours = "invalid";
        // "-" stands for no posted result. A refusal must post exactly 22018, and ours then stays
        // "invalid", the same word the probe returns, so one comparison covers both validity and
        // fields.
        if (o.posts == "-") {
            char text[32];
            std::snprintf(text, sizeof(text), "%04d-%02u-%02u", date.Year, date.Month, date.Day);
            ours = text;
        } else {
            EXPECT_EQ("22018", o.posts) << texts[i];
        }
        EXPECT_EQ(server[i], ours) << texts[i];
    }
}

// Zero gives 1, and results fit 64 bits up to 10^19. The callers here pass 0 to 6.
uint64_t talvik_test_pow10(int in_n)
{
    uint64_t p = 1;
    while (in_n-- > 0)
        p *= 10;
    return p;
}

// The width is a minimum: 7 at width 2 gives "07", while a wider value is written in full and not
// cut.
std::string Field(unsigned in_value, int in_width)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*u", in_width, in_value);
    return text;
}

// HH:MM:SS with a fraction of at most in_precision digits; now and then a
// field one past its range.
std::string TimeText(std::mt19937& io_random, int in_precision)
{
    // The moduli 25 and 61 let through hour 24, minute 60 and second 60. Minute 60 stays in the
    // test as a text both sides must refuse; the other two are filtered by ServerOnlyTime.
    std::string text = Field(static_cast<unsigned>(io_random() % 25), 2) + ":" +
                       Field(static_cast<unsigned>(io_random() % 61), 2) + ":" +
                       Field(static_cast<unsigned>(io_random() % 61), 2);
    // The digit count runs from 0 to in_precision. With 0 the point is left out too, so a bare
    // trailing point does not occur.
    const int digits = in_precision ? static_cast<int>(io_random() % (in_precision + 1)) : 0;
    if (digits) {
        text += '.';
        for (int i = 0; i < digits; ++i)
            text += static_cast<char>('0' + io_random() % 10);
    }
    return text;
}

// The server's reading of each text, as "invalid" or its fields with the
// fraction in nanoseconds; 24:00:00 and second 60, which the server takes
// and an ODBC time has no room for, are left out by the caller.
std::vector<std::string> ServerFields(const std::string& in_cast, const std::string& in_format,
                                      const std::vector<std::string>& in_texts)
{
    // extract(microseconds) gives the seconds field with its fraction: 12:34:56.789 yields
    // 56789000, the remainder by 1000000 is 789000, and times 1000 that is 789000000 nanoseconds.
    // The bigint cast makes the result print as a whole number. It is appended without padding,
    // exactly as FieldsOf does.
    const std::string probe =
        "CREATE FUNCTION pg_temp.probe(t text) RETURNS text LANGUAGE plpgsql AS $$ "
        "BEGIN RETURN to_char(t::" + in_cast + ", '" + in_format + "') || '.' || "
        "(extract(microseconds FROM t::" + in_cast + ")::bigint % 1000000 * 1000)::text; "
        "EXCEPTION WHEN others THEN RETURN 'invalid'; END $$;";
    return ServerLines(probe, "pg_temp.probe(x)", in_texts);
}

// Relies on the fixed HH:MM:SS positions, so it must see the time before a date is put in front.
// It drops every text with hour 24, also one like 24:30:00.
bool ServerOnlyTime(const std::string& in_time)
{
    return in_time.compare(0, 2, "24") == 0 || in_time.compare(6, 2, "60") == 0;
}

// The part after the point is the nanosecond count as a plain number, not decimal digits: 1000 ns
// gives ".1000". Both overloads must keep the layout that ServerFields returns for their format
// string.
std::string FieldsOf(const TDWTime& in_time)
{
    return Field(in_time.Hour, 2) + ":" + Field(in_time.Minute, 2) + ":" +
           Field(in_time.Second, 2) + "." + std::to_string(in_time.Fraction);
}
std::string FieldsOf(const TDWTimestamp& in_ts)
{
    return Field(static_cast<unsigned>(in_ts.Year), 4) + "-" + Field(in_ts.Month, 2) + "-" +
           Field(in_ts.Day, 2) + " " + Field(in_ts.Hour, 2) + ":" + Field(in_ts.Minute, 2) +
           ":" + Field(in_ts.Second, 2) + "." + std::to_string(in_ts.Fraction);
}

// 400 texts of the maker's, each with a precision of 0 to 6 that its
// fraction keeps within, into TIME(p) or TIMESTAMP(p), against the cast.
template <TDWType S, typename V, typename Maker>
void AgreeWithCast(unsigned in_seed, const std::string& in_cast, const std::string& in_format,
                   Maker in_maker)
{
    std::mt19937 random(in_seed);
    std::vector<std::string> texts;
    std::vector<int16_t> precisions;
    while (texts.size() < 400) {
        const int16_t p = static_cast<int16_t>(random() % 7);
        const std::string time = TimeText(random, p);
        // A rejected time is drawn again together with its precision, and the maker runs only for
        // kept texts, so texts and precisions stay the same length and index i belongs to one
        // pair.
        if (ServerOnlyTime(time))
            continue;
        texts.push_back(in_maker(random) + time);
        precisions.push_back(p);
    }
    const std::vector<std::string> server = ServerFields(in_cast, in_format, texts);
    ASSERT_EQ(texts.size(), server.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        CToSqlFunctor<TDW_C_CHAR, S> f;
        f.m_fractionalPrecision = precisions[i];
        // Left uninitialised on purpose of the check below: the value is read only when nothing
        // was posted.
        V value;
        const CToSqlOutcome o =
            CallCToSql(f, texts[i], static_cast<int32_t>(sizeof(V)), &value);
        std::string ours = "invalid";
        if (o.posts == "-")
            ours = FieldsOf(value);
        else
            EXPECT_EQ("22018", o.posts) << texts[i];
        EXPECT_EQ(server[i], ours) << texts[i] << " p=" << precisions[i];
    }
}

TEST(CToSqlServerOracle, IsoTimesAgreeWithTimeCast)
{
    // S and V have to be given as a matching pair, since the functor for S writes straight into a
    // V. The maker adds nothing, so the text is the time alone.
    AgreeWithCast<TDW_SQL_TYPE_TIME, TDWTime>(79, "time", "HH24:MI:SS",
                                              [](std::mt19937&) { return std::string(); });
}

TEST(CToSqlServerOracle, IsoTimestampsAgreeWithTimestampCast)
{
    AgreeWithCast<TDW_SQL_TYPE_TIMESTAMP, TDWTimestamp>(
        80, "timestamp", "YYYY-MM-DD HH24:MI:SS", [](std::mt19937& io_random) {
            // The prefix ends in the space that separates date and time. Days up to 31 bring in
            // dates that do not exist, so refusals are compared as well.
            return Field(1 + static_cast<unsigned>(io_random() % 9999), 4) + "-" +
                   Field(1 + static_cast<unsigned>(io_random() % 12), 2) + "-" +
                   Field(1 + static_cast<unsigned>(io_random() % 31), 2) + " ";
        });
}

// Code point n of the long texts, computed the same way by the server: one in
// four each from ASCII, the two-byte range, the rest of the BMP below the
// surrogates, and the supplementary planes.
const char* const CODE_POINT_SQL =
    "CASE n % 4 WHEN 0 THEN 32 + (n * 7919) % 95 WHEN 1 THEN 128 + (n * 7919) % 1920 "
    "WHEN 2 THEN 2048 + (n * 7919) % 53248 ELSE 65536 + (n * 7919) % 1048576 END";
// Must stay in step with CODE_POINT_SQL, or the expected bytes describe another text. n = 1 gives
// 128 + 7919 % 1920 = 367, n = 3 gives 65536 + 23757 = 89293, and n = 4 gives 32 + 31676 % 95 =
// 73, the letter I. The third range ends at 0xD7FF and the last at 0x10FFFF. The server multiplies
// in 32-bit integers, so n must stay below about 271000.
uint32_t CodePoint(uint64_t n)
{
    switch (n % 4) {
    case 0: return static_cast<uint32_t>(32 + (n * 7919) % 95);
    case 1: return static_cast<uint32_t>(128 + (n * 7919) % 1920);
    case 2: return static_cast<uint32_t>(2048 + (n * 7919) % 53248);
    default: return static_cast<uint32_t>(65536 + (n * 7919) % 1048576);
    }
}

// Writes the low byte first whatever the host's byte order: 0x16F in two bytes becomes 6F 01.
void PutUnit(std::string& io_text, uint32_t in_unit, int in_bytes)
{
    for (int i = 0; i < in_bytes; ++i)
        io_text += static_cast<char>((in_unit >> (8 * i)) & 0xFF);
}

// Any encoding other than ENC_UTF_32LE is written as UTF-16LE.
std::string EncodeCodePoints(uint32_t in_count, EncodingType in_encoding)
{
    std::string text;
    for (uint32_t n = 1; n <= in_count; ++n) {
        const uint32_t cp = CodePoint(n);
        if (in_encoding == ENC_UTF_32LE) {
            PutUnit(text, cp, 4);
        } else if (cp < 0x10000) {
            PutUnit(text, cp, 2);
        } else {
            // Supplementary code points become a surrogate pair. For 0x15CCD the offset is 0x5CCD;
            // its upper bits give 0xD817 and its low ten bits 0xDCCD.
            PutUnit(text, 0xD800 + ((cp - 0x10000) >> 10), 2);
            PutUnit(text, 0xDC00 + ((cp - 0x10000) & 0x3FF), 2);
        }
    }
    return text;
}

// Two hex digits make one byte, and a lone last digit is ignored. Hex carries the server's bytes
// through psql's text output unchanged and on a single line.
std::string FromHex(const std::string& in_hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < in_hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(in_hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(CToSqlServerOracle, LongWideTextWritesAPrefixOfConvertTo)
{
    // 16384 code points: 64 KB in UTF-32LE, 40 KB in UTF-16LE.
    const uint32_t count = 16384;
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    std::string out;
    ASSERT_EQ(0, server.Psql("SELECT encode(convert_to(string_agg(chr(" +
                                 std::string(CODE_POINT_SQL) +
                                 "), '' ORDER BY n), 'UTF8'), 'hex') "
                                 "FROM generate_series(1, " + std::to_string(count) + ") AS n;",
                             &out));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::string utf8 = FromHex(out);
    // Besides checking the answer, this guards the arithmetic below: an empty string would make
    // the remainder divide by zero and size - 4 wrap round. With equal shares of 1, 2, 3 and 4
    // byte characters the expected size is 4096 * 10 = 40960 bytes.
    ASSERT_GT(utf8.size(), count);
    std::mt19937 random(81);
    std::vector<uint32_t> sizes;
    // The small sizes cut the first characters at each possible byte. Random sizes cut anywhere,
    // the next group runs from four bytes short of the full text to four beyond it, and the last
    // leaves ample room.
    for (uint32_t n = 0; n <= 40; ++n)
        sizes.push_back(n);
    for (int i = 0; i < 60; ++i)
        sizes.push_back(static_cast<uint32_t>(random() % utf8.size()));
    for (uint32_t d = 0; d <= 8; ++d)
        sizes.push_back(static_cast<uint32_t>(utf8.size()) - 4 + d);
    sizes.push_back(static_cast<uint32_t>(utf8.size()) * 2);
    for (EncodingType source : {ENC_UTF_16LE, ENC_UTF_32LE}) {
        const std::string text = EncodeCodePoints(count, source);
        ASSERT_LE(text.size(), 65536u);
        CToSqlDiffEncodingFunctor f;
        f.m_sourceEncoding = source;
        f.m_targetEncoding = ENC_UTF_8;
        const size_t GUARD = 16;
        for (uint32_t size : sizes) {
            // One functor serves all sizes, so both limits have to be set again on each pass.
            f.m_targetLength = size;
            f.m_allowedLength = size;
            // 0xFF is never a byte of UTF-8 text.
            std::vector<unsigned char> buf(size + 2 * GUARD, 0xFF);
            const CToSqlOutcome o =
                CallCToSql(f, text, static_cast<int32_t>(size), buf.data() + GUARD);
            // A text that does not fit leaves an empty value.
            ASSERT_EQ(size >= utf8.size() ? utf8.size() : 0u, o.converted) << size << " from " << source;
            // The 16 bytes on either side of the target must still hold the fill value, which
            // shows that nothing was written outside the given size.
            for (size_t i = 0; i < GUARD; ++i)
                ASSERT_TRUE(buf[i] == 0xFF && buf[GUARD + size + i] == 0xFF) << size;
            // The reported length is 0 for a cut text, so the number of bytes really written is
            // found by walking back over the untouched fill.
            uint32_t written = size;
            while (written > 0 && buf[GUARD + written - 1] == 0xFF)
                --written;
            ASSERT_EQ(0, std::memcmp(buf.data() + GUARD, utf8.data(), written)) << size;
            if (size >= utf8.size()) {
                EXPECT_EQ("-", o.posts) << size;
                EXPECT_EQ(utf8.size(), written) << size;
            } else {
                // 22001 reports the truncation. A UTF-8 character has at most four bytes, so no
                // more than three may stay unused: with a size of 10, at least 7 must be written.
                EXPECT_EQ("22001", o.posts) << size;
                // The room is filled up to the last character that fits, or
                // to its end.
                EXPECT_GT(written + 4, size) << size;
            }
        }
    }
}

// Every line "true" when the server found each pair "ours|expected" equal.
void ExpectServerEqual(const std::string& in_setup, const std::string& in_compare,
                       const std::vector<std::string>& in_pairs)
{
    // in_compare has to cast its result to text, because psql prints a bare boolean as t and not
    // as true.
    const std::vector<std::string> server = ServerLines(in_setup, in_compare, in_pairs);
    ASSERT_EQ(in_pairs.size(), server.size());
    for (size_t i = 0; i < in_pairs.size(); ++i)
        EXPECT_EQ("true", server[i]) << in_pairs[i];
}

TEST(CToSqlServerOracle, NumberTextsReadBackAsTheirValues)
{
    std::mt19937_64 random(82);
    std::vector<std::string> pairs;
    // Shifting a 64-bit draw right by 0 to 63 bits spreads the magnitudes over short and long
    // numbers; unshifted draws would nearly all have 19 or 20 digits.
    while (pairs.size() < 300) {
        // A structure of up to 19 digits at a scale of -5 to 30.
        const uint64_t magnitude = random() >> (random() % 64);
        const int scale = static_cast<int>(random() % 36) - 5;
        const bool negative = random() % 2;
        // Laid out as SQL_NUMERIC_STRUCT: precision, scale, sign (1 for plus, 0 for minus), then
        // 16 value bytes with the lowest first. The upper eight value bytes stay zero. The scale
        // byte stays zero too, as the scale reaches the functor through m_sourceScale.
        std::string bytes(19, '\0');
        bytes[2] = negative ? 0 : 1;
        std::memcpy(&bytes[3], &magnitude, 8);
        CToSqlFunctor<TDW_C_NUMERIC, TDW_SQL_VARCHAR> f;
        f.m_sourceScale = static_cast<int16_t>(scale);
        f.m_targetLength = 136;
        char text[136];
        // The leading-zero flag is drawn at random, since .5 and 0.5 must read back as the same
        // number.
        const CToSqlOutcome o = CallCToSql(f, bytes, 136, text, random() % 2, false);
        ASSERT_EQ("-", o.posts);
        ASSERT_NE(0u, o.sqlLength);  // a zero is a digit too
        // The scale becomes a negated exponent: 1234 at scale 2 is "1234e-2", or 12.34, and at
        // scale -5 it is "1234e5". A negative zero is expected without a sign.
        const std::string expected = std::string(negative && magnitude ? "-" : "") +
                                     std::to_string(magnitude) + "e" + std::to_string(-scale);
        pairs.push_back(std::string(text, o.sqlLength) + "|" + expected);
    }
    ExpectServerEqual("", "(split_part(x, '|', 1)::numeric = split_part(x, '|', 2)::numeric)::text",
                      pairs);

    pairs.clear();
    // strtod_l with an explicit C locale reads the point as the decimal separator whatever locale
    // the process has set.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    while (pairs.size() < 300) {
        // Random bit patterns reach the whole exponent range, very small and very large values
        // alike. NaN and infinities are drawn again.
        uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, 8);
        if (std::isnan(x) || std::isinf(x))
            continue;
        CToSqlFunctor<TDW_C_DOUBLE, TDW_SQL_VARCHAR> f;
        f.m_targetLength = 24;
        char text[24];
        const CToSqlOutcome o = CallCToSql(f, std::string(reinterpret_cast<char*>(&x), 8), 24, text);
        ASSERT_EQ("-", o.posts);
        const std::string ours(text, o.sqlLength);
        // The value the text stands for, read in the C locale.
        char exact[40];
        // Seventeen significant digits identify a double uniquely, so the pair sets the server's
        // reading of the text against the C library's reading of the same text.
        std::snprintf(exact, sizeof(exact), "%.17g", strtod_l(ours.c_str(), nullptr, c));
        pairs.push_back(ours + "|" + exact);
    }
    freelocale(c);
    ExpectServerEqual("", "(split_part(x, '|', 1)::float8 = split_part(x, '|', 2)::float8)::text",
                      pairs);
}

TEST(CToSqlServerOracle, IntervalTextsReadBackAsTheSameInterval)
{
    // qualifier is the SQL spelling placed after the literal. seconds tells whether the type has a
    // seconds field, and with it a fraction that counts towards the expected value.
    struct Kind {
        TDWType type;
        const char* qualifier;
        bool seconds;
    };
    const Kind kinds[] = {{TDW_C_INTERVAL_DAY, "day", false},
                          {TDW_C_INTERVAL_HOUR, "hour", false},
                          {TDW_C_INTERVAL_MINUTE, "minute", false},
                          {TDW_C_INTERVAL_SECOND, "second", true},
                          {TDW_C_INTERVAL_DAY_TO_HOUR, "day to hour", false},
                          {TDW_C_INTERVAL_DAY_TO_MINUTE, "day to minute", false},
                          {TDW_C_INTERVAL_DAY_TO_SECOND, "day to second", true},
                          {TDW_C_INTERVAL_HOUR_TO_MINUTE, "hour to minute", false},
                          {TDW_C_INTERVAL_HOUR_TO_SECOND, "hour to second", true},
                          {TDW_C_INTERVAL_MINUTE_TO_SECOND, "minute to second", true},
                          {TDW_C_INTERVAL_YEAR, "year", false},
                          {TDW_C_INTERVAL_MONTH, "month", false},
                          {TDW_C_INTERVAL_YEAR_TO_MONTH, "year to month", false}};
    std::mt19937 random(83);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.qualifier);
        const bool yearMonth = k.type == TDW_C_INTERVAL_YEAR || k.type == TDW_C_INTERVAL_MONTH ||
                               k.type == TDW_C_INTERVAL_YEAR_TO_MONTH;
        // Months for the year-month types, seconds for the others. The text
        // goes in as a literal: only a literal's fields are read by the
        // qualifier (a cast of a text value reads a bare number as seconds).
        std::string rows;
        for (int n = 0; n < 30; ++n) {
            SQL_INTERVAL_STRUCT iv;
            std::memset(&iv, 0, sizeof(iv));
            const bool negative = random() % 2;
            iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
            const int16_t p = static_cast<int16_t>(random() % 7);
            // The server reads m:ss only with a minute below 60.
            const uint32_t lead = static_cast<uint32_t>(
                random() % (k.type == TDW_C_INTERVAL_MINUTE_TO_SECOND ? 60 : 100000));
            // Holds whole months or whole seconds; the part below a second stays in micro and is
            // joined on after the decimal point.
            uint64_t units = 0;  // months, or seconds times 10^6
            uint64_t micro = 0;
            // The fraction counts units of 10^-p, so it is drawn below 10^p. With p = 3 and f = 45
            // micro is 45 * 1000 = 45000, printed as .045000.
            const uint32_t f = p ? static_cast<uint32_t>(random() % talvik_test_pow10(p)) : 0;
            micro = k.seconds ? f * talvik_test_pow10(6 - p) : 0;
            switch (k.type) {
            case TDW_C_INTERVAL_YEAR: iv.intval.year_month.year = lead; units = lead * 12ULL; break;
            case TDW_C_INTERVAL_MONTH: iv.intval.year_month.month = lead; units = lead; break;
            case TDW_C_INTERVAL_YEAR_TO_MONTH:
                iv.intval.year_month.year = lead;
                iv.intval.year_month.month = random() % 12;
                units = lead * 12ULL + iv.intval.year_month.month;
                break;
            default: {
                SQLUINTEGER* fields[] = {&iv.intval.day_second.day, &iv.intval.day_second.hour,
                                         &iv.intval.day_second.minute,
                                         &iv.intval.day_second.second};
                const uint64_t unit[] = {86400, 3600, 60, 1};
                // first and last index the table above, from 0 for day to 3 for second.
                // DAY_TO_MINUTE covers 0 to 2, and both types that start with minutes fall through
                // to 2.
                const int first = k.type == TDW_C_INTERVAL_DAY || k.type == TDW_C_INTERVAL_DAY_TO_HOUR ||
                                          k.type == TDW_C_INTERVAL_DAY_TO_MINUTE ||
                                          k.type == TDW_C_INTERVAL_DAY_TO_SECOND
                                      ? 0
                                  : k.type == TDW_C_INTERVAL_HOUR ||
                                          k.type == TDW_C_INTERVAL_HOUR_TO_MINUTE ||
                                          k.type == TDW_C_INTERVAL_HOUR_TO_SECOND
                                      ? 1
                                  : k.type == TDW_C_INTERVAL_SECOND ? 3
                                                                    : 2;
                const int last = k.seconds ? 3
                                 : k.type == TDW_C_INTERVAL_DAY_TO_MINUTE ||
                                         k.type == TDW_C_INTERVAL_HOUR_TO_MINUTE ||
                                         k.type == TDW_C_INTERVAL_MINUTE
                                     ? 2
                                 : k.type == TDW_C_INTERVAL_DAY_TO_HOUR || k.type == TDW_C_INTERVAL_HOUR
                                     ? 1
                                     : 0;
                // The leading field takes the large value while the later ones keep within 24 or
                // 60. HOUR_TO_MINUTE with 100 and 30 gives 360000 + 1800 = 361800 seconds.
                for (int i = first; i <= last; ++i) {
                    *fields[i] = i == first ? lead : static_cast<uint32_t>(random() % (i == 1 ? 24 : 60));
                    units += *fields[i] * unit[i];
                }
                // Set for types without seconds too, where micro is 0, so their text must leave
                // the fraction out.
                iv.intval.day_second.fraction = f;
            }
            }
            const std::string source(reinterpret_cast<const char*>(&iv), sizeof(iv));
            char text[64];
            int32_t length = 64;
            RecordingListener listener;
            // The C type is a template argument, so a type known only at run time needs one case
            // for each instantiation. A new entry in kinds needs its own line here as well. length
            // goes in as the room and is afterwards used directly as the text's length, without
            // the decoding CallCToSql does.
            switch (k.type) {
#define PLENTH_INTERVAL_TEXT(T)                                   \
    case T: {                                                     \
        CToSqlFunctor<T, TDW_SQL_VARCHAR> fn;                     \
        fn.m_sourceLeadingPrecision = 9;                          \
        fn.m_sourceFractionalPrecision = p;                       \
        fn.m_targetLength = 64;                                   \
        fn(source.data(), 0, text, length, listener);             \
        break;                                                    \
    }
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_DAY)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_HOUR)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_MINUTE)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_SECOND)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_DAY_TO_HOUR)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_DAY_TO_MINUTE)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_DAY_TO_SECOND)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_HOUR_TO_MINUTE)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_HOUR_TO_SECOND)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_MINUTE_TO_SECOND)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_YEAR)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_MONTH)
                PLENTH_INTERVAL_TEXT(TDW_C_INTERVAL_YEAR_TO_MONTH)
#undef PLENTH_INTERVAL_TEXT
            default: break;
            }
            ASSERT_EQ("-", listener.Joined()) << k.qualifier;
            char expected[48];
            std::snprintf(expected, sizeof(expected), "%s%llu.%06llu", negative ? "-" : "",
                          static_cast<unsigned long long>(units),
                          static_cast<unsigned long long>(micro));
            const std::string literal = "INTERVAL '" + std::string(text, static_cast<size_t>(length)) +
                                        "' " + k.qualifier;
            // Months are counted through year and month because epoch would turn them into seconds
            // by an assumed length of month and year. 14 months reads as 1 year and 2 months, and
            // 1 * 12 + 2 is 14 again.
            const std::string value =
                yearMonth ? "(extract(year FROM " + literal + ") * 12 + extract(month FROM " +
                                literal + "))"
                          : "extract(epoch FROM " + literal + ")";
            rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(n) + ", " +
                    literal + "::text, (" + value + " = " + expected + ")::text)";
        }
        plenth_test::PgServer& server = plenth_test::SharedPgServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        std::string out;
        // The style must be set before the literals are read. Under sql_standard a leading minus
        // covers all fields, so '-1 2:03:04' is -93784 seconds; in other styles only the day would
        // be negative, giving -79016.
        ASSERT_EQ(0, server.Psql("SET IntervalStyle = sql_standard; SELECT t || ' ' || r FROM (VALUES " +
                                     rows + ") AS v(n, t, r) ORDER BY n;",
                                 &out))
            << out.substr(0, 400);
        std::istringstream in(out);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            ++count;
            // The interval's own text may contain spaces, so the verdict is taken from after the
            // last one.
            EXPECT_EQ("true", line.substr(line.rfind(' ') + 1)) << line;
        }
        // Without this count an empty answer would pass, as the loop would have nothing to check.
        EXPECT_EQ(30, count);
    }
}

}  // namespace
}  // namespace functor_test
