// Helpers of the value-model tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorException.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "talvik_wstring.h"

namespace tdw_test {

inline std::string U8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.IsNull() ? std::string("<NULL>") : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// Runs in_call, which must throw E; checks the message key and, when given,
// the parameters.
template <typename E, typename F>
void ExpectThrows(F in_call, const std::string& in_key,
                  const std::vector<std::string>* in_params = nullptr)
{
    try {
        in_call();
        ADD_FAILURE() << "no exception, expected " << in_key;
    } catch (const E& e) {
        EXPECT_EQ(U8(e.GetMessageKeyOrText()), in_key);
        if (in_params) {
            std::vector<std::string> got;
            for (const auto& p : e.GetMessageParams()) got.push_back(U8(p));
            EXPECT_EQ(got, *in_params) << in_key;
        }
    }
}

template <typename E, typename F>
void ExpectThrows(F in_call, const std::string& in_key, const std::vector<std::string>& in_params)
{
    ExpectThrows<E>(in_call, in_key, &in_params);
}

// A flags source that answers false to every flag.
struct NeutralConversionFlags : Talvik::Support::IConversionFlagsSource {
    bool ShouldNumericToStringKeepLeadingZero() override { return false; }
    bool ShouldNumericToStringTruncateZero() override { return false; }
    bool IsPaddingIntervalLeadingField() override { return false; }
    bool IsKeepTimestampZeroFraction() override { return false; }
    bool IsKeepTimeZeroFraction() override { return false; }
};

}  // namespace tdw_test
