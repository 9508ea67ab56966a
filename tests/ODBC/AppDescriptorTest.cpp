// Application descriptors and their records: the descriptor functions' frame,
// the record field rules with change counting, binding arithmetic over
// guarded arrays, copies, and the life of explicit descriptors.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DSIConnPropertyKey.h"
#include "DescFieldType.h"
#include "DescriptorFixture.h"
#include "ErrorException.h"
#include "IConnection.h"
#include "ODBCInternalException.h"
#include "ParameterSets.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "talvik_wstring.h"

namespace {

using namespace odbctest;
using Talvik::ODBC::ParameterSets;

// ----------------------------------------------------------------------------
// The frame of the descriptor functions.

// Throws what it is told from every read.
class ThrowingDescriptor : public ExplicitAppDescriptor {
public:
    // Each kind stands for one route through the frame: BAD_ALLOC must end as HY001, RUNTIME as
    // HY000 with the exception's text, and NO_DATA as the return code SQL_NO_DATA without a
    // record.
    enum Kind { BAD_ALLOC, RUNTIME, NO_DATA };
    // The connection is dereferenced for its message source and log before the base class is
    // built, so in_connection must not be null.
    ThrowingDescriptor(Connection* in_connection, Kind in_kind)
        : ExplicitAppDescriptor(Handle(0x2001), &in_connection->GetDiagManager().GetMessageSource(),
                                in_connection->GetLog(), in_connection),
          m_kind(in_kind)
    {
    }
    // SQLGetDescFieldW ends up in this override, so the exception starts below the frame just as
    // one from a real field read would.
    void GetField(Talvik::Support::IWarningListener*, uint16_t, int16_t, void*, int32_t, int32_t*,
                  bool) const override
    {
        if (m_kind == BAD_ALLOC)
            throw std::bad_alloc();
        if (m_kind == RUNTIME)
            throw std::runtime_error("the disk is on fire");
        // NO_DATA needs no test of its own: whatever is neither BAD_ALLOC nor RUNTIME falls
        // through to here, and so would a new Kind without its own branch.
        throw Talvik::ODBC::NoDataException(Talvik::Support::talvik_wstring("InvalidDescIndex"));
    }

private:
    Kind m_kind;
};

// The first half provokes real failures with bad record numbers. The second half uses
// ThrowingDescriptor to reach the exception types that a healthy descriptor does not produce on
// demand.
TEST_F(DescriptorTest, FrameTurnsEveryFailureIntoOneRecord)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();

    // One 16-bit buffer serves the reads of both SQL_DESC_TYPE and SQL_DESC_COUNT, since both
    // fields are SQLSMALLINT.
    SQLSMALLINT type = 0;
    // GetField takes the record number as uint16_t, where -1 would turn into 65535 and look like a
    // record far beyond the list. The negative number therefore has to be caught while it is still
    // signed, and gives 07009 rather than SQL_NO_DATA.
    EXPECT_EQ(SQL_ERROR, apd.SQLGetDescFieldW(-1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", State(apd));
    EXPECT_NE(std::string::npos, Diag(apd).find("descriptor index")) << Diag(apd);
    // The next call starts with empty diagnostics.
    EXPECT_EQ(SQL_SUCCESS, apd.SQLGetDescFieldW(0, SQL_DESC_COUNT, &type, 0, nullptr));
    // A leftover 07009 from the failed read above would show up here as a size of 1.
    EXPECT_EQ(0, Records(apd.GetDiagManager()).size());
    EXPECT_EQ(SQL_ERROR, apd.SQLSetDescFieldW(-1, SQL_DESC_TYPE, IntArg(1), 0));
    EXPECT_EQ("07009", State(apd));
    EXPECT_EQ(SQL_ERROR, apd.SQLSetDescRec(-2, SQL_C_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(apd));
    EXPECT_EQ(SQL_ERROR, apd.SQLGetDescRecW(-1, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                            nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(apd));

    ThrowingDescriptor memory(m_connection, ThrowingDescriptor::BAD_ALLOC);
    EXPECT_EQ(SQL_ERROR, memory.SQLGetDescFieldW(1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("HY001", State(memory));
    ThrowingDescriptor other(m_connection, ThrowingDescriptor::RUNTIME);
    EXPECT_EQ(SQL_ERROR, other.SQLGetDescFieldW(1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("HY000", State(other));
    EXPECT_NE(std::string::npos, Diag(other).find("the disk is on fire")) << Diag(other);
    ThrowingDescriptor none(m_connection, ThrowingDescriptor::NO_DATA);
    // NoDataException is the one exception here that is no error: it becomes a return code, and
    // the diagnostics stay empty.
    EXPECT_EQ(SQL_NO_DATA, none.SQLGetDescFieldW(1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(0, Records(none.GetDiagManager()).size());
}

TEST_F(DescriptorTest, InternalOperationsRefuseWhatTheyCannotServe)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    // Joins the numeric state key and the message key, as in "63 InvalidOutputBuff". The number is
    // the enumerator's value, so inserting a state key ahead of it changes the expected strings
    // below.
    const auto key = [](const Talvik::Support::ErrorException& e) {
        return std::to_string(static_cast<int>(e.GetStateKey())) + " " +
               e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
    };
    SQLLEN value = 0;
    try {
        // These calls go below the SQL functions, so nothing turns the exception into a return
        // code and the test has to catch it. ADD_FAILURE reports a call that did not throw but
        // lets the remaining cases run.
        ard.GetNonStringField(1, SQL_DESC_NAME, &value);
        ADD_FAILURE();
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ("63 CannotGetStrDescFieldInNonStrMethod", key(e));
    }
    try {
        ard.GetNonStringField(1, SQL_DESC_TYPE, nullptr);
        ADD_FAILURE();
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ("63 InvalidOutputBuff", key(e));
    }
    try {
        // Reading and writing the same unsupported header field fail differently: the read gives
        // key 63, the write further down gives key 84.
        ard.GetHeaderField(SQL_DESC_ROWS_PROCESSED_PTR, &value, nullptr);
        ADD_FAILURE();
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ("63 DescFieldNotSupported", key(e));
    }
    try {
        ard.SetHeaderField(SQL_DESC_ROWS_PROCESSED_PTR, &value);
        ADD_FAILURE();
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ("84 InvalidDescFieldIdent", key(e));
    }
    try {
        // Listeners for deletion belong to explicit descriptors. The ARD obtained from the owner
        // is an implicit one, so it must refuse the registration.
        ard.RegisterListener(&owner);
        ADD_FAILURE();
    } catch (const Talvik::Support::ErrorException& e) {
        EXPECT_EQ("63 CannotAssocNonExpDescWithDeleteListener", key(e));
    }
    // The statement's routes: SQL_ATTR_ROW_ARRAY_SIZE and SQL_UNBIND.
    SQLULEN size = 25;
    // SetHeaderField takes the address of the value, whereas SQLSetDescFieldW takes an integer
    // packed into the pointer argument. Passing the number itself here would make it be read as an
    // address.
    ard.SetHeaderField(SQL_DESC_ARRAY_SIZE, &size);
    // Cleared so that the 25 checked below must come from the descriptor and not from what was
    // left in the variable.
    size = 0;
    int32_t width = 0;
    ard.GetHeaderField(SQL_DESC_ARRAY_SIZE, &size, &width);
    EXPECT_EQ(25u, size);
    EXPECT_EQ(static_cast<int32_t>(sizeof(SQLULEN)), width);
    SQLLEN length = 0;
    // Binding column 2 on an empty descriptor raises the count straight to 2, although nothing was
    // bound as column 1.
    ard.SqlBindCol(2, SQL_C_CHAR, 10, &value, &length, &length);
    EXPECT_EQ(2, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    // The count is a 16-bit field, so the variable behind the pointer has to be 16 bits wide as
    // well.
    int16_t zero = 0;
    ard.SetHeaderField(SQL_DESC_COUNT, &zero);
    EXPECT_EQ(0, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    EXPECT_FALSE(ard.DynamicHasRecord(2));
    // Setting the count to 0 drops the records from 1 upwards; the ARD's bookmark record 0 is not
    // covered by the count and stays.
    EXPECT_TRUE(ard.DynamicHasRecord(0));
}

// ----------------------------------------------------------------------------
// Record fields and their change counts.

TEST_F(DescriptorTest, NewRecordReadsTheDefaultBinding)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    // Raising the count is enough to make record 1 readable. Nothing is bound, so the reads below
    // return defaults.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(1), 0));
    EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 1, SQL_DESC_TYPE));
    EXPECT_EQ(nullptr, Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
    EXPECT_EQ(nullptr, Get<void*>(ard, 1, SQL_DESC_INDICATOR_PTR));
    EXPECT_EQ(nullptr, Get<void*>(ard, 1, SQL_DESC_OCTET_LENGTH_PTR));
    EXPECT_EQ(SQL_DESC_ALLOC_AUTO, Get<SQLSMALLINT>(ard, 0, SQL_DESC_ALLOC_TYPE));
    EXPECT_EQ(1u, Get<SQLULEN>(ard, 0, SQL_DESC_ARRAY_SIZE));
}

// Each case writes a value, binds data, notes the counter, writes the same value again and expects
// no change, then writes value + 1 and expects exactly one more. For the octet length that is 50,
// 50, 51.
TEST_F(DescriptorTest, ChangesAreCountedOnlyWhenAConversionWouldDiffer)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    char data[4];
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_CHAR), 0));
    // clearsData tells whether writing the field resets the data pointer, even when the value
    // stays the same. The cases share record 1 and run in order: the type fields come last so that
    // the earlier ones are tried on a SQL_C_CHAR record.
    const struct {
        SQLSMALLINT field;
        intptr_t value;
        bool clearsData;
    } cases[] = {
        {SQL_DESC_OCTET_LENGTH, 50, true},     {SQL_DESC_LENGTH, 20, true},
        {SQL_DESC_SCALE, 2, true},             {SQL_DESC_DATETIME_INTERVAL_CODE, 0, true},
        {Talvik::ODBC::SQL_DESC_ENCODING, 3, false}, {SQL_DESC_CONCISE_TYPE, SQL_C_SLONG, true},
        {SQL_DESC_TYPE, SQL_C_SLONG, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The first write of a new value counts; writing it again does not,
        // but still unbinds the data where the field does.
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, c.field, IntArg(c.value), 0)) << Diag(ard);
        // The pointer is bound after the first write, because that write would itself have cleared
        // it for most of these fields. Bound here, a null pointer later can come only from the
        // repeated write.
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0)) << Diag(ard);
        const uint64_t before = ard.GetRecordChangeCount(1);
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, c.field, IntArg(c.value), 0));
        // The two type fields skip the value + 1 step, since adding one to a type code means
        // choosing another type. A real type change is checked after the loop.
        const bool typeField = c.field == SQL_DESC_CONCISE_TYPE || c.field == SQL_DESC_TYPE;
        EXPECT_EQ(before, ard.GetRecordChangeCount(1));
        EXPECT_EQ(c.clearsData ? nullptr : static_cast<void*>(data),
                  Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
        if (!typeField) {
            // The difference is taken from before, so it also proves that the repeated write in
            // between added nothing.
            ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, c.field, IntArg(c.value + 1), 0));
            EXPECT_EQ(before + 1, ard.GetRecordChangeCount(1));
        }
    }
    // Pointers never count.
    const uint64_t before = ard.GetRecordChangeCount(1);
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_INDICATOR_PTR, data, 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0));
    EXPECT_EQ(before, ard.GetRecordChangeCount(1));
    // A type change counts.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_DOUBLE), 0));
    // The record was left as SQL_C_SLONG by the last cases, so SQL_C_DOUBLE is a real change. The
    // two pointer writes came after the same snapshot and add nothing to the difference.
    EXPECT_EQ(before + 1, ard.GetRecordChangeCount(1));

    // Precision and interval precision count once when first set, even to
    // their default value: the application then fixes them.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_NUMERIC), 0));
    // The defaults are read first so that the loop can write back exactly the value already in
    // place; only the act of setting is then new.
    const SQLSMALLINT precision = Get<SQLSMALLINT>(ard, 2, SQL_DESC_PRECISION);
    const SQLINTEGER leading = Get<SQLINTEGER>(ard, 2, SQL_DESC_DATETIME_INTERVAL_PRECISION);
    // Both values are cast to intptr_t because a braced list in a range for needs elements of one
    // type, and pairs holding SQLSMALLINT and SQLINTEGER would differ.
    for (const auto& set : {std::make_pair(SQL_DESC_PRECISION, static_cast<intptr_t>(precision)),
                            std::make_pair(SQL_DESC_DATETIME_INTERVAL_PRECISION,
                                           static_cast<intptr_t>(leading))}) {
        SCOPED_TRACE(set.first);
        // Read anew for each field: setting the precision has already raised the counter by one
        // when the interval precision has its turn, and that second field must still count its own
        // first write.
        const uint64_t first = ard.GetRecordChangeCount(2);
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, set.first, IntArg(set.second), 0));
        EXPECT_EQ(first + 1, ard.GetRecordChangeCount(2));
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, set.first, IntArg(set.second), 0));
        EXPECT_EQ(first + 1, ard.GetRecordChangeCount(2));
    }
    // A new record counts its creation.
    const uint64_t fresh = ard.GetRecordChangeCount(6);
    // The counter of record 6 could be read before the record existed. Creating the record adds
    // one, although no field has been written.
    ard.FindOrCreateRecord(6);
    EXPECT_EQ(fresh + 1, ard.GetRecordChangeCount(6));
}

TEST_F(DescriptorTest, LengthPrecisionAndScaleShareTheirStorageByType)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_NUMERIC), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_PRECISION, IntArg(10), 0));
    // For a numeric type the length and the interval precision both read the stored precision, so
    // the one write of 10 shows up in three fields.
    EXPECT_EQ(10u, Get<SQLULEN>(ard, 1, SQL_DESC_LENGTH));
    EXPECT_EQ(10, Get<SQLINTEGER>(ard, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION));

    // A character length too long for the 16-bit precision reads back whole.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_CHAR), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_LENGTH, IntArg(70000), 0));
    EXPECT_EQ(70000u, Get<SQLULEN>(ard, 2, SQL_DESC_LENGTH));
    // The 16-bit field keeps the low half of the value: 70000 - 65536 = 4464. The length above
    // shows that the stored value itself is not cut.
    EXPECT_EQ(static_cast<SQLSMALLINT>(70000), Get<SQLSMALLINT>(ard, 2, SQL_DESC_PRECISION));

    // Intervals: the length is the leading precision, precision and scale the
    // seconds precision.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_CONCISE_TYPE,
                                                IntArg(SQL_C_INTERVAL_DAY_TO_SECOND), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_DATETIME_INTERVAL_PRECISION, IntArg(5), 0));
    const SQLULEN leading = Get<SQLULEN>(ard, 3, SQL_DESC_LENGTH);
    EXPECT_EQ(5u, leading);
    // For an interval, writing the scale sets the seconds precision, so 3 appears in both
    // precision and scale. The leading precision of 5 is stored apart and must survive, which the
    // last check on the length shows.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_SCALE, IntArg(3), 0));
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 3, SQL_DESC_PRECISION));
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 3, SQL_DESC_SCALE));
    EXPECT_EQ(leading, Get<SQLULEN>(ard, 3, SQL_DESC_LENGTH));

    // Octet lengths beyond the 32-bit metadata are clamped.
    const SQLLEN huge = sizeof(SQLLEN) == 8 ? static_cast<SQLLEN>(static_cast<int64_t>(1) << 40)
                                            : std::numeric_limits<SQLLEN>::max();
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_OCTET_LENGTH, IntArg(huge), 0));
    // With a 64-bit SQLLEN, 2^40 is cut to 2147483647. With a 32-bit SQLLEN that limit is already
    // the value written, so the same expectation holds.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), Get<SQLLEN>(ard, 2, SQL_DESC_OCTET_LENGTH));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_OCTET_LENGTH, IntArg(-1), 0));
    // The clamp works at the lower end too: -1 is accepted with success and stored as 0.
    EXPECT_EQ(0, Get<SQLLEN>(ard, 2, SQL_DESC_OCTET_LENGTH));
}

TEST_F(DescriptorTest, RadixAndEncodingRefuseValuesOutsideTheirSets)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    // A known value is set first so that the check after the loop can show that the refused writes
    // left it alone.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, Talvik::ODBC::SQL_DESC_ENCODING, IntArg(2), 0));
    for (intptr_t bad : {141, -1, 100000}) {
        EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(1, Talvik::ODBC::SQL_DESC_ENCODING, IntArg(bad), 0));
        EXPECT_EQ("HY024", State(ard));
        EXPECT_NE(std::string::npos, Diag(ard).find("encoding type")) << Diag(ard);
    }
    EXPECT_EQ(2, Get<SQLINTEGER>(ard, 1, Talvik::ODBC::SQL_DESC_ENCODING));
    const uint64_t before = ard.GetRecordChangeCount(1);
    // Zero is inside the accepted set, unlike the values in the loop, and it differs from the
    // stored 2, so it counts as one change.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, Talvik::ODBC::SQL_DESC_ENCODING, IntArg(0), 0));
    EXPECT_EQ(before + 1, ard.GetRecordChangeCount(1));

    // The radix is read-only to the application; the record still checks it.
    AppDescriptorRecord* record = ard.FindOrCreateRecord(1);
    // Positive, negative and larger values are tried, and 16 shows that being a plausible radix is
    // not enough.
    for (int32_t bad : {3, -2, 16}) {
        try {
            // The record is called directly and so throws instead of returning SQL_ERROR. The
            // value is passed by address, and the warning listener may be null here.
            record->SetField(nullptr, SQL_DESC_NUM_PREC_RADIX, &bad, 0);
            ADD_FAILURE() << bad;
        } catch (const Talvik::Support::ErrorException& e) {
            EXPECT_EQ(Talvik::Support::DIAG_INVALID_ATTR_VAL, e.GetStateKey());
        }
    }
    int32_t two = 2;
    record->SetField(nullptr, SQL_DESC_NUM_PREC_RADIX, &two, 0);
    EXPECT_EQ(2, Get<SQLINTEGER>(ard, 1, SQL_DESC_NUM_PREC_RADIX));
}

TEST_F(DescriptorTest, DataPointerIsRefusedWhileTheIntervalCodeIsInvalid)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    char data[16];
    // SQL_C_INTERVAL_DAY is 103, which splits into the verbose type SQL_INTERVAL and the code 3,
    // SQL_CODE_DAY. The steps below break this pair and then mend it.
    ASSERT_EQ(SQL_SUCCESS,
              ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_INTERVAL_DAY), 0));
    // The code is taken unchecked; the binding is checked when data is bound.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(0), 0));
    EXPECT_EQ(SQL_INTERVAL, Get<SQLSMALLINT>(ard, 1, SQL_DESC_TYPE));
    // Type and code no longer form a valid interval, and binding data is the moment this is
    // noticed. The refused pointer must not be stored, so the field still reads null afterwards.
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0));
    EXPECT_EQ("HY021", State(ard)) << Diag(ard);
    EXPECT_EQ(nullptr, Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
    // With the code back at 3 the same binding goes through, so the earlier refusal left no
    // lasting damage in the record.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATETIME_INTERVAL_CODE,
                                                IntArg(SQL_CODE_DAY), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0)) << Diag(ard);
    EXPECT_EQ(static_cast<void*>(data), Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
}

TEST_F(DescriptorTest, DefaultBindingTakesTheEncodingOfTheParameterType)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    Talvik::DSI::IConnection& dsi = *m_connection->GetDSIConnection();
    Talvik::Support::SqlTypeMetadataFactory& factory = *dsi.GetSqlTypeMetadataFactory();
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> wide =
        Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata>(
            factory.CreateNewSqlTypeMetadata(SQL_WVARCHAR, false, Talvik::Support::TDW_BUFFER_OWNED));
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> narrow =
        Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata>(
            factory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, Talvik::Support::TDW_BUFFER_OWNED));
    Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata> integer =
        Talvik::Support::AutoPtr<Talvik::Support::SqlTypeMetadata>(
            factory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, Talvik::Support::TDW_BUFFER_OWNED));
    // Narrow parameter types are expected to take this connection property, and wide ones the
    // driver manager's encoding. Both are looked up rather than written as constants.
    const int32_t appEncoding = dsi.GetProperty(Talvik::DSI::DSI_CONN_APP_CHAR_ENCODING)->GetInt16Value();

    AppDescriptorRecord* record = apd.FindOrCreateRecord(1);
    // Setting the encoding leaves the C type at SQL_C_DEFAULT, which is the condition for the
    // override. The 77 makes it visible whether the override touched the field.
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(1, Talvik::ODBC::SQL_DESC_ENCODING, IntArg(77), 0));
    // An integer parameter has no character encoding to offer, so the value set by the application
    // stays.
    record->OverrideEncodingIfNeeded(*integer);
    EXPECT_EQ(77, Get<SQLINTEGER>(apd, 1, Talvik::ODBC::SQL_DESC_ENCODING));
    record->OverrideEncodingIfNeeded(*wide);
    EXPECT_EQ(static_cast<int32_t>(Talvik::Support::talvik_wstring::s_driverManagerEncoding),
              Get<SQLINTEGER>(apd, 1, Talvik::ODBC::SQL_DESC_ENCODING));
    // The override follows the latest parameter type: the encoding put in for the wide type is
    // replaced again.
    record->OverrideEncodingIfNeeded(*narrow);
    EXPECT_EQ(appEncoding, Get<SQLINTEGER>(apd, 1, Talvik::ODBC::SQL_DESC_ENCODING));

    // A record bound as SQL_C_SLONG keeps its encoding.
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_SLONG), 0));
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(2, Talvik::ODBC::SQL_DESC_ENCODING, IntArg(77), 0));
    // Same wide type as before, but this record names a C type of its own, so the override does
    // nothing.
    apd.FindOrCreateRecord(2)->OverrideEncodingIfNeeded(*wide);
    EXPECT_EQ(77, Get<SQLINTEGER>(apd, 2, Talvik::ODBC::SQL_DESC_ENCODING));
}

// ----------------------------------------------------------------------------
// Record lists, the count and bookmarks.

TEST_F(DescriptorTest, RecordsBeyondTheListAreNoDataAndTheCountMakesThemReadable)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    EXPECT_TRUE(ard.DynamicHasRecord(0));
    EXPECT_EQ(0, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    SQLSMALLINT type = 0;
    // A record number above the count is not an error: it gives SQL_NO_DATA and leaves no
    // diagnostic record. A negative number gives 07009 instead.
    EXPECT_EQ(SQL_NO_DATA, ard.SQLGetDescFieldW(1, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(0, Records(ard.GetDiagManager()).size());
    EXPECT_EQ(SQL_NO_DATA, ard.SQLGetDescRecW(1, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                              nullptr, nullptr, nullptr));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(3), 0));
    for (SQLSMALLINT r = 1; r <= 3; ++r)
        EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, r, SQL_DESC_TYPE));
    // Being readable and existing are two things. The count of 3 and the reads in the loop
    // returned defaults without creating a record 2.
    EXPECT_FALSE(ard.DynamicHasRecord(2));
    EXPECT_EQ(SQL_NO_DATA, ard.SQLGetDescFieldW(4, SQL_DESC_TYPE, &type, 0, nullptr));
    // The bookmark record of the ARD is there.
    EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 0, SQL_DESC_TYPE));
    // The refused count must leave the old one in force, as the 3 read back below shows.
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(-1), 0));
    EXPECT_EQ("07009", State(ard));
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
}

TEST_F(DescriptorTest, TheImplicitApdHasNoBookmarkRecord)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    SQLSMALLINT type = 0;
    // Record 0 is an error here, not SQL_NO_DATA, because this descriptor can have no such record
    // however high the count is.
    EXPECT_EQ(SQL_ERROR, apd.SQLGetDescFieldW(0, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", State(apd));
    EXPECT_NE(std::string::npos, Diag(apd).find("Bookmark")) << Diag(apd);
    // Writing a field of record 0 reports success although reading it fails, but the write creates
    // nothing, as the next check shows.
    EXPECT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_SLONG), 0));
    EXPECT_FALSE(apd.DynamicHasRecord(0));
    // The list size includes slot 0, so it is 1 here even though that slot holds no record.
    EXPECT_EQ(1u, apd.GetRecordListSize());
    SQLINTEGER value = 0;
    // SqlBindCol is an internal call and lets the exception through. SQLSetDescRec below refuses
    // the same record with SQL_ERROR and 07009.
    EXPECT_THROW(apd.SqlBindCol(0, SQL_C_SLONG, 4, &value, nullptr, nullptr),
                 Talvik::Support::ErrorException);
    EXPECT_FALSE(apd.DynamicHasRecord(0));
    EXPECT_EQ(SQL_ERROR, apd.SQLSetDescRec(0, SQL_C_SLONG, 0, 4, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(apd));
    EXPECT_EQ(SQL_ERROR, apd.SQLGetDescRecW(0, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                            nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(apd));
}

TEST_F(DescriptorTest, UnbindingKeepsTheCountAtTheHighestBoundRecord)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    // Indexed by column number, so the four elements serve columns 1 to 3 and slot 0 stays unused.
    SQLINTEGER values[4];
    SQLLEN lengths[4];
    for (uint16_t c = 1; c <= 3; ++c)
        ard.SqlBindCol(c, SQL_C_SLONG, 4, &values[c], &lengths[c], &lengths[c]);
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    const uint64_t counter3 = ard.GetRecordChangeCount(3);
    // Column 3 is still bound above the gap, so the count stays at 3.
    ard.DropRecord(2);
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    ard.DropRecord(3);
    // The count falls from 3 to 1 and not to 2, since column 2 was dropped before and the search
    // for the highest bound record passes over the gap.
    EXPECT_EQ(1, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    ard.SqlBindCol(2, SQL_C_SLONG, 4, &values[2], &lengths[2], &lengths[2]);
    EXPECT_EQ(2, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    EXPECT_EQ(2, ard.GetNumContiguousBoundRecords());
    // Counters survive their records.
    EXPECT_EQ(counter3, ard.GetRecordChangeCount(3));

    ard.SqlBindCol(3, SQL_C_SLONG, 4, &values[3], &lengths[3], &lengths[3]);
    const uint64_t counter2 = ard.GetRecordChangeCount(2);
    // Lowering the count drops the records above it, here 2 and 3, but keeps their change
    // counters.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(1), 0));
    EXPECT_FALSE(ard.DynamicHasRecord(2));
    EXPECT_FALSE(ard.DynamicHasRecord(3));
    EXPECT_EQ(counter2, ard.GetRecordChangeCount(2));
    // A new record under an old number keeps counting from there.
    ard.SqlBindCol(2, SQL_C_SLONG, 4, &values[2], &lengths[2], &lengths[2]);
    // If the counter started again at zero, whoever remembered the old number could take the new
    // binding for the one already seen.
    EXPECT_GT(ard.GetRecordChangeCount(2), counter2);

    // Unbinding the bookmark column with nothing else bound empties the list.
    ard.DropRecord(2);
    ard.DropRecord(1);
    EXPECT_EQ(0, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    ard.DropRecord(0);
    // The size goes to 0 because the bookmark slot is gone too, while the count alone would read 0
    // in either case.
    EXPECT_EQ(0u, ard.GetRecordListSize());
    EXPECT_EQ(0, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    EXPECT_EQ(0, ard.GetNumContiguousBoundRecords());
    // Dropping what is not there does nothing.
    ard.DropRecord(7);
    EXPECT_EQ(0u, ard.GetRecordListSize());
}

TEST_F(DescriptorTest, ParametersMustBeBoundFromOneWithoutAGap)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    // Gives "ok" or the number of the state key as text, so that one call can be compared in a
    // single line. Key 16 is the answer for a missing parameter.
    const auto check = [&](uint16_t n) {
        try {
            apd.CheckSequentialRecords(n);
            return std::string("ok");
        } catch (const Talvik::Support::ErrorException& e) {
            return std::to_string(static_cast<int>(e.GetStateKey()));
        }
    };
    EXPECT_EQ("ok", check(0));
    EXPECT_EQ("16", check(1));
    SQLINTEGER value = 0;
    apd.SqlBindCol(1, SQL_C_SLONG, 4, &value, nullptr, nullptr);
    // Parameter 2 is left out on purpose. The count becomes 3, but the run of bound records from 1
    // ends after the first.
    apd.SqlBindCol(3, SQL_C_SLONG, 4, &value, nullptr, nullptr);
    EXPECT_EQ("ok", check(1));
    EXPECT_EQ("16", check(2));
    // Record 3 itself is bound; the check fails because of the gap before it.
    EXPECT_EQ("16", check(3));
    EXPECT_EQ("16", check(4));
    EXPECT_EQ(1, apd.GetNumContiguousBoundRecords());
    apd.SqlBindCol(2, SQL_C_SLONG, 4, &value, nullptr, nullptr);
    EXPECT_EQ("ok", check(3));
    EXPECT_EQ(3, apd.GetNumContiguousBoundRecords());
    // A number the count cannot hold is refused, not wrapped.
    EXPECT_THROW(apd.FindOrCreateRecord(40000), Talvik::Support::ErrorException);
    // The count is a signed 16-bit field, where 40000 would wrap to -25536. The refused call must
    // also leave the count untouched.
    EXPECT_EQ(3, Get<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT));
}

TEST_F(DescriptorTest, SetDescRecSetsTheFieldsInOrderWithTheDataPointerLast)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    char data[16];
    SQLLEN length = 0, indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescRec(1, SQL_DATETIME, SQL_CODE_TIMESTAMP, 16, 3, 0, data,
                                             &length, &indicator));
    // nullable, nameLength and name start with recognisable values. An application descriptor does
    // not fill them in, and the checks below find 77, 55 and 'x' unchanged.
    SQLSMALLINT type = 0, subType = 0, precision = 0, scale = 0, nullable = 77;
    SQLLEN octets = 0;
    SQLWCHAR name[4] = {'x', 0, 0, 0};
    SQLSMALLINT nameLength = 55;
    ASSERT_EQ(SQL_SUCCESS, ard.SQLGetDescRecW(1, name, 4, &nameLength, &type, &subType, &octets,
                                              &precision, &scale, &nullable));
    EXPECT_EQ(SQL_DATETIME, type);
    EXPECT_EQ(SQL_CODE_TIMESTAMP, subType);
    EXPECT_EQ(16, octets);
    // The call passed precision 3 and scale 0, so the scale of 3 on the next line comes from the
    // precision and not from the argument.
    EXPECT_EQ(3, precision);
    EXPECT_EQ(3, scale);  // datetime types report their precision
    EXPECT_EQ(77, nullable);
    EXPECT_EQ(55, nameLength);
    EXPECT_EQ('x', name[0]);
    // The concise type was not passed; it follows from the pair: SQL_DATETIME is 9 and
    // SQL_CODE_TIMESTAMP is 3, which combine to 93.
    EXPECT_EQ(SQL_C_TYPE_TIMESTAMP, Get<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(static_cast<void*>(data), Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
    EXPECT_EQ(&length, Get<SQLLEN*>(ard, 1, SQL_DESC_OCTET_LENGTH_PTR));
    EXPECT_EQ(&indicator, Get<SQLLEN*>(ard, 1, SQL_DESC_INDICATOR_PTR));

    // A bad subcode stops the sequence at once.
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescRec(2, SQL_INTERVAL, 14, 16, 3, 0, data, &length, &indicator));
    // Interval codes run from 1 to 13, so 14 matches none.
    EXPECT_EQ("HY021", State(ard));
    EXPECT_EQ(nullptr, Get<void*>(ard, 2, SQL_DESC_DATA_PTR));
    // The failed call left the type at its default as well, so no half-written type remains in
    // record 2.
    EXPECT_EQ(SQL_C_DEFAULT, Get<SQLSMALLINT>(ard, 2, SQL_DESC_CONCISE_TYPE));
}

// ----------------------------------------------------------------------------
// Binding arithmetic.

TEST_F(DescriptorTest, SetOffsetPlacesEachRowsElements)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    // Column-wise length and indicator arrays step by this size, 8 bytes on a 64-bit platform,
    // whatever the data type is.
    const SQLLEN L = static_cast<SQLLEN>(sizeof(SQLLEN));
    // A bind type above 0 is the row size, used for data and lengths alike: 8 + 2 * 100 = 208 for
    // row 3. With 0, data steps by its element: the octet length for characters, 2 * 21 = 42, but
    // the fixed size for numbers, so SQL_C_SLONG gives 2 * 4 = 8 despite 50, and SQL_C_DOUBLE 3 *
    // 8 = 24 despite 3.
    const struct {
        uint32_t bindType;
        SQLLEN bindOffset;
        SQLSMALLINT cType;
        SQLLEN octetLength;
        SQLULEN row;
        SQLLEN dataOffset, lengthOffset;
    } cases[] = {
        {100, 8, SQL_C_CHAR, 21, 3, 208, 208},
        {100, 0, SQL_C_SLONG, 4, 1, 0, 0},
        {0, 0, SQL_C_SLONG, 50, 3, 8, 2 * L},
        {0, 0, SQL_C_CHAR, 21, 3, 42, 2 * L},
        {0, 12, SQL_C_CHAR, 21, 3, 54, 12 + 2 * L},
        {0, 0, SQL_C_DOUBLE, 3, 4, 24, 3 * L},
        {0, 0, SQL_C_CHAR, -1, 5, 0, 4 * L},  // clamped to 0
        {0, 0, SQL_C_CHAR, 21, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataOffset);
        apd.FindOrCreateRecord(1);
        ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, IntArg(c.bindType), 0));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(c.cType), 0));
        ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(1, SQL_DESC_OCTET_LENGTH, IntArg(c.octetLength), 0));
        // Must come before SetOffset, which adds it to both offsets: 12 + 42 = 54 for the data and
        // 12 + 2 * L for the length.
        apd.SetBindOffset(c.bindOffset);
        AppDescriptorRecord* record = apd.FindOrCreateRecord(1);
        record->SetOffset(c.row);
        EXPECT_EQ(c.dataOffset, record->GetSqlCData().GetOffset());
        EXPECT_EQ(c.lengthOffset, record->GetLengthOffset());
        EXPECT_EQ(c.bindOffset, record->GetBindOffset());
    }
    // Rows count from 1: row 0 is a caller's fault.
    EXPECT_DEATH(apd.FindOrCreateRecord(1)->SetOffset(0), "Assertion Failed: in_row > 0");
}

// Writes every row's elements as a converter would: the indicator, the
// octet length and the data element of the bound C type.
void WalkRows(AppDescriptorRecord& io_record, SQLULEN in_rows, size_t in_dataWidth)
{
    // Rows count from 1, as SetOffset demands.
    for (SQLULEN row = 1; row <= in_rows; ++row) {
        // The three element getters answer for the row set here, so this call has to come first in
        // each round. A getter returns null where no pointer is bound, and that write is skipped.
        io_record.SetOffset(row);
        if (SQLLEN* indicator = io_record.GetIndicatorElement())
            *indicator = static_cast<SQLLEN>(row);
        if (SQLLEN* length = io_record.GetOctetLengthElement())
            *length = static_cast<SQLLEN>(row);
        if (void* data = io_record.GetDataElement())
            std::memset(data, static_cast<int>(row), in_dataWidth);
    }
}

TEST_F(DescriptorTest, WalksStayInsideTheApplicationsArrays)
{
    const SQLULEN ROWS = 7;
    const SQLLEN huge = sizeof(SQLLEN) == 8 ? static_cast<SQLLEN>(static_cast<int64_t>(1) << 40)
                                            : std::numeric_limits<SQLLEN>::max();
    // One ordinary octet length, one that is clamped to 0 and one beyond 32 bits. For the
    // fixed-size SQL_C_SLONG columns the step must stay 4 bytes in all three cases.
    for (SQLLEN octetLength : {static_cast<SQLLEN>(4), static_cast<SQLLEN>(-1), huge}) {
        SCOPED_TRACE(octetLength);
        TestOwner owner(*m_connection);
        AppDescriptor& ard = *owner.GetARD();
        // Column-wise: exact heap arrays, so that any stray element trips ASan.
        std::unique_ptr<SQLINTEGER[]> values(new SQLINTEGER[ROWS]);
        std::unique_ptr<SQLLEN[]> lengths(new SQLLEN[ROWS]);
        std::unique_ptr<SQLLEN[]> indicators(new SQLLEN[ROWS]);
        ard.SqlBindCol(1, SQL_C_SLONG, octetLength, values.get(), lengths.get(), indicators.get());
        WalkRows(*ard.FindOrCreateRecord(1), ROWS, sizeof(SQLINTEGER));
        for (SQLULEN r = 0; r < ROWS; ++r) {
            EXPECT_EQ(static_cast<SQLLEN>(r + 1), lengths[r]);
            EXPECT_EQ(static_cast<SQLLEN>(r + 1), indicators[r]);
        }
        // A character column whose octet length is no real size writes only
        // the first row's element.
        std::unique_ptr<char[]> text(new char[4]);
        // The huge length is replaced by 4 here, because the buffer holds just four characters.
        ard.SqlBindCol(2, SQL_C_CHAR, octetLength < 0 ? octetLength : 4, text.get(), nullptr,
                       nullptr);
        // With -1 the step is 0, so all seven rows write into the same four bytes and the whole
        // walk fits. With 4 the second row would start right behind the buffer, so one row is
        // walked.
        WalkRows(*ard.FindOrCreateRecord(2), octetLength < 0 ? ROWS : 1, 4);

        // Row-wise, with a bind offset that moves to a second copy of the rows.
        struct Row {
            SQLINTEGER value;
            SQLLEN length;
        };
        // Two blocks of seven rows in one array: binding points at the first, and the offset leads
        // to the second.
        std::unique_ptr<Row[]> rows(new Row[2 * ROWS]);
        // With a 16-byte Row this is 7 * 16 = 112 bytes, the distance from rows[0] to rows[7].
        SQLLEN bindOffset = static_cast<SQLLEN>(ROWS * sizeof(Row));
        // The bind type applies to the whole descriptor, so columns 1 and 2 had to be walked
        // before it turns row-wise. Taking sizeof(Row) includes any padding between the members.
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, IntArg(sizeof(Row)), 0));
        ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &bindOffset, 0));
        ard.SqlBindCol(3, SQL_C_SLONG, octetLength, &rows[0].value, &rows[0].length,
                       &rows[0].length);
        // The descriptor holds the pointer, and the caller reads the offset through it and hands
        // over the value. Without this step the walk would fill the first block.
        ard.SetBindOffset(*Get<SQLLEN*>(ard, 0, SQL_DESC_BIND_OFFSET_PTR));
        WalkRows(*ard.FindOrCreateRecord(3), ROWS, sizeof(SQLINTEGER));
        for (SQLULEN r = 0; r < ROWS; ++r) {
            EXPECT_EQ(static_cast<SQLLEN>(r + 1), rows[ROWS + r].length);
            // memset puts the row number into each of the four bytes, so row 2 reads 0x02020202,
            // which is 0x01010101 * 2.
            EXPECT_EQ(static_cast<SQLINTEGER>(0x01010101 * (r + 1)), rows[ROWS + r].value);
        }
    }
}

TEST(ParameterSetsTest, IgnoredRowsSplitTheSetsIntoChunks)
{
    // Each chunk holds the zero-based start offset, the number of sets, and how many sets lie in
    // the chunks before it. Of six rows, rows 1 and 4 are in no chunk.
    const ParameterSets::ChunkVector chunks = {{1, 2, 0}, {4, 2, 2}};
    ParameterSets sets(chunks, 6);
    EXPECT_EQ(4u, sets.GetNumParameterSets());
    ParameterSets::Iterator it(sets, true);
    std::vector<uint32_t> rows;
    // The iterator already stands on the first set when built, hence do-while: a plain while would
    // lose row 2.
    do {
        rows.push_back(it.GetCurrentRow());
    } while (it.GetNextParameterSet());
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 5, 6}), rows);
    EXPECT_TRUE(it.IsAtEnd());
    // Reaching the end takes the position back to 0, so IsAtEnd and not the position tells that
    // the walk is over. A further step still returns false.
    EXPECT_EQ(0u, it.GetPosition());
    EXPECT_FALSE(it.GetNextParameterSet());
}

TEST_F(DescriptorTest, ChunksComeFromTheOperationArray)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    // The last value is neither SQL_PARAM_PROCEED nor SQL_PARAM_IGNORE and is processed like the
    // former, so row 6 belongs to the second chunk.
    SQLUSMALLINT operations[6] = {SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED,
                                  SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, 9};
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, IntArg(6), 0));
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, operations, 0));
    // The chunks are worked out from the array size and the status array, so both have to be set
    // first.
    ParameterSets sets(apd, true);
    ASSERT_EQ(2u, sets.GetChunks().size());
    EXPECT_EQ(1u, sets.GetChunks()[0].StartOffset);
    EXPECT_EQ(2u, sets.GetChunks()[0].NumParamSets);
    EXPECT_EQ(4u, sets.GetChunks()[1].StartOffset);
    // Start offset 4 counts the ignored rows as well; this 2 counts just the sets processed in the
    // first chunk.
    EXPECT_EQ(2u, sets.GetChunks()[1].DSIIStartOffset);
    EXPECT_EQ(6u, sets.GetTotalNumParameterSets());
    EXPECT_EQ(4u, sets.GetNumParameterSets());
    // With false the array size of 6 is not used and a single set remains.
    EXPECT_EQ(1u, ParameterSets(apd, false).GetNumParameterSets());
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, nullptr, 0));
    // Without a status array no row can be ignored, so all six count.
    EXPECT_EQ(6u, ParameterSets(apd, true).GetNumParameterSets());
}

TEST_F(DescriptorTest, DataAtExecutionIsFoundRowByRow)
{
    TestOwner owner(*m_connection);
    AppDescriptor& apd = *owner.GetAPD();
    const SQLULEN ROWS = 3;
    // Row 2 asks for data at execution in its length, but its indicator is SQL_NULL_DATA and that
    // wins. Row 3 carries the other form, with the length encoded: -5 - 100 = -105.
    std::unique_ptr<SQLLEN[]> lengths(new SQLLEN[ROWS]{5, SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(5)});
    std::unique_ptr<SQLLEN[]> indicators(new SQLLEN[ROWS]{0, SQL_NULL_DATA, 0});
    std::unique_ptr<SQLINTEGER[]> values(new SQLINTEGER[ROWS]);
    apd.SqlBindCol(1, SQL_C_SLONG, 4, values.get(), lengths.get(), indicators.get());
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, IntArg(ROWS), 0));

    ParameterSets sets(apd, true);
    ParameterSets::Iterator it(sets, true);
    // The search starts at the iterator's own row and moves it forward until a row matches: row 1
    // has a plain length, row 2 is null, so it stops at 3.
    EXPECT_TRUE(apd.FindNextDataAtExecParam(it, 1));
    EXPECT_EQ(3u, it.GetCurrentRow());
    // The record's offsets stay those of the starting row.
    EXPECT_EQ(0, apd.FindOrCreateRecord(1)->GetLengthOffset());
    // The iterator stands on the last row, so the step already returns false and no second search
    // is made.
    EXPECT_FALSE(it.GetNextParameterSet() && apd.FindNextDataAtExecParam(it, 1));
    EXPECT_TRUE(it.IsAtEnd());

    // Ignored rows are skipped; a bind offset moves the arrays.
    std::unique_ptr<SQLLEN[]> more(new SQLLEN[2 * ROWS]{0, 0, 0, SQL_DATA_AT_EXEC, 1, -100});
    SQLUSMALLINT operations[ROWS] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
    // Three elements further on, 24 bytes with an 8-byte SQLLEN. Row 1 then reads SQL_DATA_AT_EXEC
    // instead of the 0 at the start of the array.
    SQLLEN bindOffset = static_cast<SQLLEN>(ROWS * sizeof(SQLLEN));
    apd.SqlBindCol(1, SQL_C_SLONG, 4, values.get(), more.get(), nullptr);
    ASSERT_EQ(SQL_SUCCESS, apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, operations, 0));
    apd.SetBindOffset(bindOffset);
    // The set list built earlier knows nothing of the operation array, so a new one is needed
    // after that pointer is set.
    ParameterSets chunked(apd, true);
    ParameterSets::Iterator first(chunked, true);
    EXPECT_TRUE(apd.FindNextDataAtExecParam(first, 1));
    EXPECT_EQ(1u, first.GetCurrentRow());
    // A match leaves the iterator on its row, so the caller has to step on before searching again
    // or it would find row 1 once more. The step goes to row 3, past the ignored row 2.
    ASSERT_TRUE(first.GetNextParameterSet());
    EXPECT_TRUE(apd.FindNextDataAtExecParam(first, 1));
    // The value here is -100, which is SQL_LEN_DATA_AT_EXEC(0): a length of zero still counts as
    // data at execution.
    EXPECT_EQ(3u, first.GetCurrentRow());

    // Without an octet-length pointer nothing is at execution.
    apd.SqlBindCol(2, SQL_C_SLONG, 4, values.get(), nullptr, indicators.get());
    ParameterSets::Iterator again(chunked, true);
    EXPECT_FALSE(apd.FindNextDataAtExecParam(again, 2));
    // Record 5 was not bound, and asking for it throws, whereas a bound record without a match
    // just returns false.
    EXPECT_THROW(apd.FindNextDataAtExecParam(again, 5), Talvik::Support::ErrorException);
}

}  // namespace
