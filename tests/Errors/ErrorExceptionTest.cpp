/*
 * Exercises ErrorException from construction to the text a user or a log sees. An exception starts
 * either with a message key, which a message source turns into text on demand, or with finished
 * text. The tests follow that change, compare the state, component, row and column left by the
 * constructors, and then turn thrown values of many types into messages, diagnostics and
 * ErrorExceptions. The echo source makes results predictable by building the text from locale, key
 * and parameters.
 */
#include <gtest/gtest.h>

#include <new>

#include "ILogger.h"
#include "MockMessageSource.h"
#include "SupportException.h"

using namespace Talvik::Support;
using ::testing::NiceMock;

namespace {

// The SharedPtr takes over the raw mock, so nobody deletes it by hand. The echo reads
// "locale:key|param", and its native code is 100 plus the component number: ODBC_ERROR is 1 and
// gives 101.
SharedPtr<IMessageSource> EchoSource()
{
    auto* mock = new NiceMock<MockMessageSource>();
    mock->AnswerWithEcho();
    return SharedPtr<IMessageSource>(mock);
}

// The message has to be fetched inside the handler, because the function under test works on the
// exception being handled at that moment. With the default null source, key-based exceptions come
// back in their log form.
template <typename F>
talvik_wstring MessageOfThrown(F in_throw, IMessageSource* in_source = nullptr)
{
    try {
        in_throw();
    } catch (...) {
        return ErrorException::GetCurrentExceptionMessage(in_source, "en-US");
    }
    // Reached only if in_throw returns normally; the odd text then makes the caller's comparison
    // fail visibly.
    return talvik_wstring("<nothing thrown>");
}

}  // namespace

TEST(ErrorExceptionTest, KeyFormStartsWithoutText)
{
    ErrorException e(DIAG_INVALID_CURSOR_POS, ODBC_ERROR, L"InvalidCursorPos");
    // -1 stands for a row or column that is not known.
    EXPECT_EQ(-1, e.GetRowNumber());
    EXPECT_EQ(-1, e.GetColumnNumber());
    EXPECT_FALSE(e.HasCustomState());
    EXPECT_FALSE(e.HasPreformattedMessage());
    EXPECT_EQ("InvalidCursorPos", U8(e.GetMessageKeyOrText()));
    EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
    EXPECT_EQ(DIAG_INVALID_CURSOR_POS, e.GetStateKey());

    SharedPtr<IMessageSource> source = EchoSource();
    // The first request loads the text and stores it in the exception. From then on
    // HasPreformattedMessage is true and GetMessageKeyOrText returns the text in place of the key.
    EXPECT_EQ("en-US:InvalidCursorPos", U8(e.GetMessageText(source, "en-US")));
    EXPECT_EQ(101, e.GetNativeErrorCode(source, "en-US"));
    EXPECT_TRUE(e.HasPreformattedMessage());
    EXPECT_EQ("en-US:InvalidCursorPos", U8(e.GetMessageKeyOrText()));
    EXPECT_EQ("en-US:InvalidCursorPos", U8(e.ToString()));
    // Kept: another locale does not make it again; LoadMessage does.
    EXPECT_EQ("en-US:InvalidCursorPos", U8(e.GetMessageText(source, "de-DE")));
    // LoadMessage replaces the stored text, so the request for "fr" below still gets the German
    // one.
    e.LoadMessage(source.Get(), "de-DE");
    EXPECT_EQ("de-DE:InvalidCursorPos", U8(e.GetMessageText(source, "fr")));
}

TEST(ErrorExceptionTest, NullSourceGivesFixedText)
{
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"K");
    // A null source is tolerated: a fixed text takes the place of the message, and the native code
    // is -1.
    EXPECT_EQ("Cannot create a message with a NULL message source",
              U8(e.GetMessageText(static_cast<IMessageSource*>(nullptr), "en-US")));
    EXPECT_EQ(-1, e.GetNativeErrorCode(static_cast<IMessageSource*>(nullptr), "en-US"));
}

// A constructor given only an SQLState keeps it as the custom state and sets the state key to
// DIAG_GENERAL_ERROR. Given both, it keeps both. Given only a DiagState, it has no custom state.
TEST(ErrorExceptionTest, ConstructorTable)
{
    std::vector<talvik_wstring> params{"p1", "p2"};
    SQLState hy000("HY000");
    SQLState s42("42S02");

    ErrorException a(SQLState("08S01"), DSI_ERROR, L"Lost", params, 4, 5);
    EXPECT_EQ(DIAG_GENERAL_ERROR, a.GetStateKey());
    EXPECT_STREQ("08S01", a.GetCustomState().c_str());
    EXPECT_EQ(4, a.GetRowNumber());
    EXPECT_EQ(5, a.GetColumnNumber());
    ASSERT_EQ(2u, a.GetMessageParams().size());
    EXPECT_EQ("p2", U8(a.GetMessageParams()[1]));

    // Finished text carries its own native code, so 7 comes back even with a null source; the
    // component is 0.
    ErrorException b(true, DIAG_COMM_LINK_FAILURE, 7, talvik_wstring("final"));
    EXPECT_TRUE(b.HasPreformattedMessage());
    EXPECT_EQ(7, b.GetNativeErrorCode(static_cast<IMessageSource*>(nullptr), ""));
    EXPECT_EQ(0, b.GetComponentId());
    EXPECT_FALSE(b.HasCustomState());

    ErrorException c(false, s42, 9, talvik_wstring("t"));
    EXPECT_EQ(DIAG_GENERAL_ERROR, c.GetStateKey());
    EXPECT_STREQ("42S02", c.GetCustomState().c_str());
    EXPECT_EQ(9, c.GetNativeErrorCode(static_cast<IMessageSource*>(nullptr), ""));

    ErrorException d(DIAG_NULL_CONCAT, s42, 3, talvik_wstring("t"));
    EXPECT_EQ(DIAG_NULL_CONCAT, d.GetStateKey());
    EXPECT_TRUE(d.HasCustomState());

    // Diagnostic forms adopt a pre-formatted text at once.
    ErrorException e(DIAG_INVALID_NULL_PTR, LocalizableDiagnostic(talvik_wstring("pre"), 11), 1, 2);
    EXPECT_TRUE(e.HasPreformattedMessage());
    EXPECT_EQ("pre", U8(e.GetMessageKeyOrText()));
    EXPECT_EQ(11, e.GetNativeErrorCode(static_cast<IMessageSource*>(nullptr), ""));
    // A key-based diagnostic leaves the exception waiting for a source, unlike the pre-formatted
    // one above.
    ErrorException f(hy000, ZORQ_LOCALIZABLE_DIAG(ODBC_ERROR, L"K"));
    EXPECT_FALSE(f.HasPreformattedMessage());
    EXPECT_EQ(DIAG_GENERAL_ERROR, f.GetStateKey());
    ErrorException g(DIAG_INVALID_ATTR_VAL, s42, ZORQ_LOCALIZABLE_DIAG(ODBC_ERROR, L"K"));
    EXPECT_EQ(DIAG_INVALID_ATTR_VAL, g.GetStateKey());
    EXPECT_STREQ("42S02", g.GetCustomState().c_str());

    ErrorException h = ErrorException::CreateGeneralException(talvik_wstring("gen"), 5);
    EXPECT_EQ(DIAG_GENERAL_ERROR, h.GetStateKey());
    EXPECT_EQ("gen", U8(h.GetMessageKeyOrText()));
    ErrorException i = ErrorException::CreateGeneralException(ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"D"));
    EXPECT_EQ(DSI_ERROR, i.GetComponentId());

    // A copy shares the diagnostic and keeps the fields.
    ErrorException copy(a);
    EXPECT_STREQ("08S01", copy.GetCustomState().c_str());
    // Comparing addresses proves that both exceptions use one stored key; equal texts alone would
    // also fit a deep copy.
    EXPECT_EQ(&a.GetLocalizableDiagnostic().GetMessageKey(), &copy.GetLocalizableDiagnostic().GetMessageKey());
}

// Without loaded text, ToString dumps the fields. The diagnostic's own log form sits inside a
// quoted value, so its quotes are escaped. DiagState is printed as the enum number: 85 is HY092 in
// state order, 63 is HY000.
TEST(ErrorExceptionTest, ToStringOfAnUnformattedException)
{
    ErrorException e(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, L"InvalidAttrIdent");
    EXPECT_EQ("Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"InvalidAttrIdent\\\" "
              "ComponentID=1)\" ComponentID=1 RowNumber=UNKNOWN ColumnNumber=UNKNOWN DiagState=85}",
              U8(e.ToString()));

    // Only -1 prints as UNKNOWN, so column 0 appears as 0. Params and CustomState show up because
    // this exception has them.
    ErrorException s(SQLState("HY000"), SUPPORT_ERROR, L"K", std::vector<talvik_wstring>{"x"}, 2, 0);
    EXPECT_EQ("Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"K\\\" "
              "ComponentID=3 Params=[x])\" ComponentID=3 RowNumber=2 ColumnNumber=0 "
              "CustomState=\"HY000\" DiagState=63}",
              U8(s.ToString()));
}

TEST(ErrorExceptionTest, RowAndColumnSetters)
{
    ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"K", 3, -1);
    // With false, the setter fills in only an unknown value: row 3 stays, while column -1 below
    // becomes 5. With true it overwrites.
    e.SetRowNumber(5, false);
    EXPECT_EQ(3, e.GetRowNumber());
    e.SetRowNumber(5, true);
    EXPECT_EQ(5, e.GetRowNumber());
    e.SetColumnNumber(5, false);
    EXPECT_EQ(5, e.GetColumnNumber());
    e.SetStateKey(DIAG_NULL_CONCAT);
    EXPECT_EQ(DIAG_NULL_CONCAT, e.GetStateKey());
}

TEST(ErrorExceptionTest, CurrentExceptionMessage)
{
    SharedPtr<IMessageSource> source = EchoSource();
    // The wording of bad_alloc differs between standard libraries, so the expected text is taken
    // from what() itself.
    EXPECT_EQ(std::bad_alloc().what(), U8(MessageOfThrown([] { throw std::bad_alloc(); })));
    EXPECT_EQ("Unknown exception type.", U8(MessageOfThrown([] { throw 42; })));
    EXPECT_EQ("narrow", U8(MessageOfThrown([] { throw "narrow"; })));
    EXPECT_EQ("wide", U8(MessageOfThrown([] { throw L"wide"; })));
    EXPECT_EQ("std", U8(MessageOfThrown([] { throw std::string("std"); })));
    EXPECT_EQ("wstd", U8(MessageOfThrown([] { throw std::wstring(L"wstd"); })));
    EXPECT_EQ("tw", U8(MessageOfThrown([] { throw talvik_wstring("tw"); })));
    EXPECT_EQ("en-US:K", U8(MessageOfThrown(
                             [] { throw ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, L"K"); },
                             source.Get())));
    // The same exception without a source cannot be loaded, so the log form is returned instead of
    // an error.
    EXPECT_NE(std::string::npos,
              U8(MessageOfThrown([] { throw ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, L"K"); }))
                  .find("Unformatted ErrorException"));
    // A diagnostic thrown by itself, outside any ErrorException, is loaded from the source in the
    // same way.
    EXPECT_EQ("en-US:D|x", U8(MessageOfThrown(
                               [] { throw ZORQ_LOCALIZABLE_DIAG1(DSI_ERROR, L"D", "x"); },
                               source.Get())));
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"D\" ComponentID=2)",
              U8(MessageOfThrown([] { throw ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"D"); })));
}

TEST(ErrorExceptionTest, CurrentExceptionAsDiagnosticAndException)
{
    // The code is the native error code for exceptions that bring only text; runtime_error with 8
    // below yields 8.
    auto asDiag = [](auto thrower, int code) {
        try {
            thrower();
        } catch (...) {
            return ErrorException::GetCurrentExceptionLocalizableDiagnostic(code);
        }
        return LocalizableDiagnostic(talvik_wstring("none"), 0);
    };
    // A bare LocalizableString has no key or component of its own, so it is wrapped in a
    // diagnostic with the key WrapperMessage and one parameter.
    LocalizableDiagnostic wrapped = asDiag([] { throw LocalizableString(talvik_wstring("s")); }, 0);
    EXPECT_EQ(SUPPORT_ERROR, wrapped.GetComponentID());
    EXPECT_EQ("WrapperMessage", U8(wrapped.GetMessageKey()));
    ASSERT_EQ(1u, wrapped.GetMessageParameters().size());
    LocalizableDiagnostic fromStd = asDiag([] { throw std::runtime_error("rt"); }, 8);
    EXPECT_TRUE(fromStd.IsPreFormatted());
    EXPECT_EQ("rt", U8(fromStd.GetMessageKey()));
    EXPECT_EQ(8, fromStd.GetNativeErrorCode());
    EXPECT_EQ("Unknown exception type.", U8(asDiag([] { throw 1.5; }, 0).GetMessageKey()));
    // A thrown diagnostic keeps its key and is not flattened to text.
    EXPECT_EQ("D", U8(asDiag([] { throw ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"D"); }, 0).GetMessageKey()));

    try {
        throw "narrow text";
    } catch (...) {
        // Plain text becomes a general error with component 0, native code 0 and no row, and it
        // needs no source to be read.
        ErrorException e = ErrorException::GetCurrentExceptionAsErrorException();
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
        EXPECT_EQ(0, e.GetComponentId());
        EXPECT_EQ("narrow text", U8(e.GetMessageText(static_cast<IMessageSource*>(nullptr), "")));
        EXPECT_EQ(0, e.GetNativeErrorCode(static_cast<IMessageSource*>(nullptr), ""));
        EXPECT_EQ(-1, e.GetRowNumber());
    }
    try {
        throw InvalidOperationException(SupportError(SI_ERR_INVALID_OPR, 2, 3));
    } catch (...) {
        // An exception of the family is carried over with its key and row intact, not reduced to
        // text.
        ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(5);
        EXPECT_EQ("InvalidOperation", U8(e.GetMessageKeyOrText()));
        EXPECT_EQ(2, e.GetRowNumber());
    }
}
