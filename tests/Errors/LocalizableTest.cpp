/*
 * Covers localizable strings and diagnostics: loading them from a message source, printing them
 * for a log, building them from parameters, and sharing them between copies. A diagnostic holds
 * either a key with component and parameters, which needs a source, or finished text with its own
 * native code, which does not. The mock source both answers with an echo and counts calls, so the
 * tests can tell which overload was used. Later tests cover refused keys and assignments,
 * assertions and use on several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MockMessageSource.h"
#include "SupportException.h"

using namespace Talvik::Support;
using ::testing::_;
using ::testing::An;
using ::testing::NiceMock;

namespace {

// The SharedPtr owns the mock; the raw pointer is kept so that expectations can be set on it.
// Members are initialised in declaration order, so mock must stay declared before source, which is
// built from it.
struct SourceFixture : ::testing::Test {
    SourceFixture() : mock(new NiceMock<MockMessageSource>()), source(mock)
    {
        mock->AnswerWithEcho();
    }
    MockMessageSource& Mock() { return *mock; }
    MockMessageSource* mock;
    SharedPtr<IMessageSource> source;
};

}  // namespace

// A diagnostic without parameters must use the overload that takes no parameter list, and one with
// parameters the overload that does; both return the native code. The two overloads without a code
// must stay unused.
TEST_F(SourceFixture, NoParametersUseFormFiveParametersFormSeven)
{
    // Two overloads take five arguments, so the typed matcher is needed to choose between them.
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, _, An<int&>())).Times(1);
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, _, _, _)).Times(1);
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, An<talvik_wstring&>())).Times(0);
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, An<const std::vector<talvik_wstring>&>(), _)).Times(0);

    LocalizableDiagnostic plain(ODBC_ERROR, L"FuncSeqErr", std::vector<LocalizableString>());
    int code = 0;
    EXPECT_EQ("en-US:FuncSeqErr", U8(plain.GetLocalizedString(*source, "en-US", code)));
    EXPECT_EQ(101, code);

    LocalizableDiagnostic withParams(SUPPORT_ERROR, L"K", std::vector<talvik_wstring>{"x", "y"});
    EXPECT_EQ("de-DE:K|x|y", U8(withParams.GetLocalizedString(*source, "de-DE", code)));
    // SUPPORT_ERROR is component 3, so the echo answers 103.
    EXPECT_EQ(103, code);
}

TEST_F(SourceFixture, NestedDiagnosticIsLoadedInTheSameLocale)
{
    LocalizableDiagnostic inner(DSI_ERROR, L"Inner", std::vector<talvik_wstring>{"a"});
    LocalizableDiagnostic outer = LocalizableDiagnosticBuilder(SUPPORT_ERROR, L"Outer", 2)
                                      .AddParameter(inner)
                                      .AddParameter(L"w")
                                      .Build();
    int code = 0;
    // The inner diagnostic is loaded first and gives "fr:Inner|a". That text then becomes the
    // first parameter of the outer one, followed by "w".
    EXPECT_EQ("fr:Outer|fr:Inner|a|w", U8(outer.GetLocalizedString(*source, "fr", code)));
    EXPECT_EQ(103, code);  // the outer message's code, not the inner one's
    // The log form needs no source: a nested diagnostic is written out in full as a parameter.
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Outer\" ComponentID=3 Params=["
              "LocalizableDiagnostic(MessageKey=\"Inner\" ComponentID=2 Params=[a]), w])",
              U8(outer.GetStringForLogging()));
}

// Any call to the source breaks an expectation here, so text and code must come from the
// diagnostic alone; the locale has no effect.
TEST_F(SourceFixture, PreFormattedNeverAsksTheSource)
{
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, _, An<int&>())).Times(0);
    EXPECT_CALL(Mock(), LoadMessage(_, _, _, _, _, _)).Times(0);
    EXPECT_CALL(Mock(), GetNativeErrorCode(_, _)).Times(0);

    LocalizableDiagnostic pre(talvik_wstring("server says no"), 42);
    int code = 0;
    EXPECT_EQ("server says no", U8(pre.GetLocalizedString(*source, "xx", code)));
    EXPECT_EQ(42, code);
    EXPECT_EQ("server says no", U8(pre.GetLocalizedString(*source, "yy")));
    EXPECT_TRUE(pre.IsPreFormatted());
    EXPECT_EQ(0, pre.GetComponentID());
    EXPECT_EQ("server says no", U8(pre.GetMessageKey()));
    EXPECT_TRUE(pre.GetMessageParameters().empty());
    EXPECT_EQ(42, pre.GetNativeErrorCode(*source));
    // Asking without a source is allowed only for pre-formatted text; BrokenInvariantsStop shows
    // the other case.
    EXPECT_EQ(42, pre.GetNativeErrorCode());
    EXPECT_EQ("server says no", U8(pre.GetStringForLogging()));

    // An ErrorException of it never asks either.
    ErrorException e(DIAG_GENERAL_ERROR, pre);
    EXPECT_EQ("server says no", U8(e.GetMessageText(source, "en-US")));
    EXPECT_EQ(42, e.GetNativeErrorCode(source, "en-US"));
}

// The code alone is fetched with GetNativeErrorCode, and no message is loaded: component 2 gives
// 102.
TEST_F(SourceFixture, UnlocalizedNativeCodeComesFromTheSource)
{
    EXPECT_CALL(Mock(), GetNativeErrorCode(_, DSI_ERROR)).Times(1);
    LocalizableDiagnostic d(DSI_ERROR, L"K", std::vector<talvik_wstring>());
    EXPECT_EQ(102, d.GetNativeErrorCode(*source));
    EXPECT_FALSE(d.IsPreFormatted());
}

TEST(LocalizableTest, LogForms)
{
    LocalizableDiagnostic none(ODBC_ERROR, L"FuncSeqErr", std::vector<talvik_wstring>());
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"FuncSeqErr\" ComponentID=1)",
              U8(none.GetStringForLogging()));
    LocalizableDiagnostic two(ODBC_ERROR, L"FuncSeqErr", std::vector<talvik_wstring>{"x", "y"});
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"FuncSeqErr\" ComponentID=1 Params=[x, y])",
              U8(two.GetStringForLogging()));
    // A quote inside the key is escaped because the key is printed between quotes; a plain string,
    // checked last, is printed as it stands.
    LocalizableDiagnostic quoted(SUPPORT_ERROR, L"a\"b", std::vector<talvik_wstring>());
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"a\\\"b\" ComponentID=3)",
              U8(quoted.GetStringForLogging()));
    EXPECT_EQ("plain \"text\"", U8(LocalizableString(talvik_wstring("plain \"text\"")).GetStringForLogging()));
}

TEST(LocalizableTest, BuilderParameterForms)
{
    LocalizableDiagnosticBuilder b(SUPPORT_ERROR, L"K", 1);
    // The second argument is a length: a negative one takes the whole text, and 2 cuts "wide" to
    // "wi".
    b.AddParameter(L"wide", -3)
        .AddParameter(L"wide", 2)
        .AddParameter("narrow")
        .AddParameter(static_cast<long long>(-7))
        .AddParameter(18446744073709551615ULL)
        .AddParameter(0.5)
        .AddParameter(std::string("std"))
        .AddParameter(std::wstring(L"wstd"))
        .AddParameter(12);
    ASSERT_EQ(9u, b.GetNumParameters());
    const char* expected[] = {"wide", "wi", "narrow", "-7", "18446744073709551615",
                              "0.5",  "std", "wstd", "12"};
    for (unsigned int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], U8(b.GetParameter(i).GetStringForLogging())) << i;
    // Valid indexes run from 0 to 8, so the count itself is already out of range.
    EXPECT_THROW(b.GetParameter(9), std::out_of_range);

    // Build leaves the builder as it was, so a second call gives an equal diagnostic.
    LocalizableDiagnostic first = b.Build();
    LocalizableDiagnostic second = b.Build();
    EXPECT_EQ(U8(first.GetStringForLogging()), U8(second.GetStringForLogging()));
    // Clear drops the parameters but keeps key and component, and the builder stays usable.
    b.Clear();
    LocalizableDiagnostic cleared = b.Build();
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"K\" ComponentID=3)", U8(cleared.GetStringForLogging()));

    std::vector<LocalizableString> v = ZORQ_LOCALIZABLE_STRING_VEC3("a", L"b", 3);
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ("3", U8(v[2].GetStringForLogging()));
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Z\" ComponentID=1 Params=[p])",
              U8(ZORQ_LOCALIZABLE_DIAG1(ODBC_ERROR, L"Z", "p").GetStringForLogging()));
}

// A default-constructed talvik_wstring is NULL, which differs from an empty one. The constructor
// itself refuses the NULL key and reports function, file and line as parameters.
TEST(LocalizableTest, NullKeyBuilderRefusesToWork)
{
    try {
        LocalizableDiagnosticBuilder b(SUPPORT_ERROR, talvik_wstring(), 0);
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "constructor accepted the NULL key";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ("InvalidOperation", U8(e.GetLocalizableDiagnostic().GetMessageKey()));
        ASSERT_EQ(3u, e.GetMessageParams().size());
        EXPECT_EQ("LocalizableDiagnosticBuilder::LocalizableDiagnosticBuilder",
                  U8(e.GetMessageParams()[0]));
        EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[1]).find("LocalizableString.cpp"));
        EXPECT_GT(std::stoi(U8(e.GetMessageParams()[2])), 0);
    }
    // An empty key that is not NULL is accepted.
    EXPECT_NO_THROW(LocalizableDiagnosticBuilder(SUPPORT_ERROR, talvik_wstring(""), 0).Build());
}

TEST(LocalizableTest, AssignmentNeedsADiagnostic)
{
    LocalizableDiagnostic target(SUPPORT_ERROR, L"A", std::vector<talvik_wstring>());
    LocalizableDiagnostic other(SUPPORT_ERROR, L"B", std::vector<talvik_wstring>());
    // Seen through the base type, the compiler cannot tell what the object is, so the assignment
    // has to decide at run time whether it holds a diagnostic.
    const LocalizableString& asString = other;
    target = asString;
    EXPECT_EQ("B", U8(target.GetMessageKey()));

    try {
        target = LocalizableString(talvik_wstring("plain"));
        ADD_FAILURE() << "plain string assigned";
    } catch (const ErrorException& e) {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ("CannotAssignLocalizableStringToLocalizableDiagnostic", U8(e.GetMessageKeyOrText()));
        EXPECT_FALSE(e.HasMessageParams());
    }
    // The refused assignment leaves the target as it was.
    EXPECT_EQ("B", U8(target.GetMessageKey()));
}

TEST(LocalizableDeathTest, BrokenInvariantsStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(LocalizableString{SharedPtr<LocalizableString::IImpl>()},
                 "Assertion Failed: !m_impl.IsNull\\(\\)");
    LocalizableDiagnostic d(SUPPORT_ERROR, L"K", std::vector<talvik_wstring>());
    // This diagnostic has only a key, so without a source there is no code to return.
    EXPECT_DEATH(d.GetNativeErrorCode(), "Should never be called, is not preformatted!");
}

// Copies of one diagnostic are read and dropped on several threads at once;
// the shared implementation lives until the last copy goes. (Run under
// ThreadSanitizer by hand: -DCMAKE_CXX_FLAGS=-fsanitize=thread.)
TEST(LocalizableTest, CopiesShareAcrossThreads)
{
    auto* original = new LocalizableDiagnostic(
        ZORQ_LOCALIZABLE_DIAG2(SUPPORT_ERROR, L"Shared", "a", ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"In")));
    // Worked out before the threads start and the original is deleted; the threads only read it.
    const std::string expected = U8(original->GetStringForLogging());
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // The copy is captured by value while the original still exists, so each thread holds its
        // own share when the original is deleted below. The other variables are captured by
        // reference and must outlive the threads.
        threads.emplace_back([&, copy = *original]() {
            for (int i = 0; i < 200; ++i) {
                LocalizableDiagnostic local(copy);
                ErrorException e(DIAG_GENERAL_ERROR, local);
                // Threads only count differences, and the single check follows after the join.
                if (U8(e.GetLocalizableDiagnostic().GetStringForLogging()) != expected)
                    ++mismatches;
            }
        });
    }
    delete original;
    // Joining comes before the counter is read and before the referenced locals go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, mismatches.load());
}
