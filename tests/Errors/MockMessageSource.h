/*
 * Provides a gMock message source whose answers repeat what was asked, so a test can compare one
 * string to see which locale, key and parameters arrived. The echo works only after AnswerWithEcho
 * has been called. U8 turns wide strings into UTF-8 for such comparisons.
 */
#pragma once

#include <gmock/gmock.h>

#include "IMessageSource.h"

// A message source that answers "<key>|<p1>|<p2>..." so tests can see what
// reached it. Heap-allocate it and hold it in a SharedPtr.
class MockMessageSource : public Talvik::Support::IMessageSource {
public:
    using WString = Talvik::Support::talvik_wstring;
    using Params = std::vector<WString>;

    MOCK_METHOD(int, GetNativeErrorCode, (const WString&, int), (override));
    // The overloads without an int& get no echo from AnswerWithEcho; gMock's default for them
    // leaves the output string as it was.
    MOCK_METHOD(void, LoadMessage, (const std::string&, const WString&, int, WString&), (override));
    MOCK_METHOD(void, LoadMessage, (const std::string&, const WString&, int, WString&, int&),
                (override));
    MOCK_METHOD(void, LoadMessage, (const std::string&, const WString&, int, const Params&, WString&),
                (override));
    MOCK_METHOD(void, LoadMessage,
                (const std::string&, const WString&, int, const Params&, WString&, int&),
                (override));

    // Default answers: the key (and parameters) joined by '|', native code 100 + component.
    void AnswerWithEcho()
    {
        using ::testing::_;
        using ::testing::Invoke;
        // An<int&>() picks the overload: with five plain wildcards the call would also match the
        // one that takes Params and ends in WString&.
        ON_CALL(*this, LoadMessage(_, _, _, _, ::testing::An<int&>()))
            .WillByDefault(Invoke([](const std::string& locale, const WString& key, int comp,
                                     WString& out, int& code) {
                out = WString(locale + ":") ;
                out += key;
                code = 100 + comp;
            }));
        ON_CALL(*this, LoadMessage(_, _, _, _, _, _))
            .WillByDefault(Invoke([](const std::string& locale, const WString& key, int comp,
                                     const Params& params, WString& out, int& code) {
                // Assigns first, so old content of out is lost. Locale "en-US", key "K" and
                // parameters a and b give "en-US:K|a|b"; component 3 gives code 103.
                out = WString(locale + ":");
                out += key;
                for (const WString& p : params) {
                    out += WString("|");
                    out += p;
                }
                code = 100 + comp;
            }));
        ON_CALL(*this, GetNativeErrorCode(_, _))
            .WillByDefault(Invoke([](const WString&, int comp) { return 100 + comp; }));
    }
};

inline std::string U8(const Talvik::Support::talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}
