// Helpers of the large-integer and exact-numeric tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TypedDataWrapper/LargeInteger.h"

namespace value_test {

using Talvik::Support::LargeInteger;

// Decimal text of a value.
inline std::string Str(const LargeInteger& in_value)
{
    char text[140];
    const int length = in_value.ToString(text, 0);
    return std::string(text, length);
}

inline LargeInteger Dec(const std::string& in_text)
{
    return LargeInteger(in_text);
}

// 2^n for n below 448.
inline LargeInteger Pow2(int in_n)
{
    unsigned int words[14] = {};
    words[in_n / 32] = 1u << (in_n % 32);
    return LargeInteger(words);
}

// 2^n - 1 for n from 0 to 448.
inline LargeInteger Pow2Minus1(int in_n)
{
    unsigned int words[14] = {};
    for (int i = 0; i < in_n; ++i)
        words[i / 32] |= 1u << (i % 32);
    return LargeInteger(words);
}

// The count is exact and the words above it are zero.
inline ::testing::AssertionResult IsNormalised(const LargeInteger& in_value)
{
    const unsigned short count = in_value.GetWordCount();
    const uint32_t* words = in_value.GetWords();
    if (count > 14)
        return ::testing::AssertionFailure() << "count " << count;
    if (count > 0 && 0 == words[count - 1])
        return ::testing::AssertionFailure() << "leading zero word at " << count - 1;
    for (int i = count; i < 14; ++i) {
        if (words[i])
            return ::testing::AssertionFailure() << "word " << i << " above count " << count;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace value_test
