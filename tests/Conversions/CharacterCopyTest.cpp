#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "ConversionTestSupport.h"
#include "IWStreamConverter.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"

using namespace Talvik::Support;
using namespace conv_test;

// Terminated copies at every capacity from 0 to the text length + 2: never
// beyond the capacity, always terminated when a unit fits, full length reported.
TEST(CharIdenticalTest, TerminatedCopiesAtEveryCapacity)
{
    const std::u16string text = u"hello";
    const int32_t bytes = static_cast<int32_t>(text.size() * 2);
    for (int32_t capacity = 0; capacity <= bytes + 4; ++capacity) {
        SCOPED_TRACE(capacity);
        std::vector<unsigned char> buffer(static_cast<size_t>(capacity) + 8, 0xEE);
        RecordingConversionListener listener;
        int32_t length = -5;
        StringTypesConversion::CharIdenticalHelper<2, true, false>(text.data(), bytes, buffer.data(),
                                                                   length, capacity, &listener);
        EXPECT_EQ(bytes, length);
        for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
            ASSERT_EQ(0xEE, buffer[i]);
        const bool fits = capacity >= bytes + 2;
        EXPECT_EQ(fits ? NONE : STR_TRUNC, listener.Only());
        if (capacity >= 2) {
            const int32_t copied = fits ? bytes : ((capacity - 2) / 2) * 2;
            EXPECT_EQ(0, std::memcmp(buffer.data(), text.data(), static_cast<size_t>(copied)));
            EXPECT_EQ(0, buffer[copied]);
            EXPECT_EQ(0, buffer[copied + 1]);
        } else {
            EXPECT_EQ(0xEE, buffer[0]);
        }
    }
}

TEST(CharIdenticalTest, UnterminatedCopyIntoSqlValueIsAllOrNothing)
{
    const char text[] = "abcdef";
    for (int32_t capacity : {0, 5, 6, 8}) {
        RecordingConversionListener listener;
        char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        int32_t length = capacity;
        StringTypesConversion::CharIdenticalHelper<1, false, true>(text, 6, buffer, length, capacity,
                                                                   &listener);
        if (capacity < 6) {
            EXPECT_EQ(STR_TRUNC_ERR, listener.Only());
            EXPECT_EQ(capacity, length);
            EXPECT_EQ('x', buffer[0]);
        } else {
            EXPECT_TRUE(listener.Empty());
            EXPECT_EQ(6, length);
            EXPECT_EQ(0, std::memcmp(buffer, text, 6));
        }
    }
    RecordingConversionListener listener;
    int32_t length = 0;
    StringTypesConversion::CharIdenticalHelper<4, true, false>(U"ab", 8, nullptr, length, 0, &listener);
    EXPECT_EQ(8, length);
    EXPECT_TRUE(listener.Empty());
}

TEST(ConvertCharHelperTest, TranscodesCutsAndCountsTheTotal)
{
    // 1500 characters of two UTF-8 bytes each: 3000 bytes of UTF-16.
    std::string source;
    for (int i = 0; i < 1500; ++i)
        source += "\xC3\xA9";
    AutoPtr<IWStreamConverter> cache;
    std::vector<unsigned char> target(4000, 0xEE);
    RecordingConversionListener listener;
    int32_t written = 0;
    int32_t total = 0;
    StringTypesConversion::ConvertCharHelper(source.data(), static_cast<int32_t>(source.size()),
                                             ENC_UTF_8, target.data(), 4000, ENC_UTF_16LE, written,
                                             &total, true, false, cache, &listener);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ(3000, total);
    EXPECT_EQ(0xE9, target[0]);
    ASSERT_TRUE(cache.Get());
    IWStreamConverter* first = cache.Get();

    // Cut: a warning into an application buffer, the whole length counted.
    std::fill(target.begin(), target.end(), 0xEE);
    StringTypesConversion::ConvertCharHelper(source.data(), static_cast<int32_t>(source.size()),
                                             ENC_UTF_8, target.data(), 100, ENC_UTF_16LE, written,
                                             &total, true, false, cache, &listener);
    EXPECT_EQ(STR_TRUNC, listener.Only());
    EXPECT_EQ(3000, total);
    EXPECT_LE(written, 100);
    EXPECT_EQ(0xEE, target[100]);
    EXPECT_EQ(first, cache.Get());

    // Without a target only the total.
    listener.Clear();
    StringTypesConversion::ConvertCharHelper(source.data(), static_cast<int32_t>(source.size()),
                                             ENC_UTF_8, nullptr, 0, ENC_UTF_16LE, written, &total,
                                             false, true, cache, &listener);
    EXPECT_TRUE(listener.Empty());
    EXPECT_EQ(0, written);
    EXPECT_EQ(3000, total);

    // An error into a SQL value; another pair makes a new converter.
    StringTypesConversion::ConvertCharHelper(source.data(), static_cast<int32_t>(source.size()),
                                             ENC_UTF_8, target.data(), 10, ENC_UTF_32LE, written,
                                             nullptr, false, true, cache, &listener);
    EXPECT_EQ(STR_TRUNC_ERR, listener.Only());
}
