// Text to integer (strict, lenient, counted, std::string, wide), unchecked
// integer parsing, and text to floating point.
#include "NumberConverter.h"
#include "SupportException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ErrorText.h"
#include "FloatReader.h"
#include "LocaleFixture.h"
#include "trace.h"

using Talvik::Support::ErrorException;
using Talvik::Support::NumberConversionInvalidDataException;
using Talvik::Support::NumberConversionOutOfRangeException;
using Talvik::Support::NumberConverter;
using Talvik::Support::talvik_wstring;

namespace {

// Key and the one parameter; component SUPPORT_ERROR.
std::string Describe(const ErrorException& e) {
    // These checks do not stop the helper: a mismatch is recorded and the text still goes back to
    // the caller for its own comparison.
    EXPECT_EQ(e.GetLocalizableDiagnostic().GetComponentID(), 3);
    EXPECT_EQ(e.GetLocalizableDiagnostic().GetMessageParameters().size(), 1u);
    return plenth_test::Describe(e);
}

// "v:<value>", or the key and parameter of the exception. The exception's
// class must agree with its key.
template <typename F>
std::string Outcome(F in_f) {
    // Only the two conversion exceptions are turned into text. Anything else leaves the helper and
    // fails the test.
    try {
        const auto v = in_f();
        std::ostringstream o;
        // The unary plus promotes the 8-bit types to int. Without it a signed char of 127 would be
        // streamed as a character, not as "127".
        o << "v:" << +v;
        return o.str();
    } catch (const NumberConversionInvalidDataException& e) {
        const std::string d = Describe(e);
        // rfind with position 0 asks whether the text starts with the prefix. The opening
        // parenthesis matters: it separates this key from longer ones such as
        // StrToNumConvFailedOverflow.
        EXPECT_EQ(d.rfind("StrToNumConvFailed(", 0), 0u) << d;
        return d;
    } catch (const NumberConversionOutOfRangeException& e) {
        const std::string d = Describe(e);
        // The opposite check: a range exception has to carry one of the longer keys, not the plain
        // one.
        EXPECT_NE(d.rfind("StrToNumConvFailed(", 0), 0u) << d;
        return d;
    }
}

// The named integer operations by suffix, NUL-terminated and counted.
struct IntegerOps {
    // The suffix shared by the named functions, such as "Int32"; the tables pick an operation by
    // it.
    const char* name;
    // In this and the next five fields the bool is true for strict reading and false for lenient.
    std::function<std::string(const char*, bool)> nul;
    // The unsigned int is the number of bytes to read, so the text needs no terminator.
    std::function<std::string(const char*, unsigned int, bool)> counted;
    std::function<std::string(const std::string&, bool)> str;
    std::function<std::string(const std::string&, bool)> templ;  // ConvertStringToType<T>(std::string)
    std::function<std::string(const talvik_wstring&, bool)> wide;
    // The wide counterpart of templ. Like templ it rejects empty text in both modes, while wide
    // reads it as 0 in lenient mode.
    std::function<std::string(const talvik_wstring&, bool)> wideTempl;
    // The unchecked parser has no strict or lenient mode, hence no bool.
    std::function<std::string(const std::string&)> unsafe;
};

// Builds one IntegerOps: Name is pasted onto ConvertStringTo and ConvertWStringTo, and T selects
// the template instances. The lambdas fill the fields by position, so their order must follow the
// struct. Several fields have the same type, and swapping str and templ, for example, would still
// compile and test the wrong function.
#define OPS(T, Name)                                                                           \
    IntegerOps{#Name,                                                                          \
               [](const char* s, bool st) {                                                    \
                   return Outcome([&] { return NumberConverter::ConvertStringTo##Name(s, st); }); \
               },                                                                              \
               [](const char* s, unsigned int n, bool st) {                                    \
                   return Outcome(                                                             \
                       [&] { return NumberConverter::ConvertStringTo##Name(s, n, st); });      \
               },                                                                              \
               [](const std::string& s, bool st) {                                             \
                   return Outcome([&] { return NumberConverter::ConvertStringTo##Name(s, st); }); \
               },                                                                              \
               [](const std::string& s, bool st) {                                             \
                   return Outcome([&] { return NumberConverter::ConvertStringToType<T>(s, st); }); \
               },                                                                              \
               [](const talvik_wstring& s, bool st) {                                          \
                   return Outcome(                                                             \
                       [&] { return NumberConverter::ConvertWStringTo##Name(s, st); });        \
               },                                                                              \
               [](const talvik_wstring& s, bool st) {                                          \
                   return Outcome(                                                             \
                       [&] { return NumberConverter::ConvertWStringToType<T>(s, st); });       \
               },                                                                              \
               [](const std::string& s) {                                                      \
                   return Outcome(                                                             \
                       [&] { return NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(s); }); \
               }}

// The list is built on the first call and then stays unchanged, so the references that Op returns
// stay valid until the program ends.
const std::vector<IntegerOps>& AllOps() {
    // IntNative and Int32 share the type int but are separate named functions, so both are listed;
    // the same holds for UIntNative and UInt32.
    static const std::vector<IntegerOps> s_ops = {
        OPS(signed char, Int8),          OPS(short, Int16),
        OPS(int, Int32),                 OPS(long long, Int64),
        OPS(int, IntNative),             OPS(unsigned char, UInt8),
        OPS(unsigned short, UInt16),     OPS(unsigned int, UInt32),
        OPS(unsigned long long, UInt64), OPS(unsigned int, UIntNative)};
    return s_ops;
}

// An unknown name, such as a typing error in a table, is recorded as a failure. The first
// operation is returned so that the caller still has a valid reference to go on with.
const IntegerOps& Op(const std::string& name) {
    for (const IntegerOps& op : AllOps())
        if (name == op.name)
            return op;
    ADD_FAILURE() << "no op " << name;
    return AllOps()[0];
}

// Tells in which reading modes a table row is run; BOTH means that the two modes must agree.
enum Mode { STRICT, LENIENT, BOTH };

struct Row {
    const char* op;
    const char* text;
    Mode mode;
    // Written as Outcome returns it: "v:" and the value, or the key with the whole input text in
    // parentheses.
    const char* expected;
};

// Range rows come in pairs, the last value that fits and the first that does not: 127 and 128 for
// Int8. For unsigned types the minus sign decides before anything behind it is looked at, so "-0"
// and even "-x" give the Unsigned key. Lenient reading forgives trailing text but not the range:
// "65536.5" stops at the point, 65536 is too large for UInt16, and the error still names the whole
// text.
const Row kIntegerRows[] = {
    // Range ends of every type.
    {"Int8", "127", BOTH, "v:127"},
    {"Int8", "128", BOTH, "StrToNumConvFailedOverflow(128)"},
    {"Int8", "-128", BOTH, "v:-128"},
    {"Int8", "-129", BOTH, "StrToNumConvFailedUnderflow(-129)"},
    {"Int16", "32767", BOTH, "v:32767"},
    {"Int16", "32768", BOTH, "StrToNumConvFailedOverflow(32768)"},
    {"Int16", "-32768", BOTH, "v:-32768"},
    {"Int16", "-32769", BOTH, "StrToNumConvFailedUnderflow(-32769)"},
    {"Int32", "2147483647", BOTH, "v:2147483647"},
    {"Int32", "2147483648", BOTH, "StrToNumConvFailedOverflow(2147483648)"},
    {"Int32", "-2147483648", BOTH, "v:-2147483648"},
    {"Int32", "-2147483649", BOTH, "StrToNumConvFailedUnderflow(-2147483649)"},
    {"IntNative", "-2147483649", BOTH, "StrToNumConvFailedUnderflow(-2147483649)"},
    {"Int64", "9223372036854775807", BOTH, "v:9223372036854775807"},
    {"Int64", "9223372036854775808", BOTH, "StrToNumConvFailedOverflow(9223372036854775808)"},
    {"Int64", "-9223372036854775808", BOTH, "v:-9223372036854775808"},
    {"Int64", "-9223372036854775809", BOTH, "StrToNumConvFailedUnderflow(-9223372036854775809)"},
    {"Int64", "-99999999999999999999999", BOTH, "StrToNumConvFailedUnderflow(-99999999999999999999999)"},
    {"UInt8", "255", BOTH, "v:255"},
    {"UInt8", "256", BOTH, "StrToNumConvFailedOverflow(256)"},
    {"UInt16", "65535", BOTH, "v:65535"},
    {"UInt16", "65536", BOTH, "StrToNumConvFailedOverflow(65536)"},
    {"UInt32", "4294967295", BOTH, "v:4294967295"},
    {"UInt32", "4294967296", BOTH, "StrToNumConvFailedOverflow(4294967296)"},
    {"UIntNative", "4294967296", BOTH, "StrToNumConvFailedOverflow(4294967296)"},
    {"UInt64", "18446744073709551615", BOTH, "v:18446744073709551615"},
    {"UInt64", "18446744073709551616", BOTH, "StrToNumConvFailedOverflow(18446744073709551616)"},
    // Signs and zeros.
    {"Int32", "+7", BOTH, "v:7"},
    {"Int8", "-0", BOTH, "v:0"},
    {"Int64", "-0", BOTH, "v:0"},
    {"UInt32", "-0", BOTH, "StrToNumConvFailedUnsigned(-0)"},
    {"UInt32", "-5", BOTH, "StrToNumConvFailedUnsigned(-5)"},
    {"UInt8", "-", BOTH, "StrToNumConvFailedUnsigned(-)"},
    {"UInt64", "-x", BOTH, "StrToNumConvFailedUnsigned(-x)"},
    {"UInt32", "+5", BOTH, "v:5"},
    // Strict: every character belongs to the number.
    {"Int32", " 12", STRICT, "StrToNumConvFailed( 12)"},
    {"Int32", "12 ", STRICT, "StrToNumConvFailed(12 )"},
    {"Int32", "1 2", STRICT, "StrToNumConvFailed(1 2)"},
    {"Int32", "12a", STRICT, "StrToNumConvFailed(12a)"},
    {"Int32", "+", STRICT, "StrToNumConvFailed(+)"},
    {"Int32", "-", STRICT, "StrToNumConvFailed(-)"},
    {"Int32", "+-1", STRICT, "StrToNumConvFailed(+-1)"},
    {"Int32", "--1", STRICT, "StrToNumConvFailed(--1)"},
    {"Int32", "0x10", STRICT, "StrToNumConvFailed(0x10)"},
    {"Int32", "1,000", STRICT, "StrToNumConvFailed(1,000)"},
    {"Int32", "", STRICT, "StrToNumConvFailed()"},
    {"UInt8", "\xc3\xa9", STRICT, "StrToNumConvFailed(\xc3\xa9)"},
    // The bad character is reported before the range.
    {"Int32", "99999999999abc", STRICT, "StrToNumConvFailed(99999999999abc)"},
    // Lenient: the longest number at the start, else 0.
    {"Int32", " 12", LENIENT, "v:0"},
    {"Int32", "12 ", LENIENT, "v:12"},
    {"Int32", "12a", LENIENT, "v:12"},
    {"Int32", "-12a", LENIENT, "v:-12"},
    {"Int32", "+", LENIENT, "v:0"},
    {"Int32", "-", LENIENT, "v:0"},
    {"Int32", "abc", LENIENT, "v:0"},
    {"Int32", "0x10", LENIENT, "v:0"},
    {"Int32", "", LENIENT, "v:0"},
    {"Int32", "99999999999abc", LENIENT, "StrToNumConvFailedOverflow(99999999999abc)"},
    {"UInt16", "65536.5", LENIENT, "StrToNumConvFailedOverflow(65536.5)"},
};

TEST(TextToInteger, NulTerminatedAndStringTable) {
    for (const Row& r : kIntegerRows) {
        for (bool strict : {true, false}) {
            // Leaves out the mode that the row does not describe; a BOTH row passes through twice.
            if ((r.mode == STRICT && !strict) || (r.mode == LENIENT && strict))
                continue;
            SCOPED_TRACE(std::string(r.op) + " \"" + r.text + "\" " + (strict ? "strict" : "lenient"));
            const IntegerOps& op = Op(r.op);
            EXPECT_EQ(op.nul(r.text, strict), r.expected);
            // The named std::string form and the wide form read the same text.
            EXPECT_EQ(op.str(std::string(r.text), strict), r.expected);
            // The wide forms get the same characters decoded from UTF-8, and their error parameter
            // is turned back into UTF-8, so one expected text serves narrow and wide input.
            talvik_wstring wide;
            wide.SetFromUTF8(std::string(r.text));
            EXPECT_EQ(op.wide(wide, strict), r.expected);
            // Counted text of the whole length: the same, but for empty text.
            if (*r.text != '\0') {
                // Empty text is left out because the counted and template forms reject length 0 in
                // both modes, whereas the forms above read it as 0 when lenient.
                // CountedAndStringForms covers that case.
                EXPECT_EQ(op.counted(r.text, static_cast<unsigned int>(std::strlen(r.text)), strict),
                          r.expected);
                EXPECT_EQ(op.templ(std::string(r.text), strict), r.expected);
                EXPECT_EQ(op.wideTempl(wide, strict), r.expected);
            }
        }
    }
}

TEST(TextToInteger, LeadingZerosInEveryType) {
    // 28 characters, more than the 20 digits of the largest 64-bit value. A parser that judged
    // overflow by length alone, without passing over leading zeros, would reject this 42.
    const std::string text = std::string(26, '0') + "42";
    for (const IntegerOps& op : AllOps()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.nul(text.c_str(), true), "v:42");
        EXPECT_EQ(op.unsafe(text), "v:42");
    }
}

TEST(TextToInteger, CountedAndStringForms) {
    const IntegerOps& i32 = Op("Int32");
    // Counted text is never read past its length.
    EXPECT_EQ(i32.counted("123", 2, true), "v:12");
    // The buffer ends right after the 5, so a parser that looked for a terminator would leave it.
    const std::vector<char> exact = {'4', '5'};  // no terminator
    EXPECT_EQ(i32.counted(exact.data(), 2, true), "v:45");
    // Length 0 is invalid in both modes, with an empty parameter.
    for (bool strict : {true, false}) {
        // The 7 is there but outside the counted length, so it must show up neither as a value nor
        // in the error parameter.
        EXPECT_EQ(i32.counted("7", 0, strict), "StrToNumConvFailed()");
        EXPECT_EQ(i32.templ(std::string(), strict), "StrToNumConvFailed()");
        EXPECT_EQ(i32.wideTempl(talvik_wstring(), strict), "StrToNumConvFailed()");
    }
    // The named std::string form reads up to the first NUL; the template form
    // the whole string, where the NUL is a non-digit.
    EXPECT_EQ(i32.str(std::string(), false), "v:0");
    // The literal is split because \03 would be read as a single octal escape. The explicit length
    // 4 keeps the NUL and the 3, which the constructor would otherwise drop.
    const std::string withNul("12\0" "3", 4);
    EXPECT_EQ(i32.str(withNul, true), "v:12");
    EXPECT_EQ(i32.str(withNul, false), "v:12");
    EXPECT_EQ(i32.templ(withNul, false), "v:12");
    // Only the start of the text is compared, so the test does not fix how the NUL and what
    // follows it appear in the parameter.
    EXPECT_EQ(i32.templ(withNul, true).rfind("StrToNumConvFailed(12", 0), 0u);
    EXPECT_EQ(i32.counted(withNul.data(), 4, false), "v:12");
}

TEST(TextToInteger, WideForms) {
    const IntegerOps& i32 = Op("Int32");
    // A fullwidth digit is not a digit.
    talvik_wstring fullwidth;
    // The digit takes three bytes in UTF-8 but is one character of the wide string. Lenient
    // reading stops in front of it and keeps the 1.
    fullwidth.SetFromUTF8(std::string("1\xef\xbc\x92"));  // "1" U+FF12
    EXPECT_EQ(i32.wide(fullwidth, true), "StrToNumConvFailed(1\xef\xbc\x92)");
    EXPECT_EQ(i32.wide(fullwidth, false), "v:1");
    // The NULL string reads as empty text.
    const talvik_wstring nullString;
    // Makes sure that the next lines really test the NULL string and not just an empty one.
    ASSERT_TRUE(nullString.IsNull());
    EXPECT_EQ(i32.wide(nullString, false), "v:0");
    EXPECT_EQ(i32.wide(nullString, true), "StrToNumConvFailed()");
    // The value lies outside the 32-bit range, so it would come out wrong if the wide form passed
    // through an int.
    EXPECT_EQ(NumberConverter::ConvertWStringToInt64(talvik_wstring(L"-9000000000"), true),
              -9000000000LL);
}

TEST(TextToIntegerDeathTest, NullTextStops) {
    // The threadsafe style starts the test program anew for each death test instead of going on in
    // a plain fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The cast selects the const char* overload, since a bare nullptr could also match other
    // overloads. The pattern is the parameter's name, which the message of the stopped process
    // must contain.
    EXPECT_DEATH(NumberConverter::ConvertStringToInt32(static_cast<const char*>(nullptr), true),
                 "in_strValue");
    // A null pointer has to stop the process even with length 0, where no byte would be read.
    EXPECT_DEATH(NumberConverter::ConvertStringToUInt8(static_cast<const char*>(nullptr), 0u, false),
                 "in_strValue");
    EXPECT_DEATH(NumberConverter::ConvertStringToIntegerTypeUnsafe<int>(nullptr, 0u), "in_strValue");
    EXPECT_DEATH(NumberConverter::ConvertStringToFloatingPoint<double>(nullptr, 0u, false, nullptr),
                 "in_source");
    EXPECT_DEATH(NumberConverter::ConvertStringToType<float>(static_cast<const char*>(nullptr), false),
                 "in_source");
}

// The trace of a failure, in a child process (TR4CE is read once per process).
void TraceFailuresAndExit() {
    setenv("TR4CE", "1", 1);
    // Puts the stored mode back to unread, so that the TR4CE value set above is looked up even if
    // tracing was already queried in this process.
    talvik_trace_mode.store(TRACE_MODE_UNREAD);
    // The three conversions fail on purpose, and their exceptions are swallowed because only the
    // trace they leave on stderr counts. Their order must match the pattern in the test below.
    try {
        NumberConverter::ConvertStringToInt8("300", false);
    } catch (const NumberConversionOutOfRangeException&) {
    }
    try {
        NumberConverter::ConvertStringToIntegerTypeUnsafe<unsigned int>("-1", 2u);
    } catch (const NumberConversionOutOfRangeException&) {
    }
    try {
        NumberConverter::ConvertStringToType<double>("abc", true);
    } catch (const NumberConversionInvalidDataException&) {
    }
    // Shows that all three failures were thrown and caught. The test's pattern ends with this
    // word.
    fprintf(stderr, "END\n");
    fflush(stderr);
    // Leaves at once with code 0, skipping exit handlers and static destructors, hence the
    // explicit flush before it.
    _exit(0);
}

// The pattern expects the overflow of "300", the sign error of "-1" and the bad text "abc" in that
// order. It quotes the throw expressions as they stand in the source, so rewording such a throw,
// or renaming a variable in it, breaks this test. The digits after "StringToInteger:" are left
// open, so code may move.
TEST(NumberTextDeathTest, FailuresAreTracedWithTheThrowExpression) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every line names NumberConverter's unit, the one callers call.
    EXPECT_EXIT(TraceFailuresAndExit(), ::testing::ExitedWithCode(0),
                "Throwing: NumberConversionOutOfRangeException\\(ZORQ_LOCALIZABLE_DIAG1\\(SUPPORT_ERROR, "
                "\\(L\"StrToNumConvFailedOverflow\"\\), \\(in_charIterator.Orig\\(\\)\\)\\)\\) "
                "NumberConverter\n.*"
                "StringToInteger:[0-9]+\tThrowing: NumberConversionOutOfRangeException\\(ZORQ_LOCALIZABLE_DIAG1\\("
                "SUPPORT_ERROR, \\(L\"StrToNumConvFailedUnsigned\"\\), \\(in_charIterator.Orig\\(\\)\\)\\)\\) "
                "NumberConverter\n.*"
                "Failed to convert \"abc\" NumberConverter\n.*"
                "Throwing: NumberConversionInvalidDataException\\(ZORQ_LOCALIZABLE_DIAG1\\(SUPPORT_ERROR, "
                "\\(L\"StrToNumConvFailed\"\\), \\(talvik_wstring\\(in_source, inputLength\\)\\)\\)\\) "
                "NumberConverter\n.*"
                "END");
}

// Unchecked parsing of trusted text.
struct UnsafeRow {
    const char* op;
    const char* text;
    // In the format of Outcome, as in Row. There is no mode, because the unchecked parser has just
    // one way of reading.
    const char* expected;
};

// Text without digits gives 0 instead of an error, though a minus is still refused for unsigned
// types. Since "/" counts as 15, "//" is 15 * 10 + 15 = 165: it fits UInt8 and overflows Int8.
// Nine of them make 1666666665, which still fits Int32, while ten make 16666666665 and do not.
const UnsafeRow kUnsafeRows[] = {
    {"Int32", "", "v:0"},
    {"UInt32", "", "v:0"},
    {"Int32", "+", "v:0"},
    {"UInt8", "+", "v:0"},
    {"Int8", "-", "v:0"},
    {"UInt8", "-", "StrToNumConvFailedUnsigned(-)"},
    {"UInt64", "-0", "StrToNumConvFailedUnsigned(-0)"},
    {"Int16", "-0", "v:0"},
    {"Int8", "127", "v:127"},
    {"Int8", "128", "StrToNumConvFailedOverflow(128)"},
    {"Int8", "-128", "v:-128"},
    {"Int8", "-129", "StrToNumConvFailedUnderflow(-129)"},
    {"UInt8", "255", "v:255"},
    {"UInt8", "256", "StrToNumConvFailedOverflow(256)"},
    {"Int32", "2147483647", "v:2147483647"},
    {"Int32", "-2147483648", "v:-2147483648"},
    {"Int32", "2147483648", "StrToNumConvFailedOverflow(2147483648)"},
    {"Int32", "-2147483649", "StrToNumConvFailedUnderflow(-2147483649)"},
    {"Int64", "-9223372036854775808", "v:-9223372036854775808"},
    {"Int64", "9223372036854775808", "StrToNumConvFailedOverflow(9223372036854775808)"},
    {"UInt64", "18446744073709551615", "v:18446744073709551615"},
    {"UInt64", "18446744073709551616", "StrToNumConvFailedOverflow(18446744073709551616)"},
    {"UInt16", "000123", "v:123"},
    // Any byte counts as its low four bits, also where the length alone
    // rules out leaving the type ("/" is 15).
    {"Int8", "/", "v:15"},
    {"Int8", "//", "StrToNumConvFailedOverflow(//)"},
    {"UInt8", "//", "v:165"},
    {"Int32", "/////////", "v:1666666665"},
    {"Int32", "-/////////", "v:-1666666665"},
    {"Int32", "//////////", "StrToNumConvFailedOverflow(//////////)"},
    {"Int64", "//////////////////", "v:1666666666666666665"},
    {"Int64", "999999999999999999", "v:999999999999999999"},
};

TEST(UncheckedIntegerParsing, Table) {
    for (const UnsafeRow& r : kUnsafeRows) {
        SCOPED_TRACE(std::string(r.op) + " \"" + r.text + "\"");
        EXPECT_EQ(Op(r.op).unsafe(r.text), r.expected);
    }
    talvik_wstring wide(L"-129");
    EXPECT_EQ(Outcome([&] { return NumberConverter::ConvertWStringToIntegerTypeUnsafe<signed char>(wide); }),
              "StrToNumConvFailedUnderflow(-129)");
    // The count of 3 covers just "-42", so the letters behind it play no part.
    EXPECT_EQ(NumberConverter::ConvertStringToIntegerTypeUnsafe<long long>("-42xyz", 3), -42);
}

// The checked strict parser serves as the reference: on a sign and digits the unchecked one must
// give the same value, or the same key and text.
TEST(UncheckedIntegerParsing, AgreesWithStrictOnWellFormedText) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // 1 puts a minus and 2 a plus in front; 0 and 3 leave the sign out, so about half of the
        // texts have none.
        const int sign = static_cast<int>(rng() % 4);
        if (sign == 1)
            text += '-';
        else if (sign == 2)
            text += '+';
        // One to 22 digits, which reaches past the 20 digits of the largest 64-bit value. Leading
        // zeros can occur, since each digit is drawn freely.
        const int digits = 1 + static_cast<int>(rng() % 22);
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + rng() % 10);
        for (const IntegerOps& op : AllOps()) {
            // Stops at the first difference and prints the operation and the text, rather than
            // reporting one cause thousands of times.
            ASSERT_EQ(op.unsafe(text), op.nul(text.c_str(), true)) << op.name << " " << text;
        }
    }
}

// Fixes the type and hides the template behind a plain signature, so that instances for different
// types fit into one array of function pointers.
template <typename T>
std::string UnsafeCounted(const char* in_text, unsigned int in_length) {
    return Outcome([&] { return NumberConverter::ConvertStringToIntegerTypeUnsafe<T>(in_text, in_length); });
}

TEST(UncheckedIntegerParsing, BadTextStaysInsideTheText) {
    // Not well formed: any value or a range error naming the whole text, but
    // nothing is read past the length. The exact buffers carry no terminator
    // (a read past them is a sanitizer error), and digits behind the length
    // change nothing.
    using Counted = std::string (*)(const char*, unsigned int);
    // A signed and an unsigned form each of char, int and long long.
    const Counted forms[] = {UnsafeCounted<signed char>, UnsafeCounted<unsigned char>,
                             UnsafeCounted<int>, UnsafeCounted<unsigned int>,
                             UnsafeCounted<long long>, UnsafeCounted<unsigned long long>};
    for (const char* bad : {"12a", " 1", "--5", "1.5", "\xff\xfe", "-+", "9x9x9x9x9x9x9x9x9x9x9x9x"}) {
        const std::string text(bad);
        const unsigned int length = static_cast<unsigned int>(text.size());
        // Allocated at the exact length, so the first byte behind the text already lies outside
        // the block.
        const std::unique_ptr<char[]> exact(new char[length]);
        std::memcpy(exact.get(), text.data(), length);
        // The same text with twenty nines behind it. A parser that read on past the length would
        // get another value or an overflow, and the two results compared below would differ.
        const std::string followed = text + "99999999999999999999";
        // The whole text as the parameter reads it back.
        const std::string whole =
            "(" + plenth_test::Narrow(talvik_wstring(text.data(), static_cast<int32_t>(length))) + ")";
        for (Counted form : forms) {
            SCOPED_TRACE(text);
            const std::string got = form(exact.get(), length);
            EXPECT_EQ(got, form(followed.data(), length));
            // A bad character is not reported as such by the unchecked parser, so the plain
            // StrToNumConvFailed key is not among the accepted results.
            EXPECT_TRUE(got.rfind("v:", 0) == 0 || got == "StrToNumConvFailedOverflow" + whole ||
                        got == "StrToNumConvFailedUnderflow" + whole ||
                        got == "StrToNumConvFailedUnsigned" + whole)
                << got;
        }
    }
}

// Text to floating point.
uint64_t Bits(double d) {
    uint64_t b;
    // memcpy copies the representation without breaking the aliasing rules. Comparing bits tells
    // -0.0 from 0.0, which == does not.
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// "v:<bits>", "lenient-failed" or the exception's key and parameter.
std::string DoubleOutcome(const std::string& text, bool strict) {
    // Starts as true so that a conversion that forgot to clear it would turn a good number into
    // "lenient-failed" and be noticed.
    bool failed = true;  // cleared on entry
    try {
        const double v = NumberConverter::ConvertStringToFloatingPoint<double>(
            text.data(), static_cast<unsigned int>(text.size()), strict, &failed);
        if (failed) {
            // Strict reading has to throw on bad text, so coming back with the flag set is allowed
            // only in lenient mode. The value returned then must be exactly +0.0.
            EXPECT_FALSE(strict);
            EXPECT_EQ(Bits(v), 0u);
            return "lenient-failed";
        }
        // Handled apart because streaming a NaN may print its sign, which the tables do not care
        // about.
        if (std::isnan(v))
            return "v:nan";
        std::ostringstream o;
        // The default precision of six digits is enough for the short values in the tables. Exact
        // rounding is checked elsewhere with direct comparisons.
        o << "v:" << v;
        return o.str();
    } catch (const NumberConversionInvalidDataException& e) {
        // Out-of-range magnitudes are not errors here but become infinity or zero, so only the
        // invalid-data exception is expected.
        return Describe(e);
    }
}

struct FloatRow {
    const char* text;
    // The result in strict mode, in the format of DoubleOutcome.
    const char* strict;
    // The result in lenient mode: the same value, or "lenient-failed" where strict reading throws.
    const char* lenient;
};

// The two readers by the flag given to FloatReader: false for atod, true for talvik_strtod, as
// ReaderName spells them.
const bool kReaders[] = {false, true};

std::string ReaderName(bool in_strtod) { return in_strtod ? "talvik_strtod" : "atod"; }

// Lenient mode differs from the integer one: it does not keep a number at the start, so "1.5 "
// fails as a whole and only the way of reporting changes. Leading spaces are accepted, trailing
// ones are not. Infinity may be shortened as far as "inf" in any case, so "iNfIn" passes and "in"
// does not. A minus is taken before infinity, but a plus is not, and NaN takes no minus.
const FloatRow kFloatRows[] = {
    {"inf", "v:inf", "v:inf"},
    {"INF", "v:inf", "v:inf"},
    {"Infinity", "v:inf", "v:inf"},
    {"infinity", "v:inf", "v:inf"},
    {"iNfIn", "v:inf", "v:inf"},
    {"-inf", "v:-inf", "v:-inf"},
    {"-INFINITY", "v:-inf", "v:-inf"},
    {"nan", "v:nan", "v:nan"},
    {"NaN", "v:nan", "v:nan"},
    {"NAN", "v:nan", "v:nan"},
    {"in", "StrToNumConvFailed(in)", "lenient-failed"},
    {"infinityx", "StrToNumConvFailed(infinityx)", "lenient-failed"},
    {"+inf", "StrToNumConvFailed(+inf)", "lenient-failed"},
    {"-nan", "StrToNumConvFailed(-nan)", "lenient-failed"},
    {"nanx", "StrToNumConvFailed(nanx)", "lenient-failed"},
    {"1.5", "v:1.5", "v:1.5"},
    {"  -2.5e1", "v:-25", "v:-25"},
    {"1.5 ", "StrToNumConvFailed(1.5 )", "lenient-failed"},
    {"1,5", "StrToNumConvFailed(1,5)", "lenient-failed"},
    {"abc", "StrToNumConvFailed(abc)", "lenient-failed"},
    {"-", "StrToNumConvFailed(-)", "lenient-failed"},
    {"   ", "StrToNumConvFailed(   )", "lenient-failed"},
    {"0x10", "StrToNumConvFailed(0x10)", "lenient-failed"},
    // Empty text is not a number (not 0 reported as success).
    {"", "StrToNumConvFailed()", "lenient-failed"},
    {"1e400", "v:inf", "v:inf"},
    {"-1e-400", "v:-0", "v:-0"},
    {"  .5", "v:0.5", "v:0.5"},
    {"5.", "v:5", "v:5"},
};

TEST(TextToFloatingPoint, Table) {
    // Both readers must give the same results for the whole table; the texts on which they differ
    // have their own test below.
    for (bool strtod : kReaders) {
        plenth_test::FloatReader reader(strtod);
        for (const FloatRow& r : kFloatRows) {
            SCOPED_TRACE(ReaderName(strtod) + " \"" + r.text + "\"");
            EXPECT_EQ(DoubleOutcome(r.text, true), r.strict);
            EXPECT_EQ(DoubleOutcome(r.text, false), r.lenient);
        }
        // A NUL alone is no number.
        EXPECT_EQ(DoubleOutcome(std::string("\0", 1), false), "lenient-failed") << ReaderName(strtod);
    }
}

// Where the two readers part: talvik_strtod reads a terminated copy of any
// length and every exponent digit; atod reads the counted bytes themselves
// (a NUL among them is not the end), at most 1279 of them, and stops taking
// exponent digits once the exponent is above 308.
TEST(TextToFloatingPoint, EachReaderTakesItsOwnText) {
    // The 1 stands at the 1301st decimal place, and the exponent 1300 brings it back to 0.1. The
    // text is 1308 characters long, above the 1279 that atod reads.
    const std::string longText = "0." + std::string(1300, '0') + "1e1300";
    // The string with the NUL is given its length, 7, or it would end after "1.5". For "1e4000"
    // atod stops at 400, the first exponent above 308, and the last 0 is left over as bad text.
    // The "1e400" of the table above leaves nothing over and therefore gives infinity with both
    // readers.
    const struct {
        std::string text;
        const char* strtod;
        const char* atod;
    } rows[] = {
        {std::string("1.5\0xyz", 7), "v:1.5", "lenient-failed"},
        {"1e1000000000", "v:inf", "lenient-failed"},
        {"1e4000", "v:inf", "lenient-failed"},
        {longText, "v:0.1", "lenient-failed"},
    };
    for (const auto& r : rows) {
        for (bool strtod : kReaders) {
            plenth_test::FloatReader reader(strtod);
            // Lenient mode is enough to tell the readers apart. The message shows only the first
            // 20 characters because longText would flood it.
            EXPECT_EQ(DoubleOutcome(r.text, false), strtod ? r.strtod : r.atod)
                << ReaderName(strtod) << " " << r.text.substr(0, 20);
        }
    }
}

TEST(TextToFloatingPoint, FloatAndOtherForms) {
  for (bool strtod : kReaders) {
    plenth_test::FloatReader reader(strtod);
    SCOPED_TRACE(ReaderName(strtod));
    // 1e39 is above the largest float, about 3.4e38, and gives infinity; 1e-50 below is smaller
    // than the smallest float and gives zero. Neither throws, even in strict mode.
    EXPECT_EQ(NumberConverter::ConvertStringToType<float>("1e39", true),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(NumberConverter::ConvertStringToType<float>("1e-50", true), 0.0f);
    // Exact comparison with the compiler's own constants: the float and the double each have to be
    // the nearest value of their type.
    EXPECT_EQ(NumberConverter::ConvertStringToType<float>("0.1", true), 0.1f);
    EXPECT_EQ(NumberConverter::ConvertStringToType<double>("0.1", true), 0.1);
    // Only the three counted bytes are read, so strict mode does not see the letters.
    EXPECT_EQ(NumberConverter::ConvertStringToType<double>("2.5xyz", 3u, true), 2.5);
    EXPECT_EQ(NumberConverter::ConvertStringToType<double>(std::string("-3.75"), true), -3.75);
    EXPECT_EQ(NumberConverter::ConvertWStringToDouble(talvik_wstring(L"6.25e-1"), true), 0.625);
    EXPECT_EQ(NumberConverter::ConvertWStringToSingle(talvik_wstring(L"-INF"), true),
              -std::numeric_limits<float>::infinity());
    EXPECT_EQ(NumberConverter::ConvertWStringToType<double>(talvik_wstring(L"8"), true), 8.0);
    // This form has no flag for a lenient failure, so the caller gets 0.0 just as for the text
    // "0".
    EXPECT_EQ(NumberConverter::ConvertStringToType<double>("junk", false), 0.0);
    EXPECT_THROW(NumberConverter::ConvertWStringToDouble(talvik_wstring(), true),
                 NumberConversionInvalidDataException);
    EXPECT_THROW(NumberConverter::ConvertStringToType<float>(std::string(), true),
                 NumberConversionInvalidDataException);
    // Set to true first, so the check below proves that success clears it in strict mode too.
    bool failed = true;
    EXPECT_EQ(NumberConverter::ConvertStringToFloatingPoint<float>("2", 1, true, &failed), 2.0f);
    EXPECT_FALSE(failed);
  }
}

TEST(TextToFloatingPoint, LongTextTakesTheHeapCopy) {
    // Longer than any stack scratch block; correctly rounded all the same.
    plenth_test::FloatReader reader(true);
    // 5000 zeros put the 1 at decimal place 5001, and the exponent 5000 brings it back to 0.1. A
    // reader that cut the text short would lose the digit or the exponent.
    const std::string text = "0." + std::string(5000, '0') + "1e5000";
    EXPECT_EQ(NumberConverter::ConvertStringToType<double>(text, true), 0.1);
    // The stray character comes after everything else, so the whole long text is read before it is
    // refused.
    std::string bad = text + "!";
    EXPECT_EQ(DoubleOutcome(bad, false), "lenient-failed");
}

TEST(TextToFloatingPoint, GermanNumericLocale) {
    std::string why;
    // Without a German locale the test would prove nothing, so it is skipped with the reason
    // instead of passing.
    if (!plenth_test::UseGermanNumericLocale(&why))
        GTEST_SKIP() << why;
    // Neither reader follows the locale's decimal comma.
    for (bool strtod : kReaders) {
        plenth_test::FloatReader reader(strtod);
        const double d = NumberConverter::ConvertStringToType<double>("1.5", true);
        const double e = NumberConverter::ConvertStringToType<double>("-1234.5e1", true);
        const float f = NumberConverter::ConvertStringToType<float>(std::string("2.25"), true);
        // If a reader followed the locale, "1,5" would become 1.5 here, and the "1.5" above would
        // stop at the point.
        const std::string comma = DoubleOutcome("1,5", false);
        // The checks are EXPECTs so that the test runs on to RestoreNumericLocale. An ASSERT would
        // return early and leave the decimal comma in force for later tests.
        EXPECT_EQ(d, 1.5) << ReaderName(strtod);
        EXPECT_EQ(e, -12345.0) << ReaderName(strtod);
        EXPECT_EQ(f, 2.25f) << ReaderName(strtod);
        EXPECT_EQ(comma, "lenient-failed") << ReaderName(strtod);
    }
    plenth_test::RestoreNumericLocale();
}

}  // namespace
