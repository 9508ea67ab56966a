// The text side of procedure calls (no server): names and argument list of a
// CALL, argument values and parameter positions, modes and types from the
// catalog row, the rebuilt CALL, and the errors of calls that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "ErrorException.h"
#include "PGOProcedureCall.h"
#include "SQLState.h"

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::U8;
using Support::talvik_wstring;

namespace {

// The letters of "call" in any case, anywhere in the text: at its start, at
// its end, after a false start, behind a NUL; nothing else matches, and
// nothing is read past the text's end.
TEST(PGOProcedureCallTest, CallLettersFoundInAnyCaseAnywhere)
{
    const struct {
        std::string text;
        bool holds;
    } cases[] = {
        {"", false},
        {"cal", false},
        {"call", true},
        {"CALL", true},
        {"cAlL", true},
        {"{? = call f(?)}", true},
        {"xxcalL", true},
        {"cacall", true},
        {"ccCall", true},
        {"CALLcall", true},
        {std::string("x\0call", 6), true},
        {"select 1", false},
        {"insert into t values (?, ?, ?)", false},
        {"cal l", false},
        {"c@ll", false},
        {"kall", false},
        {"cALM", false},
        {std::string("ca\0ll", 5), false},
        {std::string("call", 3), false},
        {std::string("xcall", 4), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.holds, HoldsCallLetters(c.text)) << '"' << c.text << '"';
    }
}

struct NameCase {
    const char* sql;
    bool found;
    const char* catalog;
    const char* schema;
    const char* name;
    const char* arguments;
};

TEST(PGOProcedureCallTest, NamesAndArgumentTextAsWritten)
{
    const NameCase cases[] = {
        {"CALL add_to(($1),($2))", true, "", "", "add_to", "($1),($2))"},
        // Case and quotes of the names stay as written; "call" is found in any case.
        {"call MyProc('A''b', ($1))", true, "", "", "MyProc", "'A''b', ($1))"},
        {"cAlL Sch.Proc(1)", true, "", "Sch", "Proc", "1)"},
        {"/* c */ -- x\n CALL \"My Sch\".\"Pro.c\"(($1))", true, "", "\"My Sch\"", "\"Pro.c\"", "($1))"},
        // A doubled quote stays inside its name.
        {"CALL \"A\"\"B\"(1)", true, "", "", "\"A\"\"B\"", "1)"},
        {"CALL \"s\"\"\".\"x\"\"y.\"\"\"(1)", true, "", "\"s\"\"\"", "\"x\"\"y.\"\"\"", "1)"},
        {"CALL cat.sch.proc(1)", true, "cat", "sch", "proc", "1)"},
        {"CALL a.b.c.d(1)", true, "a", "b", "c", "1)"},
        {"CALL  /* why */ p()", true, "", "", "p", ")"},
        // A blank before "(" stays in the name; the lookup then finds nothing.
        {"CALL add_to (($1))", true, "", "", "add_to ", "($1))"},
        // "call" inside another word.
        {"SELECT * FROM recall WHERE a = ($1)", true, "", "", "WHERE a = ", "$1)"},
        // Not inside strings, quoted names or comments.
        {"SELECT 'call p(1)', $$call q($$, \"call\" /* call r( */ FROM t WHERE a = ($1)", false, "", "", "",
         ""},
        {"SELECT 1", false, "", "", "", ""},
        {"CALL proc", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.sql);
        PGOProcedureCall call(false);
        EXPECT_EQ(c.found, call.Parse(c.sql));
        EXPECT_EQ(c.catalog, call.GetCatalog());
        EXPECT_EQ(c.schema, call.GetSchema());
        EXPECT_EQ(c.name, call.GetName());
        EXPECT_EQ(c.arguments, U8(call.GetArguments()));
    }
}

struct ResolveCase {
    const char* sql;
    bool returnValue;
    PGOProcedureRow row;
    std::vector<std::string> values;
    std::vector<uint16_t> positions;
    std::vector<DSI::DSIParameterType> modes;
    std::vector<uint32_t> types;
    uint16_t outputs;
    const char* rebuilt;  // empty: sent as written
};

TEST(PGOProcedureCallTest, ArgumentsModesTypesAndTheRebuiltCall)
{
    using DSI::DSI_PARAM_INPUT;
    using DSI::DSI_PARAM_INPUT_OUTPUT;
    using DSI::DSI_PARAM_OUTPUT;
    const ResolveCase cases[] = {
        // The output argument is left out of the CALL; its parameter stays.
        {"CALL p(($1),($2))", false, {"{i,o}", "{23,23}", "23"}, {"", ""}, {0, 1},
         {DSI_PARAM_INPUT, DSI_PARAM_OUTPUT}, {23, 23}, 1, "CALL p(($1));"},
        // Literals as written, doubled quotes and case kept.
        {"CALL p('O''Brien', ($1))", false, {"{i,b}", "{25,23}", "25 23"}, {"'O''Brien'", ""}, {1},
         {DSI_PARAM_INPUT, DSI_PARAM_INPUT_OUTPUT}, {25, 23}, 1, "CALL p('O''Brien',($1));"},
        {"CALL p('a,b)c', ($1))", false, {"{i,b}", "{25,23}", "25 23"}, {"'a,b)c'", ""}, {1},
         {DSI_PARAM_INPUT, DSI_PARAM_INPUT_OUTPUT}, {25, 23}, 1, "CALL p('a,b)c',($1));"},
        // Quoted names keep their case and quotes: lower-cased, "MyProc" would
        // call another procedure than the one the application named.
        {"CALL \"Sch\".\"MyProc\"(($1))", false, {"{b}", "{25}", "25"}, {""}, {0}, {DSI_PARAM_INPUT_OUTPUT},
         {25}, 1, "CALL \"Sch\".\"MyProc\"(($1));"},
        {"CALL \"A\"\"B\"(($1))", false, {"{b}", "{25}", "25"}, {""}, {0}, {DSI_PARAM_INPUT_OUTPUT}, {25}, 1,
         "CALL \"A\"\"B\"(($1));"},
        {"CALL Cat.Sch.Proc(($1))", false, {"{b}", "{25}", "25"}, {""}, {0}, {DSI_PARAM_INPUT_OUTPUT}, {25}, 1,
         "CALL Cat.Sch.Proc(($1));"},
        // Bare values: one ends at ",", the last one at ")".
        {"CALL p(TRUE, ($1), 42)", false, {"{i,b,i}", "{16,23,23}", "16 23 23"}, {"TRUE", "", "42"}, {1},
         {DSI_PARAM_INPUT, DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT}, {16, 23, 23}, 1, "CALL p(TRUE,($1),42);"},
        // A bare value's strings keep their commas and parentheses.
        {"CALL p($$a,b)$$, E'c\\',d', ($1))", false, {"{i,i,b}", "{25,25,23}", "25 25 23"},
         {"$$a,b)$$", "E'c\\',d'", ""}, {2}, {DSI_PARAM_INPUT, DSI_PARAM_INPUT, DSI_PARAM_INPUT_OUTPUT},
         {25, 25, 23}, 1, "CALL p($$a,b)$$,E'c\\',d',($1));"},
        {"CALL p(($1),Upper)", false, {"{b,i}", "{23,23}", "23 23"}, {"", "Upper"}, {0},
         {DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT}, {23, 23}, 1, "CALL p(($1),Upper);"},
        // Comments between the arguments; what follows a marker up to "," is skipped.
        {"CALL p(/* a */ ($1)::int, -- b\n ($2))", false, {"{i,o}", "{23,23}", "23"}, {"", ""}, {0, 1},
         {DSI_PARAM_INPUT, DSI_PARAM_OUTPUT}, {23, 23}, 1, "CALL p(($1));"},
        // The return-value form: parameter 1 is the output, the markers follow it.
        {"CALL r(($1))", true, {"{o,i}", "{23,23}", "23"}, {"", ""}, {0, 1}, {DSI_PARAM_OUTPUT, DSI_PARAM_INPUT},
         {23, 23}, 1, "CALL r(($1));"},
        {"CALL r(($1), 'x')", true, {"{b,i,i}", "{25,23,25}", "25 23 25"}, {"", "", "'x'"}, {0, 1},
         {DSI_PARAM_INPUT_OUTPUT, DSI_PARAM_INPUT, DSI_PARAM_INPUT}, {25, 23, 25}, 1, "CALL r(($1),($2),'x');"},
        // Type numbers are 32-bit OIDs, also past 65535.
        {"CALL p(($1),($2))", false, {"{i,o}", "{4000000000,70000}", "4000000000"}, {"", ""}, {0, 1},
         {DSI_PARAM_INPUT, DSI_PARAM_OUTPUT}, {4000000000u, 70000}, 1, "CALL p(($1));"},
        // Only input arguments: the input types, no modes, the text kept.
        {"CALL p(($1), 'x')", false, {"", "", "23 25"}, {"", "'x'"}, {0}, {}, {23, 25}, 0, ""},
        {"CALL p(($1))", false, {"", "", "4294967295"}, {""}, {0}, {}, {4294967295u}, 0, ""},
        {"CALL p()", false, {"", "", ""}, {}, {}, {}, {}, 0, ""},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.sql);
        PGOProcedureCall call(c.returnValue);
        ASSERT_TRUE(call.Parse(c.sql));
        call.Resolve({c.row});
        std::vector<std::string> values;
        for (const talvik_wstring& v : call.GetArgValues())
            values.push_back(U8(v));
        EXPECT_EQ(c.values, values);
        EXPECT_EQ(c.positions, call.GetParamPositions());
        EXPECT_EQ(c.modes, call.GetParamModes());
        EXPECT_EQ(c.types, call.GetParamTypes());
        EXPECT_EQ(c.outputs, call.GetNumOutputParams());
        EXPECT_EQ(c.rebuilt, call.GetQueryText());
    }
    // No catalog row: nothing is settled and the text is kept.
    PGOProcedureCall unknown(false);
    ASSERT_TRUE(unknown.Parse("CALL nowhere(($1), 1)"));
    unknown.Resolve({});
    EXPECT_TRUE(unknown.GetArgValues().empty() && unknown.GetParamPositions().empty() &&
                unknown.GetParamTypes().empty() && unknown.GetQueryText().empty());
}

struct ErrorCase {
    const char* sql;
    bool returnValue;
    std::vector<PGOProcedureRow> rows;
    const char* key;
    const char* state;
    int component;
    const char* parameter;  // the whole parameter; nullptr: not checked
};

const char COUNT[] =
    "[SQLState HY000] The number of parameters does not match the number of arguments of the stored procedure. ";

TEST(PGOProcedureCallTest, CallsThatDoNotFitRaiseTheirTexts)
{
    const PGOProcedureRow outSecond{"{i,o}", "{23,23}", "23"};
    const ErrorCase cases[] = {
        {"CALL p(($1))", false, {{"", "", "23"}, {"", "", "25"}}, "PGOPrepareError", "HY000", 101,
         "[SQLState HY000] There is more than one procedures of different argument types but share the same name."},
        {"CALL p(($1))", true, {{"{o,o,i}", "{23,23,23}", "23"}}, "PGOPrepareError", "HY000", 101,
         "[SQLState HY000] Only one output parameter is allowed if the syntax {? = call "
         "procedure_name([parameter][,[parameter]]...)} is used."},
        {"CALL p(($1))", true, {outSecond}, "PGOPrepareError", "HY000", 101,
         "[SQLState HY000] The OUT parameter has to be declared first in the stored procedure signature if the "
         "syntax {? = call procedure_name([parameter][,[parameter]]...)} is used."},
        // Fewer and more arguments than the procedure has.
        {"CALL p(($1))", false, {outSecond}, "PGOPrepareError", "HY000", 101, COUNT},
        {"CALL p(($1),($2),3)", false, {outSecond}, "PGOPrepareError", "HY000", 101, COUNT},
        // Input-only: a parameter whose position is past the type list.
        {"CALL p(($1),($2))", false, {{"", "", "23"}}, "PGOPrepareError", "HY000", 101, COUNT},
        {"CALL p(($1))", true, {{"", "", "23"}}, "PGOPrepareError", "HY000", 101, COUNT},
        {"CALL p(($1))", false, {{"", "", ""}}, "PGOPrepareError", "HY000", 101, COUNT},
        // An empty argument.
        {"CALL p(($1),,($2))", false, {outSecond}, "PGOPrepareError", "HY000", 101,
         "[SQLState HY000] Default parameter is not yet supported in procedure calls."},
        {"CALL p(,($1))", false, {outSecond}, "PGOPrepareError", "HY000", 101,
         "[SQLState HY000] Default parameter is not yet supported in procedure calls."},
        // Type numbers that are no 32-bit numbers.
        {"CALL p(($1),($2))", false, {{"{i,o}", "{23,int}", "23"}}, "StrToNumConvFailed", nullptr, -1, nullptr},
        {"CALL p(($1))", false, {{"", "", "4294967296"}}, "StrToNumConvFailedOverflow", nullptr, -1, nullptr},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.sql);
        PGOProcedureCall call(c.returnValue);
        ASSERT_TRUE(call.Parse(c.sql));
        try {
            call.Resolve(c.rows);
            ADD_FAILURE() << "no error, expected " << c.key;
        } catch (const Support::ErrorException& e) {
            EXPECT_EQ(c.key, U8(e.GetLocalizableDiagnostic().GetMessageKey()));
            if (c.component >= 0) {
                EXPECT_EQ(c.component, e.GetComponentId());
            }
            if (c.state) {
                const std::string state = e.HasCustomState()
                                              ? std::string(e.GetCustomState().c_str())
                                              : std::string(Support::SQLState::GetStateText(e.GetStateKey()));
                EXPECT_EQ(c.state, state);
            }
            if (c.parameter) {
                const auto& params = e.GetLocalizableDiagnostic().GetMessageParameters();
                ASSERT_EQ(1u, params.size());
                EXPECT_EQ(c.parameter, U8(params[0].GetStringForLogging()));
            }
        }
    }
}

TEST(PGOProcedureCallTest, LeadingBlanksCommentsAndQuotes)
{
    const std::vector<std::pair<const char*, const char*>> comments = {
        {" \t\r\n x", "x"},
        {"/* a */ -- b\n\r/**/x", "x"},
        {"-- only\r y", " y"},
        {"/* a /* b */ c */x", "x"},  // block comments nest
        {"/* open", ""},
        {"-- open", ""},
        {"ab", "ab"},
        {" a", " a"},  // two characters or fewer stay
    };
    for (const auto& c : comments) {
        talvik_wstring text(c.first);
        const talvik_wstring copy = PGOProcedureCall::RemoveLeadingComments(text);
        EXPECT_EQ(c.second, U8(text)) << c.first;
        EXPECT_EQ(c.second, U8(copy)) << c.first;
    }
    talvik_wstring null;
    EXPECT_TRUE(PGOProcedureCall::TrimLeadingDelimiters(null).IsNull());
    EXPECT_EQ("Mixed", PGOProcedureCall::RemoveDoubleQuotes("\"Mixed\""));
    EXPECT_EQ("\"open", PGOProcedureCall::RemoveDoubleQuotes("\"open"));
    EXPECT_EQ("\"", PGOProcedureCall::RemoveDoubleQuotes("\""));
}

}  // namespace
