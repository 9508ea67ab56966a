// The attribute stores of statements allocated on a connection of the test
// data store, over scripted data-store statements whose limits the test sets.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "AttributeData.h"
#include "ConnectionAttributes.h"
#include "DSIConnPropertyKey.h"
#include "DSIStmtPropertyKey.h"
#include "DescriptorFixture.h"
#include "ErrorException.h"
#include "ImplParamDescriptor.h"
#include "ODBCInternalException.h"
#include "ScriptedDataStore.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "StatementAttributesInfo.h"

namespace odbctest {
namespace {

using Talvik::ODBC::Statement;
using Talvik::ODBC::StatementAttributes;
using Talvik::ODBC::StatementAttributesInfo;
using Talvik::Support::AttributeData;

// A scripted data-store statement with row and time-out limits, whose
// replacements for values over them are the data store's own, and one custom
// text attribute (id 7000).
class LimitedStatement : public ScriptedStatement {
public:
    explicit LimitedStatement(Talvik::DSI::IConnection* in_connection) : ScriptedStatement(in_connection)
    {
        // A request above this is lowered and not refused: SQL_ATTR_MAX_ROWS set to 500 reads back
        // as 100 with 01S02, while 40 and 60 are kept.
        SetProperty(Talvik::DSI::DSI_STMT_MAX_ROWS_MAX_LIMIT,
                    AttributeData::MakeNewUIntNativeAttributeData(100));
        SetProperty(Talvik::DSI::DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT,
                    AttributeData::MakeNewUIntNativeAttributeData(3600));
    }
    // The qualified call goes straight to DSIStatement, so the replacement for a value over a
    // limit is worked out there and no override in between takes part.
    AttributeData* GetNewSimilarValue(Talvik::DSI::DSIStmtPropertyKey in_key,
                                      AttributeData* in_value) override
    {
        return DSIStatement::GetNewSimilarValue(in_key, in_value);
    }
    // Id 7000 is the one custom id; 8, which is no known statement attribute either, is therefore
    // refused with HY092.
    bool IsCustomProperty(int32_t in_key) override { return in_key == 7000; }
    // The returned pointer stays owned by m_custom and dies with the next SetCustomProperty, so a
    // caller must not keep it across a set.
    AttributeData* GetCustomProperty(int32_t in_key) override
    {
        return in_key == 7000 ? m_custom.get() : DSIStatement::GetCustomProperty(in_key);
    }
    // Answers text for whatever id comes in, without a check. The exception the tests expect for
    // id 8 must therefore come from the attribute store.
    Talvik::Support::AttributeType GetCustomPropertyType(int32_t) override
    {
        return Talvik::Support::ATTR_WSTRING;
    }
    // Takes ownership: reset deletes the value held before. The id is not looked at, as there is
    // one custom attribute only.
    void SetCustomProperty(int32_t, AttributeData* in_value) override { m_custom.reset(in_value); }

private:
    // Eleven characters long, which the truncation test counts on when it expects a length of 11 *
    // sizeof(SQLWCHAR).
    std::unique_ptr<AttributeData> m_custom{
        AttributeData::MakeNewWStringAttributeData(Talvik::Support::talvik_wstring("custom text"))};
};

SQLPOINTER Arg(uintptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); }

// Tests here call the attribute store directly through Set and Read, and the connection through
// SetOnConnection. The statement's own SQLSetStmtAttr is left out, so its state checks play no
// part in the expected SQLSTATEs.
class StatementAttributesTest : public DescriptorTest {
protected:
    // The script is emptied and the factory set before a test body runs, so that statements made
    // by NewStatement sit on a LimitedStatement with its limits and id 7000.
    void SetUp() override
    {
        DescriptorTest::SetUp();
        g_script.Reset();
        g_store.makeStatement = [](Talvik::DSI::IConnection* in_connection) {
            return new LimitedStatement(in_connection);
        };
    }
    void TearDown() override
    {
        // FreeStatement erases the pointer from m_statements itself, which is what ends this loop;
        // a range-for would run on invalidated iterators. Statements go before the scripted store
        // and the connection they rest on.
        while (!m_statements.empty())
            FreeStatement(m_statements.back());
        UninstallScriptedStore();
        DescriptorTest::TearDown();
    }

    // Allocated as SQLAllocHandle(SQL_HANDLE_STMT) does; freed at the end.
    Statement& NewStatement(Connection* in_connection = nullptr)
    {
        Connection* connection = in_connection ? in_connection : m_connection;
        Driver* driver = Driver::GetDriverUnchecked();
        void* handle = driver->GenerateStatementHandle();
        // The statement needs its handle at construction. It is then entered both with the driver
        // and with the connection, and FreeStatement has to undo both.
        Statement* statement = new Statement(handle, connection);
        driver->RegisterStatement(handle, statement);
        connection->AddStatement(statement);
        m_statements.push_back(statement);
        return *statement;
    }
    void FreeStatement(Statement* in_statement)
    {
        // Erased first so that TearDown does not free the statement a second time when a test has
        // already done so.
        m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), in_statement),
                           m_statements.end());
        // Read before DeleteStatement, after which the statement is gone and can no longer be
        // asked for its handle.
        void* handle = in_statement->GetHandle();
        in_statement->GetParentConnection()->DeleteStatement(in_statement);
        Driver::GetDriverUnchecked()->UnregisterStatement(handle);
    }
    static StatementAttributes& Attributes(Statement& io_statement) { return *io_statement.GetAttributes(); }

    // "" when the call succeeds without a record, else the SQLSTATEs of the
    // statement's records (a thrown error becomes the last one).
    static std::string Set(Statement& io_statement, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length = 0)
    {
        DiagManager& diagnostics = io_statement.GetDiagManager();
        diagnostics.Clear();
        try {
            // An ErrorException would otherwise leave the test; posting it turns a refusal into a
            // record that can be compared as SQLSTATE text.
            Attributes(io_statement).SetAttribute(in_attribute, in_value, in_length);
        } catch (const Talvik::Support::ErrorException& error) {
            diagnostics.PostError(error);
        }
        return States(diagnostics);
    }
    static std::string States(DiagManager& io_diagnostics)
    {
        std::string states;
        for (const Record& record : Records(io_diagnostics))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    static SQLULEN Read(Statement& io_statement, SQLINTEGER in_attribute, SQLINTEGER* out_length = nullptr)
    {
        SQLULEN value;
        // The fill pattern shows a write that is too narrow. If 4 bytes of an 8-byte SQLULEN were
        // written for a bind type of 48, the other 4 would keep 0xAA and the value would not
        // compare equal to 48.
        std::memset(&value, 0xAA, sizeof(value));
        Attributes(io_statement).GetAttribute(in_attribute, &value, 0, out_length);
        return value;
    }
    std::string SetOnConnection(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLRETURN in_expected)
    {
        // Nothing is cleared here: the connection call is expected to start with empty records,
        // since a plain success right after an HY024 must give an empty string.
        EXPECT_EQ(in_expected, m_connection->SQLSetConnectAttr(in_attribute, in_value, 0)) << in_attribute;
        return States(m_connection->GetDiagManager());
    }

    std::vector<Statement*> m_statements;
};

TEST(StatementAttributesInfoTest, TableListsAndDefaults)
{
    const StatementAttributesInfo& info = StatementAttributesInfo::s_instance;
    const int32_t pointers[] = {17, 19, 20, 21, 23, 24, 25, 26, 10010, 10011, 10012, 10013};
    const int32_t natives[] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 14, 15, 18, 22, 27, 10014};
    for (int32_t id : pointers)
        EXPECT_EQ(Talvik::Support::ATTR_POINTER, info.GetAttributeType(id)) << id;
    for (int32_t id : natives)
        EXPECT_EQ(Talvik::Support::ATTR_UINT_NATIVE, info.GetAttributeType(id)) << id;
    // These ids lie in the gaps and past the ends of the two lists above. Asking whether one is a
    // statement attribute just gives false, while asking for its type throws, so callers need to
    // check first.
    for (int32_t id : {8, 10, 13, 16, 28, 10015, 99999}) {
        EXPECT_FALSE(info.IsStatementAttribute(id)) << id;
        EXPECT_THROW(info.GetAttributeType(id), Talvik::ODBC::ODBCInternalException) << id;
    }
    // The vectors are compared element by element, so the order is part of the expectation: id 2
    // comes last in the second list.
    EXPECT_EQ((std::vector<int32_t>{-2, -1, 4, 6, 7, 9, 12, 14, 15, 10014}), info.GetODBCOnlyAttributes());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 11, 2}), info.GetDSIOnlyAttributes());
    for (int32_t id : {14, 10012, 10013})
        EXPECT_TRUE(info.IsReadOnlyAttribute(id)) << id;
    for (int32_t id : {0, 1, 3, 6, 7, 11, 27, 2})
        EXPECT_TRUE(info.IsModifiableAttribute(id)) << id;
    EXPECT_FALSE(info.IsModifiableAttribute(4));
    for (int32_t id : {5, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        EXPECT_TRUE(info.IsDescHeaderAttribute(id) && !info.IsDescHandleAttribute(id)) << id;

    // Only 7, 9 and 11 default to 1. Id 15 is 0 here although a new statement on the test
    // connection reads 1, because that value comes from the connection's DSI_CONN_AUTO_IPD.
    const struct {
        int32_t id;
        uintptr_t value;
    } defaults[] = {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 1},
                    {9, 1},  {11, 1}, {12, 0}, {14, 0}, {15, 0}, {10014, 0}};
    for (const auto& d : defaults) {
        std::unique_ptr<AttributeData> value(StatementAttributes::GetNewODBCSpecDefaultValue(d.id));
        EXPECT_EQ(Talvik::Support::ATTR_UINT_NATIVE, value->GetType()) << d.id;
        EXPECT_EQ(d.value, value->GetUIntNativeValue()) << d.id;
    }
    // Id 5 is a descriptor header attribute and in neither list above, so there is no default to
    // give and the call throws.
    EXPECT_THROW(StatementAttributes::GetNewODBCSpecDefaultValue(5), Talvik::ODBC::ODBCInternalException);
}

TEST(StatementAttributesInfoTest, ValuesTheODBCLayerAccepts)
{
    // Per id, whether 0, 1 and 2 are accepted.
    const struct {
        int32_t id;
        bool zero, one, two;
    } cases[] = {{6, true, false, false},  {12, true, false, false},  {-1, true, false, false},
                 {7, false, true, false},  {-2, false, true, false},  {2, true, true, false},
                 {4, true, true, false},   {11, true, true, false},   {15, true, true, false},
                 {10014, true, true, false}, {9, true, true, true},   {0, true, true, true}};
    for (const auto& c : cases) {
        // Each id is tried with 0, 1 and 2. Id 7 takes 1 alone, yet a false here is not always a
        // refusal: the tests below set it to 2 and get a substitute with 01S02. Nor does true
        // promise success: id 4 takes 1 here, but setting it gives HYC00.
        for (uintptr_t v = 0; v < 3; ++v) {
            std::unique_ptr<AttributeData> value(AttributeData::MakeNewUIntNativeAttributeData(v));
            const bool expected = v == 0 ? c.zero : (v == 1 ? c.one : c.two);
            EXPECT_EQ(expected, StatementAttributes::IsValueSupported(c.id, value.get()))
                << c.id << " = " << v;
        }
    }
    std::unique_ptr<AttributeData> narrow(AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_TRUE(StatementAttributes::IsValueSupported(10014, narrow.get()));
}

TEST_F(StatementAttributesTest, NewStatementReadsTheStandardDefaults)
{
    Statement& statement = NewStatement();
    const struct {
        int32_t id;
        SQLULEN value;
    } expected[] = {{SQL_ATTR_CURSOR_TYPE, 0},       {SQL_ATTR_CONCURRENCY, 1},
                    {SQL_ROWSET_SIZE, 1},            {SQL_ATTR_USE_BOOKMARKS, 0},
                    {SQL_ATTR_CURSOR_SCROLLABLE, 0}, {SQL_ATTR_CURSOR_SENSITIVITY, 0},
                    {SQL_ATTR_ROW_NUMBER, 0},        {SQL_ATTR_ASYNC_ENABLE, 0},
                    {SQL_ATTR_METADATA_ID, 0},       {SQL_ATTR_ENABLE_AUTO_IPD, 1},
                    {SQL_ATTR_MAX_ROWS, 0},          {SQL_ATTR_RETRIEVE_DATA, 1},
                    {SQL_ATTR_ROW_ARRAY_SIZE, 1},    {SQL_ATTR_PARAMSET_SIZE, 1}};
    for (const auto& e : expected) {
        SQLINTEGER length = -1;
        EXPECT_EQ(e.value, Read(statement, e.id, &length)) << e.id;
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLULEN)), length) << e.id;
    }
    EXPECT_FALSE(statement.IsAsyncEnabled());
}

TEST_F(StatementAttributesTest, DefaultsComeFromTheConnection)
{
    // Made before any connection attribute is set: it shows that later settings are passed on to
    // statements that already exist, while "after" shows that new ones pick them up.
    Statement& before = NewStatement();
    // The data store answers without automatic parameter description.
    m_connection->GetDSIConnection()->SetProperty(Talvik::DSI::DSI_CONN_AUTO_IPD,
                                                  AttributeData::MakeNewUInt32AttributeData(0));
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_METADATA_ID, Arg(1), SQL_SUCCESS));
    EXPECT_EQ("", SetOnConnection(SQL_ROWSET_SIZE, Arg(7), SQL_SUCCESS));
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_QUERY_TIMEOUT, Arg(30), SQL_SUCCESS));
    EXPECT_EQ("01S02", SetOnConnection(SQL_ATTR_CURSOR_TYPE, Arg(SQL_CURSOR_STATIC), SQL_SUCCESS_WITH_INFO));
    // An updatable concurrency is replaced by the read-only one (01S02), not
    // refused: ODBC has a driver substitute a concurrency it lacks, and
    // applications that ask for one go on with what they got
    // (StatementAttributes::IsValueSubstituted). A value ODBC does not name fails.
    EXPECT_EQ("01S02", SetOnConnection(SQL_ATTR_CONCURRENCY, Arg(SQL_CONCUR_LOCK), SQL_SUCCESS_WITH_INFO));
    EXPECT_EQ("HY024", SetOnConnection(SQL_ATTR_CONCURRENCY, Arg(9), SQL_ERROR));
    EXPECT_EQ("HY024", SetOnConnection(SQL_ATTR_METADATA_ID, Arg(2), SQL_ERROR));
    // 1 is a value ODBC names but this driver lacks, hence HYC00; 2 is not one it names, hence
    // HY024.
    EXPECT_EQ("HYC00", SetOnConnection(SQL_ATTR_ASYNC_ENABLE, Arg(1), SQL_ERROR));
    EXPECT_EQ("HY024", SetOnConnection(SQL_ATTR_ASYNC_ENABLE, Arg(2), SQL_ERROR));
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_ROW_ARRAY_SIZE, Arg(20), SQL_SUCCESS));

    // The connection keeps what it accepted, and no cursor type.
    Talvik::ODBC::ConnectionAttributes& connAttributes = *m_connection->GetAttributes();
    EXPECT_EQ(30u, connAttributes.GetAttribute(SQL_ATTR_QUERY_TIMEOUT)->GetUIntNativeValue());
    // The substitute was reported as 01S02 but nothing was stored, so statements keep reading
    // cursor type 0.
    EXPECT_FALSE(connAttributes.IsConnectionAttributeSet(SQL_ATTR_CURSOR_TYPE));
    // The time-out is held with the data-store attributes and the rowset size with the ODBC ones.
    // GetODBCAttribute looks at the second group alone, so it finds 7 but gives null for the
    // time-out.
    EXPECT_EQ(nullptr, connAttributes.GetODBCAttribute(SQL_ATTR_QUERY_TIMEOUT));
    EXPECT_EQ(7u, connAttributes.GetODBCAttribute(SQL_ROWSET_SIZE)->GetUIntNativeValue());

    Statement& after = NewStatement();
    for (Statement* statement : {&before, &after}) {
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_METADATA_ID));
        EXPECT_EQ(7u, Read(*statement, SQL_ROWSET_SIZE));
        EXPECT_EQ(30u, Read(*statement, SQL_ATTR_QUERY_TIMEOUT));
        EXPECT_EQ(0u, Read(*statement, SQL_ATTR_CURSOR_TYPE));
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_CONCURRENCY));
        // Descriptor attributes stay on the connection.
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_ROW_ARRAY_SIZE));
    }
    // The data store's answer is taken when a statement is made: the earlier one keeps 1, the
    // later one has 0 and then refuses to be switched to 1.
    EXPECT_EQ(1u, Read(before, SQL_ATTR_ENABLE_AUTO_IPD));
    EXPECT_EQ(0u, Read(after, SQL_ATTR_ENABLE_AUTO_IPD));
    EXPECT_EQ("HYC00", Set(after, SQL_ATTR_ENABLE_AUTO_IPD, Arg(1)));
    EXPECT_EQ("", Set(after, SQL_ATTR_ENABLE_AUTO_IPD, Arg(0)));

    // A statement made with a connection default time-out takes it.
    m_connection->SetDefaultQueryTimeout(45);
    EXPECT_EQ(45u, Read(NewStatement(), SQL_ATTR_QUERY_TIMEOUT));
}

TEST_F(StatementAttributesTest, ConnectionRefusesWhatStatementsMayNotTake)
{
    // HY092 stands for an id that cannot be set on a connection at all, HY024 for an id that is
    // known but whose value 1 is refused.
    const struct {
        SQLINTEGER id;
        const char* state;
    } cases[] = {{SQL_ATTR_ROW_NUMBER, "HY092"},      {SQL_ATTR_IMP_ROW_DESC, "HY092"},
                 {SQL_ATTR_APP_ROW_DESC, "HY092"},    {SQL_ATTR_APP_PARAM_DESC, "HY092"},
                 {SQL_ATTR_ENABLE_AUTO_IPD, "HY092"}, {SQL_ATTR_USE_BOOKMARKS, "HY024"},
                 {SQL_ATTR_CURSOR_SCROLLABLE, "HY024"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.state, SetOnConnection(c.id, Arg(1), SQL_ERROR)) << c.id;
    // An ODBC 3 application's descriptor attribute is named in the record.
    SetOnConnection(SQL_ATTR_APP_ROW_DESC, Arg(1), SQL_ERROR);
    const std::vector<Record> records = Records(m_connection->GetDiagManager());
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::string::npos, records[0].text.find("10010")) << records[0].text;
}

TEST_F(StatementAttributesTest, OdbcTwoApplicationsSetDescriptorsOnTheConnection)
{
    Environment* environment = NewEnvironment();
    // ODBC wants the version set before a connection is allocated on the environment. It is what
    // makes the next call succeed where the test above gets HY092.
    SetVersion(*environment, SQL_OV_ODBC2);
    Connection* connection = NewConnection(*environment);
    // 0x1234 is no descriptor handle; it is accepted and kept as a bare pointer, so nothing looks
    // it up at this point.
    EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_APP_ROW_DESC, Arg(0x1234), 0));
    EXPECT_EQ(reinterpret_cast<void*>(0x1234),
              connection->GetAttributes()->GetAttribute(SQL_ATTR_APP_ROW_DESC)->GetPointerValue());
    // Kept in the connection's map only: statements do not take it.
    Statement& statement = NewStatement(connection);
    EXPECT_EQ(statement.GetImplicitARD(), statement.GetARD());
}

TEST_F(StatementAttributesTest, StatementRefusalsLeaveValuesAsTheyWere)
{
    Statement& statement = NewStatement();
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_CURSOR_TYPE, Arg(SQL_CURSOR_KEYSET_DRIVEN)));
    EXPECT_EQ(0u, Read(statement, SQL_ATTR_CURSOR_TYPE));
    // The locking concurrencies stand for the read-only one (ODBC's rule: an
    // unsupported concurrency is substituted with 01S02); other values are refused.
    for (uintptr_t concurrency : {SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES}) {
        EXPECT_EQ("01S02", Set(statement, SQL_ATTR_CONCURRENCY, Arg(concurrency))) << concurrency;
        EXPECT_EQ(1u, Read(statement, SQL_ATTR_CONCURRENCY));
    }
    // Four refusals are kept apart: HY024 for a bad value, HY092 for an id that is unknown or
    // read-only, HY017 for the implementation descriptors, and HYC00 for a valid value this driver
    // does not offer.
    const struct {
        SQLINTEGER id;
        uintptr_t value;
        const char* state;
    } cases[] = {{SQL_ATTR_CONCURRENCY, 5, "HY024"},     {SQL_ATTR_USE_BOOKMARKS, 1, "HY024"},
                 {SQL_ATTR_CURSOR_SCROLLABLE, 1, "HY024"}, {SQL_ATTR_CURSOR_SENSITIVITY, 0, "HY024"},
                 {SQL_ATTR_ROW_NUMBER, 3, "HY092"},      {SQL_ATTR_IMP_ROW_DESC, 0, "HY017"},
                 {SQL_ATTR_IMP_PARAM_DESC, 0, "HY017"},  {SQL_ATTR_ASYNC_ENABLE, 1, "HYC00"},
                 {SQL_ATTR_METADATA_ID, 2, "HY024"},     {SQL_ATTR_NOSCAN, 2, "HY024"},
                 {8, 1, "HY092"},                        {SQL_ATTR_RETRIEVE_DATA, 5, "HY024"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.state, Set(statement, c.id, Arg(c.value))) << c.id;
    EXPECT_EQ(1u, Read(statement, SQL_ATTR_CONCURRENCY));
    EXPECT_EQ(0u, Read(statement, SQL_ATTR_NOSCAN));

    statement.GetDiagManager().Clear();
    try {
        Attributes(statement).SetAttribute(8, Arg(1), 0);
        ADD_FAILURE() << "attribute 8 was taken";
    } catch (const Talvik::Support::ErrorException& error) {
        statement.GetDiagManager().PostError(error);
        EXPECT_NE(std::string::npos, Records(statement.GetDiagManager())[0].text.find("8"));
    }
    EXPECT_THROW(Attributes(statement).GetCustomAttributeType(8), Talvik::Support::ErrorException);
    EXPECT_EQ(Talvik::Support::ATTR_WSTRING, Attributes(statement).GetCustomAttributeType(7000));
}

TEST_F(StatementAttributesTest, DescriptorFieldsAreReadAndWrittenWhole)
{
    Statement& statement = NewStatement();
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROW_ARRAY_SIZE, Arg(10)));
    EXPECT_EQ(10u, Get<SQLULEN>(*statement.GetARD(), 0, SQL_DESC_ARRAY_SIZE));
    EXPECT_EQ(10u, Read(statement, SQL_ATTR_ROW_ARRAY_SIZE));
    // The bind type is a 32-bit header field; the attribute is an SQLULEN.
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROW_BIND_TYPE, Arg(48)));
    SQLINTEGER length = 0;
    // Read as a full SQLULEN of 48, which needs the 32-bit field widened before it is written to
    // the caller's buffer.
    EXPECT_EQ(48u, Read(statement, SQL_ATTR_ROW_BIND_TYPE, &length));
    EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLULEN)), length);
    EXPECT_EQ("", Set(statement, SQL_ATTR_PARAMSET_SIZE, Arg(3)));
    EXPECT_EQ(3u, Get<SQLULEN>(*statement.GetAPD(), 0, SQL_DESC_ARRAY_SIZE));

    SQLUSMALLINT statuses[4];
    SQLULEN fetched = 0;
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROW_STATUS_PTR, statuses));
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched));
    EXPECT_EQ("", Set(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, &fetched));
    EXPECT_EQ(reinterpret_cast<SQLULEN>(statuses), Read(statement, SQL_ATTR_ROW_STATUS_PTR));
    EXPECT_EQ(reinterpret_cast<SQLULEN>(&fetched), Read(statement, SQL_ATTR_ROWS_FETCHED_PTR));
    EXPECT_EQ(reinterpret_cast<SQLULEN>(&fetched), Read(statement, SQL_ATTR_PARAMS_PROCESSED_PTR));

    // The handle of a descriptor is written; the length stays untouched.
    SQLINTEGER untouched = -77;
    void* handle = nullptr;
    // The length variable starts at -77, so any write to it for a handle attribute shows.
    Attributes(statement).GetAttribute(SQL_ATTR_IMP_PARAM_DESC, &handle, 0, &untouched);
    EXPECT_EQ(statement.GetIPD()->GetHandle(), handle);
    EXPECT_EQ(-77, untouched);
    Attributes(statement).GetAttribute(SQL_ATTR_APP_ROW_DESC, &handle, 0, nullptr);
    EXPECT_EQ(statement.GetImplicitARD()->GetHandle(), handle);
}

TEST_F(StatementAttributesTest, ApplicationDescriptorsAreSwitched)
{
    Statement& statement = NewStatement();
    Statement& other = NewStatement();
    ExplicitAppDescriptor* mine = NewExplicit();
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_ROW_DESC, mine->GetHandle()));
    EXPECT_EQ(mine, statement.GetARD());
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_PARAM_DESC, mine->GetHandle()));
    EXPECT_EQ(mine, statement.GetAPD());
    // A null handle brings back the implicit descriptor; naming the implicit one by its own
    // handle, as done for the APD below, has the same result.
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_ROW_DESC, nullptr));
    EXPECT_EQ(statement.GetImplicitARD(), statement.GetARD());
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_PARAM_DESC, statement.GetImplicitAPD()->GetHandle()));
    EXPECT_EQ(statement.GetImplicitAPD(), statement.GetAPD());

    // Another statement's implicit descriptor is a real handle but not one to share, hence HY017;
    // 0x7777 is no handle at all, hence HY024.
    EXPECT_EQ("HY017", Set(statement, SQL_ATTR_APP_ROW_DESC, other.GetImplicitARD()->GetHandle()));
    EXPECT_EQ("HY024", Set(statement, SQL_ATTR_APP_ROW_DESC, Handle(0x7777)));
    Connection* second = NewConnection(*Driver::GetDriverUnchecked()->GetEnvironment(m_environments.front()));
    Driver* driver = Driver::GetDriverUnchecked();
    void* foreignHandle = driver->GenerateDescriptorHandle();
    // Built and registered by hand because it has to belong to the second connection. Being a
    // registered descriptor does not help: one from another connection is refused with HY024 like
    // an unknown handle.
    ExplicitAppDescriptor* foreign = new ExplicitAppDescriptor(
        foreignHandle, &second->GetDiagManager().GetMessageSource(), second->GetLog(), second);
    driver->RegisterAppDescriptor(foreignHandle, foreign);
    second->AddExplicitAppDescriptor(foreign);
    EXPECT_EQ("HY024", Set(statement, SQL_ATTR_APP_PARAM_DESC, foreignHandle));
    EXPECT_EQ(statement.GetImplicitARD(), statement.GetARD());
    EXPECT_EQ(statement.GetImplicitAPD(), statement.GetAPD());
}

TEST_F(StatementAttributesTest, SubstitutesLastUntilTheCursorCloses)
{
    Statement& statement = NewStatement();
    EXPECT_EQ("", Set(statement, SQL_ATTR_MAX_ROWS, Arg(40)));
    // 500 is over the limit of 100, so 100 is stored and the 40 is remembered. The first revert
    // brings back 40 and uses up the memory; the second then changes nothing.
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_MAX_ROWS, Arg(500)));
    EXPECT_EQ(100u, Read(statement, SQL_ATTR_MAX_ROWS));
    Attributes(statement).RevertToSavedSettings();
    EXPECT_EQ(40u, Read(statement, SQL_ATTR_MAX_ROWS));
    Attributes(statement).RevertToSavedSettings();
    EXPECT_EQ(40u, Read(statement, SQL_ATTR_MAX_ROWS));

    // A value the application sets afterwards is its own: nothing to give back.
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_MAX_ROWS, Arg(900)));
    // Setting 60 drops the remembered 40 along with the substitute of 100, so the revert leaves 60
    // in place.
    EXPECT_EQ("", Set(statement, SQL_ATTR_MAX_ROWS, Arg(60)));
    Attributes(statement).RevertToSavedSettings();
    EXPECT_EQ(60u, Read(statement, SQL_ATTR_MAX_ROWS));
}

TEST_F(StatementAttributesTest, CustomTextAttributeIsCutWithAWarning)
{
    Statement& statement = NewStatement();
    SQLWCHAR buffer[5];
    SQLINTEGER length = 0;
    statement.GetDiagManager().Clear();
    // The buffer length is in bytes: five units hold four characters and the terminator, hence
    // "cust". The length returned is that of the whole text, so the caller can tell how much was
    // cut.
    Attributes(statement).GetAttribute(7000, buffer, sizeof(buffer), &length);
    EXPECT_EQ("cust", Narrow(buffer, 5));
    EXPECT_EQ(static_cast<SQLINTEGER>(11 * sizeof(SQLWCHAR)), length);
    EXPECT_EQ("01004", States(statement.GetDiagManager()));
    std::vector<SQLWCHAR> text = {'n', 'e', 'w', 0};
    EXPECT_EQ("", Set(statement, 7000, text.data(), SQL_NTS));
    EXPECT_EQ("new", Attributes(statement).GetAttribute(7000)->GetWStringValue()->GetAsAnsiString(
                         Talvik::Support::ENC_UTF_8));
}

TEST_F(StatementAttributesTest, StatementStoreUnregistersWhenDestroyed)
{
    {
        Statement& statement = NewStatement();
        FreeStatement(&statement);
    }
    // Nobody listens any more: setting a statement attribute on the
    // connection reaches no destroyed store.
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_MAX_LENGTH, Arg(10), SQL_SUCCESS));
}

}  // namespace
}  // namespace odbctest
