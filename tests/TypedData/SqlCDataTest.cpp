// Application C values and their pool.
//
// Thread check, run by hand (not in the default run):
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLENTH_BUILD_TESTS=ON
//         -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
//   cmake --build build/tsan -j3 --target value_holder_test
//   build/tsan/tests/TypedData/value_holder_test --gtest_filter='SqlCDataPoolTest.EightThreads*'
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <thread>
#include <vector>

#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;

namespace {

// Checks SqlCData, which ties an application buffer to its C type metadata, and SqlCDataPool,
// which lends such holders out and takes them back for reuse. The first tests show which fields
// survive DetachBuffer, ClearFields and SetSqlCType; the pool tests then rely on that to show that
// a reused holder looks new. Ownership moves through AutoPtr: Get hands a holder over, and Release
// empties the caller's pointer. The fixture's factory serves both classes and has to outlive them.
class SqlCDataPoolTest : public ::testing::Test {
protected:
    SqlCDataTypeUtilities m_utilities;
    // Declared after m_utilities because it keeps its address: members are built in this order and
    // destroyed in reverse.
    SqlCTypeMetadataFactory m_factory{&m_utilities};
};

TEST_F(SqlCDataPoolTest, NewValueIsCleared)
{
    SqlCData data(m_factory, SQL_C_LONG);
    EXPECT_EQ(data.GetMetadata()->GetSqlCType(), SQL_C_LONG);
    EXPECT_EQ(data.GetMetadata()->GetTDWType(), TDW_C_SLONG);
    EXPECT_EQ(data.GetBuffer(), nullptr);
    EXPECT_EQ(data.GetValuePointer(), nullptr);
    EXPECT_EQ(data.GetLength(), 0);
    EXPECT_EQ(data.GetOffset(), 0);
    EXPECT_EQ(data.GetConvertedLength(), 0);
    EXPECT_FALSE(data.IsNull());
    EXPECT_TRUE(data.IsWriteData());
    EXPECT_EQ(&data.GetFactory(), &m_factory);
    ExpectThrows<InvalidArgumentException>([&] { SqlCData bad(m_factory, 3); },
                                           "InvalidArgumentParam");
}

TEST_F(SqlCDataPoolTest, ClearFieldsAndDetachBuffer)
{
    SqlCData data(m_factory, SQL_C_CHAR);
    char buffer[16];
    data.SetBuffer(buffer);
    data.SetOffset(4);
    data.SetLength(9);
    data.SetConvertedLength(7);
    data.SetNull(true);
    data.SetWriteData(false);
    // The value pointer is the buffer plus the offset, here 4 bytes in; with no buffer it is null.
    EXPECT_EQ(data.GetValuePointer(), buffer + 4);

    // Detaching drops the buffer only; the offset, converted length and both flags stay as they
    // were.
    data.DetachBuffer();
    EXPECT_EQ(data.GetBuffer(), nullptr);
    EXPECT_EQ(data.GetOffset(), 4);
    EXPECT_EQ(data.GetConvertedLength(), 7);
    EXPECT_TRUE(data.IsNull());
    EXPECT_FALSE(data.IsWriteData());

    // The buffer is set again so that ClearFields has one to remove. It resets the other fields
    // too but leaves the length of 9 and the metadata object.
    data.SetBuffer(buffer);
    SqlCTypeMetadata* metadata = data.GetMetadata();
    data.ClearFields();
    EXPECT_EQ(data.GetBuffer(), nullptr);
    EXPECT_EQ(data.GetOffset(), 0);
    EXPECT_EQ(data.GetConvertedLength(), 0);
    EXPECT_FALSE(data.IsNull());
    EXPECT_TRUE(data.IsWriteData());
    EXPECT_EQ(data.GetLength(), 9);
    EXPECT_EQ(data.GetMetadata(), metadata);
}

TEST_F(SqlCDataPoolTest, SetSqlCTypeResetsOrReplacesMetadata)
{
    SqlCData data(m_factory, SQL_C_NUMERIC);
    SqlCTypeMetadata* metadata = data.GetMetadata();
    metadata->SetPrecision(5);
    metadata->SetPrecisionOverridden();
    metadata->SetOctetLength(77);
    data.SetOffset(3);
    // Setting the same type keeps the metadata object and puts precision back from 5 to 38, yet
    // the overridden mark and the octet length of 77 survive. The holder's offset is cleared as
    // well.
    data.SetSqlCType(SQL_C_NUMERIC);
    EXPECT_EQ(data.GetMetadata(), metadata);
    EXPECT_EQ(metadata->GetPrecision(), 38);
    EXPECT_FALSE(metadata->IsPrecisionDefault());
    EXPECT_EQ(metadata->GetOctetLength(), 77u);
    EXPECT_EQ(data.GetOffset(), 0);

    // A different type starts from fresh defaults, so the overridden mark set above is gone.
    data.SetSqlCType(SQL_C_DOUBLE);
    EXPECT_EQ(data.GetMetadata()->GetSqlCType(), SQL_C_DOUBLE);
    EXPECT_TRUE(data.GetMetadata()->IsPrecisionDefault());

    SqlCTypeMetadata* before = data.GetMetadata();
    data.SetOffset(8);
    // After a refused type the old metadata is still in place, but the offset has gone from 8 to
    // 0: a failed call does not leave the holder unchanged.
    ExpectThrows<InvalidArgumentException>([&] { data.SetSqlCType(12); }, "InvalidArgumentParam");
    EXPECT_EQ(data.GetMetadata(), before);
    EXPECT_EQ(data.GetMetadata()->GetSqlCType(), SQL_C_DOUBLE);
    EXPECT_EQ(data.GetOffset(), 0);
}

TEST_F(SqlCDataPoolTest, PoolReusesLastReleasedFirst)
{
    SqlCDataPool pool(m_factory);
    AutoPtr<SqlCData> a = pool.Get(SQL_C_LONG);
    AutoPtr<SqlCData> b = pool.Get(SQL_C_LONG);
    ASSERT_FALSE(a.IsNull());
    // Raw pointers are kept for comparing identity later, since Release sets a and b to null.
    SqlCData* rawA = a.Get();
    SqlCData* rawB = b.Get();
    SqlCTypeMetadata* metaB = b->GetMetadata();
    char buffer[8];
    b->SetBuffer(buffer);
    b->SetOffset(2);
    b->SetConvertedLength(4);
    b->SetNull(true);
    b->SetWriteData(false);
    b->GetMetadata()->SetPrecision(9);

    pool.Release(a);
    // b goes back last, so it must be the first one handed out again.
    pool.Release(b);
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(pool.GetFreeCount(), 2u);

    AutoPtr<SqlCData> first = pool.Get(SQL_C_LONG);
    EXPECT_EQ(first.Get(), rawB);
    EXPECT_EQ(first->GetMetadata(), metaB);
    // The 9 set before the release is replaced by the SQL_C_LONG default of 0.
    EXPECT_EQ(first->GetMetadata()->GetPrecision(), 0);
    EXPECT_EQ(first->GetBuffer(), nullptr);
    EXPECT_EQ(first->GetOffset(), 0);
    EXPECT_EQ(first->GetConvertedLength(), 0);
    EXPECT_FALSE(first->IsNull());
    EXPECT_TRUE(first->IsWriteData());

    // Free holders are not sorted by type: the one that held a long is given a new type and handed
    // out.
    AutoPtr<SqlCData> second = pool.Get(SQL_C_WCHAR);
    EXPECT_EQ(second.Get(), rawA);
    EXPECT_EQ(second->GetMetadata()->GetSqlCType(), SQL_C_WCHAR);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
}

TEST_F(SqlCDataPoolTest, FailedReuseDeletesTheHolder)
{
    SqlCDataPool pool(m_factory);
    AutoPtr<SqlCData> a = pool.Get(SQL_C_LONG);
    pool.Release(a);
    // The free holder is taken out before its type is changed, so when that throws, it is deleted
    // and the count drops from 1 to 0. The second call below finds the pool empty and fails while
    // making a new holder.
    ExpectThrows<InvalidArgumentException>([&] { pool.Get(3); }, "InvalidArgumentParam");
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    ExpectThrows<InvalidArgumentException>([&] { pool.Get(3); }, "InvalidArgumentParam");
}

TEST_F(SqlCDataPoolTest, PoolDeletesReleasedHoldersAndRefusesNull)
{
    {
        // AddressSanitizer's leak check sees anything the pool forgets.
        SqlCDataPool pool(m_factory);
        // Each turn reuses the holder released the turn before, so the pool ends the scope owning
        // one holder that it must delete.
        for (int16_t type : {SQL_C_CHAR, SQL_C_TIMESTAMP, SQL_C_INTERVAL_DAY_TO_SECOND}) {
            AutoPtr<SqlCData> data = pool.Get(type);
            pool.Release(data);
        }
    }
    SqlCDataPool pool(m_factory);
    AutoPtr<SqlCData> none;
    // EXPECT_DEATH runs the statement in a child process and matches its error output against a
    // regular expression, hence the escaped parentheses.
    EXPECT_DEATH(pool.Release(none), "!in_data.IsNull\\(\\)");
    EXPECT_DEATH(SqlCDataPool(), "s_instance");
}

TEST_F(SqlCDataPoolTest, EightThreadsGetAndRelease)
{
    SqlCDataPool pool(m_factory);
    const int16_t types[] = {SQL_C_LONG, SQL_C_CHAR, SQL_C_DOUBLE, SQL_C_TYPE_DATE};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; pool and types can be
        // references because the threads are joined before either goes out of scope.
        threads.emplace_back([&pool, &types, t] {
            for (int i = 0; i < 400; ++i) {
                int16_t type = types[(t + i) % 4];
                AutoPtr<SqlCData> a = pool.Get(type);
                AutoPtr<SqlCData> b = pool.Get(types[i % 4]);
                // A holder lent to two threads at once could be given another type between Get and
                // this check.
                if (a->GetMetadata()->GetSqlCType() != type)
                    ADD_FAILURE() << "wrong type";
                a->SetOffset(i);
                pool.Release(b);
                pool.Release(a);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A thread holds two holders at a time, so at least 2 must have been made. New ones are made
    // only when none is free, so eight threads can never need more than 16.
    EXPECT_GE(pool.GetFreeCount(), 2u);
    EXPECT_LE(pool.GetFreeCount(), 16u);
}

}  // namespace
