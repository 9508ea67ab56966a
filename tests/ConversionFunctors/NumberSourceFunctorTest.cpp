// The exact numeric, integer and floating-point sources: the case table
// (cases/number_sources.tsv), and the sweep of every integer-to-integer pair
// at both limits of the source and one past each limit of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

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
    // A misspelt source name has to stop the test, because an empty list would let the row pass
    // without running a single functor.
    if (it == s_names.end())
        throw std::runtime_error("unknown source " + in_name);
    return it->second;
}

// A name other than the three tested here gives UTF-16LE, so "enc=UTF16LE" works by falling
// through.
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
    // The default is set before the items are parsed, so a later "tl" item replaces it. With
    // buffer 10 and "tl=67" the functor is told 67 while the real buffer stays at 10 bytes.
    config.targetLength = in_bufferLength;
    if (in_text == "-")
        return config;
    std::stringstream ss(in_text);
    for (std::string item; std::getline(ss, item, ',');) {
        // A flag such as "klz" has no '=', so eq is npos: substr(0, npos) gives the whole item as
        // the key, and the value is set to empty text instead of computing eq + 1. For "p=5" the
        // key is "p" and the value "5".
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
// targets (checked to end in its terminator, else the bytes reported shown
// as unterminated), else the kit's rendering.
std::string Shown(TDWType in_target, const FunctorConfig& in_config, const unsigned char* in_bytes,
                  int32_t in_length, int32_t in_bufferLength)
{
    if (in_target == TDW_C_CHAR) {
        // The search covers the whole buffer and not just the reported length, because on
        // truncation the reported length may be larger than what was stored.
        const void* end = std::memchr(in_bytes, '\0', static_cast<size_t>(in_bufferLength));
        if (!end)
            return "<unterminated " +
                   std::string(reinterpret_cast<const char*>(in_bytes),
                               static_cast<size_t>(std::max(0, std::min(in_length, in_bufferLength)))) +
                   ">";
        return std::string(reinterpret_cast<const char*>(in_bytes),
                           static_cast<const unsigned char*>(end) - in_bytes);
    }
    if (in_target == TDW_C_WCHAR) {
        const int32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_config.targetEncoding);
        const bool big = in_config.targetEncoding == ENC_UTF_16BE ||
                         in_config.targetEncoding == ENC_UTF_32BE;
        std::string text;
        // The loop steps by whole code units and stops before a partial one at the end: a 7-byte
        // buffer in UTF-16 is read at offsets 0, 2 and 4, and byte 6 is left out.
        for (int32_t at = 0; at + unit <= in_bufferLength; at += unit) {
            std::string unitBytes(reinterpret_cast<const char*>(in_bytes + at),
                                  static_cast<size_t>(unit));
            // The first all-zero unit ends the text. If it does not sit at the reported length,
            // its offset becomes part of the result. In UTF-16, "12" in a 6-byte buffer with a
            // reported length of 10 shows as "12<terminator at 4>", so a table row can pin down
            // both the cut text and the full length.
            if (unitBytes == std::string(static_cast<size_t>(unit), '\0'))
                return at == in_length ? text : text + "<terminator at " + std::to_string(at) + ">";
            // One byte per unit is enough for the ASCII text of a number: the low byte comes last
            // in big-endian units and first in little-endian ones. The upper bytes of a unit are
            // not checked here.
            text += big ? unitBytes.back() : unitBytes.front();
        }
        return text + "<unterminated>";
    }
    return Render(in_target, in_bytes, in_length);
}

}  // namespace

// The columns are source, value, target, settings, buffer length, expected contents ("-" for
// nothing written), expected length and expected posts. A ninth column, when present, gives the
// posts expected for a null target. A row runs once for each type that SourcesOf returns, and each
// run calls the functor twice, first with a buffer and then with a null target.
TEST(NumberSourceFunctorTest, CaseTable)
{
    const auto rows = ReadCaseTable(std::string(FUNCTOR_CASES) + "/number_sources.tsv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_TRUE(row.size() == 8 || row.size() == 9) << row[0] << " " << row[1];
        // Without a ninth column the null-target call must post the same as the call with a
        // buffer.
        const std::string nullPosts = row.size() == 9 ? row[8] : row[7];
        const TDWType target = TargetByName(row[2]);
        const int32_t bufferLength = std::stoi(row[4]);
        const FunctorConfig config = ConfigFrom(row[3], bufferLength);
        for (TDWType source : SourcesOf(row[0])) {
            SCOPED_TRACE(row[0] + " " + row[1] + " -> " + row[2] + " (" + row[3] + ") buffer " +
                         row[4] + " source " + std::to_string(source));
            const SourceValue value = MakeSourceValue(source, row[1]);
            const FunctorCall call = FindPair(source, target);
            // A negative buffer length in the table still reaches the functor as written, but the
            // real allocation is then zero bytes.
            const size_t size = bufferLength > 0 ? static_cast<size_t>(bufferLength) : 0;
            GuardedBuffer buffer(size);
            RecordingListener listener;
            // The length goes in as the buffer size and comes out as the length the functor
            // reports, so it has to be set afresh for each call.
            int32_t length = bufferLength;
            call(config, value.Data(), value.Length(), buffer.Data(), length, listener);
            EXPECT_TRUE(buffer.Intact());
            EXPECT_EQ(row[7], listener.Joined());
            EXPECT_EQ(std::stoi(row[6]), length);
            // "-" requires that the buffer kept its initial fill. Empty expected contents are a
            // different case: there Shown still has to find a terminator in a character buffer.
            if (row[5] == "-")
                EXPECT_TRUE(buffer.Untouched());
            else
                EXPECT_EQ(Unescape(row[5]), Shown(target, config, buffer.Data(), length, bufferLength));

            RecordingListener nullListener;
            int32_t nullLength = bufferLength;
            call(config, value.Data(), value.Length(), nullptr, nullLength, nullListener);
            EXPECT_EQ(nullPosts, nullListener.Joined());
            // Eight-column rows also demand the same length from both calls. A ninth column marks
            // a row where the null target behaves differently, so its length is not compared.
            if (row.size() == 8) {
                EXPECT_EQ(length, nullLength);
            }
        }
    }
}

namespace {

// An integer type of the sweep: its SQL or C type, width, sign and limits.
struct IntegerType {
    TDWType type;
    size_t size;
    bool isSigned;
    // The limits are long double so that one type can hold both the signed and unsigned 64-bit
    // ranges and the value one past each end. This needs a significand of at least 64 bits: with
    // 53 bits, S64_MAX and S64_MAX + 1 would be the same number.
    long double min;
    long double max;
};

const long double U64_MAX = 18446744073709551615.0L;
const long double S64_MIN = -9223372036854775808.0L;
const long double S64_MAX = 9223372036854775807.0L;

const IntegerType SQL_INTEGERS[] = {
    {TDW_SQL_STINYINT, 1, true, -128, 127},
    {TDW_SQL_UTINYINT, 1, false, 0, 255},
    {TDW_SQL_SSMALLINT, 2, true, -32768, 32767},
    {TDW_SQL_USMALLINT, 2, false, 0, 65535},
    {TDW_SQL_SINTEGER, 4, true, -2147483648.0L, 2147483647},
    {TDW_SQL_UINTEGER, 4, false, 0, 4294967295.0L},
    {TDW_SQL_SBIGINT, 8, true, S64_MIN, S64_MAX},
    {TDW_SQL_UBIGINT, 8, false, 0, U64_MAX},
};
// The C types without a sign in their name (TINYINT, SHORT, LONG) are listed with signed limits,
// and LONG is 4 bytes wide whatever the platform's own long is.
const IntegerType C_INTEGERS[] = {
    {TDW_C_STINYINT, 1, true, -128, 127},
    {TDW_C_UTINYINT, 1, false, 0, 255},
    {TDW_C_TINYINT, 1, true, -128, 127},
    {TDW_C_SSHORT, 2, true, -32768, 32767},
    {TDW_C_USHORT, 2, false, 0, 65535},
    {TDW_C_SHORT, 2, true, -32768, 32767},
    {TDW_C_SLONG, 4, true, -2147483648.0L, 2147483647},
    {TDW_C_ULONG, 4, false, 0, 4294967295.0L},
    {TDW_C_LONG, 4, true, -2147483648.0L, 2147483647},
    {TDW_C_SBIGINT, 8, true, S64_MIN, S64_MAX},
    {TDW_C_UBIGINT, 8, false, 0, U64_MAX},
};

// The low bytes of the number in host order (little-endian here).
void Store(long double in_value, const IntegerType& in_type, unsigned char* out_bytes)
{
    // A negative value goes through long long first, since converting a negative floating-point
    // number straight to an unsigned type is undefined. The second cast wraps modulo 2^64, so -1
    // becomes all ones and its low byte is 0xFF. Other values skip long long because those above
    // S64_MAX would not fit it.
    const unsigned long long bits =
        in_value < 0 ? static_cast<unsigned long long>(static_cast<long long>(in_value))
                     : static_cast<unsigned long long>(in_value);
    std::memcpy(out_bytes, &bits, in_type.size);
}

// Reads back what Store writes, using the width and sign of the given type.
long double Load(const IntegerType& in_type, const unsigned char* in_bytes)
{
    unsigned long long bits = 0;
    std::memcpy(&bits, in_bytes, in_type.size);
    // Shifting the value to the top of the 64 bits and back copies its sign bit downwards. For one
    // byte the shift is 56, so 0x80 comes back as -128; for eight bytes it is 0 and nothing moves.
    const int unused = static_cast<int>(64 - 8 * in_type.size);
    if (in_type.isSigned)
        return static_cast<long double>(static_cast<long long>(bits << unused) >> unused);
    return static_cast<long double>(bits);
}

// The source's limits and the values just past each limit of every target
// width, as far as the source holds them.
std::vector<long double> ProbeValues(const IntegerType& in_source)
{
    std::vector<long double> probes = {0, 1, -1, in_source.min, in_source.max};
    for (const IntegerType& t : C_INTEGERS) {
        probes.push_back(t.min);
        probes.push_back(t.min - 1);
        probes.push_back(t.max);
        probes.push_back(t.max + 1);
    }
    std::vector<long double> values;
    for (long double p : probes) {
        // Values outside the source's range must be dropped, since Store would cut them to their
        // low bytes: 256 in one byte would turn into 0 while the test still expected the result
        // for 256. For SSMALLINT, -129 and 256 stay and 65535 goes. Duplicates are kept and merely
        // repeat a check.
        if (p >= in_source.min && p <= in_source.max)
            values.push_back(p);
    }
    return values;
}

}  // namespace

// The check table of integer sources into integer targets, reproduced from
// the limits: a value inside the target's range is stored unchanged, one
// above or below posts 22003 with its side and writes nothing; UTINYINT into
// SQL_C_TINYINT alone stores the byte as it is.
TEST(NumberSourceFunctorTest, IntegerPairsFollowTheTypesLimits)
{
    int pairs = 0;
    for (const IntegerType& source : SQL_INTEGERS) {
        for (const IntegerType& target : C_INTEGERS) {
            ++pairs;
            const FunctorCall call = FindPair(source.type, target.type);
            // This pair is compared as a raw byte, because Load reads the target as signed: a
            // stored 200 would come back as -56.
            const bool byteCopy = source.type == TDW_SQL_UTINYINT && target.type == TDW_C_TINYINT;
            for (long double value : ProbeValues(source)) {
                SCOPED_TRACE(std::to_string(source.type) + "->" + std::to_string(target.type) +
                             " " + std::to_string(static_cast<double>(value)));
                unsigned char bytes[8];
                Store(value, source, bytes);
                FunctorConfig config;
                // The buffer is exactly as wide as the target, so a functor that writes more bytes
                // than its type has runs into the guard.
                GuardedBuffer buffer(target.size);
                RecordingListener listener;
                // 99 is not the size of any target, so the check below proves that the functor set
                // the length itself. The source length is passed as 0, which means the width has
                // to come from the source type.
                int32_t length = 99;
                call(config, bytes, 0, buffer.Data(), length, listener);
                // The target's size is expected for out-of-range values too, although nothing is
                // stored for them.
                EXPECT_EQ(static_cast<int32_t>(target.size), length);
                ASSERT_TRUE(buffer.Intact());
                // The byte copy has to be tested first, or 255 into TDW_C_TINYINT would be
                // expected to post 22003/0. The suffix is 0 for a value above the range and 1 for
                // one below it.
                const std::string want = byteCopy            ? "-"
                                         : value > target.max ? "22003/0"
                                         : value < target.min ? "22003/1"
                                                              : "-";
                EXPECT_EQ(want, listener.Joined());
                if (want != "-") {
                    EXPECT_TRUE(buffer.Untouched());
                } else if (byteCopy) {
                    EXPECT_EQ(bytes[0], buffer.Data()[0]);
                } else {
                    EXPECT_EQ(value, Load(target, buffer.Data()));
                }
            }
        }
    }
    // 8 sources times 11 targets. A type added to or removed from either array has to change this
    // number as well.
    EXPECT_EQ(88, pairs);
}

// The binary image of an exact number: exponent, words, count, sign,
// validity, with zeroed padding.
TEST(NumberSourceFunctorTest, ExactNumericBinaryImage)
{
    const TDWExactNumericType value("-4294967296.25", true);
    // The 68 bytes are the exponent at 0, fourteen 4-byte words at 4, the count at 60, two padding
    // bytes, the sign at 64, the validity at 65 and two more padding bytes.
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
    // The value is held as 429496729625 times 10^-2, hence the exponent -2. The digits need more
    // than 32 bits, so the test covers a carry into the second word.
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
    // The count is the number of words in use, not the fourteen that the image has room for.
    EXPECT_EQ(2u, count);
    EXPECT_EQ(0xFF, buffer.Data()[64]);
    EXPECT_EQ(0, buffer.Data()[65]);
    // The OR of the four padding bytes is zero just when all of them are zero.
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
    // Two UTF-16 units of two bytes each; the terminator is not counted. The text is ".5", without
    // a leading zero, as keepLeadingZero is not set here.
    EXPECT_EQ(4, length);
    // Six bytes are compared so that the two-byte terminator is covered too. The literal is split
    // because "\05" in one piece would be read as a single octal escape.
    EXPECT_EQ(0, std::memcmp(buffer.data(), ".\0" "5\0\0\0", 6));
}
