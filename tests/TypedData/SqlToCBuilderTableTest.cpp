// The SQL-to-C builder table against the list of supported pairs, every
// filled cell built and run once, and the family cases of the binary,
// date-time, GUID and BIT sources.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <functional>
#include <vector>
#include <string>

#include "EncodingInfo.h"
#include "SqlToCConverterKit.h"
#include "SqlToCExpectedCells.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

// Marks a table cell that has no converter. The table is made with this function's address, and
// the tests compare cells against that address to tell an unfilled cell from a filled one. It
// returns an empty pointer, so calling through such a cell gives nothing that can convert, and a
// loop must test the cell first.
AutoPtr<ISqlToCConverter> Sentinel(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                   IConversionFlagsSource*)
{
    return AutoPtr<ISqlToCConverter>();
}

// Googletest makes a new fixture object for each test, so the flags a test changes in m_env do not
// carry over to the next test through this member.
class SqlToCTableTest : public ::testing::Test {
protected:
    // The source type comes first and the C target second, the same order as in
    // SqlToCCellSupported.
    SqlConverterFactory::SqlToCBuilder Cell(int s, int t) const { return m_table.At(s, t); }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table{&Sentinel};
};

// Compares both ways: a supported pair must have a builder, and an unsupported one must still hold
// the sentinel. A builder put in the wrong cell therefore fails twice, once at the cell it left
// empty and once at the one it took.
TEST_F(SqlToCTableTest, FillsExactlyTheSupportedCells)
{
    int filled = 0;
    int supported = 0;
    for (int s = 0; s < SqlConverterFactory::TABLE_DIMENSION; ++s) {
        for (int t = 0; t < SqlConverterFactory::TABLE_DIMENSION; ++t) {
            const bool expected = SqlToCCellSupported(s, t);
            // Adds the bool as 0 or 1, which counts the list itself independently of what the
            // table holds.
            supported += SqlToCCellSupported(s, t);
            SqlConverterFactory::SqlToCBuilder cell = Cell(s, t);
            if (expected) {
                ++filled;
                // Null is tested apart from the sentinel, since a cell overwritten with null would
                // differ from the sentinel and still not be callable.
                EXPECT_TRUE(cell != &Sentinel && cell != nullptr) << s << ", " << t;
            } else {
                EXPECT_TRUE(cell == &Sentinel) << s << ", " << t;
            }
        }
    }
    // The fixed totals catch a pair added to or dropped from the list and the table together,
    // which the comparison by cell accepts. A deliberate change to the supported pairs has to
    // change both numbers.
    EXPECT_EQ(supported, 888);
    EXPECT_EQ(filled, 888);
}

// One value per source family, and the C length its conversion reports into
// a 128-byte buffer (the fixed size for the fixed-size C types).
void SetValue(int in_source, Source& io_source)
{
    // The type given to As must be the one the source stores its value in, so the integer cases
    // follow the width and signedness of each source type. ExpectedLength depends on the values
    // chosen here, and the two must change together.
    switch (in_source) {
    case 39: case 40: case 41: io_source.SetBytes("abc"); break;
    // The explicit size of 6 is needed because building the string from a plain literal would stop
    // at the first zero byte, after "a".
    case 42: case 43: case 44: io_source.SetBytes(std::string("a\0b\0c\0", 6)); break;
    case 45: io_source.As<unsigned char>() = 1; break;
    case 49: case 50: io_source.As<TDWExactNumericType>() = TDWExactNumericType(1u, 0, 1); break;
    case 51: io_source.As<int8_t>() = 1; break;
    case 52: io_source.As<uint8_t>() = 1; break;
    case 53: io_source.As<int16_t>() = 1; break;
    case 54: io_source.As<uint16_t>() = 1; break;
    case 55: io_source.As<int32_t>() = 1; break;
    case 56: io_source.As<uint32_t>() = 1; break;
    case 57: io_source.As<int64_t>() = 1; break;
    case 58: io_source.As<uint64_t>() = 1; break;
    case 59: io_source.As<float>() = 1.0f; break;
    case 60: case 61: io_source.As<double>() = 1.0; break;
    case 46: case 47: case 48: io_source.SetBytes("\x01\xAB\xFF"); break;
    case 62: io_source.As<TDWDate>() = TDWDate(2024, 2, 29); break;
    // The fraction is zero so that the conversion into C TIME drops nothing. With a fraction it
    // reports 01S07, as the family case for that target shows, while the loop over the cells
    // expects no state here.
    case 63: io_source.As<TDWTime>() = TDWTime(12, 34, 56, 0); break;
    // Midnight for the same reason: a time of day would be lost on the way to C DATE and give
    // 01S07.
    case 64: io_source.As<TDWTimestamp>() = TDWTimestamp(2024, 2, 29, 0, 0, 0, 0); break;
    case 78: io_source.As<TDWGuid>() = TDWGuid("12345678-9abc-def0-1234-56789abcdef0", true); break;
    default:
        // The intervals hold zero, as made.
        if (in_source < 65 || in_source > 77)
            FAIL() << "no value for source " << in_source;
    }
}

// Character text into a non-character target, and the interval sources:
// their values per target are the family cases'; here every cell only has
// to convert within its buffer.
bool ValueChecked(int s, int t)
{
    // For the character sources this leaves the two character targets, where "abc" has a known
    // length. It is not a date or a number, so the other targets have no plain success to expect.
    if (s >= 39 && s <= 44)
        return t == 0 || t == 2;
    return s < 65 || s > 77;
}

// Bytes of the fixed-size C types a number can go to. Codes not listed count as intervals and give
// 28, so a caller has to deal with the targets 0, 2 and 3, whose length depends on the source,
// before it calls.
int32_t SizeOfCNumber(int in_target)
{
    switch (in_target) {
    case 1: case 5: case 6: case 7: return 1;
    case 10: case 11: case 12: return 2;
    case 13: case 14: case 15: case 16: return 4;
    case 8: case 9: case 17: return 8;
    case 4: return 19;
    default: return 28;  // the intervals
    }
}

// Gives the length for exactly the value SetValue stores, in bytes and without a terminator. It is
// asked just for the pairs that ValueChecked lets through, which is why the character branch can
// treat a target other than 0 as wide text.
int32_t ExpectedLength(int s, int t)
{
    const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(ENC_UTF_16LE);
    if (s >= 39 && s <= 44)
        return t == 0 ? 3 : 3 * unit;
    if (s >= 49 && s <= 61) {  // the numbers, all holding 1
        // The value 1 prints as a single digit in every number type, including the floating-point
        // ones.
        if (t == 0) return 1;
        if (t == 2) return unit;
        // The size of the stored image by source: 68 for the exact numerics, then 1, 2, 4 or 8.
        // The || binds before the ?:, so source 59 fails the first three tests, meets s == 59 and
        // gives 4, while 57, 58, 60 and 61 fall through to 8.
        if (t == 3) return s <= 50 ? 68 : s <= 52 ? 1 : s <= 54 ? 2 : s <= 56 || s == 59 ? 4 : 8;
        return SizeOfCNumber(t);
    }
    switch (s) {
    case 45:
        if (t == 0 || t == 3) return 1;
        if (t == 2) return unit;
        return SizeOfCNumber(t);
    case 46: case 47: case 48:
        // Three bytes become two hex digits apiece, so 6 characters. The remaining target takes
        // the 3 bytes as they are.
        return t == 0 ? 6 : t == 2 ? 6 * unit : 3;
    case 62:
        // "2024-02-29" has 10 characters. A timestamp takes 16 bytes, and both C DATE and the
        // binary form take 6.
        return t == 0 ? 10 : t == 2 ? 10 * unit : t == 20 ? 16 : 6;
    case 63:
        // "12:34:56" has 8 characters. The binary form is 10 bytes and so differs from C TIME,
        // which is 6.
        return t == 0 ? 8 : t == 2 ? 8 * unit : t == 3 ? 10 : t == 20 ? 16 : 6;
    case 64:
        // 19 characters is "2024-02-29 00:00:00" with no fraction part.
        return t == 0 ? 19 : t == 2 ? 19 * unit : (t == 3 || t == 20) ? 16 : 6;
    case 78:
        // The binary length, 20, is not the 16 bytes of the C GUID, so the two targets need
        // separate answers.
        return t == 0 ? 36 : t == 2 ? 36 * unit : t == 3 ? 20 : 16;
    }
    // Reached by a source that has no branch above. It matches none of the lengths expected here,
    // so such a source fails the comparison instead of passing unnoticed.
    return -1;
}

// Targets with two or more fields, such as 26 for hour to minute or 33 for year to month. A single
// number cannot say how to fill several fields, so numbers and bits are refused there with 22015.
bool MultiFieldInterval(int t)
{
    return t == 22 || t == 23 || t == 24 || t == 26 || t == 27 || t == 29 || t == 33;
}

// Runs one converter twice on the same target, first with a null and then with a value. The null
// has to come first, because the buffer can be shown to be untouched only until a value has been
// written to it.
TEST_F(SqlToCTableTest, EveryFilledCellBuildsAndConverts)
{
    int built = 0;
    for (int s = 0; s < SqlConverterFactory::TABLE_DIMENSION; ++s) {
        for (int t = 0; t < SqlConverterFactory::TABLE_DIMENSION; ++t) {
            SqlConverterFactory::SqlToCBuilder cell = Cell(s, t);
            if (cell == &Sentinel)
                continue;
            // The builder is reached through a table of pointers, so the trace with the two codes
            // is what tells one failing cell from another.
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            Source source = m_env.MakeSource(s);
            Target target(m_env.m_cMeta, t, 128);
            AutoPtr<ISqlToCConverter> converter = cell(*source.meta, target.Meta(), nullptr);
            // An assertion that ends the test, because the next steps call through the pointer.
            ASSERT_NE(converter.Get(), nullptr);
            ++built;

            source.data->SetNull(true);
            // No conversion reports -5, so finding it again afterwards proves that a null leaves
            // the length alone and sets just the null mark.
            target.data.SetConvertedLength(-5);
            EXPECT_EQ(converter->Convert(*source.data, target.data), nullptr);
            EXPECT_TRUE(target.data.IsNull());
            EXPECT_EQ(target.data.GetConvertedLength(), -5);
            EXPECT_TRUE(target.Untouched());

            // The target still carries the null mark from the first conversion. The later check
            // that it is not null therefore also shows that converting a value clears the mark.
            source.data->SetNull(false);
            SetValue(s, source);
            AutoPtr<ConversionResult> result(converter->Convert(*source.data, target.data));
            // A fixed-size C type has its own capacity and disregards the 128 asked for. The
            // canary offset is the larger of the two.
            const int32_t capacity = target.Meta().IsFixedLength() ? target.Meta().GetFixedCapacity() : 128;
            EXPECT_TRUE(target.CanaryIntact(static_cast<size_t>(std::max<int32_t>(capacity, 128))));
            // Placed after the canary check, so that cells without an expected value are still
            // built, run with a null and a value, and checked for their bounds.
            if (!ValueChecked(s, t))
                continue;
            // Sources 45 to 61 are BIT and the numbers. Their conversion into a multi-field
            // interval is refused, yet the length is still reported, as the capacity of the
            // target.
            const bool refused = s >= 45 && s <= 61 && MultiFieldInterval(t);
            EXPECT_EQ(CheckedState(result.Get()), refused ? "22015" : "");
            EXPECT_FALSE(target.data.IsNull());
            EXPECT_EQ(target.data.GetConvertedLength(), refused ? capacity : ExpectedLength(s, t));
        }
    }
    // Keeps the test from passing when the loop skipped every cell and so checked nothing.
    EXPECT_GT(built, 0);
}

// One family case: a value into a target, the bytes written, the length and
// the SQLSTATE reported.
struct FamilyCase {
    // Shown in the trace of a failure, which is the way to find the row in these long tables.
    const char* name;
    int source;
    // Runs before the converter is built, so it may set the source's metadata as well as its
    // value, as SetTimestampFine does with the precision.
    std::function<void(Source&)> value;
    int target;
    // The buffer size for text and binary targets. Fixed-size targets disregard it, so their rows
    // mostly pass 0.
    uint32_t octetLength;
    // Runs on the target's metadata before the build, which is when a converter takes its
    // precision, scale and leading precision.
    std::function<void(SqlCTypeMetadata&)> tweak;
    // As much of the buffer is compared as this string is long, so a terminator is checked only
    // where the row spells it out. A row whose text holds zero bytes needs the std::string
    // constructor with a size, or the rest is lost.
    std::string bytes;  // expected at the buffer's start; "" when nothing is written, "*" unchecked
    int32_t length;     // kAnyLength: unchecked
    // Empty for success. The ODBC states used are 01004 for cut text or bytes, 01S07 for a dropped
    // fraction, 22003 for a value out of range, 22008 for an invalid date or time, 22015 for an
    // interval field overflow and 22018 for text that cannot be read as the target type.
    const char* state;
};

// UTF-16LE made by putting a zero after each byte, so "AB" becomes 41 00 42 00. This holds for
// code points up to 0xFF. No terminator is added, and rows that expect one append two zero bytes.
std::string U16(const std::string& in_text)
{
    std::string out;
    for (char c : in_text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The size is passed explicitly so that zero bytes inside the data are kept.
std::string Bytes(const void* in_data, size_t in_size)
{
    return std::string(static_cast<const char*>(in_data), in_size);
}

// RunCases calls the tweak without testing it, and calling an empty std::function throws, so rows
// with nothing to change pass this.
const std::function<void(SqlCTypeMetadata&)> kNoTweak = [](SqlCTypeMetadata&) {};
// A real length is not negative, so this value cannot be mistaken for an expected one.
const int32_t kAnyLength = INT32_MIN;

void SetBinary(Source& s) { s.SetBytes("\x01\xAB\xFF"); }
void SetBitOne(Source& s) { s.As<unsigned char>() = 1; }
void SetGuid(Source& s) { s.As<TDWGuid>() = TDWGuid("12345678-9abc-def0-1234-56789abcdef0", true); }
// The column keeps three digits while the value carries nine. A conversion that follows the column
// has to turn 123456789 into 123000000.
void SetTimestampFine(Source& s)
{
    s.meta->SetPrecision(3);
    s.As<TDWTimestamp>() = TDWTimestamp(2024, 2, 29, 12, 34, 56, 123456789);
}

// Lays out a C interval by hand: the type code at offset 0, the sign at 4, left zero for positive,
// and the first field at 8. The other bytes stay zero and are compared too, so a converter has to
// clear the fields it does not use.
std::string Interval(int in_code, uint32_t in_day)
{
    unsigned char raw[28] = {};
    const int32_t code = in_code;
    std::memcpy(raw, &code, 4);
    std::memcpy(raw + 8, &in_day, 4);
    return Bytes(raw, 28);
}

// Builds and runs a row in the order the converters need: source value and metadata, target tweak,
// build, convert. The tweak has to precede the build, since a converter does not look at the
// metadata again afterwards.
void RunCases(const std::vector<FamilyCase>& in_cases, ConverterEnvironment& io_env,
              const FilledSqlToCTable& in_table)
{
    for (const FamilyCase& c : in_cases) {
        SCOPED_TRACE(c.name);
        Source source = io_env.MakeSource(c.source);
        c.value(source);
        Target target(io_env.m_cMeta, c.target, c.octetLength);
        c.tweak(target.Meta());
        SqlConverterFactory::SqlToCBuilder cell = in_table.At(c.source, c.target);
        // Ends this function, so the rows after a cell without a builder are not run.
        ASSERT_TRUE(cell != &Sentinel && cell != nullptr);
        AutoPtr<ISqlToCConverter> converter = cell(*source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> result(converter->Convert(*source.data, target.data));
        EXPECT_EQ(CheckedState(result.Get()), c.state);
        if (c.length != kAnyLength) {
            EXPECT_EQ(target.data.GetConvertedLength(), c.length);
        }
        if (c.bytes.empty()) {
            // An empty expectation is the strong one: the conversion may not have written
            // anything, even when it reports a length.
            EXPECT_TRUE(target.Untouched());
        } else if (c.bytes != "*") {
            EXPECT_EQ(Bytes(target.Bytes(), c.bytes.size()), c.bytes);
        }
        // The unchecked mark "*" is not data, so its own length must not count as written bytes.
        const size_t written = c.bytes == "*" ? 0 : c.bytes.size();
        // The bytes a conversion may use. For a C GUID with an octet length of 3 the limit is its
        // capacity, since all 16 bytes are written regardless.
        const size_t limit = target.Meta().IsFixedLength()
                                 ? static_cast<size_t>(target.Meta().GetFixedCapacity())
                                 : c.octetLength;
        EXPECT_TRUE(target.CanaryIntact(std::max(limit, written)));
    }
}

// Upper case, although SetGuid parses lower-case digits: the text output has its own fixed case.
const char kGuidText[] = "12345678-9ABC-DEF0-1234-56789ABCDEF0";

// Two rules for a short buffer meet here. Binary is cut and reports the full length: in 6 bytes,
// 01ABFF gives five digits and a terminator, length 6 and 01004. GUID and BIT text is refused
// whole with 22003, nothing is written, and the length is the buffer's own size, such as 36 for
// the GUID that needs 37.
TEST_F(SqlToCTableTest, FamilyCases)
{
    // The value of SetTimestampFine once cut to the column's three digits.
    const TDWTimestamp fineCut(2024, 2, 29, 12, 34, 56, 123000000);
    const TDWDate leapDay(2024, 2, 29);
    // Wide text differs by family when the metadata says UTF-32. A date follows the metadata, so
    // 10 characters take 40 bytes. Binary and BIT ignore it and write UTF-16, so 01ABFF takes 12.
    // A timestamp follows the column's precision of 3 even when the target asks for 0 or 9 digits.
    const std::vector<FamilyCase> cases = {
        {"binary hex", 47, SetBinary, 0, 7, kNoTweak, std::string("01ABFF\0", 7), 6, ""},
        {"binary hex cut", 46, SetBinary, 0, 6, kNoTweak, std::string("01ABF\0", 6), 6, "01004"},
        {"binary wide hex in the driver-manager encoding", 47, SetBinary, 2, 64,
         [](SqlCTypeMetadata& m) { m.SetEncoding(ENC_UTF_32LE); }, U16("01ABFF") + std::string(2, '\0'),
         12, ""},
        {"binary bytes cut", 48, SetBinary, 3, 2, kNoTweak, "\x01\xAB", 3, "01004"},
        {"date wide text in the metadata's encoding", 62,
         [](Source& s) { s.As<TDWDate>() = TDWDate(2024, 2, 29); }, 2, 64,
         [](SqlCTypeMetadata& m) { m.SetEncoding(ENC_UTF_32LE); },
         std::string("2\0\0\0" "0\0\0\0" "2\0\0\0" "4\0\0\0", 16), 40, ""},
        {"date binary short", 62, [](Source& s) { s.As<TDWDate>() = TDWDate(2024, 2, 29); }, 3, 5,
         kNoTweak, "", 5, "22003"},
        {"date to timestamp", 62, [](Source& s) { s.As<TDWDate>() = TDWDate(2024, 2, 29); }, 20, 0,
         kNoTweak, Bytes(&leapDay, 6) + std::string(10, '\0'), 16, ""},
        {"time to C TIME drops the fraction", 63,
         [](Source& s) { s.As<TDWTime>() = TDWTime(1, 2, 3, 500); }, 19, 0, kNoTweak,
         std::string("\x01\0\x02\0\x03\0", 6), 6, "01S07"},
        {"invalid time", 63, [](Source& s) { s.As<TDWTime>().Hour = 25; }, 19, 0,
         kNoTweak, "", 6, "22008"},
        {"timestamp text without target precision", 64, SetTimestampFine, 0, 64,
         [](SqlCTypeMetadata& m) { m.SetPrecision(0); }, std::string("2024-02-29 12:34:56.123\0", 24),
         23, ""},
        {"timestamp cut to the column's precision", 64, SetTimestampFine, 20, 0,
         [](SqlCTypeMetadata& m) { m.SetPrecision(9); }, Bytes(&fineCut, 16), 16, "01S07"},
        {"timestamp to date", 64, SetTimestampFine, 18, 0, kNoTweak, Bytes(&leapDay, 6), 6, "01S07"},
        {"guid text needs 37 bytes", 78, SetGuid, 0, 36, kNoTweak, "", 36, "22003"},
        {"guid text", 78, SetGuid, 0, 37, kNoTweak, std::string(kGuidText) + '\0', 36, ""},
        {"guid wide text", 78, SetGuid, 2, 74, kNoTweak, U16(kGuidText) + std::string(2, '\0'), 72, ""},
        {"guid whatever the octet length", 78, SetGuid, 34, 3, kNoTweak,
         "\x78\x56\x34\x12\xbc\x9a\xf0\xde\x12\x34\x56\x78\x9a\xbc\xde\xf0", 16, ""},
        {"bit text needs two bytes", 45, SetBitOne, 0, 1, kNoTweak, "", 1, "22003"},
        {"bit text", 45, SetBitOne, 0, 2, kNoTweak, std::string("1\0", 2), 1, ""},
        {"bit wide text in the driver-manager encoding", 45, SetBitOne, 2, 8,
         [](SqlCTypeMetadata& m) { m.SetEncoding(ENC_UTF_32LE); }, std::string("1\0\0\0", 4), 2, ""},
        {"bit to a day with no digits allowed", 45, SetBitOne, 21, 0,
         [](SqlCTypeMetadata& m) { m.SetLengthOrIntervalPrecision(0); }, Interval(SQL_IS_DAY, 0), 28,
         "22015"},
        {"bit to a day", 45, SetBitOne, 21, 0, kNoTweak, Interval(SQL_IS_DAY, 1), 28, ""},
        {"bit to hour-minute", 45, SetBitOne, 26, 0, kNoTweak, "", 28, "22015"},
        {"bit to numeric", 45, SetBitOne, 4, 0, kNoTweak,
         std::string("\x01\x00\x01\x01", 4) + std::string(15, '\0'), 19, ""},
    };
    // The two refusals of a BIT differ in what they leave behind. With a leading precision of 0,
    // the day interval is written with its type code and a zero field. An hour-to-minute target is
    // not touched at all. Both report 22015 and length 28.
    RunCases(cases, m_env, m_table);
}

// A time into C TIMESTAMP takes today's local date and is cut to the
// target's precision, whatever the column's.
TEST_F(SqlToCTableTest, TimeToTimestampTakesTodayAndTheTargetPrecision)
{
    Source time = m_env.MakeSource(63);
    // The column's precision is set to the full nine digits, so a cut can come from the target's 2
    // alone.
    time.meta->SetPrecision(9);
    time.As<TDWTime>() = TDWTime(23, 59, 58, 987654321);
    Target target(m_env.m_cMeta, 20, 0);
    target.Meta().SetPrecision(2);
    AutoPtr<ISqlToCConverter> converter = Cell(63, 20)(*time.meta, target.Meta(), nullptr);

    // Reads the local date the way the expected result needs it: tm_year counts from 1900 and
    // tm_mon from 0, hence the two additions.
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return TDWDate(static_cast<int16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_mday));
    };
    // The date is read before and after the conversion, because midnight may pass in between. The
    // result has to match one of the two.
    const TDWDate before = today();
    AutoPtr<ConversionResult> result(converter->Convert(*time.data, target.data));
    const TDWDate after = today();
    EXPECT_EQ(CheckedState(result.Get()), "01S07");
    EXPECT_EQ(target.data.GetConvertedLength(), 16);
    TDWTimestamp got;
    // Copied out as a value, since the target buffer is raw bytes.
    std::memcpy(&got, target.Bytes(), sizeof got);
    const bool dateMatches = (got.Year == before.Year && got.Month == before.Month && got.Day == before.Day) ||
                             (got.Year == after.Year && got.Month == after.Month && got.Day == after.Day);
    EXPECT_TRUE(dateMatches) << got.Year << "-" << got.Month << "-" << got.Day;
    EXPECT_EQ(got.Hour, 23);
    EXPECT_EQ(got.Minute, 59);
    EXPECT_EQ(got.Second, 58);
    // Cut and not rounded: 987654321 at two digits gives .98, where rounding would give .99.
    EXPECT_EQ(got.Fraction, 980000000u);
}

}  // namespace

namespace {

// The value is captured by copy because the closure runs later, inside RunCases. T has to be the
// type the source stores, so rows with a plain literal name it, as in Holding<int16_t>(-12345).
template <typename T>
std::function<void(Source&)> Holding(T in_value)
{
    return [in_value](Source& s) { s.As<T>() = in_value; };
}

// The value is the magnitude with the decimal point moved left by the scale, so 123456 with scale
// 3 is 123.456. The sign is given apart, as 1 or -1.
std::function<void(Source&)> Exact(unsigned long long in_magnitude, int in_scale, short in_sign)
{
    return [=](Source& s) { s.As<TDWExactNumericType>() = TDWExactNumericType(in_magnitude, in_scale, in_sign); };
}

// Precision counts all digits and scale those after the point, so (5, 2) leaves three digits
// before it and (4, 2) leaves two.
std::function<void(SqlCTypeMetadata&)> PrecisionScale(int16_t in_precision, int16_t in_scale)
{
    return [=](SqlCTypeMetadata& m) {
        m.SetPrecision(in_precision);
        m.SetScale(in_scale);
    };
}

// Sets how many digits the leading field of an interval target may have. Without it the rows show
// a limit of two: 99 days pass and 100 give 22015.
std::function<void(SqlCTypeMetadata&)> Leading(uint32_t in_precision)
{
    return [=](SqlCTypeMetadata& m) { m.SetLengthOrIntervalPrecision(in_precision); };
}

// The 19 bytes of a C NUMERIC: precision, scale, sign, value little-endian.
std::string CNumeric(int in_precision, int in_scale, bool in_positive, uint64_t in_value)
{
    std::string out(19, '\0');
    out[0] = static_cast<char>(in_precision);
    out[1] = static_cast<char>(in_scale);
    // The sign byte is 1 for positive and 0 for negative, unlike the interval, where 1 marks a
    // negative value.
    out[2] = in_positive ? 1 : 0;
    // Fills the low eight of the sixteen value bytes, least significant first, and leaves the rest
    // zero. 12345 is 0x3039 and is stored as 39 30.
    for (int i = 0; i < 8; ++i)
        out[3 + i] = static_cast<char>((in_value >> (8 * i)) & 0xFF);
    return out;
}

// Sets the low byte of the sign field at offset 4. It works on its own copy, so the positive image
// passed in is unchanged.
std::string Negative(std::string in_interval)
{
    in_interval[4] = 1;
    return in_interval;
}

}  // namespace

// The numeric rows pin the edge of the precision. 123.456 into (5, 2) drops a digit, stores 12345
// and reports 01S07; into (4, 2) three integer digits do not fit and nothing is written. 999 in
// (5, 2) becomes 99900, five digits, while 1000 would need six.
TEST_F(SqlToCTableTest, NumberFamilyCases)
{
    // The extreme whose magnitude does not fit in a positive int64_t, so a conversion that simply
    // negates the value before printing would overflow.
    const int64_t smallest = INT64_MIN;
    const uint64_t largest = UINT64_MAX;
    // A named variable because the expected image is read from its address.
    const double one = 1.0;
    const std::vector<FamilyCase> cases = {
        {"numeric 123.456 to NUMERIC(5,2)", 49, Exact(123456, 3, 1), 4, 0, PrecisionScale(5, 2),
         CNumeric(5, 2, true, 12345), 19, "01S07"},
        {"numeric 123.456 to NUMERIC(4,2)", 50, Exact(123456, 3, 1), 4, 0, PrecisionScale(4, 2), "", 19,
         "22003"},
        {"numeric image needs 68 bytes", 49, Exact(1, 0, 1), 3, 67, kNoTweak, "", 67, "22003"},
        {"numeric to a day", 50, Exact(12, 0, -1), 21, 0, kNoTweak, Negative(Interval(SQL_IS_DAY, 12)), 28, ""},
        {"numeric to hour-minute", 49, Exact(0, 0, 1), 26, 0, kNoTweak, "", 28, "22015"},
        {"smallest sbigint in 21 bytes", 57, Holding(smallest), 0, 21, kNoTweak,
         std::string("-9223372036854775808\0", 21), 20, ""},
        // Too short: the sign and the digits from the least significant one, unterminated.
        {"smallest sbigint in 20 bytes", 57, Holding(smallest), 0, 20, kNoTweak, "-8085774586302733229", 20,
         "22003"},
        {"largest ubigint in 20 bytes", 58, Holding(largest), 0, 20, kNoTweak, "51615590737044764481", 20,
         "22003"},
        {"integer text in no room", 55, Holding<int32_t>(5), 0, 0, kNoTweak, "", 0, "22003"},
        {"largest ubigint as UTF-16", 58, Holding(largest), 2, 42, kNoTweak,
         U16("18446744073709551615") + std::string(2, '\0'), 40, ""},
        {"sbigint image in 4 bytes", 57, Holding<int64_t>(7), 3, 4, kNoTweak, "", 4, "22003"},
        {"integer beyond NUMERIC(3,0)", 55, Holding<int32_t>(12345), 4, 0, PrecisionScale(3, 0), "", 19,
         "22003"},
        {"negative integer beyond NUMERIC(3,0)", 53, Holding<int16_t>(-12345), 4, 0, PrecisionScale(3, 0), "",
         19, "22003"},
        {"999 in NUMERIC(5,2)", 54, Holding<uint16_t>(999), 4, 0, PrecisionScale(5, 2),
         CNumeric(5, 2, true, 99900), 19, ""},
        {"1000 beyond NUMERIC(5,2)", 56, Holding<uint32_t>(1000), 4, 0, PrecisionScale(5, 2), "", 19, "22003"},
        {"99 days", 51, Holding<int8_t>(99), 21, 0, kNoTweak, Interval(SQL_IS_DAY, 99), 28, ""},
        {"-99 days", 51, Holding<int8_t>(-99), 21, 0, kNoTweak, Negative(Interval(SQL_IS_DAY, 99)), 28, ""},
        {"100 days in two digits", 52, Holding<uint8_t>(100), 21, 0, kNoTweak, "*", 28, "22015"},
        {"zero days in no digits", 55, Holding<int32_t>(0), 21, 0, Leading(0), "*", 28, "22015"},
        {"sbigint to minute-second", 57, Holding<int64_t>(0), 29, 0, kNoTweak, "", 28, "22015"},
        {"double image in 7 bytes", 61, Holding(one), 3, 7, kNoTweak, "", 7, "22003"},
        {"double image in 8 bytes", 60, Holding(one), 3, 8, kNoTweak, Bytes(&one, 8), 8, ""},
        {"real image in 4 bytes", 59, Holding(1.5f), 3, 4, kNoTweak, std::string("\x00\x00\xc0\x3f", 4), 4, ""},
        {"123 days in two digits", 61, Holding(123.0), 21, 0, kNoTweak, "*", 28, "22015"},
        {"123 days in three digits", 59, Holding(123.0f), 21, 0, Leading(3), Interval(SQL_IS_DAY, 123), 28, ""},
        {"real text of seven digits", 59, Holding(0.1f), 0, 32, kNoTweak, std::string("0.1\0", 4), 3, ""},
        {"double text of fifteen digits", 61, Holding(0.1), 2, 64,
         [](SqlCTypeMetadata& m) { m.SetEncoding(ENC_UTF_32LE); },
         std::string("0\0\0\0.\0\0\0" "1\0\0\0\0\0\0\0", 16), 12, ""},
    };
    // The last two text rows fix the digits used: 0.1f at seven digits prints as 0.1, where more
    // digits would show its binary rounding error. The double row also shows that number text
    // follows the metadata's encoding: three characters in UTF-32 are 12 bytes, and the terminator
    // is four more.
    RunCases(cases, m_env, m_table);
}

// Exact-number text takes both flags from the passed source when there is
// one (the metadata's is asked all the same); integer and floating-point
// text takes none.
TEST_F(SqlToCTableTest, NumberTextFlags)
{
    Source half = m_env.MakeSource(49);
    // Magnitude 5 with scale 1 is 0.5, a value whose text shows whether the leading zero is kept.
    half.As<TDWExactNumericType>() = TDWExactNumericType(5ull, 1, 1);
    SettableFlags passed;
    passed.keepLeadingZero = true;
    struct Case {
        int target;
        bool usePassed;
        std::string bytes;
    } cases[] = {
        {0, true, std::string("0.5\0", 4)},
        {0, false, std::string(".5\0", 3)},
        {2, true, U16("0.5") + std::string(2, '\0')},
        {2, false, U16(".5") + std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        // Reset for each build, so the count below belongs to one converter.
        m_env.m_metaFlags.asked = 0;
        Target target(m_env.m_cMeta, c.target, 32);
        AutoPtr<ISqlToCConverter> converter =
            Cell(49, c.target)(*half.meta, target.Meta(), c.usePassed ? &passed : nullptr);
        // Read before Convert runs, so both questions are known to be asked while building, even
        // when a passed source decides the answer.
        EXPECT_EQ(m_env.m_metaFlags.asked, 2);
        AutoPtr<ConversionResult> r(converter->Convert(*half.data, target.data));
        EXPECT_EQ(Bytes(target.Bytes(), c.bytes.size()), c.bytes) << c.target << c.usePassed;
    }

    // Both counters start from zero, so their sum shows that neither source was asked. Building is
    // enough for this, and nothing is converted.
    passed.asked = 0;
    m_env.m_metaFlags.asked = 0;
    Source integer = m_env.MakeSource(55);
    Source real = m_env.MakeSource(61);
    Target target(m_env.m_cMeta, 0, 32);
    AutoPtr<ISqlToCConverter> a = Cell(55, 0)(*integer.meta, target.Meta(), &passed);
    AutoPtr<ISqlToCConverter> b = Cell(61, 0)(*real.meta, target.Meta(), &passed);
    EXPECT_EQ(passed.asked + m_env.m_metaFlags.asked, 0);
}

// A C DEFAULT target reaches the builder of the source's default C type
// with its own metadata: a REAL still reports the 4 bytes of a C FLOAT.
TEST_F(SqlToCTableTest, DefaultTargetMetadataGoesToTheDefaultTypesBuilder)
{
    // The metadata says type 35 with an octet length of 100, but the cell used is that of C FLOAT.
    // A converter that trusted the metadata's length would report 100 instead of 4.
    Source real = m_env.MakeSource(59);
    real.As<float>() = 2.5f;
    Target target(m_env.m_cMeta, 35, 100);
    AutoPtr<ISqlToCConverter> converter = Cell(59, 16)(*real.meta, target.Meta(), nullptr);
    AutoPtr<ConversionResult> r(converter->Convert(*real.data, target.data));
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_EQ(target.data.GetConvertedLength(), 4);
    float got = 0;
    std::memcpy(&got, target.Bytes(), 4);
    EXPECT_EQ(got, 2.5f);
}

namespace {

// The bytes and length a built converter gives for the source's value.
std::string Output(const FilledSqlToCTable& in_table, ConverterEnvironment& io_env, Source& io_source,
                   int in_target, IConversionFlagsSource* in_flags)
{
    // A new target for every call. The comparison covers all 64 bytes, written or not, so two
    // outputs are equal only if their targets started out with the same contents.
    Target target(io_env.m_cMeta, in_target, 64);
    SqlConverterFactory::SqlToCBuilder cell =
        in_table.At(io_source.meta->GetTDWType(), in_target);
    AutoPtr<ISqlToCConverter> converter = cell(*io_source.meta, target.Meta(), in_flags);
    AutoPtr<ConversionResult> r(converter->Convert(*io_source.data, target.data));
    // State, length and bytes go into one string, so a single comparison covers all three, and
    // refused conversions can be compared like successful ones.
    return CheckedState(r.Get()) + "|" + std::to_string(target.data.GetConvertedLength()) + "|" +
           Bytes(target.Bytes(), 64);
}

}  // namespace

// A passed flags source decides both number-text flags: its output equals
// that of metadata flags with the same answers, for zero and for a fraction.
TEST_F(SqlToCTableTest, PassedFlagsDecideBothNumberTextFlags)
{
    Source value = m_env.MakeSource(50);
    for (unsigned long long magnitude : {0ull, 5ull}) {
        // With scale 2 the two values are 0 and 0.05, which cover the zero case and the leading
        // zero of a fraction.
        value.As<TDWExactNumericType>() = TDWExactNumericType(magnitude, 2, 1);
        for (int target : {0, 2}) {
            // Counts through the four combinations of the two flags: bit 0 is keepLeadingZero and
            // bit 1 is truncateZero.
            for (int bits = 0; bits < 4; ++bits) {
                SettableFlags passed;
                passed.keepLeadingZero = bits & 1;
                passed.truncateZero = bits & 2;
                // The metadata flags are set to the opposite answers first. A builder that took
                // either flag from the wrong source would then see the wrong value.
                m_env.m_metaFlags.keepLeadingZero = !passed.keepLeadingZero;
                m_env.m_metaFlags.truncateZero = !passed.truncateZero;
                const std::string withPassed = Output(m_table, m_env, value, target, &passed);
                // Now the metadata gives the same answers and no source is passed. The flags must
                // be set before Output is called, because Output builds the converter.
                m_env.m_metaFlags.keepLeadingZero = passed.keepLeadingZero;
                m_env.m_metaFlags.truncateZero = passed.truncateZero;
                EXPECT_EQ(withPassed, Output(m_table, m_env, value, target, nullptr))
                    << magnitude << " " << target << " " << bits;
            }
        }
    }
}

// DECIMAL converts as NUMERIC into every target.
TEST_F(SqlToCTableTest, DecimalConvertsAsNumeric)
{
    Source numeric = m_env.MakeSource(49);
    Source decimal = m_env.MakeSource(50);
    // One negative value with a fraction and one small whole number, so the targets that drop
    // digits, refuse a sign or accept the value are compared as well.
    for (const TDWExactNumericType& v :
         {TDWExactNumericType(123456ull, 3, -1), TDWExactNumericType(7ull, 0, 1)}) {
        numeric.As<TDWExactNumericType>() = v;
        decimal.As<TDWExactNumericType>() = v;
        // Stops at 34 and so leaves out 35, the C DEFAULT target.
        for (int t = 0; t <= 34; ++t) {
            if (!SqlToCCellSupported(49, t))
                continue;
            EXPECT_EQ(Output(m_table, m_env, numeric, t, nullptr), Output(m_table, m_env, decimal, t, nullptr))
                << t;
        }
    }
}

namespace {

std::function<void(Source&)> Text(const std::string& in_bytes)
{
    return [in_bytes](Source& s) { s.SetBytes(in_bytes); };
}

// The zero comes before each byte, so "1" is 00 31. The source's encoding has to be set to
// UTF_16BE to match.
std::string U16BE(const std::string& in_text)
{
    std::string out;
    for (char c : in_text) {
        out += '\0';
        out += c;
    }
    return out;
}

// Sets the number of fraction digits the target keeps and leaves the scale as it is.
std::function<void(SqlCTypeMetadata&)> Precision(int16_t in_precision)
{
    return [=](SqlCTypeMetadata& m) { m.SetPrecision(in_precision); };
}

std::string DaySecond(SQLINTERVAL in_code, bool in_negative, uint32_t in_day, uint32_t in_hour,
                      uint32_t in_minute, uint32_t in_second, uint32_t in_fraction)
{
    SQL_INTERVAL_STRUCT v;
    // Clears the padding and the fields not set below. The whole structure is compared byte by
    // byte, so leftover stack contents would make equal intervals differ.
    std::memset(&v, 0, sizeof v);
    v.interval_type = in_code;
    v.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    v.intval.day_second.day = in_day;
    v.intval.day_second.hour = in_hour;
    v.intval.day_second.minute = in_minute;
    v.intval.day_second.second = in_second;
    v.intval.day_second.fraction = in_fraction;
    return Bytes(&v, sizeof v);
}

// Uses the other half of the union. It is shorter than the day-to-second part, so the cleared
// bytes behind the month are part of what is compared.
std::string YearMonth(SQLINTERVAL in_code, bool in_negative, uint32_t in_year, uint32_t in_month)
{
    SQL_INTERVAL_STRUCT v;
    std::memset(&v, 0, sizeof v);
    v.interval_type = in_code;
    v.interval_sign = in_negative ? SQL_TRUE : SQL_FALSE;
    v.intval.year_month.year = in_year;
    v.intval.year_month.month = in_month;
    return Bytes(&v, sizeof v);
}

std::function<void(Source&)> Field(uint32_t in_value, bool in_negative = false)
{
    return [=](Source& s) { s.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(in_value, in_negative); };
}

// Also sets the source's precision, because the fraction counts units of its last digit: 7 at
// three digits is .007. With 0 digits the text has no fraction at all.
std::function<void(Source&)> Seconds(uint32_t in_second, uint32_t in_fraction, int16_t in_digits = 6)
{
    return [=](Source& s) {
        s.meta->SetPrecision(in_digits);
        s.As<TDWSecondInterval>() = TDWSecondInterval(in_second, in_fraction, false);
    };
}

// Compares the object's own bytes, so it suits types without padding.
template <typename T>
std::string Image(const T& in_value)
{
    return Bytes(&in_value, sizeof in_value);
}

// U+20AC in UTF-16LE. It lies above 0xFF and so has no single narrow byte, which makes the
// conversions that first narrow the text report 22018.
const std::string kEuro("\xAC\x20", 2);

}  // namespace

// Character text into the non-character C types, narrow and wide.
TEST_F(SqlToCTableTest, CharacterFamilyCases)
{
    // The expected numbers are variables of the exact C type, so that their images have the right
    // width.
    const int32_t v123 = 123;
    const int32_t v12 = 12;
    const float oneHalf = 1.5f;
    const TDWTimestamp fineCut(2024, 2, 29, 12, 34, 56, 123000000);
    const TDWDate leapDay(2024, 2, 29);
    const std::vector<FamilyCase> cases = {
        {"text to slong", 40, Text("123"), 13, 0, kNoTweak, Image(v123), 4, ""},
        {"UTF-16LE text to slong", 43, Text(U16("123")), 13, 0, kNoTweak, Image(v123), 4, ""},
        {"UTF-16BE text to slong", 42,
         [](Source& s) {
             // The builder reads the encoding, so it is set here, before RunCases builds the
             // converter.
             s.meta->SetEncoding(ENC_UTF_16BE);
             s.SetBytes(U16BE("123"));
         },
         13, 0, kNoTweak, Image(v123), 4, ""},
        {"odd byte length drops the last byte", 44, Text(U16("12") + "3"), 13, 0, kNoTweak, Image(v12), 4, ""},
        {"euro to slong", 43, Text(kEuro), 13, 0, kNoTweak, "", kAnyLength, "22018"},
        {"euro to date", 43, Text(kEuro), 18, 0, kNoTweak, "", kAnyLength, "22018"},
        {"euro to numeric", 43, Text(kEuro), 4, 0, kNoTweak, "", kAnyLength, "22018"},
        {"euro to interval day", 43, Text(kEuro), 21, 0, kNoTweak, "", kAnyLength, "22018"},
        {"euro after digits to bigint", 44, Text(U16("12") + kEuro), 8, 0, kNoTweak, "", kAnyLength, "22018"},
        {"text that is no date", 40, Text("hello"), 18, 0, kNoTweak, "", kAnyLength, "22018"},
        {"date text", 39, Text("2024-02-29"), 18, 0, kNoTweak, Image(leapDay), 6, ""},
        {"timestamp text cut to the target precision", 40, Text("2024-02-29 12:34:56.123456"), 20, 0,
         Precision(3), Image(fineCut), 16, "01S07"},
        {"wide timestamp text", 43, Text(U16("2024-02-29 12:34:56.123")), 20, 0, Precision(3), Image(fineCut),
         16, ""},
        {"numeric text rescaled", 39, Text("123.456"), 4, 0, PrecisionScale(5, 2), CNumeric(5, 2, true, 12345),
         19, "01S07"},
        {"wide numeric text beyond the precision", 42, Text(U16("123.456")), 4, 0, PrecisionScale(4, 2), "",
         19, "22003"},
        {"float reports the capacity", 41, Text("1.5"), 16, 0, kNoTweak, Image(oneHalf), 4, ""},
        {"text into binary", 40, Text("AB"), 3, 2, kNoTweak, "AB", 2, ""},
        {"wide text into binary unnarrowed", 43, Text(U16("AB")), 3, 4, kNoTweak, U16("AB"), 4, ""},
        {"wide binary one below the size", 43, Text(U16("AB")), 3, 3, kNoTweak, std::string("A\0B", 3), 4,
         "01004"},
        {"wide euro into binary as stored", 44, Text(kEuro), 3, 2, kNoTweak, kEuro, 2, ""},
        {"interval day", 40, Text("-5"), 21, 0, kNoTweak, DaySecond(SQL_IS_DAY, true, 5, 0, 0, 0, 0), 28, ""},
        {"interval day beyond the leading precision", 39, Text("123"), 21, 0, kNoTweak, "*", 28, "22015"},
        {"interval day in three digits", 41, Text("123"), 21, 0, Leading(3),
         DaySecond(SQL_IS_DAY, false, 123, 0, 0, 0, 0), 28, ""},
        {"wide interval year to month", 43, Text(U16("3-1")), 33, 0, kNoTweak,
         YearMonth(SQL_IS_YEAR_TO_MONTH, false, 3, 1), 28, ""},
        {"interval garbage", 40, Text("3 x"), 24, 0, kNoTweak, "*", 28, "22018"},
    };
    // Binary is the exception among these targets: it takes the stored bytes without narrowing, so
    // the euro passes through and "AB" in UTF-16 keeps its 4 bytes. With room for 3 it is cut,
    // with 01004 and length 4. An odd trailing byte is dropped elsewhere: "12" in UTF-16 plus one
    // byte converts as 12.
    RunCases(cases, m_env, m_table);
}

// The wide sources convert as the narrow ones do once narrowed (U+00E9 as
// the byte 0xE9), the three of each width alike; C BINARY keeps the bytes.
TEST_F(SqlToCTableTest, WideTextConvertsAsItsNarrowing)
{
    // Covers numbers, dates, times and intervals, and the awkward inputs: 0xE9 alone and after a
    // digit, empty text, and 1e400, which is beyond the range of a double. For most targets most
    // texts fail, and the failure has to be the same too.
    const char* texts[] = {"1", "-12", "2024-02-29", "12:34:56", "2024-02-29 12:34:56.5", "1 02:03:04.5",
                           "3-1", "\xE9", "1\xE9", "12345678-9abc-def0-1234-56789abcdef0", "", "1e400"};
    for (const char* text : texts) {
        std::string wide;
        // Adds a zero high byte to each character, so 0xE9 becomes E9 00, which is U+00E9.
        for (const char* p = text; *p; ++p) {
            wide += *p;
            wide += '\0';
        }
        for (int t = 1; t <= 34; ++t) {
            // The two character targets and binary are left out because their results depend on
            // the source's width.
            if (t == 2 || t == 3)
                continue;
            SCOPED_TRACE(std::string(text) + " -> " + std::to_string(t));
            Source narrow = m_env.MakeSource(39);
            narrow.SetBytes(text);
            // Source 39 serves as the reference, and the other five character sources are held
            // against it.
            const std::string expected = Output(m_table, m_env, narrow, t, nullptr);
            for (int s : {40, 41, 42, 43, 44}) {
                if (!SqlToCCellSupported(s, t))
                    continue;
                Source source = m_env.MakeSource(s);
                source.SetBytes(s >= 42 ? wide : std::string(text));
                EXPECT_EQ(Output(m_table, m_env, source, t, nullptr), expected) << s;
            }
        }
    }
}

// The interval sources into numbers, binary and the other C intervals.
TEST_F(SqlToCTableTest, IntervalFamilyCases)
{
    const int32_t five = 5;
    // Converting to a coarser unit drops the rest with 01S07: 25 hours are 1 day, while 48 are
    // exactly 2. Converting to a finer one can outgrow the leading precision: 2 minutes are 120
    // seconds, which is refused at two digits and accepted at three.
    const std::vector<FamilyCase> cases = {
        {"hour 25 to day", 69, Field(25), 21, 0, kNoTweak, DaySecond(SQL_IS_DAY, false, 1, 0, 0, 0, 0), 28,
         "01S07"},
        {"hour 48 to day", 69, Field(48), 21, 0, kNoTweak, DaySecond(SQL_IS_DAY, false, 2, 0, 0, 0, 0), 28, ""},
        {"day 2 to hour", 65, Field(2), 25, 0, Leading(1), DaySecond(SQL_IS_HOUR, false, 0, 48, 0, 0, 0), 28,
         ""},
        {"minute 2 to second in two digits", 72, Field(2), 31, 0, kNoTweak, "*", 28, "22015"},
        {"minute 2 to second in three digits", 72, Field(2), 31, 0, Leading(3),
         DaySecond(SQL_IS_SECOND, false, 0, 0, 0, 120, 0), 28, ""},
        {"second 100 in five digits", 75, Seconds(100, 0), 31, 0, Leading(5),
         DaySecond(SQL_IS_SECOND, false, 0, 0, 0, 100, 0), 28, ""},
        {"day binary one below the record", 65, Field(5), 3, 7, kNoTweak, "", 7, "22003"},
        {"day binary", 65, Field(5), 3, 8, kNoTweak, std::string("\x05\0\0\0\0\0\0\0", 8), 8, ""},
        {"second binary", 75, Seconds(5, 7), 3, 12, kNoTweak, std::string("\x05\0\0\0\x07\0\0\0\0\0\0\0", 12),
         12, ""},
        {"day-to-hour binary one below the record", 66,
         [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(1, 2, false); }, 3, 11, kNoTweak, "",
         11, "22003"},
        {"day 12 to NUMERIC(5,3)", 65, Field(12), 4, 0, PrecisionScale(5, 3), CNumeric(2, 0, true, 12), 19, ""},
        {"day 123 beyond NUMERIC(5,3)", 65, Field(123), 4, 0, PrecisionScale(5, 3), "", 19, "22003"},
        {"year 123 beyond NUMERIC(4,2)", 76, Field(123), 4, 0, PrecisionScale(4, 2), "", 19, "22003"},
        {"year 123 in NUMERIC(5,2)", 76, Field(123), 4, 0, PrecisionScale(5, 2), CNumeric(2, 0, true, 123), 19,
         ""},
        {"negative year into ulong", 76, Field(5, true), 14, 0, kNoTweak, "*", 4, "22003"},
        {"second with a fraction into slong", 75, Seconds(5, 7), 13, 0, kNoTweak, Image(five), 4, "01S07"},
        {"second into slong", 75, Seconds(5, 0), 13, 0, kNoTweak, Image(five), 4, ""},
        {"month 25 to year", 74, Field(25), 32, 0, kNoTweak, YearMonth(SQL_IS_YEAR, false, 2, 0), 28, "01S07"},
        {"month 25 to year-month", 74, Field(25), 33, 0, kNoTweak, YearMonth(SQL_IS_YEAR_TO_MONTH, false, 2, 1),
         28, ""},
        {"year-month to year drops the months", 77,
         [](Source& s) { s.As<TDWYearMonthInterval>() = TDWYearMonthInterval(3, 1, true); }, 32, 0, kNoTweak,
         YearMonth(SQL_IS_YEAR, true, 3, 0), 28, "01S07"},
        {"minute-second 1440 minutes to day", 73,
         [](Source& s) { s.As<TDWMinuteSecondInterval>() = TDWMinuteSecondInterval(1440, 0, 0, false); }, 21, 0,
         kNoTweak, DaySecond(SQL_IS_DAY, false, 1, 0, 0, 0, 0), 28, ""},
        {"minute-second 1441 minutes to day", 73,
         [](Source& s) { s.As<TDWMinuteSecondInterval>() = TDWMinuteSecondInterval(1441, 0, 0, true); }, 21, 0,
         kNoTweak, DaySecond(SQL_IS_DAY, true, 1, 0, 0, 0, 0), 28, "01S07"},
        {"day-to-minute to day-to-hour drops the minutes", 67,
         [](Source& s) { s.As<TDWDayMinuteInterval>() = TDWDayMinuteInterval(0, 4, 30, false); }, 22, 0,
         kNoTweak, DaySecond(SQL_IS_DAY_TO_HOUR, false, 0, 4, 0, 0, 0), 28, "01S07"},
        {"day-to-hour to second", 66,
         [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(1, 0, false); }, 31, 0, Leading(5),
         DaySecond(SQL_IS_SECOND, false, 0, 0, 0, 86400, 0), 28, ""},
        // Re-expressed fields are kept while they fit in 32 bits (a second
        // field of ten digits still overflows its leading precision, with the
        // value in place); beyond 32 bits they are refused, never wrapped.
        {"years as months beyond nine digits", 76, Field(100000000), 30, 0, Leading(9),
         YearMonth(SQL_IS_MONTH, false, 0, 1200000000), 28, ""},
        {"years as months beyond 32 bits", 76, Field(357913942), 30, 0, Leading(9),
         YearMonth(SQL_IS_MONTH, false, 0, 0), 28, "22015"},
        {"days as hours beyond 32 bits", 65, Field(999999999), 25, 0, Leading(9), "*", 28, "22015"},
        {"days as seconds beyond nine digits", 68,
         [](Source& s) { s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(11575, 0, 0, 0, 0, false); }, 31,
         0, Leading(9), DaySecond(SQL_IS_SECOND, false, 0, 0, 0, 1000080000, 0), 28, "22015"},
        {"days as seconds within nine digits", 68,
         [](Source& s) { s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(11574, 0, 0, 0, 0, false); }, 31,
         0, Leading(9), DaySecond(SQL_IS_SECOND, false, 0, 0, 0, 999993600, 0), 28, ""},
        {"day wide text in the driver-manager encoding", 65, Field(5), 2, 16,
         [](SqlCTypeMetadata& m) { m.SetEncoding(ENC_UTF_32LE); }, U16("5") + std::string(2, '\0'), 2, ""},
        {"year text needs room for the terminator", 76, Field(12), 0, 2, kNoTweak, "", 2, "22003"},
        {"year text", 76, Field(12), 0, 3, kNoTweak, std::string("12\0", 3), 2, ""},
    };
    // Into NUMERIC the target's precision and scale set just the limit. (5, 3) leaves two integer
    // digits, so 12 passes and 123 does not, yet the image carries 2 and 0. The 32-bit limit lies
    // between 100000000 years, which give 1200000000 months, and 357913942, which would give
    // 4294967304. 11575 days are 1000080000 seconds, one digit too many for nine.
    RunCases(cases, m_env, m_table);
}

// The leading-field padding of interval text, narrow and wide, by the flag
// rule: the metadata's flags source always asked, a passed one deciding.
TEST_F(SqlToCTableTest, IntervalTextPadding)
{
    struct Case {
        int source;
        // The leading precision of the source column, which is the width the padding fills. The
        // sign is not counted: -5 at four digits is "-0005".
        uint32_t leading;
        std::function<void(Source&)> value;
        const char* padded;
        const char* plain;
    } cases[] = {
        {76, 4, Field(5), "0005", "5"},
        {76, 4, Field(5, true), "-0005", "-5"},
        {77, 2, [](Source& s) { s.As<TDWYearMonthInterval>() = TDWYearMonthInterval(3, 1, false); }, "03-01",
         "3-01"},
        {68, 4,
         [](Source& s) {
             s.meta->SetPrecision(0);
             s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(3, 4, 5, 6, 0, false);
         },
         "0003 04:05:06", "3 04:05:06"},
        {68, 4,
         [](Source& s) {
             s.meta->SetPrecision(0);
             s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(3, 4, 5, 6, 0, true);
         },
         "-0003 04:05:06", "-3 04:05:06"},
        {68, 2,
         [](Source& s) {
             s.meta->SetPrecision(2);
             s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(3, 4, 5, 6, 7, false);
         },
         "03 04:05:06.07", "3 04:05:06.07"},
        {65, 2, Field(5, true), "-05", "-5"},
        {75, 2, Seconds(5, 7, 3), "05.007", "5.007"},
        {75, 2, Seconds(5, 7, 0), "05", "5"},
    };
    for (const Case& c : cases) {
        for (int target : {0, 2}) {
            // In modes 1 and 2 the two sources disagree, so the text shows which one decided.
            for (int mode = 0; mode < 3; ++mode) {
                // 0: metadata pads; 1: metadata does not, passed does; 2: passed does not.
                SCOPED_TRACE(std::string(c.padded) + " " + std::to_string(target) + " " + std::to_string(mode));
                Source source = m_env.MakeSource(c.source);
                // Set before the build, because the padding width comes from the column and not
                // from the target.
                source.meta->SetLengthOrIntervalPrecision(c.leading);
                c.value(source);
                m_env.m_metaFlags.padInterval = mode == 0 || mode == 2;
                m_env.m_metaFlags.asked = 0;
                SettableFlags passed;
                passed.padInterval = mode == 1;
                Target out(m_env.m_cMeta, target, 64);
                AutoPtr<ISqlToCConverter> converter =
                    Cell(c.source, target)(*source.meta, out.Meta(), mode == 0 ? nullptr : &passed);
                // The metadata's source is asked once even when its answer is not used, and the
                // passed one once if there is one.
                EXPECT_EQ(m_env.m_metaFlags.asked, 1);
                EXPECT_EQ(passed.asked, mode == 0 ? 0 : 1);
                // Turned over after the build. If Convert asked the flag again, mode 0 would lose
                // its padding.
                m_env.m_metaFlags.padInterval = !m_env.m_metaFlags.padInterval;
                AutoPtr<ConversionResult> r(converter->Convert(*source.data, out.data));
                EXPECT_EQ(CheckedState(r.Get()), "");
                const std::string text = mode == 2 ? c.plain : c.padded;
                const std::string bytes = target == 0 ? text + '\0' : U16(text) + std::string(2, '\0');
                EXPECT_EQ(Bytes(out.Bytes(), bytes.size()), bytes);
                // The length counts bytes without the terminator, so "0005" is 4 in narrow text
                // and 8 in wide.
                EXPECT_EQ(out.data.GetConvertedLength(),
                          static_cast<int32_t>(target == 0 ? text.size() : 2 * text.size()));
            }
        }
    }
    m_env.m_metaFlags.padInterval = false;
}

// A C DEFAULT target reaches the same-kind cell, which gives the target
// leading precision 2; a cross-kind cell takes the target's own.
TEST_F(SqlToCTableTest, DefaultTargetLeadingPrecision)
{
    struct Case {
        int source;
        // The target code that selects the builder, kept apart from cType, the type written in the
        // target's metadata. The two differ in the rows where cType is 35.
        int cell;
        int cType;
        uint32_t leading;
        std::function<void(Source&)> value;
        const char* state;
    } cases[] = {
        {75, 31, 35, 5, Seconds(100, 0), "22015"},
        {75, 31, 31, 5, Seconds(100, 0), ""},
        {65, 21, 35, 9, Field(123), ""},
        {76, 32, 35, 9, Field(12345), ""},
        {72, 31, 31, 3, Field(2), ""},
        {66, 31, 31, 4, [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(1, 0, false); }, "22015"},
        {66, 22, 35, 9, [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(123, 4, false); }, "22015"},
        {66, 22, 35, 9, [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(99, 0, false); }, ""},
        {66, 22, 22, 3, [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(123, 4, false); }, ""},
        {66, 24, 24, 2, [](Source& s) { s.As<TDWDayHourInterval>() = TDWDayHourInterval(123, 4, true); }, "22015"},
        {68, 24, 35, 9,
         [](Source& s) { s.As<TDWDaySecondInterval>() = TDWDaySecondInterval(12345, 1, 2, 3, 0, false); }, ""},
    };
    // The limit of two shows for seconds and day-to-hour: 100 seconds or 123 days into a default
    // target give 22015, although the metadata allows more. In the rows 65 to 21, 76 to 32 and 68
    // to 24 longer leading fields, up to 12345, pass without a state.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.cType));
        Source source = m_env.MakeSource(c.source);
        // Five digits on the source side, enough for the largest value in the table, so a refusal
        // comes from the target side.
        source.meta->SetLengthOrIntervalPrecision(5);
        c.value(source);
        Target target(m_env.m_cMeta, c.cType, 28);
        target.Meta().SetLengthOrIntervalPrecision(c.leading);
        AutoPtr<ISqlToCConverter> converter = Cell(c.source, c.cell)(*source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> r(converter->Convert(*source.data, target.data));
        EXPECT_EQ(CheckedState(r.Get()), c.state);
        // The length is the full 28 bytes whether or not the leading field overflowed.
        EXPECT_EQ(target.data.GetConvertedLength(), 28);
    }
}

// Building copies every value: later changes to the metadata, the flags or
// the driver-manager encoding leave a built converter as it was.
TEST_F(SqlToCTableTest, CharacterAndIntervalConvertersKeepTheirBuildTimeValues)
{
    Source year = m_env.MakeSource(76);
    year.meta->SetLengthOrIntervalPrecision(4);
    year.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(5, false);
    m_env.m_metaFlags.padInterval = true;
    Target out(m_env.m_cMeta, 2, 64);
    AutoPtr<ISqlToCConverter> converter = Cell(76, 2)(*year.meta, out.Meta(), nullptr);
    // From here on the flag, the column's leading precision and the driver-manager encoding all
    // differ from what the builder saw. Reading any of them late would give "5", a padding of two
    // digits, or UTF-32.
    m_env.m_metaFlags.padInterval = false;
    year.meta->SetLengthOrIntervalPrecision(2);
    talvik_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
    AutoPtr<ConversionResult> r(converter->Convert(*year.data, out.data));
    // Ten bytes: four UTF-16 digits and a two-byte terminator, all as set before the changes.
    EXPECT_EQ(Bytes(out.Bytes(), 10), U16("0005") + std::string(2, '\0'));

    Source text = m_env.MakeSource(43);
    text.SetBytes(U16("1 02:03:04.5"));
    Target day(m_env.m_cMeta, 24, 28);
    // One fraction digit, so .5 is stored as 5. At the six digits set after the build it would be
    // 500000.
    day.Meta().SetPrecision(1);
    AutoPtr<ISqlToCConverter> interval = Cell(43, 24)(*text.meta, day.Meta(), nullptr);
    text.meta->SetEncoding(ENC_UTF_32LE);
    day.Meta().SetPrecision(6);
    // A leading precision of 0 would refuse the day with 22015 if it were read at conversion time.
    day.Meta().SetLengthOrIntervalPrecision(0);
    // Converting twice shows that the first run leaves nothing in the converter that changes the
    // second.
    for (int i = 0; i < 2; ++i) {
        AutoPtr<ConversionResult> rr(interval->Convert(*text.data, day.data));
        EXPECT_EQ(CheckedState(rr.Get()), "");
        EXPECT_EQ(Bytes(day.Bytes(), 28), DaySecond(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4, 5));
    }
}
