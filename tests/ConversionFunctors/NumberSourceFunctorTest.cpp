// The exact numeric, integer and floating-point sources: the case table
// (cases/number_sources.tsv), and the sweep of every integer-to-integer pair
// at both limits of the source and one past each limit of the target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "FunctorTestKit.h"
#include "NumberSourceValues.h"
#include "TypedDataWrapper/TDWExactNumericType.h"

using namespace functor_test;

namespace {

// The sources a case row stands for: NUMERIC rows run for NUMERIC and
// DECIMAL, DOUBLE rows for FLOAT and DOUBLE.
std::vector<TDWType> SourcesOf(const std::string& in_name)
{
    static const std::map<std::string, std::vector<TDWType>> s_names = {
        {"NUMERIC", {TDW_SQL_NUMERIC, TDW_SQL_DECIMAL}},
        {"DOUBLE", {TDW_SQL_FLOAT, TDW_SQL_DOUBLE}},
        {"REAL", {TDW_SQL_REAL}},
        {"STINYINT", {TDW_SQL_STINYINT}}, {"UTINYINT", {TDW_SQL_UTINYINT}},
        {"SSMALLINT", {TDW_SQL_SSMALLINT}}, {"USMALLINT", {TDW_SQL_USMALLINT}},
        {"SINTEGER", {TDW_SQL_SINTEGER}}, {"UINTEGER", {TDW_SQL_UINTEGER}},
        {"SBIGINT", {TDW_SQL_SBIGINT}}, {"UBIGINT", {TDW_SQL_UBIGINT}}};
    auto it = s_names.find(in_name);
    if (it == s_names.end())
        throw std::runtime_error("unknown source " + in_name);
    return it->second;
}

EncodingType EncodingByName(const std::string& in_name)
{
    if (in_name == "UTF16BE")
        return ENC_UTF_16BE;
    if (in_name == "UTF32LE")
        return ENC_UTF_32LE;
    if (in_name == "UTF32BE")
        return ENC_UTF_32BE;
    return ENC_UTF_16LE;
}

// "klz,tz,p=5,s=2,lp=2,fp=6,enc=UTF16BE,tl=67" or "-"; the target length is
// the buffer length unless tl says otherwise.
FunctorConfig ConfigFrom(const std::string& in_text, int32_t in_bufferLength)
{
    FunctorConfig config;
    config.targetLength = in_bufferLength;
    if (in_text == "-")
        return config;
    std::stringstream ss(in_text);
    for (std::string item; std::getline(ss, item, ',');) {
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "klz")
            config.keepLeadingZero = true;
        else if (key == "tz")
            config.truncateZero = true;
        else if (key == "p")
            config.precision = static_cast<int16_t>(std::stoi(value));
        else if (key == "s")
            config.scale = static_cast<int16_t>(std::stoi(value));
        else if (key == "lp")
            config.leadingPrecision = static_cast<uint32_t>(std::stoul(value));
        else if (key == "fp")
            config.fractionalPrecision = static_cast<int16_t>(std::stoi(value));
        else if (key == "enc")
            config.targetEncoding = EncodingByName(value);
        else if (key == "tl")
            config.targetLength = std::stoi(value);
        else
            throw std::runtime_error("unknown setting " + key);
    }
    return config;
}

// What a buffer holds, as the table writes it: text for the character
// targets (checked to end in its terminator), else the kit's rendering.
std::string Shown(TDWType in_target, const FunctorConfig& in_config, const unsigned char* in_bytes,
                  int32_t in_length, int32_t in_bufferLength)
{
    if (in_target == TDW_C_CHAR) {
        const void* end = std::memchr(in_bytes, '\0', static_cast<size_t>(in_bufferLength));
        if (!end)
            return "<unterminated>";
        return std::string(reinterpret_cast<const char*>(in_bytes),
                           static_cast<const unsigned char*>(end) - in_bytes);
    }
    if (in_target == TDW_C_WCHAR) {
        const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_config.targetEncoding);
        const bool big = in_config.targetEncoding == ENC_UTF_16BE ||
                         in_config.targetEncoding == ENC_UTF_32BE;
        std::string text;
        for (int32_t at = 0; at + unit <= in_bufferLength; at += unit) {
            std::string unitBytes(reinterpret_cast<const char*>(in_bytes + at),
                                  static_cast<size_t>(unit));
            if (unitBytes == std::string(static_cast<size_t>(unit), '\0'))
                return at == in_length ? text : text + "<terminator at " + std::to_string(at) + ">";
            text += big ? unitBytes.back() : unitBytes.front();
        }
        return text + "<unterminated>";
    }
    return Render(in_target, in_bytes, in_length);
}

}  // namespace

TEST(NumberSourceFunctorTest, CaseTable)
{
    const auto rows = ReadCaseTable(std::string(FUNCTOR_CASES) + "/number_sources.tsv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_TRUE(row.size() == 8 || row.size() == 9) << row[0] << " " << row[1];
        const std::string nullPosts = row.size() == 9 ? row[8] : row[7];
        const TDWType target = TargetByName(row[2]);
        const int32_t bufferLength = std::stoi(row[4]);
        const FunctorConfig config = ConfigFrom(row[3], bufferLength);
        for (TDWType source : SourcesOf(row[0])) {
            SCOPED_TRACE(row[0] + " " + row[1] + " -> " + row[2] + " (" + row[3] + ") buffer " +
                         row[4] + " source " + std::to_string(source));
            const SourceValue value = MakeSourceValue(source, row[1]);
            const FunctorCall call = FindPair(source, target);
            const size_t size = bufferLength > 0 ? static_cast<size_t>(bufferLength) : 0;
            GuardedBuffer buffer(size);
            RecordingListener listener;
            int32_t length = bufferLength;
            call(config, value.Data(), value.Length(), buffer.Data(), length, listener);
            EXPECT_TRUE(buffer.Intact());
            EXPECT_EQ(row[7], listener.Joined());
            EXPECT_EQ(std::stoi(row[6]), length);
            if (row[5] == "-")
                EXPECT_TRUE(buffer.Untouched());
            else
                EXPECT_EQ(Unescape(row[5]), Shown(target, config, buffer.Data(), length, bufferLength));

            RecordingListener nullListener;
            int32_t nullLength = bufferLength;
            call(config, value.Data(), value.Length(), nullptr, nullLength, nullListener);
            EXPECT_EQ(nullPosts, nullListener.Joined());
            if (row.size() == 8) {
                EXPECT_EQ(length, nullLength);
            }
        }
    }
}

namespace {

template <typename S, typename T>
std::string Expected(S in_value)
{
    typedef typename std::conditional<std::is_signed<S>::value, long long, unsigned long long>::type Wide;
    const long double v = static_cast<long double>(static_cast<Wide>(in_value));
    if (v > static_cast<long double>(std::numeric_limits<T>::max()))
        return "22003/0";
    if (v < static_cast<long double>(std::numeric_limits<T>::min()))
        return "22003/1";
    return "-";
}

// The source's limits and the values just past each limit of every target
// width, as far as the source holds them.
template <typename S>
std::vector<S> ProbeValues()
{
    std::vector<long double> probes = {0, 1, -1};
    const long double limits[] = {127, -128, 255, 32767, -32768, 65535, 2147483647.0L,
                                  -2147483648.0L, 4294967295.0L, 9223372036854775807.0L,
                                  -9223372036854775808.0L, 18446744073709551615.0L};
    for (long double l : limits) {
        probes.push_back(l);
        probes.push_back(l + (l < 0 ? -1 : 1));
    }
    std::vector<S> values = {std::numeric_limits<S>::min(), std::numeric_limits<S>::max()};
    for (long double p : probes) {
        if (p >= static_cast<long double>(std::numeric_limits<S>::min()) &&
            p <= static_cast<long double>(std::numeric_limits<S>::max()))
            values.push_back(static_cast<S>(p));
    }
    return values;
}

template <TDWType SourceType, typename S, TDWType TargetType, typename T>
void CheckIntegerPair(int& io_pairs)
{
    ++io_pairs;
    const FunctorCall call = FindPair(SourceType, TargetType);
    for (S value : ProbeValues<S>()) {
        SCOPED_TRACE(std::to_string(SourceType) + "->" + std::to_string(TargetType) + " " +
                     std::to_string(value));
        FunctorConfig config;
        GuardedBuffer buffer(sizeof(T));
        RecordingListener listener;
        int32_t length = 99;
        call(config, &value, 0, buffer.Data(), length, listener);
        EXPECT_EQ(static_cast<int32_t>(sizeof(T)), length);
        ASSERT_TRUE(buffer.Intact());
        const bool byteCopy = SourceType == TDW_SQL_UTINYINT && TargetType == TDW_C_TINYINT;
        const std::string want = byteCopy ? "-" : Expected<S, T>(value);
        EXPECT_EQ(want, listener.Joined());
        if (want != "-") {
            EXPECT_TRUE(buffer.Untouched());
            continue;
        }
        T stored;
        std::memcpy(&stored, buffer.Data(), sizeof(T));
        if (byteCopy)
            EXPECT_EQ(0, std::memcmp(&stored, &value, 1));
        else
            EXPECT_EQ(static_cast<long double>(value), static_cast<long double>(stored));
    }
}

template <TDWType SourceType, typename S>
void CheckIntegerSource(int& io_pairs)
{
    CheckIntegerPair<SourceType, S, TDW_C_STINYINT, signed char>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_UTINYINT, unsigned char>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_TINYINT, signed char>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_SSHORT, short>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_USHORT, unsigned short>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_SHORT, short>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_SLONG, int>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_ULONG, unsigned int>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_LONG, int>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_SBIGINT, long long>(io_pairs);
    CheckIntegerPair<SourceType, S, TDW_C_UBIGINT, unsigned long long>(io_pairs);
}

}  // namespace

// The check table of integer sources into integer targets, reproduced from
// the limits: a value inside the target's range is stored unchanged, one
// above or below posts 22003 with its side and writes nothing.
TEST(NumberSourceFunctorTest, IntegerPairsFollowTheTypesLimits)
{
    int pairs = 0;
    CheckIntegerSource<TDW_SQL_STINYINT, signed char>(pairs);
    CheckIntegerSource<TDW_SQL_UTINYINT, unsigned char>(pairs);
    CheckIntegerSource<TDW_SQL_SSMALLINT, short>(pairs);
    CheckIntegerSource<TDW_SQL_USMALLINT, unsigned short>(pairs);
    CheckIntegerSource<TDW_SQL_SINTEGER, int>(pairs);
    CheckIntegerSource<TDW_SQL_UINTEGER, unsigned int>(pairs);
    CheckIntegerSource<TDW_SQL_SBIGINT, long long>(pairs);
    CheckIntegerSource<TDW_SQL_UBIGINT, unsigned long long>(pairs);
    EXPECT_EQ(88, pairs);
}

// The binary image of an exact number: exponent, words, count, sign,
// validity, with zeroed padding.
TEST(NumberSourceFunctorTest, ExactNumericBinaryImage)
{
    const TDWExactNumericType value("-4294967296.25", true);
    GuardedBuffer buffer(68);
    FunctorConfig config;
    config.targetLength = 68;
    RecordingListener listener;
    int32_t length = 68;
    FindPair(TDW_SQL_DECIMAL, TDW_C_BINARY)(config, &value, 0, buffer.Data(), length, listener);
    EXPECT_EQ("-", listener.Joined());
    EXPECT_EQ(68, length);
    int32_t exponent;
    std::memcpy(&exponent, buffer.Data(), 4);
    EXPECT_EQ(-2, exponent);
    uint32_t words[14];
    std::memcpy(words, buffer.Data() + 4, sizeof(words));
    // 429496729625 = 100 * 2^32 + 25
    EXPECT_EQ(25u, words[0]);
    EXPECT_EQ(100u, words[1]);
    for (int i = 2; i < 14; ++i)
        EXPECT_EQ(0u, words[i]);
    uint16_t count;
    std::memcpy(&count, buffer.Data() + 60, 2);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0xFF, buffer.Data()[64]);
    EXPECT_EQ(0, buffer.Data()[65]);
    EXPECT_EQ(0, buffer.Data()[62] | buffer.Data()[63] | buffer.Data()[66] | buffer.Data()[67]);
}

// A huge scale in a wide buffer that is far larger than the text: the text
// is made in scratch the size of the value's text.
TEST(NumberSourceFunctorTest, WideExactTextIgnoresTheBufferSize)
{
    const TDWExactNumericType value("0.5", true);
    std::vector<unsigned char> buffer(1 << 20);
    FunctorConfig config;
    RecordingListener listener;
    int32_t length = static_cast<int32_t>(buffer.size());
    FindPair(TDW_SQL_NUMERIC, TDW_C_WCHAR)(config, &value, 0, buffer.data(), length, listener);
    EXPECT_EQ("-", listener.Joined());
    EXPECT_EQ(4, length);
    EXPECT_EQ(0, std::memcmp(buffer.data(), ".\0" "5\0\0\0", 6));
}
