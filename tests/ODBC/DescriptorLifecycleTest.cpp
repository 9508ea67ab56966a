// Copies between descriptors, explicit descriptors shared by statements and
// freed under them, opposite copies on two threads, and a random walk of
// descriptor calls.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "DescFieldValue.h"
#include "DescriptorFixture.h"
#include "ErrorException.h"

namespace {

using namespace odbctest;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

// Stands in for an implementation descriptor: SQL types in its records, no
// array size, bind offset, bind type or application pointers.
class SqlTypedDescriptor : public Descriptor {
public:
    SqlTypedDescriptor(Connection* in_connection, Talvik::Support::CriticalSection& in_section,
                       std::vector<int16_t> in_conciseTypes)
        : Descriptor(Handle(0x3001), &in_connection->GetDiagManager().GetMessageSource(),
                     in_connection->GetLog(), in_section, in_connection),
          m_types(std::move(in_conciseTypes))
    {
        // The count follows from the list: three types make records 1 to 3.
        m_header.m_count = static_cast<int16_t>(m_types.size());
    }
    // Each value is written in the width its field has, hence the casts on the constants. The
    // zeros and the length of 10 are the same for every record; the concise type alone differs
    // between records.
    void GetField(Talvik::Support::IWarningListener*, uint16_t in_record, int16_t in_field,
                  void* out_value, int32_t, int32_t* out_length, bool) const override
    {
        using Talvik::ODBC::WriteFieldValue;
        switch (in_field) {
        case SQL_DESC_COUNT:
        case SQL_DESC_ARRAY_STATUS_PTR:
            m_header.GetField(in_field, out_value, out_length);
            return;
        case SQL_DESC_CONCISE_TYPE:
            // Records count from 1 and the vector from 0. Record 0 would give index -1, which
            // turns into a huge size_t and makes at() throw.
            WriteFieldValue(m_types.at(in_record - 1), out_value, out_length);
            return;
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        case SQL_DESC_PRECISION:
        case SQL_DESC_SCALE:
            WriteFieldValue(static_cast<int16_t>(0), out_value, out_length);
            return;
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            WriteFieldValue(static_cast<int32_t>(0), out_value, out_length);
            return;
        case SQL_DESC_LENGTH:
        case SQL_DESC_OCTET_LENGTH:
            WriteFieldValue(static_cast<SQLLEN>(10), out_value, out_length);
            return;
        default:
            throw ErrorException(Talvik::Support::DIAG_INVALID_DSCPTR_FIELD_IDENT,
                                 Talvik::Support::ODBC_ERROR, talvik_wstring("InvalidDescFieldIdent"));
        }
    }
    void SetArrayStatusPtr(SQLUSMALLINT* in_statuses) { m_header.m_arrayStatusPtr = in_statuses; }
    void SetField(uint16_t, int16_t, void*, int32_t) override {}
    bool DynamicHasRecord(uint16_t in_record) const override
    {
        return in_record >= 1 && in_record <= m_types.size();
    }
    void CopyDesc(const Descriptor*) override {}
    void GetRecord(Talvik::Support::IWarningListener*, uint16_t, SQLWCHAR*, int16_t, int16_t*,
                   int16_t*, int16_t*, SQLLEN*, int16_t*, int16_t*, int16_t*) const override
    {
    }
    void SetRecord(uint16_t, int16_t, int16_t, SQLLEN, int16_t, int16_t, void*, SQLLEN*,
                   SQLLEN*) override
    {
    }
    void RejectReadOnlyField(int16_t) const override {}
    bool IsSupportedHeaderField(int16_t in_field) const override
    {
        // Array size, bind offset and bind type are left out, which matches GetField refusing
        // them.
        return in_field == SQL_DESC_COUNT || in_field == SQL_DESC_ARRAY_STATUS_PTR ||
               in_field == SQL_DESC_ROWS_PROCESSED_PTR;
    }

private:
    std::vector<int16_t> m_types;
};

TEST_F(DescriptorTest, CopyFromADescriptorWithoutApplicationFields)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    SQLUSMALLINT statuses[4];
    // Record 1 has a valid C type, record 2 the one that fails, and record 3 lies behind the
    // failure.
    SqlTypedDescriptor source(m_connection, owner.GetCriticalSection(),
                              {SQL_C_SLONG, SQL_VARCHAR, SQL_C_CHAR});
    source.SetArrayStatusPtr(statuses);
    // The array size of 7 and the bind type of 32 are marks: the source has neither field, so both
    // must still be there after the copy.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, IntArg(7), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, IntArg(32), 0));
    char data[4];
    // Column 5 lies above the source's count of 3, so it shows whether taking over the count
    // removes higher records.
    ard.SqlBindCol(5, SQL_C_CHAR, 4, data, nullptr, nullptr);

    // Record 2 holds a SQL type that is no C type: the copy stops there.
    EXPECT_EQ(SQL_ERROR, ard.SQLCopyDesc(&source));
    EXPECT_EQ("HY021", State(ard));
    EXPECT_NE(std::string::npos, Diag(ard).find("concise type")) << Diag(ard);
    // A failed copy is not rolled back. The header fields and record 1 have already arrived when
    // record 2 is refused, so the target is left with a mixture of both descriptors.
    EXPECT_EQ(3, Get<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT));
    EXPECT_EQ(statuses, Get<SQLUSMALLINT*>(ard, 0, SQL_DESC_ARRAY_STATUS_PTR));
    EXPECT_EQ(7u, Get<SQLULEN>(ard, 0, SQL_DESC_ARRAY_SIZE));
    EXPECT_EQ(32, Get<SQLINTEGER>(ard, 0, SQL_DESC_BIND_TYPE));
    EXPECT_EQ(SQL_C_SLONG, Get<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE));
    // The source has no data pointer, and its absence does not make the copy of record 1 fail.
    EXPECT_EQ(nullptr, Get<void*>(ard, 1, SQL_DESC_DATA_PTR));
    EXPECT_FALSE(ard.DynamicHasRecord(5));
    // Record 5 is now above the count of 3, so a read reports no data and not an error.
    EXPECT_EQ(SQL_NO_DATA, ard.SQLGetDescFieldW(5, SQL_DESC_TYPE, data, 0, nullptr));
}

TEST_F(DescriptorTest, CopyBetweenApplicationDescriptors)
{
    TestOwner owner(*m_connection);
    ExplicitAppDescriptor* target = NewExplicit();
    AppDescriptor& source = *owner.GetARD();
    SQLLEN offset = 0;
    SQLINTEGER values[3];
    SQLLEN lengths[3];
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, IntArg(3), 0));
    // The last two arguments are the octet length pointer and the indicator pointer. They get
    // different addresses here, so a copy that swapped them or used one for both would fail below.
    source.SqlBindCol(1, SQL_C_SLONG, 4, &values[1], &lengths[1], &lengths[2]);
    // The type comes before precision and scale because, by the ODBC rules, setting a numeric type
    // puts those two back to defaults. In the other order 12 and 4 would be lost.
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_NUMERIC), 0));
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(2, SQL_DESC_PRECISION, IntArg(12), 0));
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(2, SQL_DESC_SCALE, IntArg(4), 0));

    ASSERT_EQ(SQL_SUCCESS, target->SQLCopyDesc(&source)) << Diag(*target);
    EXPECT_EQ(2, Get<SQLSMALLINT>(*target, 0, SQL_DESC_COUNT));
    EXPECT_EQ(3u, Get<SQLULEN>(*target, 0, SQL_DESC_ARRAY_SIZE));
    EXPECT_EQ(&offset, Get<SQLLEN*>(*target, 0, SQL_DESC_BIND_OFFSET_PTR));
    EXPECT_EQ(static_cast<void*>(&values[1]), Get<void*>(*target, 1, SQL_DESC_DATA_PTR));
    EXPECT_EQ(&lengths[1], Get<SQLLEN*>(*target, 1, SQL_DESC_OCTET_LENGTH_PTR));
    EXPECT_EQ(&lengths[2], Get<SQLLEN*>(*target, 1, SQL_DESC_INDICATOR_PTR));
    EXPECT_EQ(4, Get<SQLLEN>(*target, 1, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(SQL_C_NUMERIC, Get<SQLSMALLINT>(*target, 2, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(12, Get<SQLSMALLINT>(*target, 2, SQL_DESC_PRECISION));
    EXPECT_EQ(4, Get<SQLSMALLINT>(*target, 2, SQL_DESC_SCALE));
    // The bookmark record went across too.
    EXPECT_TRUE(target->DynamicHasRecord(0));

    // Copying onto itself changes nothing.
    const uint64_t counter = target->GetRecordChangeCount(1);
    EXPECT_EQ(SQL_SUCCESS, target->SQLCopyDesc(target));
    EXPECT_EQ(counter, target->GetRecordChangeCount(1));

    // Into the implicit APD: no bookmark record; an inconsistent type and code
    // refuse the data pointer, which is copied last.
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(3, SQL_DESC_CONCISE_TYPE,
                                                   IntArg(SQL_C_INTERVAL_HOUR), 0));
    // The concise type has just set the code for an hour interval; zeroing the code makes the two
    // disagree. The field itself accepts this, and the conflict comes up when a data pointer is
    // set.
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(3, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(0), 0));
    // This pointer marks how far record 3 gets: if it arrives in the target although the copy
    // fails, the fields before the data pointer were copied.
    ASSERT_EQ(SQL_SUCCESS, source.SQLSetDescFieldW(3, SQL_DESC_INDICATOR_PTR, &lengths[0], 0));
    AppDescriptor& apd = *owner.GetAPD();
    EXPECT_EQ(SQL_ERROR, apd.SQLCopyDesc(&source));
    EXPECT_EQ("HY021", State(apd));
    EXPECT_FALSE(apd.DynamicHasRecord(0));
    EXPECT_EQ(&lengths[0], Get<SQLLEN*>(apd, 3, SQL_DESC_INDICATOR_PTR));
    EXPECT_EQ(0, Get<SQLSMALLINT>(apd, 3, SQL_DESC_DATETIME_INTERVAL_CODE));
    // Records before the refused one are complete, including their data pointers.
    EXPECT_EQ(static_cast<void*>(&values[1]), Get<void*>(apd, 1, SQL_DESC_DATA_PTR));
}

TEST_F(DescriptorTest, FreeingAnExplicitDescriptorGivesTheImplicitOnesBack)
{
    TestOwner first(*m_connection);
    TestOwner second(*m_connection);
    // Each descriptor binds column 1 to a variable of its own, so the data pointer read later
    // tells which descriptor is in use.
    SQLINTEGER a = 0, b = 0, c = 0;
    first.ImplicitARD().SqlBindCol(1, SQL_C_SLONG, 4, &a, nullptr, nullptr);
    second.ImplicitAPD().SqlBindCol(1, SQL_C_SLONG, 4, &b, nullptr, nullptr);

    ExplicitAppDescriptor* shared = NewExplicit();
    EXPECT_EQ(SQL_DESC_ALLOC_USER, Get<SQLSMALLINT>(*shared, 0, SQL_DESC_ALLOC_TYPE));
    EXPECT_TRUE(shared->IsExplicit());
    shared->SqlBindCol(1, SQL_C_SLONG, 4, &c, nullptr, nullptr);
    // One explicit descriptor serves as the ARD of one owner and the APD of the other, so freeing
    // it has to reach both, each in a different role.
    first.SetARD(shared);
    second.SetAPD(shared);
    shared->RegisterListener(&first);  // twice is once
    // Three registrations were made, two of them by the first owner, and they count as two
    // listeners.
    EXPECT_EQ(2u, shared->GetListenerCount());
    EXPECT_EQ(shared, first.GetARD());
    EXPECT_EQ(shared, second.GetAPD());
    // The two explicit descriptors have different identifiers.
    ExplicitAppDescriptor* other = NewExplicit();
    EXPECT_NE(0, std::memcmp(shared->GetDescriptorId(), other->GetDescriptorId(),
                             AppDescriptor::DESCRIPTOR_ID_SIZE));

    // No owner is told directly. Freeing notifies the listeners, and each owner's DropDescriptor
    // puts its implicit descriptor back.
    FreeExplicit(shared);
    EXPECT_EQ(&first.ImplicitARD(), first.GetARD());
    EXPECT_EQ(&second.ImplicitAPD(), second.GetAPD());
    // The implicit descriptors kept their own bindings while the shared one stood in for them.
    EXPECT_EQ(static_cast<void*>(&a), Get<void*>(*first.GetARD(), 1, SQL_DESC_DATA_PTR));
    EXPECT_EQ(static_cast<void*>(&b), Get<void*>(*second.GetAPD(), 1, SQL_DESC_DATA_PTR));

    // Unlisted descriptors are refused; the one left goes with the connection.
    ExplicitAppDescriptor stray(Handle(0x4001), &m_connection->GetDiagManager().GetMessageSource(),
                                m_connection->GetLog(), m_connection);
    // The stray descriptor lives on the stack and was not added to the connection's list, so the
    // refusal has to come before anything tries to delete it.
    EXPECT_THROW(m_connection->DeleteExplicitAppDescriptor(&stray), ErrorException);
    // Taking the descriptor and giving it back leaves no listener behind, so no owner is still
    // registered when it goes.
    first.SetAPD(other);
    first.SetAPD(&first.ImplicitAPD());
    EXPECT_EQ(0u, other->GetListenerCount());
}

TEST_F(DescriptorTest, OppositeCopiesOnTwoThreadsFinish)
{
    // A copy involves two descriptors. If each call locked its own target first and then its
    // source, one thread could hold left and wait for right while the other did the reverse. Such
    // a deadlock shows up as a test that does not end.
    ExplicitAppDescriptor* left = NewExplicit();
    ExplicitAppDescriptor* right = NewExplicit();
    SQLINTEGER values[4];
    for (uint16_t c = 1; c <= 3; ++c) {
        left->SqlBindCol(c, SQL_C_SLONG, 4, &values[c], nullptr, nullptr);
        // The two sides start with different types, so the first copy has something to change and
        // the comparison at the end means something.
        right->SqlBindCol(c, SQL_C_DOUBLE, 8, &values[c], nullptr, nullptr);
    }
    // PLENTH_COPY_ROUNDS raises the count for a run under ThreadSanitizer.
    const char* rounds = std::getenv("PLENTH_COPY_ROUNDS");
    // The value must be a number of at least 1. Text without a number gives 0 rounds, and then
    // left and right keep their different types and the last check fails.
    const int n = rounds ? std::atoi(rounds) : 5000;
    // Both threads add to this counter, so it is atomic. Each comparison adds 1 for a failed copy
    // and 0 for a good one.
    std::atomic<int> failures{0};
    std::thread one([&] {
        for (int i = 0; i < n; ++i)
            failures += left->SQLCopyDesc(right) != SQL_SUCCESS;
    });
    std::thread two([&] {
        for (int i = 0; i < n; ++i)
            failures += right->SQLCopyDesc(left) != SQL_SUCCESS;
    });
    // Both threads must have ended before the descriptors are read below.
    one.join();
    two.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(3, Get<SQLSMALLINT>(*left, 0, SQL_DESC_COUNT));
    EXPECT_EQ(3, Get<SQLSMALLINT>(*right, 0, SQL_DESC_COUNT));
    // Which type wins depends on timing, so the test names none. Whichever copy ran last made both
    // sides equal.
    EXPECT_EQ(Get<SQLSMALLINT>(*left, 2, SQL_DESC_CONCISE_TYPE),
              Get<SQLSMALLINT>(*right, 2, SQL_DESC_CONCISE_TYPE));
}

// The highest allocated record number, 0 when there is none above 0.
int16_t HighestRecord(const AppDescriptor& in_desc)
{
    // The list size counts the slot of record 0, so the search starts at size minus one and leaves
    // 0 out: a size of 4 tests 3, 2 and 1. Comparing with i > 1 also keeps the unsigned index from
    // wrapping when the list is empty.
    for (size_t i = in_desc.GetRecordListSize(); i > 1; --i)
        if (in_desc.DynamicHasRecord(static_cast<uint16_t>(i - 1)))
            return static_cast<int16_t>(i - 1);
    return 0;
}

TEST_F(DescriptorTest, RandomCallsKeepTheCountAtTheHighestRecord)
{
    TestOwner owner(*m_connection);
    AppDescriptor* descriptors[] = {owner.GetARD(), owner.GetAPD(), NewExplicit()};
    // The fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(44);
    // The nine entries match the random() % 9 that picks from them; change both together.
    const int16_t cTypes[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_NUMERIC,
                              SQL_C_TYPE_TIMESTAMP, SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_BINARY,
                              SQL_C_DEFAULT};
    std::vector<char> buffer(64);
    SQLLEN length = 0;
    for (int step = 0; step < 20000; ++step) {
        AppDescriptor& desc = *descriptors[random() % 3];
        // Records 0 to 8, so the bookmark record is drawn as well.
        const uint16_t record = static_cast<uint16_t>(random() % 9);
        SCOPED_TRACE(step);
        switch (random() % 9) {
        case 0:
            // Results of the single field calls are ignored on purpose: a refused call must keep
            // the count right just as an accepted one does.
            desc.SQLSetDescFieldW(record, SQL_DESC_CONCISE_TYPE, IntArg(cTypes[random() % 9]), 0);
            break;
        case 1:
            // The lengths run from -50 to 149, so invalid ones occur too. The cast comes before
            // the subtraction because the generator's values are unsigned and would wrap.
            desc.SQLSetDescFieldW(record, SQL_DESC_OCTET_LENGTH,
                                  IntArg(static_cast<intptr_t>(random() % 200) - 50), 0);
            break;
        case 2:
            desc.SQLSetDescFieldW(record, SQL_DESC_PRECISION, IntArg(random() % 40), 0);
            break;
        case 3:
            desc.SQLSetDescFieldW(record, SQL_DESC_DATA_PTR, buffer.data(), 0);
            break;
        case 4:
            try {
                desc.SqlBindCol(record, cTypes[random() % 9], 16, buffer.data(), &length, &length);
            } catch (const ErrorException&) {
                // Binding may fail for one reason here: record 0 on a descriptor that has no
                // bookmark record.
                ASSERT_TRUE(record == 0 && !desc.SupportsBookmarks());
            }
            break;
        case 5:
            desc.DropRecord(record);
            break;
        case 6:
            // Source and target may be the same descriptor. The copy must succeed each time, since
            // no step here sets an interval code apart from its type.
            ASSERT_EQ(SQL_SUCCESS, desc.SQLCopyDesc(descriptors[random() % 3])) << Diag(desc);
            break;
        case 7:
            // Resetting is kept rare, at about one step in 36, so that records can build up
            // between resets.
            if (random() % 4 == 0)
                desc.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(0), 0);
            break;
        default:
            // The run of bound records from 1 upwards can stop before the highest record but
            // cannot go past it.
            EXPECT_LE(desc.GetNumContiguousBoundRecords(), desc.GetHeader().m_count);
            break;
        }
        // All three are checked after each step, so a call that disturbs another descriptor is
        // caught too. The assertion stops the walk at the first mismatch, as later steps build on
        // that state.
        for (const AppDescriptor* d : descriptors)
            ASSERT_EQ(HighestRecord(*d), d->GetHeader().m_count);
    }
}

}  // namespace
