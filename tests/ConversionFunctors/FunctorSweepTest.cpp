// Every built pair of the list with a null target, buffer lengths from 0 to
// past what the value needs, and the reserved lengths: no byte outside the
// buffer changes, and a null target reports the length a buffer gets.
#include <gtest/gtest.h>

#include "FunctorTestKit.h"
#include "NumberSourceValues.h"
#include "TemporalSourceValues.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace functor_test;

namespace {

bool IsWide(TDWType in_source)
{
    return in_source == TDW_SQL_WCHAR || in_source == TDW_SQL_WVARCHAR ||
           in_source == TDW_SQL_WLONGVARCHAR;
}

// A few source values per source kind, in storage form.
std::vector<std::string> SourceValues(TDWType in_source)
{
    std::vector<std::string> stored;
    if (TemporalSourceValues(in_source, stored))
        return stored;
    if (IsExactSource(in_source) || IsIntegerSource(in_source) || IsApproxSource(in_source)) {
        std::vector<std::string> values;
        for (const SourceValue& v : NumberSweepValues(in_source))
            values.emplace_back(static_cast<const char*>(v.Data()), static_cast<size_t>(v.Length()));
        return values;
    }
    if (in_source == TDW_SQL_BIT)
        return {std::string(1, '\1'), std::string(1, '\0')};
    if (in_source == TDW_SQL_GUID) {
        const TDWGuid guid("12345678-9abc-def0-1234-56789abcdef0", true);
        return {std::string(reinterpret_cast<const char*>(&guid), sizeof(guid))};
    }
    std::vector<std::string> texts = {"1", "", "  -42.5e1 ", "2020-02-29 23:59:59.123456789",
                                      "{12345678-9abc-def0-1234-56789abcdef0}", "0x0g"};
    if (in_source == TDW_SQL_BINARY || in_source == TDW_SQL_VARBINARY ||
        in_source == TDW_SQL_LONGVARBINARY)
        texts.push_back(std::string(40, '\xFF'));
    if (IsWide(in_source)) {
        for (std::string& t : texts)
            t = Encode(t, ENC_UTF_16LE);
    }
    return texts;
}

// Pairs whose buffer decides the length reported after a result: integer
// text reports the buffer length when it does not fit, cut floating-point
// wide text the bytes written.
bool LengthFollowsBuffer(const PairEntry& in_pair)
{
    return (IsIntegerSource(in_pair.source) && in_pair.target == TDW_C_CHAR) ||
           (IsApproxSource(in_pair.source) && in_pair.target == TDW_C_WCHAR);
}

}  // namespace

TEST(FunctorSweepTest, EveryPairStaysInsideItsBuffer)
{
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 90; ++n)
        lengths.push_back(n);
    for (int32_t n = INT32_MIN; n <= INT32_MIN + 5; ++n)
        lengths.push_back(n);
    lengths.push_back(-1);
    lengths.push_back(-7);
    for (const PairEntry& pair : BuiltPairs()) {
        for (const std::string& value : SourceValues(pair.source)) {
            for (int32_t bufferLength : lengths) {
                SCOPED_TRACE(std::to_string(pair.source) + "->" + std::to_string(pair.target) +
                             " buffer " + std::to_string(bufferLength));
                FunctorConfig config;
                config.targetLength = bufferLength;
                const int32_t sourceLength = static_cast<int32_t>(value.size());
                GuardedBuffer buffer(bufferLength > 0 ? static_cast<size_t>(bufferLength) : 0);
                RecordingListener listener;
                int32_t length = bufferLength;
                pair.call(config, value.data(), sourceLength, buffer.Data(), length, listener);
                ASSERT_TRUE(buffer.Intact());

                RecordingListener nullListener;
                int32_t nullLength = bufferLength;
                pair.call(config, value.data(), sourceLength, nullptr, nullLength, nullListener);
                if (!LengthFollowsBuffer(pair) || listener.Joined() == "-") {
                    EXPECT_EQ(length, nullLength);
                }
            }
        }
    }
}
