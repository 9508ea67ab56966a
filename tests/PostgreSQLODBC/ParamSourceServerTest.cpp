// Parameter sources through the server session against PostgreSQL behind the
// start-up gateway: values as text parameters, data at execution, arrays of
// parameter sets, described parameters and values inlined as literals.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestUtil.h"
#include "GatewayUtil.h"
#include "PGOClient.h"
#include "PGOResultSetInterface.h"
#include "ParamSourceDouble.h"

using namespace Talvik::PostgreSQLODBC;
using namespace Talvik::DSI;
using Talvik::Support::talvik_wstring;
using clienttest::FakeSource;
using clienttest::Manager;
using clienttest::Statuses;
using clienttest::U8;

namespace {

// Copies the first cell and the parameter types out of the libpq result and keeps no pointer to
// it, so the values stay readable after the result is cleared.
struct ResultSet : IPGOResultSet {
    explicit ResultSet(pg_result* in_result)
    {
        // A result without rows or columns, such as that of an INSERT, leaves value empty. SQL
        // NULL needs its own marker because PQgetvalue returns an empty string for it.
        if (PQntuples(in_result) > 0 && PQnfields(in_result) > 0)
            value = PQgetisnull(in_result, 0, 0) ? "<NULL>" : PQgetvalue(in_result, 0, 0);
        // libpq reports parameters only for the description of a prepared statement; for other
        // results the count is 0 and the list stays empty.
        for (int i = 0; i < PQnparams(in_result); ++i)
            paramOids.push_back(PQparamtype(in_result, i));
    }
    void AddRowCount(uint64_t) override {}
    bool GetRowCount(uint64_t&) override { return false; }
    int GetInputParamNum() override { return static_cast<int>(paramOids.size()); }
    Oid GetParamOid(int in_index) override { return paramOids.at(in_index); }
    std::string value;
    std::vector<Oid> paramOids;
};

struct Factory : IPGOResultSetFactory {
    // The caller owns the returned object, which the tests wrap in a unique_ptr. An ordinary
    // result is only read here and is not cleared.
    IPGOResultSet* CreatePGOResultSet(PGOClient&, pg_result* in_result, Talvik::Support::ILogger*,
                                      bool in_describe, bool, int, uint32_t) override
    {
        ResultSet* set = new ResultSet(in_result);
        // A description is the result set's own.
        if (in_describe)
            PQclear(in_result);
        return set;
    }
};

// Holds plain pointers to sources owned by the fixture's pool, so copying a set copies the
// pointers and not the sources.
struct Set : IParameterSet {
    void GetParamSources(std::vector<IParameterSource*>& out_sources) override
    {
        out_sources = sources;
    }
    uint16_t GetTotalNumParams() override { return static_cast<uint16_t>(sources.size()); }
    std::vector<IParameterSource*> sources;
};

// Starts before the first set, so Next must return true before GetParameterSet is called; at
// position 0 the subtraction wraps and at() throws. With three sets, Next yields positions 1, 2
// and 3, and the fourth call returns false. The reported index is this one-based position.
struct SetIter : IParameterSetIter {
    bool Next() override { return ++position <= sets.size(); }
    IParameterSet* GetParameterSet() override { return &sets.at(position - 1); }
    uint32_t GetParameterSetIndex() override { return static_cast<uint32_t>(position); }
    uint32_t GetParameterSetCount() override { return static_cast<uint32_t>(sets.size()); }
    bool IsEmpty() override { return sets.empty(); }
    std::vector<Set> sets;
    size_t position = 0;
};

// The key and parameters of the ErrorException the call throws.
std::vector<std::string> ErrorOf(const std::function<void()>& in_call, std::string& out_state)
{
    try {
        // If nothing is thrown, the result is an empty vector and out_state keeps its earlier
        // content. Exceptions of other types pass through to the test.
        in_call();
    } catch (const Talvik::Support::ErrorException& e) {
        // A custom state, where there is one, takes precedence over the text of the state key.
        out_state = e.HasCustomState()
                        ? std::string(e.GetCustomState().c_str())
                        : std::string(Talvik::Support::SQLState::GetStateText(e.GetStateKey()));
        // The message key comes first and its parameters follow in order, so element 1 is the
        // first parameter.
        std::vector<std::string> out{U8(e.GetLocalizableDiagnostic().GetMessageKey())};
        for (const auto& p : e.GetLocalizableDiagnostic().GetMessageParameters())
            out.push_back(U8(p.GetStringForLogging()));
        return out;
    }
    return {};
}

class ParamSourceServerTest : public clienttest::GatewayTest {
protected:
    void SetUp() override
    {
        m_settings = clienttest::Settings("127.0.0.1", s_port, "scram_user", "scram_user_pw");
        m_client.reset(new PGOClient(m_settings, nullptr, nullptr));
        // The client is given a pointer to m_factory. The factory is declared before m_client, so
        // it is destroyed after it.
        m_client->SetResultSetFactory(&m_factory);
    }
    FakeSource* Bytes(int16_t in_type, const std::string& in_bytes, uint16_t in_number = 1)
    {
        return m_pool.Bytes(in_type, in_bytes, in_number);
    }
    FakeSource* Held(int16_t in_type, const std::string& in_text, uint16_t in_number = 1)
    {
        return m_pool.Held(in_type, in_text, in_number);
    }
    std::string NextValue(int in_number)
    {
        std::unique_ptr<IPGOResultSet> set(m_client->GetNextResult(in_number));
        return set ? static_cast<ResultSet*>(set.get())->value : "<none>";
    }
    // The value of the statement's one row, sent with the sources.
    std::string Direct(const std::string& in_sql, const std::vector<IParameterSource*>& in_sources)
    {
        m_client->ExecuteDirect(in_sql, in_sources, 1);
        const std::string value = NextValue(1);
        // Fetches until nothing is left before finishing, which also proves that the statement
        // gave exactly one result.
        EXPECT_EQ("<none>", NextValue(1));
        m_client->FinishExecution(1);
        return value;
    }

    PGOSettings m_settings;
    Factory m_factory;
    std::unique_ptr<PGOClient> m_client;
    clienttest::SourcePool m_pool;
};

std::string EveryByte()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

std::string Hex(const std::string& in_bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Reading the bytes as unsigned keeps the index in range: 0xde gives 13 and 14, hence "de",
    // whereas a negative char would index before the table. The digits are lowercase to match the
    // server's encode(..., 'hex').
    for (unsigned char b : in_bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace

// Each value goes directly and through a prepared statement and reads back
// exactly. The casts fix the prepared statement's types, which the server
// would otherwise infer from the text.
TEST_F(ParamSourceServerTest, SourcesReadBackDirectAndPrepared)
{
    FakeSource* nullInt = Bytes(SQL_INTEGER, "");
    nullInt->isNull = true;
    // Many queries compute with the value, to show that it arrived with its type and not merely as
    // text: adding 0 to -12.340 keeps the three decimals, and one day after 2024-01-31 is
    // 2024-02-01. A BIT byte of 2 counts as true, so NOT gives false. The BIT strings pass their
    // length because a zero byte would otherwise end them.
    const struct {
        FakeSource* source;
        const char* sql;
        std::string expected;
    } cases[] = {
        {Bytes(SQL_VARCHAR, "O'Brien"), "SELECT $1::text", "O'Brien"},
        {Bytes(SQL_WVARCHAR, "\\"), "SELECT $1::text", "\\"},
        {Held(SQL_NUMERIC, "-12.340"), "SELECT ($1::numeric + 0)::text", "-12.340"},
        {Held(SQL_TYPE_DATE, " {d '2024-01-31'} "), "SELECT ($1::date + 1)::text", "2024-02-01"},
        {Held(SQL_TYPE_TIMESTAMP, "{ts '2024-01-31 10:11:12.5'}"), "SELECT $1::timestamp::text",
         "2024-01-31 10:11:12.5"},
        {Bytes(SQL_BIT, std::string("\x02", 1)), "SELECT (NOT $1::bool)::text", "false"},
        {Bytes(SQL_BIT, std::string("\0", 1)), "SELECT $1::bool::text", "false"},
        {Held(SQL_BIGINT, "-9223372036854775808"), "SELECT ($1::int8 + 0)::text",
         "-9223372036854775808"},
        {Held(SQL_GUID, "6F9619FF-8B86-D011-B42D-00C04FC964FF"), "SELECT $1::uuid::text",
         "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
        {Bytes(SQL_VARBINARY, EveryByte()), "SELECT encode($1::bytea, 'hex')", Hex(EveryByte())},
        {nullInt, "SELECT ($1::int4 IS NULL)::text", "true"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.expected, Direct(c.sql, {c.source}));
        // The prepared statements share one session, so each case needs its own name: ps1, ps2 and
        // so on.
        const std::string name = "ps" + std::to_string(++n);
        std::vector<IParameterSource*> sources{c.source};
        // With sources given, Prepare is expected to return null; DescribedParameters passes none
        // and gets a description back. This half runs as statement 2, apart from the direct send
        // on statement 1.
        EXPECT_EQ(nullptr, m_client->Prepare(c.sql, &sources, name, 2));
        m_client->ExecutePrepared(sources, name, 2);
        EXPECT_EQ(c.expected, NextValue(2));
        EXPECT_EQ("<none>", NextValue(2));
        m_client->FinishExecution(2);
    }
}

TEST_F(ParamSourceServerTest, RefusedSourcesRaiseAndSendNothing)
{
    FakeSource* byDefault = Bytes(SQL_VARCHAR, "x");
    byDefault->isDefault = true;
    std::string state;
    auto error = ErrorOf([&] { m_client->ExecuteDirect("SELECT $1", {byDefault}, 1); }, state);
    ASSERT_EQ(2u, error.size());
    EXPECT_EQ("PGOExecuteError", error[0]);
    EXPECT_EQ("HY000", state);
    // Element 1 is the message parameter; only the part of its text that matters is checked.
    EXPECT_NE(std::string::npos, error[1].find("Default parameter is not supported."));
    for (int16_t type : {static_cast<int16_t>(0), static_cast<int16_t>(SQL_INTERVAL_DAY_TO_SECOND)}) {
        FakeSource* ok = Bytes(SQL_VARCHAR, "a");
        FakeSource* odd = Bytes(type, "1", 2);
        // The valid first source shows that the error names the offending parameter: its elements
        // are the key, the type and the parameter number 2.
        error = ErrorOf([&] { m_client->ExecuteDirect("SELECT $1, $2", {ok, odd}, 1); }, state);
        EXPECT_EQ((std::vector<std::string>{"PGOUnknownType", std::to_string(type), "2"}), error);
        EXPECT_EQ("HY000", state);
        // Handing over data ahead of execution must refuse the same types with the same error.
        error = ErrorOf([&] { m_client->SetPushParamData(0, odd, 1); }, state);
        EXPECT_EQ((std::vector<std::string>{"PGOUnknownType", std::to_string(type), "2"}), error);
    }
    // A number not held as text cannot be sent.
    error = ErrorOf([&] { m_client->ExecuteDirect("SELECT $1", {Bytes(SQL_INTEGER, "1")}, 1); },
                    state);
    EXPECT_EQ((std::vector<std::string>{"PGOUnknownType", std::to_string(SQL_INTEGER), "1"}),
              error);
    m_client->FinishExecution(1);
    // After the refusals the session must still run an ordinary statement.
    EXPECT_EQ("1", Direct("SELECT 1", {}));
}

TEST_F(ParamSourceServerTest, DataAtExecution)
{
    // The value is cut inside a character: 0xc3 and 0xbc together are one UTF-8 letter. The pieces
    // must be joined as bytes, since neither is valid text alone.
    FakeSource* text = Bytes(SQL_VARCHAR, "gr\xc3");
    FakeSource* number = Held(SQL_INTEGER, "41", 2);
    // A byte value as .NET binds it goes as int2, in pieces as bound.
    FakeSource* tiny = Held(SQL_TINYINT, "200", 3);
    m_client->SetPushParamData(0, text, 1);
    text->bytes = "\xbcn'\\";
    m_client->SetPushParamData(0, text, 1);
    m_client->SetPushParamData(0, number, 1);
    m_client->SetPushParamData(0, tiny, 1);
    // At this point text->bytes holds only the second piece, so the full string expected below can
    // come only from the joined pieces. The number gives 41 + 1 = 42, and 200 would not fit a
    // signed byte but fits smallint.
    text->pushed = number->pushed = tiny->pushed = true;
    EXPECT_EQ("gr\xc3\xbcn'\\|42|smallint:200",
              Direct("SELECT $1::text || '|' || ($2 + 1)::text || '|' || pg_typeof($3)::text "
                     "|| ':' || $3",
                     {text, number, tiny}));
    // The pieces went with that send: a pushed character value is now empty,
    // a pushed BIT NULL.
    FakeSource* bit = Bytes(SQL_BIT, "\x01");
    bit->pushed = true;
    // Both sources still have bytes, yet nothing was pushed since the last send, so those bytes
    // must not be used. The coalesce makes the NULL visible; without it the whole concatenation
    // would be NULL.
    EXPECT_EQ("|<NULL>", Direct("SELECT $1::text || '|' || coalesce($2::text, '<NULL>')",
                                {text, bit}));
}

// The procedure's declared types pick the OIDs and the binary form.
TEST_F(ParamSourceServerTest, ProcedureTypes)
{
    // The second list gives, for each statement position, a zero-based index into the declared
    // types: 1, 3, 2 picks 1790, 1043 and 3000. The first type, 25, is not referred to and so must
    // not appear.
    m_client->SetParamTypeVector(1, {25, 1790, 3000, 1043}, {1, 3, 2});
    EXPECT_EQ((std::vector<Oid>{1790, 1043, 3000}), m_client->GetProcedureParamTypes(1));
    // Character values of other declared types go untyped: "41" + 1 is a sum.
    EXPECT_EQ("refcursor|42|DEADBEEF",
              Direct("SELECT pg_typeof($1)::text || '|' || ($2 + 1)::text || '|' || $3::text",
                     {Bytes(SQL_VARCHAR, "c", 1), Bytes(SQL_LONGVARCHAR, "41", 2),
                      Bytes(SQL_VARBINARY, "\xde\xad\xbe\xef", 3)}));
    // Clears the types kept for statement 1, which would otherwise apply to the next send. The
    // same four bytes then come back in bytea's own form and not as the bare uppercase hex seen
    // above.
    m_client->SetParamTypeVector(1, {}, {});
    // A binary value is bytea, whose text is hex.
    EXPECT_EQ("2|\\xdeadbeef",
              Direct("SELECT ($1 + 1)::text || '|' || $2::text",
                     {Bytes(SQL_VARCHAR, "1", 1), Bytes(SQL_VARBINARY, "\xde\xad\xbe\xef", 2)}));
}

// Three sets at index 4 of one multi-row INSERT: 5, 6 and 7 are marked when
// the batch's result arrives, succeeded or failed.
TEST_F(ParamSourceServerTest, ArrayOfParameterSets)
{
    // A temporary table is visible only in its own session, so this client must also run the
    // inserts. The primary key is what makes the second pass fail.
    ASSERT_EQ(nullptr, m_client->ExecuteDirect(
                           "CREATE TEMP TABLE ps_array (id int PRIMARY KEY, name text)", 1, true));
    m_client->FinishExecution(1);
    // The good pass must come first: it stores ids 1, 2 and 3, and the failing pass then sends id
    // 1 three times.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        SetIter sets;
        for (int i = 0; i < 3; ++i) {
            Set set;
            set.sources = {Held(SQL_INTEGER, std::to_string(failing ? 1 : i + 1), 1),
                           Bytes(SQL_VARCHAR, "n'" + std::to_string(i), 2)};
            sets.sets.push_back(set);
        }
        Statuses statuses;
        // Three sets of two parameters fill the 6 placeholders. The batch starts at index 4, and
        // with one-based positions its sets are marked as 4 + 1 to 4 + 3.
        m_client->ExecuteDirect("INSERT INTO ps_array VALUES ($1, $2), ($3, $4), ($5, $6)", 6, 3,
                                4, &sets, &statuses, 1);
        // Sending alone must not mark a set, because the outcome is not known yet.
        EXPECT_TRUE(statuses.marks.empty());
        if (failing) {
            std::string state;
            // The error surfaces when the result is fetched, not when the batch is sent.
            // PostgreSQL reports 23505 for a unique violation.
            EXPECT_EQ("PGOExecuteError", ErrorOf([&] { NextValue(1); }, state).at(0));
            EXPECT_EQ("23505", state);
        } else {
            NextValue(1);
            EXPECT_EQ("<none>", NextValue(1));
            m_client->FinishExecution(1);
        }
        const DSIParamSetStatus expected = failing ? DSI_PARAMSET_ERROR : DSI_PARAMSET_SUCCESS;
        // Comparing the whole map also catches a missing index or one marked outside the batch.
        EXPECT_EQ((std::map<uint32_t, DSIParamSetStatus>{{5, expected}, {6, expected}, {7, expected}}),
                  statuses.marks);
    }
    // Still three rows: the failed INSERT is a single statement, so none of its rows remain.
    EXPECT_EQ("3|n'0,n'1,n'2", Direct("SELECT count(*) || '|' || string_agg(name, ',' ORDER BY id) "
                                      "FROM ps_array",
                                      {}));
    // A slot that no set fills goes as the empty text, not as what the
    // previous send left in it.
    SetIter short_;
    short_.sets.resize(1);
    // One source for two placeholders leaves $2 unfilled. Had it been sent as NULL, the
    // concatenation would read "<NULL>" instead of "x|".
    short_.sets[0].sources = {Bytes(SQL_VARCHAR, "x", 1)};
    m_client->ExecuteDirect("SELECT $1::text || '|' || $2::text", 2, 1, 0, &short_, nullptr, 1);
    EXPECT_EQ("x|", NextValue(1));
    EXPECT_EQ("<none>", NextValue(1));
    m_client->FinishExecution(1);
}

TEST_F(ParamSourceServerTest, DescribedParameters)
{
    // Turned on after SetUp built the client and before the first Prepare; the character types
    // expected below are the wide ones.
    m_settings.m_useUnicode = true;
    std::unique_ptr<IPGOResultSet> description(m_client->Prepare(
        "SELECT $1::int8, $2::text, $3::numeric, $4::bool, $5::bytea", nullptr, "pd", 1));
    ASSERT_TRUE(description);
    Manager manager;
    // With the three lists empty, the types can come only from the description's parameter OIDs.
    m_client->PopulateParameters(&manager, description.get(), {}, {}, {});
    const std::vector<int16_t> types = {SQL_BIGINT, SQL_WVARCHAR, SQL_NUMERIC, SQL_BIT,
                                        SQL_VARBINARY};
    ASSERT_EQ(types.size(), manager.sources.size());
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i], manager.sources[static_cast<uint16_t>(i + 1)]->type) << i;
    // The cast to numeric names no precision or scale, and the OID carries none, so these are the
    // defaults expected for such a parameter.
    EXPECT_EQ(28, manager.sources[3]->precision);
    EXPECT_EQ(6, manager.sources[3]->scale);
    m_client->FinishExecution(1);

    // A procedure's declared types at the statement's positions.
    Manager procedure;
    // Positions 2 and 0 are indexes into the declared lists: parameter 1 takes type 4000 and
    // parameter 2 takes 1186, both inputs. The output parameter at index 1 has no position, so
    // only two sources are registered.
    m_client->PopulateParameters(&procedure, nullptr, {DSI_PARAM_INPUT, DSI_PARAM_OUTPUT, DSI_PARAM_INPUT},
                                 {1186, 23, 4000}, {2, 0});
    ASSERT_EQ(2u, procedure.sources.size());
    EXPECT_EQ(SQL_WLONGVARCHAR, procedure.sources[1]->type);
    EXPECT_EQ(4194304u, procedure.sources[1]->length);
    EXPECT_EQ(SQL_TYPE_DATE, procedure.sources[2]->type);
    EXPECT_EQ(DSI_PARAM_INPUT, procedure.sources[2]->direction);

    // OID 19 (name), which the driver does not know, is described as
    // character data.
    description.reset(m_client->Prepare("SELECT $1::int4, $2::name", nullptr, "pn", 1));
    Manager unknown;
    m_client->PopulateParameters(&unknown, description.get(), {}, {}, {});
    // The unknown type must neither drop its parameter nor disturb the known one beside it.
    ASSERT_EQ(2u, unknown.sources.size());
    EXPECT_EQ(SQL_INTEGER, unknown.sources[1]->type);
    EXPECT_EQ(SQL_WVARCHAR, unknown.sources[2]->type);
    m_client->FinishExecution(1);
}

// Hostile values inlined as literals come back as data with
// standard_conforming_strings on and off.
TEST_F(ParamSourceServerTest, LiteralsInlinedRoundTrip)
{
    // The values try to end the literal early, to open a comment, and to look like placeholders.
    // Text such as $1 inside a value must not be replaced again once it has been inlined.
    const std::string hostile[] = {"O'Brien", "\\'; SELECT 1; --", "$1 /* $2 */ -- $1", "\\",
                                   "'' \\\\ '"};
    // The setting changes how the server reads a backslash in a plain quoted literal: as itself
    // when on, as an escape when off. The inlined text has to give the same value both ways.
    for (const char* conforming : {"on", "off"}) {
        SCOPED_TRACE(conforming);
        EXPECT_EQ(nullptr, m_client->ExecuteDirect(
                               std::string("SET standard_conforming_strings = ") + conforming, 1,
                               true));
        m_client->FinishExecution(1);
        for (const std::string& value : hostile) {
            std::vector<IParameterSource*> sources{Bytes(SQL_VARCHAR, value, 1),
                                                   Bytes(SQL_VARBINARY, EveryByte(), 2),
                                                   Held(SQL_INTEGER, "7", 3)};
            FakeSource* none = Bytes(SQL_INTEGER, "", 4);
            none->isNull = true;
            sources.push_back(none);
            // The statement itself has $2 inside a quoted string and $1 in a trailing comment,
            // neither of which is a parameter. The quoted one must come back unchanged as "|$2|",
            // and 7 + 1 gives the 8.
            std::string sql = "SELECT $1 || '|$2|' || encode($2, 'hex') || '|' || ($3 + 1) || "
                              "'|' || ($4 IS NULL) -- $1";
            m_client->ReplaceBindParameter(sql, sources);
            // Looks for the placeholder together with its operator, because a bare $1 may rightly
            // remain in the comment or within a value.
            EXPECT_EQ(std::string::npos, sql.find("$1 ||"));
            // The values are now part of the text, so it is sent without sources.
            std::unique_ptr<IPGOResultSet> set(m_client->ExecuteDirect(sql, 1, false));
            ASSERT_TRUE(set) << sql;
            EXPECT_EQ(value + "|$2|" + Hex(EveryByte()) + "|8|true",
                      static_cast<ResultSet*>(set.get())->value);
            set.reset();
            m_client->DiscardPendingResults(1);
            m_client->FinishExecution(1);
        }
    }
}
