// The implementation parameter descriptor: its write rules, records, copies,
// the population by a data store and the parameter sources it makes.
#include <cstring>
#include <functional>

#include "DSIException.h"
#include "DataParamSource.h"
#include "IQueryExecutor.h"
#include "ImplDescriptorFixture.h"
#include "ImplParamDescriptor.h"
#include "ImplParamSource.h"
#include "ImplRowDescriptor.h"
#include "TestDataStore.h"
#include "TypedDataWrapper/SqlData.h"

namespace odbctest {
namespace {

using Talvik::DSI::IParameterSource;
using Talvik::ODBC::AutoPopulateParamSource;
using Talvik::ODBC::ExecuteParamSource;
using Talvik::ODBC::ImplParamDescriptor;
using Talvik::ODBC::ImplParamDescriptorRecord;
using Talvik::ODBC::ImplRowDescriptor;
using Talvik::ODBC::PushParamSource;

// The message key of an ErrorException the call throws, else what it returned.
std::string KeyOf(const std::function<std::string()>& in_call)
{
    // Only ErrorException and what derives from it becomes text; any other exception escapes and
    // fails the test. A key and a normal result come back as the same kind of string, so callers
    // return a word that is no key, such as "registered", to make a missing refusal visible.
    try {
        return in_call();
    } catch (const Talvik::Support::ErrorException& error) {
        return error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    }
}

// An executor that describes or adjusts parameters with the steps it is given.
struct ScriptedExecutor : Talvik::DSI::IQueryExecutor {
    void CancelExecute() override {}
    void ClearCancel() override {}
    void PopulateParameters(Talvik::DSI::IParameterManager* in_manager) override
    {
        // Called without a check: an empty std::function throws std::bad_function_call, so a test
        // has to assign populate before it hands the executor to PopulateParameters. The update
        // step below may stay empty.
        populate(*in_manager);
    }
    void UpdateParameters(Talvik::DSI::IParameterModifier* in_modifier) override
    {
        if (update)
            update(*in_modifier);
    }
    void PushParamData(uint32_t, IParameterSource*) override {}
    void FinalizePushedParamData() override {}
    void Execute(Talvik::Support::IWarningListener*, Talvik::DSI::IParameterSetIter*,
                 Talvik::DSI::IParameterSetIter*, Talvik::DSI::IParameterSetStatusSet*) override
    {
    }
    // Stays 0 whatever the script registers. The population test still expects a count of 2, so
    // the descriptor's count comes from the registered records and not from this number.
    uint16_t GetNumParams() override { return 0; }

    // Tests assign these steps, and may replace them between two calls on the same executor, to
    // play several data stores in turn.
    std::function<void(Talvik::DSI::IParameterManager&)> populate;
    std::function<void(Talvik::DSI::IParameterModifier&)> update;
};

// Gives each test its own descriptor, without records at first, together with the owner it is tied
// to. The helpers go through the ODBC entry points, so a test sees what an application would see;
// Record() is the way past them to the record object itself.
class ImplParamDescriptorTest : public DescriptorTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the next lines dereference m_connection.
        DescriptorTest::SetUp();
        m_owner.reset(new ImplOwner(*m_connection));
        m_ipd.reset(new ImplParamDescriptor(Handle(0x3001),
                                            &m_connection->GetDiagManager().GetMessageSource(),
                                            m_connection->GetLog(), m_owner.get()));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the descriptor was given a raw pointer to the owner, so it goes
        // before the owner, and both go before the base class takes down the connection they were
        // built from.
        m_ipd.reset();
        m_owner.reset();
        DescriptorTest::TearDown();
    }

    template <typename T>
    T Read(SQLSMALLINT in_record, SQLSMALLINT in_field)
    {
        T value;
        // The fill exposes a field written with fewer bytes than T has. A 2-byte 3 read into an
        // 8-byte variable would leave six bytes of 0xAA and fail the comparison, where a zeroed
        // variable would hide it. T therefore has to be exactly as wide as the field.
        std::memset(&value, 0xAA, sizeof(value));
        EXPECT_EQ(SQL_SUCCESS, m_ipd->SQLGetDescFieldW(in_record, in_field, &value, 0, nullptr))
            << "field " << in_field << ": " << Diag(*m_ipd);
        return value;
    }
    std::string ReadName(SQLSMALLINT in_record)
    {
        // SQLGetDescFieldW takes the buffer size in bytes, hence sizeof. There is room for 31
        // characters and the terminator; a longer name is truncated, which returns
        // SQL_SUCCESS_WITH_INFO and fails the expectation.
        SQLWCHAR buffer[32] = {0};
        EXPECT_EQ(SQL_SUCCESS,
                  m_ipd->SQLGetDescFieldW(in_record, SQL_DESC_NAME, buffer, sizeof(buffer), nullptr));
        return NarrowText(buffer);
    }
    // SQLSetDescField: "OK" or the SQLSTATE.
    std::string Set(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER in_value,
                    SQLINTEGER in_length = 0)
    {
        // Anything but a plain SQL_SUCCESS yields the SQLSTATE, so a write that succeeds with a
        // warning does not count as "OK" either.
        const SQLRETURN rc = m_ipd->SQLSetDescFieldW(in_record, in_field, in_value, in_length);
        return rc == SQL_SUCCESS ? "OK" : State(*m_ipd);
    }
    void SetType(SQLSMALLINT in_record, SQLSMALLINT in_type)
    {
        // A failed ASSERT leaves this helper only; the calling test runs on without the type it
        // wanted.
        ASSERT_EQ("OK", Set(in_record, SQL_DESC_CONCISE_TYPE, IntArg(in_type)));
    }
    // The result is null for a number without a record of its own, for instance after DropRecord,
    // and the descriptor keeps ownership.
    ImplParamDescriptorRecord* Record(uint16_t in_record) { return m_ipd->FindRecord(in_record); }

    // Declared before m_ipd so that, should the members be destroyed without TearDown, the
    // descriptor still goes first.
    std::unique_ptr<ImplOwner> m_owner;
    std::unique_ptr<ImplParamDescriptor> m_ipd;
};

TEST_F(ImplParamDescriptorTest, WriteRules)
{
    // Writing the concise type is what creates a record. All rows below work on this one INTEGER
    // record in turn, so an accepted write stays in force for the rows after it.
    SetType(1, SQL_INTEGER);
    struct Case {
        SQLSMALLINT field;
        intptr_t value;
        const char* expected;
    } cases[] = {
        {SQL_DESC_PARAMETER_TYPE, 3, "HY105"},
        {SQL_DESC_PARAMETER_TYPE, 5, "HY105"},
        {SQL_DESC_PARAMETER_TYPE, 8, "HY105"},
        {SQL_DESC_PARAMETER_TYPE, 16, "HY105"},
        {SQL_DESC_PARAMETER_TYPE, SQL_PARAM_INPUT_OUTPUT, "OK"},
        {SQL_DESC_UNNAMED, SQL_NAMED, "HY092"},
        {SQL_DESC_UNNAMED, SQL_UNNAMED, "OK"},
        {SQL_DESC_UNSIGNED, 1, "HY091"},
        {SQL_DESC_FIXED_PREC_SCALE, 1, "HY091"},
        {SQL_DESC_CASE_SENSITIVE, 1, "HY091"},
        {SQL_DESC_TYPE_NAME, 0, "HY091"},
        {SQL_DESC_LOCAL_TYPE_NAME, 0, "HY091"},
        {SQL_DESC_NUM_PREC_RADIX, 10, "HY091"},
        {SQL_DESC_NULLABLE, 0, "HY091"},
        {SQL_DESC_ALLOC_TYPE, SQL_DESC_ALLOC_USER, "HY091"},
        {SQL_DESC_ARRAY_SIZE, 2, "HY091"},
        {Talvik::ODBC::SQL_DESC_ENCODING, 1, "HY091"},
        {999, 1, "HY091"},
        {SQL_DESC_CONCISE_TYPE, 12345, "HY021"},
    };
    // The helper returns a std::string, so the comparison with the const char* is by content and
    // not by address.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Set(1, c.field, IntArg(c.value))) << c.field << " = " << c.value;
    // A refused write must leave the record as it was: the parameter type is still the one from
    // the accepted row, and the concise type is still SQL_INTEGER although the last row tried
    // 12345.
    EXPECT_EQ(SQL_PARAM_INPUT_OUTPUT, Read<SQLSMALLINT>(1, SQL_DESC_PARAMETER_TYPE));
    EXPECT_EQ(SQL_INTEGER, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE));
    // Number 0 is the header, which has no type and no name, so record fields are refused there
    // with the state for a bad record number.
    EXPECT_EQ("07009", Set(0, SQL_DESC_CONCISE_TYPE, IntArg(SQL_INTEGER)));
    EXPECT_EQ("07009", Set(0, SQL_DESC_UNNAMED, IntArg(SQL_UNNAMED)));

    // Precision means nothing to DOUBLE; scale of a timestamp is its precision.
    SetType(2, SQL_DOUBLE);
    // The default is read instead of written down here, since the test only needs to show that
    // writing 5 reports success and changes nothing.
    const SQLSMALLINT doublePrecision = Read<SQLSMALLINT>(2, SQL_DESC_PRECISION);
    EXPECT_EQ("OK", Set(2, SQL_DESC_PRECISION, IntArg(5)));
    EXPECT_EQ(doublePrecision, Read<SQLSMALLINT>(2, SQL_DESC_PRECISION));
    SetType(3, SQL_TYPE_TIMESTAMP);
    EXPECT_EQ("OK", Set(3, SQL_DESC_SCALE, IntArg(3)));
    EXPECT_EQ(3, Read<SQLSMALLINT>(3, SQL_DESC_PRECISION));
    EXPECT_EQ(3, Read<SQLSMALLINT>(3, SQL_DESC_SCALE));
    // A VARCHAR's length is its precision.
    SetType(4, SQL_VARCHAR);
    EXPECT_EQ("OK", Set(4, SQL_DESC_LENGTH, IntArg(40)));
    EXPECT_EQ(40u, Read<SQLULEN>(4, SQL_DESC_LENGTH));
    EXPECT_EQ(40, Read<SQLSMALLINT>(4, SQL_DESC_PRECISION));
    // A length the data store cannot know before the data is read.
    g_store.lengthUnknown = true;
    // No write happened since the 40 was read, so the flag is consulted when a field is read.
    // Length and precision fall back to 0, while the octet length has a marker of its own,
    // SQL_NO_TOTAL.
    EXPECT_EQ(0u, Read<SQLULEN>(4, SQL_DESC_LENGTH));
    EXPECT_EQ(SQL_NO_TOTAL, Read<SQLLEN>(4, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(0, Read<SQLSMALLINT>(4, SQL_DESC_PRECISION));
    // The flag sits in a global, so it is switched off as soon as the three reads are done.
    g_store.lengthUnknown = false;

    // A name makes the record named.
    std::vector<SQLWCHAR> name = WText("@total");
    // Read before the name is written, to show that the write itself flips the field. Writing
    // SQL_NAMED directly was refused with HY092 above.
    EXPECT_EQ(SQL_UNNAMED, Read<SQLSMALLINT>(2, SQL_DESC_UNNAMED));
    EXPECT_EQ("OK", Set(2, SQL_DESC_NAME, name.data(), SQL_NTS));
    EXPECT_EQ(SQL_NAMED, Read<SQLSMALLINT>(2, SQL_DESC_UNNAMED));
    EXPECT_EQ("@total", ReadName(2));

    // An ODBC 2 application reads the old datetime codes.
    m_owner->GetDiagManager().SetODBCVersion(SQL_OV_ODBC2);
    // Record 3 was typed as SQL_TYPE_TIMESTAMP and is not written again; the translation happens
    // on reading and follows the version held by the owner. This comes last because it alters what
    // later reads of datetime types return.
    EXPECT_EQ(SQL_TIMESTAMP, Read<SQLSMALLINT>(3, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_DATETIME, Read<SQLSMALLINT>(3, SQL_DESC_TYPE));
}

TEST_F(ImplParamDescriptorTest, CountAndDefaultRecord)
{
    for (SQLSMALLINT n = 1; n <= 3; ++n)
        SetType(n, SQL_INTEGER);
    EXPECT_EQ(3, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    // Lowering the count removes the records above it. Record 3 is then past the end, and reading
    // it gives 07009 instead of default values.
    EXPECT_EQ("OK", Set(0, SQL_DESC_COUNT, IntArg(2)));
    EXPECT_FALSE(m_ipd->DynamicHasRecord(3));
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_ERROR, m_ipd->SQLGetDescFieldW(3, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", State(*m_ipd));

    // Raising the count creates no records. Number 4 lies within the count but has no record of
    // its own, so reads are answered with defaults: an unnamed, nullable input parameter of
    // concise type 0.
    EXPECT_EQ("OK", Set(0, SQL_DESC_COUNT, IntArg(5)));
    EXPECT_FALSE(m_ipd->DynamicHasRecord(4));
    EXPECT_EQ(0, Read<SQLSMALLINT>(4, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(99, Read<SQLSMALLINT>(4, SQL_DESC_TYPE));
    EXPECT_EQ(SQL_PARAM_INPUT, Read<SQLSMALLINT>(4, SQL_DESC_PARAMETER_TYPE));
    EXPECT_EQ(SQL_NULLABLE, Read<SQLSMALLINT>(4, SQL_DESC_NULLABLE));
    EXPECT_EQ(SQL_UNNAMED, Read<SQLSMALLINT>(4, SQL_DESC_UNNAMED));
    EXPECT_EQ(SQL_DESC_ALLOC_AUTO, Read<SQLSMALLINT>(0, SQL_DESC_ALLOC_TYPE));

    // Dropping the last record lowers the count to the highest one left.
    m_ipd->DropRecord(2);
    // Record 2 was the highest real record, but the count stood at 5, so dropping it does not
    // touch the count. Only a drop of the number the count stands at does.
    EXPECT_EQ(5, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_EQ("OK", Set(0, SQL_DESC_COUNT, IntArg(2)));
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    m_ipd->DropRecord(1);
    // No real record is left now, 2 having been dropped earlier, yet the count stays at 2 because
    // 1 was not the last number.
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));

    SetType(1, SQL_INTEGER);
    SetType(3, SQL_INTEGER);
    m_ipd->DropRecord(3);
    // From count 3 the value falls straight to 1, since number 2 has no record. It is a search for
    // the highest existing record and not a decrement by one.
    EXPECT_EQ(1, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));

    SetType(3, SQL_INTEGER);
    // Records 1 and 3 exist and 2 is missing. A check up to 3 meets the gap and refuses; a check
    // up to 1 ends before it, and a check up to 0 has nothing to look at.
    EXPECT_EQ("DescRecNotSeq", KeyOf([&] {
                  m_ipd->CheckSequentialRecords(3);
                  return std::string("passed");
              }));
    EXPECT_NO_THROW(m_ipd->CheckSequentialRecords(0));
    EXPECT_NO_THROW(m_ipd->CheckSequentialRecords(1));
    // A description of one marker replaces record 1 only; a bound record
    // past it stays and keeps the count.
    m_ipd->DropRecordsUpTo(1);
    EXPECT_EQ(nullptr, m_ipd->FindRecord(1));
    EXPECT_NE(nullptr, m_ipd->FindRecord(3));
    EXPECT_EQ(3, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    // With the limit at 3 the remaining record falls too, and with no record left the count goes
    // to 0.
    m_ipd->DropRecordsUpTo(3);
    EXPECT_EQ(0, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    SetType(1, SQL_INTEGER);
    m_ipd->DropRecords();
    EXPECT_EQ(0, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
}

TEST_F(ImplParamDescriptorTest, SetAndGetDescRec)
{
    // The verbose type and its subtype are combined into one concise type: SQL_DATETIME with
    // SQL_CODE_TIMESTAMP must read back as SQL_TYPE_TIMESTAMP. Types without a subtype, like the
    // VARCHAR below, pass 0.
    EXPECT_EQ(SQL_SUCCESS,
              m_ipd->SQLSetDescRec(1, SQL_DATETIME, SQL_CODE_TIMESTAMP, 16, 3, 3, nullptr, nullptr,
                                   nullptr));
    EXPECT_EQ(SQL_TYPE_TIMESTAMP, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_SUCCESS, m_ipd->SQLSetDescRec(2, SQL_VARCHAR, 0, 30, 30, 0, nullptr, nullptr,
                                                nullptr));
    std::vector<SQLWCHAR> name = WText("p");
    EXPECT_EQ("OK", Set(2, SQL_DESC_NAME, name.data(), SQL_NTS));

    SQLWCHAR buffer[8];
    SQLSMALLINT nameLength = 0, type = 0, subType = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN length;
    // Same trick as in Read: a write of only four bytes into an 8-byte SQLLEN would leave 0xAA
    // bytes and not compare equal to 16.
    std::memset(&length, 0xAA, sizeof(length));
    // The 8 is a number of characters here, unlike the byte size SQLGetDescFieldW takes.
    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLGetDescRecW(1, buffer, 8, &nameLength, &type, &subType,
                                                 &length, &precision, &scale, &nullable));
    EXPECT_EQ(0, nameLength);
    EXPECT_EQ(SQL_DATETIME, type);
    EXPECT_EQ(SQL_CODE_TIMESTAMP, subType);
    EXPECT_EQ(16, length);
    EXPECT_EQ(3, precision);
    EXPECT_EQ(3, scale);
    EXPECT_EQ(SQL_NULLABLE, nullable);
    // The null in place of the last pointer checks that an output the caller does not want may be
    // left out.
    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLGetDescRecW(2, buffer, 8, &nameLength, &type, &subType,
                                                 &length, &precision, &scale, nullptr));
    EXPECT_EQ("p", NarrowText(buffer));
    EXPECT_EQ(SQL_VARCHAR, type);
    EXPECT_EQ(30, length);

    EXPECT_EQ(SQL_ERROR, m_ipd->SQLGetDescRecW(0, buffer, 8, &nameLength, &type, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(*m_ipd));
    EXPECT_EQ(SQL_ERROR, m_ipd->SQLSetDescRec(0, SQL_INTEGER, 0, 4, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(*m_ipd));
    // SQL_DATETIME needs a subtype that yields a concise type. The 9 yields none, so the call
    // fails as inconsistent information and not as a bad record number: 3 is a valid number for a
    // new record.
    EXPECT_EQ(SQL_ERROR, m_ipd->SQLSetDescRec(3, SQL_DATETIME, 9, 4, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ("HY021", State(*m_ipd));
}

TEST_F(ImplParamDescriptorTest, CopyFromRowAndApplicationDescriptors)
{
    // The two columns differ in what the copy must carry over: the first is named and case
    // sensitive, the second is unnamed and not marked case sensitive.
    FakeColumns columns;
    FakeColumn& first = columns.Add(*m_connection, SQL_VARCHAR, 25);
    first.name = talvik_wstring("customer_name");
    first.caseSensitive = true;
    first.GetMetadata()->SetIsUnsigned(false);
    FakeColumn& second = columns.Add(*m_connection, SQL_INTEGER, 10);
    second.unnamed = true;
    ImplRowDescriptor ird(Handle(0x3002), &m_connection->GetDiagManager().GetMessageSource(),
                          m_connection->GetLog(), m_owner.get());
    ird.PopulateRecords(&columns);
    SQLULEN processed = 0;
    ASSERT_EQ(SQL_SUCCESS, ird.SQLSetDescFieldW(0, SQL_DESC_ROWS_PROCESSED_PTR, &processed, 0));
    // A record the source does not have. It lifts the count to 7, so the checks after the copy
    // prove that the target's own records are replaced and not merged.
    SetType(7, SQL_DOUBLE);

    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLCopyDesc(&ird)) << Diag(*m_ipd);
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_FALSE(m_ipd->DynamicHasRecord(7));
    // The copy takes over the address itself, so both descriptors now refer to the same variable.
    EXPECT_EQ(&processed, Read<SQLULEN*>(0, SQL_DESC_ROWS_PROCESSED_PTR));
    EXPECT_EQ(SQL_VARCHAR, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(25u, Read<SQLULEN>(1, SQL_DESC_LENGTH));
    EXPECT_EQ("customer_name", ReadName(1));
    EXPECT_EQ(SQL_NAMED, Read<SQLSMALLINT>(1, SQL_DESC_UNNAMED));
    EXPECT_EQ(1, Read<SQLINTEGER>(1, SQL_DESC_CASE_SENSITIVE));
    // A result column has no parameter type to copy, so the record gets the default, input.
    EXPECT_EQ(SQL_PARAM_INPUT, Read<SQLSMALLINT>(1, SQL_DESC_PARAMETER_TYPE));
    EXPECT_EQ(SQL_INTEGER, Read<SQLSMALLINT>(2, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_UNNAMED, Read<SQLSMALLINT>(2, SQL_DESC_UNNAMED));
    EXPECT_EQ(0, Read<SQLINTEGER>(2, SQL_DESC_CASE_SENSITIVE));

    // A result without columns copies as no records.
    FakeColumns none;
    ird.PopulateRecords(&none);
    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLCopyDesc(&ird)) << Diag(*m_ipd);
    EXPECT_EQ(0, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_FALSE(m_ipd->DynamicHasRecord(1));
    // Fills the target again with a named, case-sensitive record. On an empty descriptor the
    // checks below for no name and no case sensitivity would pass even if the next copy failed to
    // clear anything.
    ird.PopulateRecords(&columns);
    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLCopyDesc(&ird)) << Diag(*m_ipd);

    // From an application descriptor only the common fields come across.
    TestOwner statement(*m_connection);
    AppDescriptor& apd = statement.ImplicitAPD();
    // SQL_C_LONG and SQL_INTEGER share one numeric code, so the C type copied from the application
    // side reads back as the SQL type SQL_INTEGER.
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_LONG), 0));
    ASSERT_EQ(SQL_SUCCESS, m_ipd->SQLCopyDesc(&apd)) << Diag(*m_ipd);
    EXPECT_EQ(1, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_EQ(SQL_INTEGER, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_PARAM_INPUT, Read<SQLSMALLINT>(1, SQL_DESC_PARAMETER_TYPE));
    EXPECT_EQ(SQL_UNNAMED, Read<SQLSMALLINT>(1, SQL_DESC_UNNAMED));
    EXPECT_EQ(0, Read<SQLINTEGER>(1, SQL_DESC_CASE_SENSITIVE));
    EXPECT_EQ(0, Read<SQLSMALLINT>(1, SQL_DESC_UNSIGNED));
    EXPECT_EQ("", ReadName(1));
    // The application descriptor has no such pointer: the one copied before stays.
    EXPECT_EQ(&processed, Read<SQLULEN*>(0, SQL_DESC_ROWS_PROCESSED_PTR));
}

TEST_F(ImplParamDescriptorTest, PopulationByTheDataStore)
{
    ScriptedExecutor executor;
    executor.populate = [](Talvik::DSI::IParameterManager& io_manager) {
        // The returned source is a handle on the new record: each setter writes through to it, and
        // the reads after the population find the values there.
        IParameterSource* first = io_manager.RegisterParameter(1);
        first->SetSQLType(SQL_WVARCHAR);
        first->SetEncoding(Talvik::Support::ENC_UTF_16LE);
        first->SetLength(10);
        first->SetNullable(Talvik::DSI::DSI_NO_NULLS);
        first->SetParameterType(Talvik::DSI::DSI_PARAM_INPUT_OUTPUT);
        IParameterSource* second = io_manager.RegisterParameter(2);
        second->SetSQLType(SQL_INTEGER);
        second->SetParameterType(Talvik::DSI::DSI_PARAM_RETURN_VALUE);
        second->SetUnnamed(false);
        second->SetName(talvik_wstring("result"));
    };
    m_ipd->PopulateParameters(&executor);
    EXPECT_FALSE(m_ipd->IsPopulating());
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_EQ(SQL_WVARCHAR, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(10u, Read<SQLULEN>(1, SQL_DESC_LENGTH));
    // Ten characters of UTF-16 at two bytes each.
    EXPECT_EQ(20, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(SQL_NO_NULLS, Read<SQLSMALLINT>(1, SQL_DESC_NULLABLE));
    EXPECT_EQ(SQL_PARAM_INPUT_OUTPUT, Read<SQLSMALLINT>(1, SQL_DESC_PARAMETER_TYPE));
    // The script said return value; the descriptor reports it as an output parameter.
    EXPECT_EQ(SQL_PARAM_OUTPUT, Read<SQLSMALLINT>(2, SQL_DESC_PARAMETER_TYPE));
    EXPECT_EQ(SQL_NAMED, Read<SQLSMALLINT>(2, SQL_DESC_UNNAMED));
    EXPECT_EQ("result", ReadName(2));

    // Outside a population registration is refused; number 0 always.
    EXPECT_EQ("ParamRegistNotPermit", KeyOf([&] {
                  m_ipd->RegisterParameter(1);
                  return std::string("registered");
              }));
    // Repeats the call above because KeyOf reduces an exception to its key and loses the class.
    EXPECT_THROW(m_ipd->RegisterParameter(1), Talvik::DSI::BadStateException);
    // No population is running here either, yet the key is the one for a bad index, so the number
    // is checked before the state.
    EXPECT_EQ("InvalidParamRegistIndex", KeyOf([&] {
                  m_ipd->RegisterParameter(0);
                  return std::string("registered");
              }));
    // Two different answers for a number without a parameter: 0 is an error and throws, while an
    // unused number such as 3 gives null, which the caller has to check before using the result.
    EXPECT_THROW(m_ipd->GetParameter(0), Talvik::DSI::CallbackException);
    EXPECT_EQ(nullptr, m_ipd->GetParameter(3));

    // An update lets the data store adjust an existing description.
    executor.update = [](Talvik::DSI::IParameterModifier& io_modifier) {
        // Works on parameter 2 as left by the population above; no registration takes place in an
        // update, so the record has to exist already.
        io_modifier.GetParameter(2)->SetNullable(Talvik::DSI::DSI_NULLABLE_UNKNOWN);
    };
    m_ipd->UpdateParameters(&executor);
    EXPECT_EQ(SQL_NULLABLE_UNKNOWN, Read<SQLSMALLINT>(2, SQL_DESC_NULLABLE));
}

TEST_F(ImplParamDescriptorTest, FailedPopulationKeepsTheRecordsSoFar)
{
    ScriptedExecutor executor;
    executor.populate = [](Talvik::DSI::IParameterManager& io_manager) {
        io_manager.RegisterParameter(1)->SetSQLType(SQL_INTEGER);
        io_manager.RegisterParameter(2)->SetSQLType(SQL_VARCHAR);
        throw StoreError("describe failed");
    };
    EXPECT_THROW(m_ipd->PopulateParameters(&executor), Talvik::Support::ErrorException);
    // The flag has to be cleared on the way out of an exception as well; left set, it would say
    // that a population is still running after it failed.
    EXPECT_FALSE(m_ipd->IsPopulating());
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
    EXPECT_EQ(SQL_VARCHAR, Read<SQLSMALLINT>(2, SQL_DESC_CONCISE_TYPE));

    // A setter refused by the record reaches the data store as a callback error.
    executor.populate = [](Talvik::DSI::IParameterManager& io_manager) {
        io_manager.RegisterParameter(1)->SetSQLType(12345);
    };
    // The type code is the one an application's write was refused for with HY021. On this path the
    // refusal arrives as an exception and leaves PopulateParameters.
    EXPECT_THROW(m_ipd->PopulateParameters(&executor), Talvik::DSI::CallbackException);

    // A description the records cannot hold fails the consistency check.
    executor.populate = [](Talvik::DSI::IParameterManager& io_manager) {
        io_manager.RegisterParameter(3);
    };
    // The script registers number 3 but gives it no type. The key names the type and not the order
    // of the records, for which CheckSequentialRecords has the key DescRecNotSeq.
    EXPECT_EQ("IllegalDescType", KeyOf([&] {
                  m_ipd->PopulateParameters(&executor);
                  return std::string("populated");
              }));
}

// Every value operation on every kind and state of source: the value, or the
// key of the refusal.
TEST_F(ImplParamDescriptorTest, SourceValueOperations)
{
    SetType(1, SQL_INTEGER);
    ImplParamDescriptorRecord* record = Record(1);
    enum Kind { AUTO, EXEC_IN, EXEC_OUT, PUSH };
    enum State { PLAIN, NULLED, DEFAULTED, PUSHED };
    // Builds a fresh source of the given kind and puts it into the given state. AUTO ignores the
    // state, which is why the table pairs it with PLAIN only.
    auto make = [&](Kind in_kind, State in_state) -> std::unique_ptr<Talvik::ODBC::ImplParamSource> {
        std::unique_ptr<Talvik::ODBC::ImplParamSource> source;
        // A second, non-owning pointer to the same object, needed for calls that only sources with
        // a value cell offer. It stays null for AUTO, and the block after the switch is then
        // skipped.
        Talvik::ODBC::DataParamSource* data = nullptr;
        switch (in_kind) {
        case AUTO:
            source.reset(new AutoPopulateParamSource(record));
            break;
        case EXEC_IN:
        case EXEC_OUT: {
            ExecuteParamSource* execute = new ExecuteParamSource(record, in_kind == EXEC_IN, in_kind == EXEC_OUT);
            // Called for every state, since a new source starts out null: without the explicit
            // false, PLAIN would have no value to read.
            execute->GetSqlData()->SetNull(in_state == NULLED);
            execute->SetPushed(in_state == PUSHED);
            source.reset(data = execute);
            break;
        }
        case PUSH:
            source.reset(data = new PushParamSource(record));
            data->GetSqlData()->SetNull(in_state == NULLED);
            break;
        }
        if (data) {
            data->SetInputDefault(in_state == DEFAULTED);
            // The cell holds 42 also for pushed, defaulted and output sources. When reading one of
            // those is refused, the reason is the state and not a missing value. The int32_t
            // matches the SQL_INTEGER type of the record.
            if (in_state != NULLED)
                *static_cast<int32_t*>(data->GetSqlData()->GetBuffer()) = 42;
        }
        return source;
    };
    // Each operation turns its result into text, so that one column of the table can hold either a
    // value or the key of a refusal.
    typedef std::function<std::string(IParameterSource&)> Op;
    auto flag = [](bool in_value) { return std::string(in_value ? "true" : "false"); };
    const Op isNull = [&](IParameterSource& s) { return flag(s.IsNull()); };
    const Op isDefault = [&](IParameterSource& s) { return flag(s.IsInputDefaultValue()); };
    const Op isPushed = [&](IParameterSource& s) { return flag(s.IsPushedValue()); };
    const Op sqlData = [](IParameterSource& s) {
        return std::to_string(*static_cast<int32_t*>(s.GetInputSqlData()->GetBuffer()));
    };
    const Op rawData = [](IParameterSource& s) {
        // The 77 shows whether GetInputData wrote the length. "42/4" means a four-byte value was
        // returned; "null/77" means a null value leaves the caller's length untouched, so it must
        // not be used then.
        uint32_t length = 77;
        const void* data = s.GetInputData(length);
        return data ? std::to_string(*static_cast<const int32_t*>(data)) + "/" + std::to_string(length)
                    : "null/" + std::to_string(length);
    };
    const Op output = [](IParameterSource& s) { return s.GetSqlDataForOutput() ? "cell" : "none"; };
    // No row expects the word "custom", nor "set" from setCustom below: every kind tried refuses
    // field 5000, and the word would appear only if a refusal failed to come.
    const Op custom = [](IParameterSource& s) {
        s.GetCustomField(5000);
        return std::string("custom");
    };
    const Op setCustom = [](IParameterSource& s) {
        s.SetCustomField(5000, Talvik::Support::AutoPtr<Talvik::Support::AttributeData>(
                                   Talvik::Support::AttributeData::MakeNewInt32AttributeData(1)));
        return std::string("set");
    };
    // Writes the scale as a sample of the setters that change a description. AUTO accepts it,
    // since describing is its purpose; the execute and push sources refuse.
    const Op setLength = [](IParameterSource& s) {
        s.SetScale(0);
        return std::string("set");
    };
    // The key names do not follow the kind of source. An execute source refuses SetScale with the
    // push data key, and a push source refuses SetCustomField with the execution key, so take the
    // expected key from the table and not from the kind.
    const std::string populate = "CannotQueryParmSrcDuringPopulate";
    const std::string pushData = "CannotSetParmSrcAttrDuringPushData";
    const std::string execution = "CannotSetParmSrcAttrDuringExecution";
    const std::string invalid = "InvalidOperation";
    // Some rows also fix which check wins. EXEC_IN with DEFAULTED is both an input and a default
    // parameter, and writing to it must report WriteToDefaultParam, not WriteToInputParam. Whether
    // a value was pushed is known to execute sources only; AUTO and PUSH refuse the question.
    const struct {
        Kind kind;
        State state;
        const Op* op;
        std::string expected;
    } cases[] = {
        {AUTO, PLAIN, &isNull, populate},
        {AUTO, PLAIN, &isDefault, populate},
        {AUTO, PLAIN, &isPushed, "PushValueStatusUnknown"},
        {AUTO, PLAIN, &sqlData, populate},
        {AUTO, PLAIN, &rawData, populate},
        {AUTO, PLAIN, &output, populate},
        {AUTO, PLAIN, &custom, populate},
        {AUTO, PLAIN, &setCustom, invalid},
        {AUTO, PLAIN, &setLength, "set"},
        {EXEC_IN, PLAIN, &isNull, "false"},
        {EXEC_IN, PLAIN, &isDefault, "false"},
        {EXEC_IN, PLAIN, &isPushed, "false"},
        {EXEC_IN, PLAIN, &sqlData, "42"},
        {EXEC_IN, PLAIN, &rawData, "42/4"},
        {EXEC_IN, PLAIN, &output, "WriteToInputParam"},
        {EXEC_IN, PLAIN, &custom, invalid},
        {EXEC_IN, PLAIN, &setCustom, execution},
        {EXEC_IN, PLAIN, &setLength, pushData},
        {EXEC_IN, NULLED, &isNull, "true"},
        {EXEC_IN, NULLED, &rawData, "null/77"},
        {EXEC_IN, DEFAULTED, &isDefault, "true"},
        {EXEC_IN, DEFAULTED, &output, "WriteToDefaultParam"},
        {EXEC_IN, PUSHED, &isPushed, "true"},
        {EXEC_IN, PUSHED, &sqlData, "CannotReadFromPushedParam"},
        {EXEC_IN, PUSHED, &rawData, "CannotReadFromPushedParam"},
        {EXEC_OUT, PLAIN, &sqlData, "CannotReadFromOutputParam"},
        {EXEC_OUT, PLAIN, &rawData, "CannotReadFromOutputParam"},
        {EXEC_OUT, PLAIN, &output, "cell"},
        {EXEC_OUT, PLAIN, &setCustom, execution},
        {EXEC_OUT, PLAIN, &setLength, pushData},
        {PUSH, PLAIN, &isNull, "false"},
        {PUSH, PLAIN, &isDefault, "false"},
        {PUSH, PLAIN, &isPushed, "PushValueStatusUnknown"},
        {PUSH, PLAIN, &sqlData, "42"},
        {PUSH, PLAIN, &rawData, "42/4"},
        {PUSH, PLAIN, &output, pushData},
        {PUSH, PLAIN, &custom, invalid},
        {PUSH, PLAIN, &setCustom, execution},
        {PUSH, PLAIN, &setLength, pushData},
        {PUSH, NULLED, &rawData, "null/77"},
        {PUSH, DEFAULTED, &isDefault, "true"},
        {PUSH, DEFAULTED, &sqlData, "CannotReadFromDefaultParam"},
        {PUSH, DEFAULTED, &rawData, "CannotReadFromDefaultParam"},
    };
    for (const auto& c : cases) {
        // A new source for each row keeps one row's state out of the next. On failure the enums
        // print as numbers: "kind 1, state 3" is EXEC_IN with PUSHED, where the cell holds 42 but
        // reading it must give CannotReadFromPushedParam.
        std::unique_ptr<Talvik::ODBC::ImplParamSource> source = make(c.kind, c.state);
        EXPECT_EQ(c.expected, KeyOf([&] { return (*c.op)(*source); }))
            << "kind " << c.kind << ", state " << c.state;
    }

    // The refusals carry their own classes.
    std::unique_ptr<Talvik::ODBC::ImplParamSource> out = make(EXEC_OUT, PLAIN);
    // KeyOf checks keys only, so the exception classes are tested separately. A data store may
    // catch them by type, for instance NoDataInputParamException for a pushed value.
    EXPECT_THROW(out->GetInputSqlData(), Talvik::DSI::ReadFromOutputParamException);
    std::unique_ptr<Talvik::ODBC::ImplParamSource> in = make(EXEC_IN, DEFAULTED);
    EXPECT_THROW(in->GetSqlDataForOutput(), Talvik::DSI::WriteToDefaultParamException);
    in = make(EXEC_IN, PLAIN);
    EXPECT_THROW(in->GetSqlDataForOutput(), Talvik::DSI::WriteToInputParamException);
    in = make(EXEC_IN, PUSHED);
    EXPECT_THROW(in->GetInputSqlData(), Talvik::DSI::NoDataInputParamException);
}

TEST_F(ImplParamDescriptorTest, SourceDescriptions)
{
    // The source writes into the descriptor's record 1, so the results can be read from both
    // sides: through the descriptor with Read and through the source's own getters.
    SetType(1, SQL_WVARCHAR);
    AutoPopulateParamSource source(Record(1));
    source.SetEncoding(Talvik::Support::ENC_UTF_16LE);
    source.SetLength(10);
    EXPECT_EQ(20, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(20u, source.GetOctetLength());
    source.SetEncoding(Talvik::Support::ENC_UTF_32LE);
    source.SetLength(10);
    // The descriptor field follows the new encoding, 10 characters at 4 bytes each, while the
    // source's GetOctetLength is expected to stay at 20. The two are not interchangeable.
    EXPECT_EQ(40, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(20u, source.GetOctetLength());
    EXPECT_EQ(10u, source.GetLength());
    EXPECT_EQ(10, source.GetIntervalPrecision());
    EXPECT_EQ(SQL_WVARCHAR, source.GetSqlType());
    EXPECT_EQ(1, source.GetParameterNumber());

    source.SetParameterType(Talvik::DSI::DSI_PARAM_RETURN_VALUE);
    EXPECT_EQ(SQL_PARAM_OUTPUT, Read<SQLSMALLINT>(1, SQL_DESC_PARAMETER_TYPE));
    // A return value does not survive the round trip: the source itself also reads it back as
    // plain output. A result column is refused outright.
    EXPECT_EQ(Talvik::DSI::DSI_PARAM_OUTPUT, source.GetParameterType());
    EXPECT_EQ("InvalidParameterType", KeyOf([&] {
                  source.SetParameterType(Talvik::DSI::DSI_PARAM_RESULT_COLUMN);
                  return std::string("set");
              }));
    EXPECT_THROW(source.SetParameterType(Talvik::DSI::DSI_PARAM_RESULT_COLUMN),
                 Talvik::DSI::CallbackException);

    source.SetCaseSensitive(true);
    source.SetUnsigned(true);
    // A value outside the enum is accepted by this setter and stored as unknown. The application
    // cannot write nullability or the unsigned flag at all; both gave HY091 in WriteRules.
    source.SetNullable(static_cast<Talvik::DSI::DSINullable>(9));
    EXPECT_TRUE(source.IsCaseSensitive());
    EXPECT_TRUE(source.IsUnsigned());
    EXPECT_EQ(Talvik::DSI::DSI_NULLABLE_UNKNOWN, source.IsNullable());
    EXPECT_TRUE(source.IsUnnamed());

    // A value no source knows is a callback error.
    int16_t nullable = 7;
    // Goes to the record directly, past the source's setter that would have mapped the value to
    // unknown. The record takes the 7, and the error only appears when the source tries to
    // translate it.
    Record(1)->SetField(SQL_DESC_NULLABLE, &nullable, 0);
    EXPECT_EQ("DescFieldNotRecg", KeyOf([&] {
                  source.IsNullable();
                  return std::string("read");
              }));
    int32_t caseSensitive = 3;
    Record(1)->SetField(SQL_DESC_CASE_SENSITIVE, &caseSensitive, 0);
    EXPECT_THROW(source.IsCaseSensitive(), Talvik::DSI::CallbackException);

    // A length beyond the signed range is no interval precision.
    source.SetLength(0x80000000u);
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold. The length itself
    // is accepted; only the conversion to an interval precision throws.
    EXPECT_THROW(source.GetIntervalPrecision(), Talvik::Support::ErrorException);
}

TEST_F(ImplParamDescriptorTest, BindingChangedOverTwoExecutions)
{
    SetType(1, SQL_INTEGER);
    ASSERT_EQ("OK", Set(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_INTEGER)));
    ASSERT_EQ("OK", Set(2, SQL_DESC_PARAMETER_TYPE, IntArg(SQL_PARAM_INPUT_OUTPUT)));

    // First execution: both descriptions are new.
    std::unique_ptr<ExecuteParamSource> in1(m_ipd->MakeNewExecuteParamSource(1, true));
    // Record 2 is input and output, so it gets two sources in one execution. Both have to see the
    // change: making the input side first must not hide it from the output side made next.
    std::unique_ptr<ExecuteParamSource> in2(m_ipd->MakeNewExecuteParamSource(2, true));
    std::unique_ptr<ExecuteParamSource> out2(new ExecuteParamSource(Record(2), false, true));
    EXPECT_TRUE(in1->HasBindingChanged());
    EXPECT_TRUE(in2->HasBindingChanged());
    EXPECT_TRUE(out2->HasBindingChanged());
    // A source made for an execution holds null until something fills its cell.
    EXPECT_TRUE(in1->IsNull());
    EXPECT_TRUE(out2->IsNull());

    // Second execution without a write in between.
    in1.reset(m_ipd->MakeNewExecuteParamSource(1, true));
    in2.reset(m_ipd->MakeNewExecuteParamSource(2, true));
    // The first round used up the change marks and nothing was written since, so a data store
    // could keep what it prepared for these bindings.
    EXPECT_FALSE(in1->HasBindingChanged());
    EXPECT_FALSE(in2->HasBindingChanged());

    // A write marks it again; the output side's copy keeps what it saw.
    ASSERT_EQ("OK", Set(1, SQL_DESC_PRECISION, IntArg(10)));
    ASSERT_EQ("OK", Set(2, SQL_DESC_LENGTH, IntArg(4)));
    in1.reset(m_ipd->MakeNewExecuteParamSource(1, true));
    EXPECT_TRUE(in1->HasBindingChanged());
    // This source dates from the first execution. It holds a copy of the record, as the next check
    // on the addresses shows, so the sources made since have not reset its mark.
    EXPECT_TRUE(out2->HasBindingChanged());
    EXPECT_NE(Record(2), out2->GetIpdRecord());

    // The output side records that the data store asked for its cell.
    EXPECT_FALSE(out2->WasSqlDataForOutputRequested());
    // The getter has a side effect: asking for the cell is what sets the flag, so the flag has to
    // be read once before this call and once after it.
    EXPECT_NE(nullptr, out2->GetSqlDataForOutput());
    EXPECT_TRUE(out2->WasSqlDataForOutputRequested());

    // The last input source used up the mark, so another write is needed. It repeats the earlier
    // value, which shows that a write counts as a change even if the value is the same.
    ASSERT_EQ("OK", Set(1, SQL_DESC_PRECISION, IntArg(10)));
    std::unique_ptr<PushParamSource> push(m_ipd->MakeNewPushParamSource(1));
    // Making the source moves the mark: its own copy keeps the change, while the descriptor's
    // record is reset and the next source would see no change.
    EXPECT_TRUE(push->HasBindingChanged());
    EXPECT_FALSE(Record(1)->HasBindingChanged());
}

}  // namespace
}  // namespace odbctest
