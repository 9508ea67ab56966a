// The SQL-to-C builder table against the list of supported pairs, every
// filled cell built and run once, and the family cases of the binary,
// date-time, GUID and BIT sources.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "EncodingInfo.h"
#include "SqlToCConverterKit.h"
#include "SqlToCExpectedCells.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

// The source families whose builders are in the table so far; the others'
// cells stay empty until their builders are added.
bool FamilyBuilt(int in_source, int in_target)
{
    if (SqlToCIdentityCell(in_source, in_target))
        return true;
    return in_source == 45 || (in_source >= 46 && in_source <= 48) ||
           (in_source >= 62 && in_source <= 64) || in_source == 78;
}

AutoPtr<ISqlToCConverter> Sentinel(const SqlTypeMetadata&, const SqlCTypeMetadata&,
                                   IConversionFlagsSource*)
{
    return AutoPtr<ISqlToCConverter>();
}

class SqlToCTableTest : public ::testing::Test {
protected:
    SqlConverterFactory::SqlToCBuilder Cell(int s, int t) const { return m_table.At(s, t); }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table{&Sentinel};
};

TEST_F(SqlToCTableTest, FillsExactlyTheSupportedCells)
{
    int filled = 0;
    int supported = 0;
    for (int s = 0; s < SqlConverterFactory::TABLE_DIMENSION; ++s) {
        for (int t = 0; t < SqlConverterFactory::TABLE_DIMENSION; ++t) {
            const bool expected = SqlToCCellSupported(s, t) && FamilyBuilt(s, t);
            supported += SqlToCCellSupported(s, t);
            SqlConverterFactory::SqlToCBuilder cell = Cell(s, t);
            if (expected) {
                ++filled;
                EXPECT_TRUE(cell != &Sentinel && cell != nullptr) << s << ", " << t;
            } else {
                EXPECT_TRUE(cell == &Sentinel) << s << ", " << t;
            }
        }
    }
    EXPECT_EQ(supported, 887);
    EXPECT_GT(filled, 0);
}

// One value per source family, and the C length its conversion reports into
// a 128-byte buffer (the fixed size for the fixed-size C types).
void SetValue(int in_source, Source& io_source)
{
    switch (in_source) {
    case 39: case 40: case 41: io_source.SetBytes("abc"); break;
    case 42: case 43: case 44: io_source.SetBytes(std::string("a\0b\0c\0", 6)); break;
    case 45: io_source.As<unsigned char>() = 1; break;
    case 46: case 47: case 48: io_source.SetBytes("\x01\xAB\xFF"); break;
    case 62: io_source.As<TDWDate>() = TDWDate(2024, 2, 29); break;
    case 63: io_source.As<TDWTime>() = TDWTime(12, 34, 56, 0); break;
    case 64: io_source.As<TDWTimestamp>() = TDWTimestamp(2024, 2, 29, 0, 0, 0, 0); break;
    case 78: io_source.As<TDWGuid>() = TDWGuid("12345678-9abc-def0-1234-56789abcdef0", true); break;
    default: FAIL() << "no value for source " << in_source;
    }
}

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

int32_t ExpectedLength(int s, int t)
{
    const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(ENC_UTF_16LE);
    if (s >= 39 && s <= 44)
        return t == 0 ? 3 : 3 * unit;
    switch (s) {
    case 45:
        if (t == 0 || t == 3) return 1;
        if (t == 2) return unit;
        return SizeOfCNumber(t);
    case 46: case 47: case 48:
        return t == 0 ? 6 : t == 2 ? 6 * unit : 3;
    case 62:
        return t == 0 ? 10 : t == 2 ? 10 * unit : t == 20 ? 16 : 6;
    case 63:
        return t == 0 ? 8 : t == 2 ? 8 * unit : t == 3 ? 10 : t == 20 ? 16 : 6;
    case 64:
        return t == 0 ? 19 : t == 2 ? 19 * unit : (t == 3 || t == 20) ? 16 : 6;
    case 78:
        return t == 0 ? 36 : t == 2 ? 36 * unit : t == 3 ? 20 : 16;
    }
    return -1;
}

bool MultiFieldInterval(int t)
{
    return t == 22 || t == 23 || t == 24 || t == 26 || t == 27 || t == 29 || t == 33;
}

TEST_F(SqlToCTableTest, EveryFilledCellBuildsAndConverts)
{
    int built = 0;
    for (int s = 0; s < SqlConverterFactory::TABLE_DIMENSION; ++s) {
        for (int t = 0; t < SqlConverterFactory::TABLE_DIMENSION; ++t) {
            SqlConverterFactory::SqlToCBuilder cell = Cell(s, t);
            if (cell == &Sentinel)
                continue;
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            Source source = m_env.MakeSource(s);
            Target target(m_env.m_cMeta, t, 128);
            AutoPtr<ISqlToCConverter> converter = cell(*source.meta, target.Meta(), nullptr);
            ASSERT_NE(converter.Get(), nullptr);
            ++built;

            source.data->SetNull(true);
            target.data.SetConvertedLength(-5);
            EXPECT_EQ(converter->Convert(*source.data, target.data), nullptr);
            EXPECT_TRUE(target.data.IsNull());
            EXPECT_EQ(target.data.GetConvertedLength(), -5);
            EXPECT_TRUE(target.Untouched());

            source.data->SetNull(false);
            SetValue(s, source);
            AutoPtr<ConversionResult> result(converter->Convert(*source.data, target.data));
            const bool refused = s == 45 && MultiFieldInterval(t);
            EXPECT_EQ(CheckedState(result.Get()), refused ? "22015" : "");
            EXPECT_FALSE(target.data.IsNull());
            const int32_t capacity = target.Meta().IsFixedLength() ? target.Meta().GetFixedCapacity() : 128;
            EXPECT_EQ(target.data.GetConvertedLength(), refused ? capacity : ExpectedLength(s, t));
            EXPECT_TRUE(target.CanaryIntact(static_cast<size_t>(std::max<int32_t>(capacity, 128))));
        }
    }
    EXPECT_GT(built, 0);
}

// One family case: a value into a target, the bytes written, the length and
// the SQLSTATE reported.
struct FamilyCase {
    const char* name;
    int source;
    std::function<void(Source&)> value;
    int target;
    uint32_t octetLength;
    std::function<void(SqlCTypeMetadata&)> tweak;
    std::string bytes;  // expected at the buffer's start; "" when nothing is written
    int32_t length;
    const char* state;
};

std::string U16(const std::string& in_text)
{
    std::string out;
    for (char c : in_text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Bytes(const void* in_data, size_t in_size)
{
    return std::string(static_cast<const char*>(in_data), in_size);
}

const std::function<void(SqlCTypeMetadata&)> kNoTweak = [](SqlCTypeMetadata&) {};

void SetBinary(Source& s) { s.SetBytes("\x01\xAB\xFF"); }
void SetBitOne(Source& s) { s.As<unsigned char>() = 1; }
void SetGuid(Source& s) { s.As<TDWGuid>() = TDWGuid("12345678-9abc-def0-1234-56789abcdef0", true); }
void SetTimestampFine(Source& s)
{
    s.meta->SetPrecision(3);
    s.As<TDWTimestamp>() = TDWTimestamp(2024, 2, 29, 12, 34, 56, 123456789);
}

std::string Interval(int in_code, uint32_t in_day)
{
    unsigned char raw[28] = {};
    const int32_t code = in_code;
    std::memcpy(raw, &code, 4);
    std::memcpy(raw + 8, &in_day, 4);
    return Bytes(raw, 28);
}

const char kGuidText[] = "12345678-9ABC-DEF0-1234-56789ABCDEF0";

TEST_F(SqlToCTableTest, FamilyCases)
{
    const TDWTimestamp fineCut(2024, 2, 29, 12, 34, 56, 123000000);
    const TDWDate leapDay(2024, 2, 29);
    const FamilyCase cases[] = {
        {"binary hex", 47, SetBinary, 0, 7, kNoTweak, std::string("01ABFF\0", 7), 6, ""},
        {"binary hex cut", 46, SetBinary, 0, 6, kNoTweak, std::string("01AB\0", 5), 6, "01004"},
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
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Source source = m_env.MakeSource(c.source);
        c.value(source);
        Target target(m_env.m_cMeta, c.target, c.octetLength);
        c.tweak(target.Meta());
        SqlConverterFactory::SqlToCBuilder cell = Cell(c.source, c.target);
        ASSERT_TRUE(cell != &Sentinel);
        AutoPtr<ISqlToCConverter> converter = cell(*source.meta, target.Meta(), nullptr);
        AutoPtr<ConversionResult> result(converter->Convert(*source.data, target.data));
        EXPECT_EQ(CheckedState(result.Get()), c.state);
        EXPECT_EQ(target.data.GetConvertedLength(), c.length);
        if (c.bytes.empty())
            EXPECT_TRUE(target.Untouched());
        else
            EXPECT_EQ(Bytes(target.Bytes(), c.bytes.size()), c.bytes);
        const size_t limit = target.Meta().IsFixedLength()
                                 ? static_cast<size_t>(target.Meta().GetFixedCapacity())
                                 : c.octetLength;
        EXPECT_TRUE(target.CanaryIntact(std::max(limit, c.bytes.size())));
    }
}

// A time into C TIMESTAMP takes today's local date and is cut to the
// target's precision, whatever the column's.
TEST_F(SqlToCTableTest, TimeToTimestampTakesTodayAndTheTargetPrecision)
{
    Source time = m_env.MakeSource(63);
    time.meta->SetPrecision(9);
    time.As<TDWTime>() = TDWTime(23, 59, 58, 987654321);
    Target target(m_env.m_cMeta, 20, 0);
    target.Meta().SetPrecision(2);
    AutoPtr<ISqlToCConverter> converter = Cell(63, 20)(*time.meta, target.Meta(), nullptr);

    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return TDWDate(static_cast<int16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_mday));
    };
    const TDWDate before = today();
    AutoPtr<ConversionResult> result(converter->Convert(*time.data, target.data));
    const TDWDate after = today();
    EXPECT_EQ(CheckedState(result.Get()), "01S07");
    EXPECT_EQ(target.data.GetConvertedLength(), 16);
    TDWTimestamp got;
    std::memcpy(&got, target.Bytes(), sizeof got);
    const bool dateMatches = (got.Year == before.Year && got.Month == before.Month && got.Day == before.Day) ||
                             (got.Year == after.Year && got.Month == after.Month && got.Day == after.Day);
    EXPECT_TRUE(dateMatches) << got.Year << "-" << got.Month << "-" << got.Day;
    EXPECT_EQ(got.Hour, 23);
    EXPECT_EQ(got.Minute, 59);
    EXPECT_EQ(got.Second, 58);
    EXPECT_EQ(got.Fraction, 980000000u);
}

}  // namespace
