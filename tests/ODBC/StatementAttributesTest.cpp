// Statement attribute stores over an allocated connection of the test data
// store, with a statement stand-in that owns real descriptors and a
// data-store statement whose limits the test sets.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "AttributeData.h"
#include "ConnectionAttributes.h"
#include "DSIConnPropertyKey.h"
#include "DSIStatement.h"
#include "DSIStmtPropertyKey.h"
#include "DescriptorFixture.h"
#include "ErrorException.h"
#include "IStatementAttributesOwner.h"
#include "ImplParamDescriptor.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "ODBCTaskContainer.h"
#include "StatementAttributes.h"
#include "StatementAttributesInfo.h"

namespace odbctest {
namespace {

using Talvik::ODBC::ImplParamDescriptor;
using Talvik::ODBC::ImplRowDescriptor;
using Talvik::ODBC::StatementAttributes;
using Talvik::ODBC::StatementAttributesInfo;
using Talvik::Support::AttributeData;

// A data-store statement with row and time-out limits, and one custom text
// attribute (id 7000).
class LimitedStatement : public Talvik::DSI::DSIStatement {
public:
    explicit LimitedStatement(Talvik::DSI::IConnection* in_connection)
        : DSIStatement(in_connection, true)
    {
        SetProperty(Talvik::DSI::DSI_STMT_MAX_ROWS_MAX_LIMIT,
                    AttributeData::MakeNewUIntNativeAttributeData(100));
        SetProperty(Talvik::DSI::DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT,
                    AttributeData::MakeNewUIntNativeAttributeData(3600));
    }
    Talvik::DSI::IDataEngine* CreateDataEngine() override { return nullptr; }
    bool IsCustomProperty(int32_t in_key) override { return in_key == 7000; }
    AttributeData* GetCustomProperty(int32_t in_key) override
    {
        return in_key == 7000 ? m_custom.get() : DSIStatement::GetCustomProperty(in_key);
    }
    Talvik::Support::AttributeType GetCustomPropertyType(int32_t) override
    {
        return Talvik::Support::ATTR_WSTRING;
    }
    void SetCustomProperty(int32_t, AttributeData* in_value) override { m_custom.reset(in_value); }

private:
    std::unique_ptr<AttributeData> m_custom{
        AttributeData::MakeNewWStringAttributeData(Talvik::Support::talvik_wstring("custom text"))};
};

// What a statement gives its descriptors and its attribute store.
class StatementDouble : public Talvik::ODBC::IDescriptorOwner,
                        public Talvik::ODBC::IStatementAttributesOwner {
public:
    StatementDouble(Connection& io_connection, uintptr_t in_handleBase)
        : m_connection(io_connection),
          m_diagManager(io_connection.GetDiagManager().GetMessageSource()),
          m_dsiStatement(io_connection.GetDSIConnection())
    {
        Talvik::Support::IMessageSource* messages = &io_connection.GetDiagManager().GetMessageSource();
        Driver* driver = Driver::GetDriverUnchecked();
        m_implicitArd.reset(new ImplicitAppDescriptor(driver->GenerateDescriptorHandle(), messages,
                                                      io_connection.GetLog(), true, this));
        m_implicitApd.reset(new ImplicitAppDescriptor(driver->GenerateDescriptorHandle(), messages,
                                                      io_connection.GetLog(), false, this));
        driver->RegisterAppDescriptor(m_implicitArd->GetHandle(), m_implicitArd.get());
        driver->RegisterAppDescriptor(m_implicitApd->GetHandle(), m_implicitApd.get());
        m_ird.reset(new ImplRowDescriptor(Handle(in_handleBase + 1), messages, io_connection.GetLog(), this));
        m_ipd.reset(new ImplParamDescriptor(Handle(in_handleBase + 2), messages, io_connection.GetLog(), this));
        m_ard = m_implicitArd.get();
        m_apd = m_implicitApd.get();
        m_diagManager.SetODBCVersion(io_connection.GetDiagManager().GetODBCVersion());
        m_attributes.reset(new StatementAttributes(*this, io_connection));
    }
    ~StatementDouble() override
    {
        m_attributes.reset();
        SetARDExplicitDescriptor(m_implicitArd.get());
        SetAPDExplicitDescriptor(m_implicitApd.get());
        Driver::GetDriverUnchecked()->UnregisterAppDescriptor(m_implicitArd->GetHandle());
        Driver::GetDriverUnchecked()->UnregisterAppDescriptor(m_implicitApd->GetHandle());
    }

    // IDescriptorOwner and IStatementAttributesOwner.
    Talvik::Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    Talvik::ODBC::Attributes* GetAttributes() override { return m_attributes.get(); }
    DiagManager& GetDiagManager() override { return m_diagManager; }
    Connection* GetParentConnection() override { return &m_connection; }
    void DropDescriptor(Descriptor* in_descriptor) override
    {
        if (in_descriptor == m_ard)
            SetARDExplicitDescriptor(m_implicitArd.get());
        if (in_descriptor == m_apd)
            SetAPDExplicitDescriptor(m_implicitApd.get());
    }
    Talvik::Support::ILogger* GetLog() override { return m_connection.GetLog(); }
    Talvik::DSI::IStatement* GetDSIStatement() override { return &m_dsiStatement; }
    Talvik::ODBC::ODBCTaskContainer& GetTaskContainer() override { return m_tasks; }
    AppDescriptor* GetARD() override { return m_ard; }
    AppDescriptor* GetAPD() override { return m_apd; }
    ImplRowDescriptor* GetIRD() override { return m_ird.get(); }
    ImplParamDescriptor* GetIPD() override { return m_ipd.get(); }
    AppDescriptor* GetImplicitARD() override { return m_implicitArd.get(); }
    AppDescriptor* GetImplicitAPD() override { return m_implicitApd.get(); }
    bool IsOriginalImplicitARD(AppDescriptor* in_descriptor) override
    {
        return in_descriptor == m_implicitArd.get();
    }
    bool IsOriginalImplicitAPD(AppDescriptor* in_descriptor) override
    {
        return in_descriptor == m_implicitApd.get();
    }
    void SetARDExplicitDescriptor(AppDescriptor* in_descriptor) override { Replace(m_ard, in_descriptor); }
    void SetAPDExplicitDescriptor(AppDescriptor* in_descriptor) override { Replace(m_apd, in_descriptor); }

    StatementAttributes& Attributes() { return *m_attributes; }
    bool IsAsyncEnabled() const { return m_tasks.IsAsyncEnabled(); }

private:
    void Replace(AppDescriptor*& io_current, AppDescriptor* in_new)
    {
        if (io_current == in_new)
            return;
        if (io_current->IsExplicit())
            io_current->UnregisterListener(this);
        if (in_new->IsExplicit())
            in_new->RegisterListener(this);
        io_current = in_new;
    }

    class Tasks : public Talvik::ODBC::ODBCTaskContainer {};

    Connection& m_connection;
    Talvik::Support::CriticalSection m_criticalSection;
    DiagManager m_diagManager;
    LimitedStatement m_dsiStatement;
    Tasks m_tasks;
    std::unique_ptr<ImplicitAppDescriptor> m_implicitArd;
    std::unique_ptr<ImplicitAppDescriptor> m_implicitApd;
    std::unique_ptr<ImplRowDescriptor> m_ird;
    std::unique_ptr<ImplParamDescriptor> m_ipd;
    AppDescriptor* m_ard = nullptr;
    AppDescriptor* m_apd = nullptr;
    std::unique_ptr<StatementAttributes> m_attributes;
};

SQLPOINTER Arg(uintptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); }

class StatementAttributesTest : public DescriptorTest {
protected:
    void TearDown() override
    {
        m_statements.clear();
        DescriptorTest::TearDown();
    }

    StatementDouble& NewStatement(Connection* in_connection = nullptr)
    {
        m_statements.emplace_back(
            new StatementDouble(in_connection ? *in_connection : *m_connection, 0x3000 + 16 * m_statements.size()));
        return *m_statements.back();
    }

    // "" when the call succeeds without a record, else the SQLSTATEs of the
    // statement's records (a thrown error becomes the last one).
    static std::string Set(StatementDouble& io_statement, SQLINTEGER in_attribute, SQLPOINTER in_value,
                           SQLINTEGER in_length = 0)
    {
        DiagManager& diagnostics = io_statement.GetDiagManager();
        diagnostics.Clear();
        try {
            io_statement.Attributes().SetAttribute(in_attribute, in_value, in_length);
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
    static SQLULEN Read(StatementDouble& io_statement, SQLINTEGER in_attribute, SQLINTEGER* out_length = nullptr)
    {
        SQLULEN value;
        std::memset(&value, 0xAA, sizeof(value));
        io_statement.Attributes().GetAttribute(in_attribute, &value, 0, out_length);
        return value;
    }
    std::string SetOnConnection(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLRETURN in_expected)
    {
        EXPECT_EQ(in_expected, m_connection->SQLSetConnectAttr(in_attribute, in_value, 0)) << in_attribute;
        return States(m_connection->GetDiagManager());
    }

    std::vector<std::unique_ptr<StatementDouble>> m_statements;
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
    for (int32_t id : {8, 10, 13, 16, 28, 10015, 99999}) {
        EXPECT_FALSE(info.IsStatementAttribute(id)) << id;
        EXPECT_THROW(info.GetAttributeType(id), Talvik::ODBC::ODBCInternalException) << id;
    }
    EXPECT_EQ((std::vector<int32_t>{-2, -1, 4, 6, 7, 9, 12, 14, 15, 10014}), info.GetODBCOnlyAttributes());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 11, 2}), info.GetDSIOnlyAttributes());
    for (int32_t id : {14, 10012, 10013})
        EXPECT_TRUE(info.IsReadOnlyAttribute(id)) << id;
    for (int32_t id : {0, 1, 3, 6, 7, 11, 27, 2})
        EXPECT_TRUE(info.IsModifiableAttribute(id)) << id;
    EXPECT_FALSE(info.IsModifiableAttribute(4));
    for (int32_t id : {5, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        EXPECT_TRUE(info.IsDescHeaderAttribute(id) && !info.IsDescHandleAttribute(id)) << id;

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
    StatementDouble& statement = NewStatement();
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
    StatementDouble& before = NewStatement();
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
    EXPECT_EQ("HYC00", SetOnConnection(SQL_ATTR_ASYNC_ENABLE, Arg(1), SQL_ERROR));
    EXPECT_EQ("HY024", SetOnConnection(SQL_ATTR_ASYNC_ENABLE, Arg(2), SQL_ERROR));
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_ROW_ARRAY_SIZE, Arg(20), SQL_SUCCESS));

    // The connection keeps what it accepted, and no cursor type.
    Talvik::ODBC::ConnectionAttributes& connAttributes = *m_connection->GetAttributes();
    EXPECT_EQ(30u, connAttributes.GetAttribute(SQL_ATTR_QUERY_TIMEOUT)->GetUIntNativeValue());
    EXPECT_FALSE(connAttributes.IsConnectionAttributeSet(SQL_ATTR_CURSOR_TYPE));
    EXPECT_EQ(nullptr, connAttributes.GetODBCAttribute(SQL_ATTR_QUERY_TIMEOUT));
    EXPECT_EQ(7u, connAttributes.GetODBCAttribute(SQL_ROWSET_SIZE)->GetUIntNativeValue());

    StatementDouble& after = NewStatement();
    for (StatementDouble* statement : {&before, &after}) {
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_METADATA_ID));
        EXPECT_EQ(7u, Read(*statement, SQL_ROWSET_SIZE));
        EXPECT_EQ(30u, Read(*statement, SQL_ATTR_QUERY_TIMEOUT));
        EXPECT_EQ(0u, Read(*statement, SQL_ATTR_CURSOR_TYPE));
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_CONCURRENCY));
        // Descriptor attributes stay on the connection.
        EXPECT_EQ(1u, Read(*statement, SQL_ATTR_ROW_ARRAY_SIZE));
    }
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
    SetVersion(*environment, SQL_OV_ODBC2);
    Connection* connection = NewConnection(*environment);
    EXPECT_EQ(SQL_SUCCESS, connection->SQLSetConnectAttr(SQL_ATTR_APP_ROW_DESC, Arg(0x1234), 0));
    EXPECT_EQ(reinterpret_cast<void*>(0x1234),
              connection->GetAttributes()->GetAttribute(SQL_ATTR_APP_ROW_DESC)->GetPointerValue());
    // Kept in the connection's map only: statements do not take it.
    StatementDouble& statement = NewStatement(connection);
    EXPECT_EQ(statement.GetImplicitARD(), statement.GetARD());
}

TEST_F(StatementAttributesTest, StatementRefusalsLeaveValuesAsTheyWere)
{
    StatementDouble& statement = NewStatement();
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_CURSOR_TYPE, Arg(SQL_CURSOR_KEYSET_DRIVEN)));
    EXPECT_EQ(0u, Read(statement, SQL_ATTR_CURSOR_TYPE));
    // The locking concurrencies stand for the read-only one (ODBC's rule: an
    // unsupported concurrency is substituted with 01S02); other values are refused.
    for (uintptr_t concurrency : {SQL_CONCUR_LOCK, SQL_CONCUR_ROWVER, SQL_CONCUR_VALUES}) {
        EXPECT_EQ("01S02", Set(statement, SQL_ATTR_CONCURRENCY, Arg(concurrency))) << concurrency;
        EXPECT_EQ(1u, Read(statement, SQL_ATTR_CONCURRENCY));
    }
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
        statement.Attributes().SetAttribute(8, Arg(1), 0);
        ADD_FAILURE() << "attribute 8 was taken";
    } catch (const Talvik::Support::ErrorException& error) {
        statement.GetDiagManager().PostError(error);
        EXPECT_NE(std::string::npos, Records(statement.GetDiagManager())[0].text.find("8"));
    }
    EXPECT_THROW(statement.Attributes().GetCustomAttributeType(8), Talvik::Support::ErrorException);
    EXPECT_EQ(Talvik::Support::ATTR_WSTRING, statement.Attributes().GetCustomAttributeType(7000));
}

TEST_F(StatementAttributesTest, DescriptorFieldsAreReadAndWrittenWhole)
{
    StatementDouble& statement = NewStatement();
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROW_ARRAY_SIZE, Arg(10)));
    EXPECT_EQ(10u, Get<SQLULEN>(*statement.GetARD(), 0, SQL_DESC_ARRAY_SIZE));
    EXPECT_EQ(10u, Read(statement, SQL_ATTR_ROW_ARRAY_SIZE));
    // The bind type is a 32-bit header field; the attribute is an SQLULEN.
    EXPECT_EQ("", Set(statement, SQL_ATTR_ROW_BIND_TYPE, Arg(48)));
    SQLINTEGER length = 0;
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
    statement.Attributes().GetAttribute(SQL_ATTR_IMP_PARAM_DESC, &handle, 0, &untouched);
    EXPECT_EQ(statement.GetIPD()->GetHandle(), handle);
    EXPECT_EQ(-77, untouched);
    statement.Attributes().GetAttribute(SQL_ATTR_APP_ROW_DESC, &handle, 0, nullptr);
    EXPECT_EQ(statement.GetImplicitARD()->GetHandle(), handle);
}

TEST_F(StatementAttributesTest, ApplicationDescriptorsAreSwitched)
{
    StatementDouble& statement = NewStatement();
    StatementDouble& other = NewStatement();
    ExplicitAppDescriptor* mine = NewExplicit();
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_ROW_DESC, mine->GetHandle()));
    EXPECT_EQ(mine, statement.GetARD());
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_PARAM_DESC, mine->GetHandle()));
    EXPECT_EQ(mine, statement.GetAPD());
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_ROW_DESC, nullptr));
    EXPECT_EQ(statement.GetImplicitARD(), statement.GetARD());
    EXPECT_EQ("", Set(statement, SQL_ATTR_APP_PARAM_DESC, statement.GetImplicitAPD()->GetHandle()));
    EXPECT_EQ(statement.GetImplicitAPD(), statement.GetAPD());

    EXPECT_EQ("HY017", Set(statement, SQL_ATTR_APP_ROW_DESC, other.GetImplicitARD()->GetHandle()));
    EXPECT_EQ("HY024", Set(statement, SQL_ATTR_APP_ROW_DESC, Handle(0x7777)));
    Connection* second = NewConnection(*Driver::GetDriverUnchecked()->GetEnvironment(m_environments.front()));
    Driver* driver = Driver::GetDriverUnchecked();
    void* foreignHandle = driver->GenerateDescriptorHandle();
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
    StatementDouble& statement = NewStatement();
    EXPECT_EQ("", Set(statement, SQL_ATTR_MAX_ROWS, Arg(40)));
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_MAX_ROWS, Arg(500)));
    EXPECT_EQ(100u, Read(statement, SQL_ATTR_MAX_ROWS));
    statement.Attributes().RevertToSavedSettings();
    EXPECT_EQ(40u, Read(statement, SQL_ATTR_MAX_ROWS));
    statement.Attributes().RevertToSavedSettings();
    EXPECT_EQ(40u, Read(statement, SQL_ATTR_MAX_ROWS));

    // A value the application sets afterwards is its own: nothing to give back.
    EXPECT_EQ("01S02", Set(statement, SQL_ATTR_MAX_ROWS, Arg(900)));
    EXPECT_EQ("", Set(statement, SQL_ATTR_MAX_ROWS, Arg(60)));
    statement.Attributes().RevertToSavedSettings();
    EXPECT_EQ(60u, Read(statement, SQL_ATTR_MAX_ROWS));
}

TEST_F(StatementAttributesTest, CustomTextAttributeIsCutWithAWarning)
{
    StatementDouble& statement = NewStatement();
    SQLWCHAR buffer[5];
    SQLINTEGER length = 0;
    statement.GetDiagManager().Clear();
    statement.Attributes().GetAttribute(7000, buffer, sizeof(buffer), &length);
    EXPECT_EQ("cust", Narrow(buffer, 5));
    EXPECT_EQ(static_cast<SQLINTEGER>(11 * sizeof(SQLWCHAR)), length);
    EXPECT_EQ("01004", States(statement.GetDiagManager()));
    std::vector<SQLWCHAR> text = {'n', 'e', 'w', 0};
    EXPECT_EQ("", Set(statement, 7000, text.data(), SQL_NTS));
    EXPECT_EQ("new", statement.Attributes().GetAttribute(7000)->GetWStringValue()->GetAsAnsiString(
                         Talvik::Support::ENC_UTF_8));
}

TEST_F(StatementAttributesTest, StatementStoreUnregistersWhenDestroyed)
{
    {
        StatementDouble& statement = NewStatement();
        (void)statement;
        m_statements.clear();
    }
    // Nobody listens any more: setting a statement attribute on the
    // connection reaches no destroyed store.
    EXPECT_EQ("", SetOnConnection(SQL_ATTR_MAX_LENGTH, Arg(10), SQL_SUCCESS));
}

}  // namespace
}  // namespace odbctest
