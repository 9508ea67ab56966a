// Server errors: the effective SQLSTATE, the detailed text, the raising
// convention, and the warning listener that swallows every post.
#include <gtest/gtest.h>

#include <vector>

#include "DSITestDriver.h"
#include "ErrorException.h"
#include "PGODelegatedWarningListener.h"
#include "PGOError.h"
#include "PGOUtils.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace {

// Pins down how PGOError chooses its SQLSTATE and detailed text, what a raised connection
// exception carries, and that the delegated listener looks messages up without logging them. U8
// converts wide strings to UTF-8 for the comparisons and shows a null string as "<NULL>", which
// keeps it apart from an empty one. RecordingSource is installed in a scoped driver, and its
// LoadMessage overloads all end in the one that records the call.
std::string U8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? "<NULL>" : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// Records every look-up the listener makes.
struct RecordingSource : Talvik::Support::IMessageSource {
    int GetNativeErrorCode(const talvik_wstring&, int) override { return -1; }
    void LoadMessage(const std::string& in_locale, const talvik_wstring& in_key, int in_component,
                     talvik_wstring& out_message) override
    {
        // The empty braces become the parameter vector, so the call lands in the recording
        // overload with a count of 0.
        LoadMessage(in_locale, in_key, in_component, {}, out_message);
    }
    void LoadMessage(const std::string& in_locale, const talvik_wstring& in_key, int in_component,
                     talvik_wstring& out_message, int& out_code) override
    {
        LoadMessage(in_locale, in_key, in_component, out_message);
        out_code = -1;
    }
    void LoadMessage(const std::string& in_locale, const talvik_wstring& in_key, int in_component,
                     const std::vector<talvik_wstring>& in_params,
                     talvik_wstring& out_message) override
    {
        // One entry reads locale|key|component|number of parameters, for example
        // "en-US|PGOExecuteError|101|1".
        calls.push_back(in_locale + "|" + U8(in_key) + "|" + std::to_string(in_component) + "|" +
                        std::to_string(in_params.size()));
        out_message = talvik_wstring("text");
    }
    void LoadMessage(const std::string& in_locale, const talvik_wstring& in_key, int in_component,
                     const std::vector<talvik_wstring>& in_params, talvik_wstring& out_message,
                     int& out_code) override
    {
        // Forwarding records the look-up once; this overload adds nothing but the code.
        LoadMessage(in_locale, in_key, in_component, in_params, out_message);
        out_code = -1;
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST(PGOErrorTest, EffectiveSqlStateFollowsStatusAndKeepFlag)
{
    // A state that is not exactly five characters long is replaced: by 08S01 on a bad connection,
    // even with the keep flag, and by HY000 otherwise. A five-character state survives a bad
    // connection only with the flag, so "28000" with CONN_BAD gives 08S01 or, when kept, 28000.
    // CONN_STARTED does not count as bad.
    const struct {
        const char* state;
        ConnStatusType status;
        bool keep;
        const char* expected;
    } cases[] = {
        {"28000", CONN_OK, false, "28000"},  {"28000", CONN_BAD, false, "08S01"},
        {"28000", CONN_BAD, true, "28000"},  {"", CONN_OK, false, "HY000"},
        {"", CONN_OK, true, "HY000"},        {"", CONN_BAD, true, "08S01"},
        {"2800", CONN_OK, true, "HY000"},    {"2800", CONN_BAD, true, "08S01"},
        {"280000", CONN_OK, false, "HY000"}, {"57014", CONN_STARTED, false, "57014"},
    };
    for (const auto& c : cases) {
        PGOError error(talvik_wstring("m"), c.state, c.status, "", c.keep);
        EXPECT_EQ(c.expected, error.GetSqlState())
            << c.state << " status " << c.status << " keep " << c.keep;
        // The detailed text shows the effective state and not the one passed in.
        EXPECT_EQ(std::string("[SQLState ") + c.expected + "] m", U8(error.GetDetailedErrorMessage()));
    }
}

TEST(PGOErrorTest, DefaultAndConnectionForms)
{
    // An error built without arguments has status CONN_OK and no native code, and its state reads
    // as HY000.
    PGOError empty;
    EXPECT_EQ("", U8(empty.GetErrorMessage()));
    EXPECT_EQ(CONN_OK, empty.GetConnStatus());
    EXPECT_EQ("", empty.GetNativeErrorCode());
    EXPECT_EQ("[SQLState HY000] ", U8(empty.GetDetailedErrorMessage()));

    // The wire client answers for a connection that does not exist.
    PGOError none(static_cast<const pg_conn*>(nullptr), false);
    EXPECT_EQ(CONN_BAD, none.GetConnStatus());
    EXPECT_EQ("08S01", none.GetSqlState());
    // With the flag set, the same missing connection gives HY000, although its status is CONN_BAD
    // just the same.
    PGOError kept(static_cast<const pg_conn*>(nullptr), true);
    EXPECT_EQ("HY000", kept.GetSqlState());

    PGOError set;
    // The bytes are UTF-8 for an accented letter, so the setter has to decode them as UTF-8 for
    // the text to come back unchanged.
    set.SetErrorMessage("caf\xc3\xa9");
    set.SetSqlState("42P01");
    set.SetNativeErrorCode("7");
    EXPECT_EQ("[SQLState 42P01] caf\xc3\xa9", U8(set.GetDetailedErrorMessage()));
    // The state is worked out when it is read: changing the status afterwards turns 42P01 into
    // 08S01.
    set.SetConnStatus(CONN_BAD);
    EXPECT_EQ("08S01", set.GetSqlState());
    EXPECT_EQ("7", set.GetNativeErrorCode());
}

TEST(PGOErrorTest, ConnectionExceptionCarriesOneDetailedParameter)
{
    // An empty message must still yield a parameter with the state prefix, and the percent sign
    // must come through as ordinary text.
    for (const char* message : {"", "server closed the connection", "50% done"}) {
        try {
            PGOUtils::ThrowConnectionExceptionWithInfo(talvik_wstring(message));
            ADD_FAILURE() << "no exception";
        } catch (const ErrorException& e) {
            EXPECT_STREQ("08S01", e.GetCustomState().c_str());
            EXPECT_EQ(101, e.GetComponentId());
            EXPECT_EQ("PGOConnectionError",
                      U8(e.GetLocalizableDiagnostic().GetMessageKey()));
            const auto& params = e.GetLocalizableDiagnostic().GetMessageParameters();
            // This assertion stops the test before params[0] is read from an empty list.
            ASSERT_EQ(1u, params.size());
            EXPECT_EQ(std::string("[SQLState 08S01] ") + message, U8(params[0].GetStringForLogging()));
            EXPECT_EQ(-1, e.GetRowNumber());
            EXPECT_EQ(-1, e.GetColumnNumber());
        }
    }
}

TEST(PGOErrorTest, DelegatedListenerSwallowsEveryPost)
{
    using namespace Talvik::Support;
    dsitest::ScopedDriver scoped;
    // The driver's shared pointer owns the source. The raw pointer is kept to read the calls later
    // and stays usable while the driver holds it.
    RecordingSource* source = new RecordingSource();
    scoped.driver.source = SharedPtr<IMessageSource>(source);

    PGODelegatedWarningListener listener("en-US");
    EXPECT_EQ("en-US", listener.GetLocale());
    const talvik_wstring key("PGOExecuteError");
    const std::vector<talvik_wstring> params(1, talvik_wstring("p"));
    const SQLState state("01000");
    // Eight posts follow, one for each combination of error or warning, state key or SQLSTATE, and
    // with or without parameters. Each must cause exactly one look-up.
    listener.PostError(DIAG_GENERAL_ERROR, 101, key, params, 1, 2);
    listener.PostError(DIAG_GENERAL_ERROR, 101, key, 1, 2);
    listener.PostError(state, 101, key, params, 1, 2);
    listener.PostError(state, 101, key, 1, 2);
    listener.PostWarning(DIAG_GENERAL_WARNING, 101, key, 1, 2);
    listener.PostWarning(state, 101, key, 1, 2);
    listener.PostWarning(DIAG_GENERAL_WARNING, 101, key, params, 1, 2);
    // Changing the locale before the last of the eight shows that it is read when posting: only
    // that entry starts with "de-DE".
    listener.SetLocale("de-DE");
    listener.PostWarning(state, 101, key, params, 1, 2);
    EXPECT_EQ("de-DE", listener.GetLocale());

    // Preformatted and exception posts look nothing up.
    listener.PostPreformattedError(DIAG_GENERAL_ERROR, 5, talvik_wstring("x"), 1, 2);
    listener.PostPreformattedError(state, 5, talvik_wstring("x"), 1, 2);
    listener.PostPreformattedWarning(DIAG_GENERAL_WARNING, 5, talvik_wstring("x"), 1, 2);
    listener.PostPreformattedWarning(state, 5, talvik_wstring("x"), 1, 2);
    // This exception has a message key that could be looked up, yet posting it must not do so.
    const ErrorException keyed(DIAG_GENERAL_ERROR, 101, key);
    const ErrorException preformatted(true, DIAG_GENERAL_ERROR, 5, talvik_wstring("x"));
    listener.PostError(keyed);
    listener.PostError(preformatted);
    listener.PostWarning(keyed, DIAG_GENERAL_WARNING);
    listener.PostWarning(keyed, state);

    const std::vector<std::string> expected = {
        "en-US|PGOExecuteError|101|1", "en-US|PGOExecuteError|101|0",
        "en-US|PGOExecuteError|101|1", "en-US|PGOExecuteError|101|0",
        "en-US|PGOExecuteError|101|0", "en-US|PGOExecuteError|101|0",
        "en-US|PGOExecuteError|101|1", "de-DE|PGOExecuteError|101|1"};
    // Comparing the whole list after the final post also proves that the preformatted and
    // exception posts added no entry.
    EXPECT_EQ(expected, source->calls);
    // Nothing reached the driver's log either.
    EXPECT_TRUE(scoped.driver.log.lines.empty());
}
