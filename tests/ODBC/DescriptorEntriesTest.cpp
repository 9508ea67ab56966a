// The descriptor exports called directly, over a connected connection of the
// scripted data store: explicit descriptors from SQLAllocHandle, the implicit
// and implementation descriptors of a statement, the plain forms' conversions,
// lengths and refusals, and unknown handles.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "CInterfaceState.h"
#include "AppDescriptor.h"
#include "Descriptor.h"
#include "EntryFrame.h"
#include "ImplParamDescriptor.h"
#include "IODBCTask.h"
#include "ImplRowDescriptor.h"
#include "StatementFixture.h"

namespace odbctest {
namespace {

namespace State = Talvik::ODBC::CInterfaceState;
using Talvik::ODBC::Descriptor;

class DescriptorEntriesTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        // The exports check the driver state that SQLAllocHandle(SQL_HANDLE_ENV) sets.
        State::s_driverState = State::DRIVER_ALIVE;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, m_connection->GetHandle(), &m_explicit));
        // Of a statement's descriptors only the IPD takes names from the application.
        m_ipd = NewStatement()->GetIPD()->GetHandle();
    }
    void TearDown() override
    {
        if (m_explicit) {
            EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, m_explicit));
        }
        State::s_driverState = State::DRIVER_NOT_INITIALIZED;
        StatementTest::TearDown();
    }

    static Descriptor& Object(SQLHDESC in_handle) { return *Driver::GetDriverUnchecked()->GetDescriptor(in_handle); }
    static std::string States(SQLHDESC in_handle)
    {
        std::string states;
        for (const Record& record : Records(Object(in_handle).GetDiagManager()))
            states += (states.empty() ? "" : " ") + record.state;
        return states;
    }
    static std::string Texts(SQLHDESC in_handle)
    {
        std::string texts;
        for (const Record& record : Records(Object(in_handle).GetDiagManager()))
            texts += record.state + " " + record.text + "; ";
        return texts;
    }
    static std::string Text(const SQLWCHAR* in_text) { return Narrow(in_text, 256); }
    // SQL_DESC_NAME of record 1, read wide.
    static std::string WideName(SQLHDESC in_handle)
    {
        SQLWCHAR name[64] = {0};
        EXPECT_EQ(SQL_SUCCESS, SQLGetDescFieldW(in_handle, 1, SQL_DESC_NAME, name, sizeof name, nullptr));
        return Text(name);
    }

    SQLHDESC m_explicit = nullptr;
    SQLHDESC m_ipd = nullptr;
};

// A descriptor of no connection, for the invariant below; it is never used.
class OrphanDescriptor : public Descriptor {
public:
    OrphanDescriptor(Talvik::Support::IMessageSource* in_source, Talvik::Support::CriticalSection& in_section)
        : Descriptor(nullptr, in_source, nullptr, in_section, nullptr)
    {
    }
    void GetField(Talvik::Support::IWarningListener*, uint16_t, int16_t, void*, int32_t, int32_t*,
                  bool) const override {}
    void SetField(uint16_t, int16_t, void*, int32_t) override {}
    bool DynamicHasRecord(uint16_t) const override { return false; }
    void CopyDesc(const Descriptor*) override {}
    void GetRecord(Talvik::Support::IWarningListener*, uint16_t, SQLWCHAR*, int16_t, int16_t*, int16_t*,
                   int16_t*, SQLLEN*, int16_t*, int16_t*, int16_t*) const override {}
    void SetRecord(uint16_t, int16_t, int16_t, SQLLEN, int16_t, int16_t, void*, SQLLEN*, SQLLEN*) override {}
    void RejectReadOnlyField(int16_t) const override {}
    bool IsSupportedHeaderField(int16_t) const override { return false; }
};

// A descriptor always has its connection: one without is a broken invariant.
TEST_F(DescriptorEntriesTest, DescriptorWithoutConnectionStops)
{
    Talvik::Support::CriticalSection section;
    OrphanDescriptor orphan(&m_connection->GetDiagManager().GetMessageSource(), section);
    Talvik::ODBC::EventHandlerHelper events(SQL_API_SQLGETDESCFIELD);
    EXPECT_DEATH(Talvik::ODBC::StartFunctionEvent(events, orphan), "Assertion Failed: conn");
}

TEST_F(DescriptorEntriesTest, PlainNameReadsCutAndReportTheFullLength)
{
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(m_ipd, 1, SQL_DESC_NAME, (SQLPOINTER) "column_ten", SQL_NTS))
        << Texts(m_ipd);
    EXPECT_EQ("column_ten", WideName(m_ipd)) << "the descriptor holds the wide text without the terminator";

    // The wide copy gets room for BufferLength characters of up to four bytes
    // each, so only the smallest buffers cut it too (a record of its own).
    struct Case {
        SQLINTEGER capacity;
        SQLRETURN rc;
        const char* text;  // what the buffer holds after the call
        const char* states;
    } cases[] = {{64, SQL_SUCCESS, "column_ten", ""},
                 {11, SQL_SUCCESS, "column_ten", ""},
                 {10, SQL_SUCCESS_WITH_INFO, "column_te", "01004"},
                 {5, SQL_SUCCESS_WITH_INFO, "colu", "01004 01004"},
                 {0, SQL_SUCCESS_WITH_INFO, "untouched", "01004 01004"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char buffer[64] = "untouched";
        SQLINTEGER length = -7;
        EXPECT_EQ(c.rc, SQLGetDescField(m_ipd, 1, SQL_DESC_NAME, buffer, c.capacity, &length));
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ(10, length);
        EXPECT_EQ(c.states, States(m_ipd));
    }
    // No buffer: the length in characters and nothing else.
    SQLINTEGER length = -7;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_ipd, 1, SQL_DESC_NAME, nullptr, 0, &length));
    EXPECT_EQ(10, length);

    // The wide form counts bytes and cuts on its own.
    SQLWCHAR wide[4] = {0};
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDescFieldW(m_ipd, 1, SQL_DESC_NAME, wide, sizeof wide, &length));
    EXPECT_EQ("col", Text(wide));
    EXPECT_EQ(20, length);
}

TEST_F(DescriptorEntriesTest, NegativeLengthsOfStringFieldsAreRefusedBeforeTheDescriptor)
{
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(m_ipd, 1, SQL_DESC_NAME, (SQLPOINTER) "kept", 4));
    char buffer[8];
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDescField(m_ipd, 1, SQL_DESC_NAME, buffer, 2, nullptr));
    // A read's refusal joins the records already there.
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(m_ipd, 1, SQL_DESC_NAME, nullptr, -1, nullptr));
    EXPECT_EQ("HY090 01004 01004", States(m_ipd));
    EXPECT_EQ(SQL_ERROR, SQLGetDescField(m_ipd, 1, SQL_DESC_NAME, buffer, SQL_NTS, nullptr));
    // A write's refusal stands alone and leaves the field.
    EXPECT_EQ(SQL_ERROR, SQLSetDescField(m_ipd, 1, SQL_DESC_NAME, (SQLPOINTER) "other", -5));
    EXPECT_EQ("HY090", States(m_ipd));
    EXPECT_EQ("kept", WideName(m_ipd));

    // Fields that hold no text pass the length through.
    EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(m_ipd, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_INTEGER, -5));
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_ipd, 0, SQL_DESC_COUNT, &count, -1, nullptr));
    EXPECT_EQ(1, count);
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_ipd, 1, SQL_DESC_TYPE, &type, -9, nullptr));
    EXPECT_EQ(SQL_INTEGER, type);
}

TEST_F(DescriptorEntriesTest, RecordsSetAndReadPlainAndWide)
{
    SQLLEN indicator = 0;
    SQLINTEGER data = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(m_ipd, 2, SQL_INTEGER, 0, 4, 0, 0, &data, &indicator, &indicator));
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(m_ipd, 2, SQL_DESC_NAME, (SQLPOINTER) "abcdefghij", SQL_NTS));

    char name[8] = "xxxxxxx";
    SQLSMALLINT length = -1, type = -1, subType = -1, precision = -1, scale = -1, nullable = -1;
    SQLLEN octets = -1;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetDescRec(m_ipd, 2, (SQLCHAR*)name, 5, &length, &type, &subType,
                                                   &octets, &precision, &scale, &nullable));
    EXPECT_STREQ("abcd", name);
    EXPECT_EQ(10, length);
    EXPECT_EQ(SQL_INTEGER, type);
    EXPECT_EQ(4, octets);
    EXPECT_EQ("01004 01004", States(m_ipd));

    // A null name takes any length; a given one refuses a negative length.
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescRec(m_ipd, 2, nullptr, -1, &length, &type, nullptr, nullptr, nullptr,
                                         nullptr, nullptr));
    EXPECT_EQ(10, length);
    EXPECT_EQ(SQL_ERROR, SQLGetDescRec(m_ipd, 2, (SQLCHAR*)name, -1, &length, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr));
    EXPECT_EQ("HY090", States(m_ipd));

    SQLWCHAR wide[16] = {0};
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescRecW(m_ipd, 2, wide, 16, &length, &type, nullptr, nullptr, nullptr,
                                          nullptr, nullptr));
    EXPECT_EQ("abcdefghij", Text(wide));
    EXPECT_EQ(10, length);
}

TEST_F(DescriptorEntriesTest, UnknownHandles)
{
    SQLHDESC unknown = Handle(0x7777);
    SQLSMALLINT cells[6] = {5, 5, 5, 5, 5, 5};
    SQLLEN octets = 5;
    SQLWCHAR name[4] = {'n', 0};
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescRecW(unknown, 1, name, 4, &cells[0], &cells[1], &cells[2], &octets,
                                                 &cells[3], &cells[4], &cells[5]));
    for (SQLSMALLINT cell : cells)
        EXPECT_EQ(0, cell);
    EXPECT_EQ(0, octets);
    EXPECT_EQ('n', name[0]) << "the name stays";

    // The plain form writes nothing.
    SQLSMALLINT length = 5;
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescRec(unknown, 1, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr));
    EXPECT_EQ(5, length);
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetDescField(unknown, 0, SQL_DESC_COUNT, &length, 0, nullptr));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetDescField(unknown, 1, SQL_DESC_NAME, (SQLPOINTER) "x", SQL_NTS));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetDescRec(unknown, 1, SQL_C_SLONG, 0, 4, 0, 0, nullptr, nullptr, nullptr));

    // Either side of a copy unknown: nothing is copied and no record is made.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescField(m_explicit, 1, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_SLONG, 0));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLCopyDesc(m_explicit, unknown));
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLCopyDesc(unknown, m_explicit));
    EXPECT_EQ("", States(m_explicit));
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_explicit, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(1, count);
}

TEST_F(DescriptorEntriesTest, StatementDescriptorsThroughTheirHandles)
{
    Statement* statement = NewStatement();
    SQLHDESC ard = statement->GetARD()->GetHandle();
    SQLHDESC ird = statement->GetIRD()->GetHandle();

    // The implicit ARD takes a record set plain and gives it back.
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(ard, 1, SQL_C_SLONG, 0, 4, 0, 0, &value, &indicator, &indicator));
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_C_SLONG, type);

    // Before execution the IRD has nothing to give; errors land on the target.
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(ird, m_explicit));
    EXPECT_EQ("HY007", States(m_explicit));
    // After it, the described column copies into the explicit descriptor.
    ASSERT_EQ(SQL_SUCCESS, ExecDirect(*statement, "SELECT"));
    EXPECT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, m_explicit));
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_explicit, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(1, count);
    EXPECT_EQ(SQL_SUCCESS, SQLGetDescField(m_explicit, 1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_INTEGER, type);

    // An application descriptor holds no names; an implementation one refuses application writes.
    EXPECT_EQ(SQL_ERROR, SQLSetDescField(m_explicit, 1, SQL_DESC_NAME, (SQLPOINTER) "x", SQL_NTS));
    EXPECT_EQ("HY091", States(m_explicit));
    EXPECT_EQ(SQL_ERROR, SQLSetDescField(ird, 1, SQL_DESC_NAME, (SQLPOINTER) "x", SQL_NTS));
    EXPECT_EQ("HY016", States(ird));
}

// A task that stays installed until the test takes it away.
class HeldTask : public Talvik::ODBC::IODBCTask {
public:
    uint16_t GetODBCFunctionID() const override { return SQL_API_SQLEXECUTE; }
    bool IsDone() override { return false; }
    SQLRETURN GetResult() override { return SQL_SUCCESS; }
    void WaitUntilDone() override {}
    void Run() override {}
};

TEST_F(DescriptorEntriesTest, DisconnectWaitsForNoStatementTask)
{
    Statement* statement = NewStatement();
    {
        Talvik::Support::CriticalSectionLock lock(statement->GetTaskCondition());
        statement->SetTask(new HeldTask);
    }
    EXPECT_EQ(SQL_ERROR, SQLDisconnect(m_connection->GetHandle()));
    EXPECT_EQ("HY010", OneState(m_connection->GetDiagManager()));
    EXPECT_TRUE(m_connection->IsConnected());
    EXPECT_EQ(statement, Driver::GetDriverUnchecked()->GetStatementHandleMap().MapStatementHandle(
                             statement->GetHandle()));
    {
        Talvik::Support::CriticalSectionLock lock(statement->GetTaskCondition());
        statement->SetTask(nullptr);
    }
}

}  // namespace
}  // namespace odbctest
