// SQL value holders, their factory, and the string and trimmer readers of
// character values.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <random>
#include <typeinfo>
#include <vector>

#include "RightTrimmer.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlVarLengthType.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"
#include "talvik_wstring.h"

using namespace Talvik::Support;
using tdw_test::ExpectThrows;
using tdw_test::U8;

namespace {

// The utilities are declared before the metadata factory that takes their address, and the fixture
// outlives the holders that the tests create.
class SqlDataTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_metadataFactory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlDataFactory m_factory;
    // Holders keep a pointer to their metadata and do not copy it, as ExpectFixed checks through
    // GetMetadata, so the metadata is kept here until the test ends.
    std::vector<AutoPtr<SqlTypeMetadata>> m_metadata;

    // The returned pointer is borrowed. It stays valid when later calls grow the vector, because
    // only the owning pointers are relocated.
    SqlTypeMetadata* Meta(int16_t in_type, bool in_unsigned = false,
                          TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
    {
        m_metadata.emplace_back(
            m_metadataFactory.CreateNewSqlTypeMetadata(in_type, in_unsigned, in_ownership));
        return m_metadata.back().Get();
    }

    // The length is set before any holder exists, because an owned holder reads it in its
    // constructor to choose its first capacity.
    SqlTypeMetadata* VarChar(uint32_t in_length, TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
    {
        SqlTypeMetadata* m = Meta(SQL_VARCHAR, false, in_ownership);
        m->SetLengthOrIntervalPrecision(in_length);
        return m;
    }

    // A fixed holder of T, of T's size, holding T's default.
    template <typename T>
    void ExpectFixed(int16_t in_type, bool in_unsigned, TDWType in_tdw)
    {
        SqlTypeMetadata* m = Meta(in_type, in_unsigned);
        // A failed ASSERT leaves only this helper, so the remaining types of the calling test are
        // still checked.
        ASSERT_EQ(m->GetTDWType(), in_tdw) << in_type;
        AutoPtr<SqlData> data = m_factory.CreateNewSqlData(*m);
        auto* fixed = dynamic_cast<SqlFixedLengthType<T>*>(data.Get());
        // typeid on a reference to a polymorphic object gives the dynamic type, so a failure names
        // the holder that was really built.
        const SqlData& held = *data;
        ASSERT_NE(fixed, nullptr) << "SQL type " << in_type << " holder " << typeid(held).name();
        EXPECT_EQ(data->GetLength(), sizeof(T)) << in_type;
        // The buffer is the value inside the holder, not a separate allocation, so writing through
        // GetBuffer changes what GetValue returns.
        EXPECT_EQ(data->GetBuffer(), static_cast<void*>(&fixed->GetValue()));
        EXPECT_TRUE(fixed->GetValue() == T()) << in_type;
        EXPECT_EQ(data->GetConvertedLength(), 0u);
        EXPECT_FALSE(data->IsNull());
        EXPECT_EQ(data->GetMetadata(), m);
    }
};

// For integers the unsigned flag picks both the type number and the C++ type: SQL_TINYINT gives
// signed char with false and unsigned char with true.
TEST_F(SqlDataTest, FactoryGivesFixedHolderByType)
{
    // SQL_BIT is held as unsigned char even though the unsigned flag is false.
    ExpectFixed<unsigned char>(SQL_BIT, false, TDW_SQL_BIT);
    ExpectFixed<signed char>(SQL_TINYINT, false, TDW_SQL_STINYINT);
    ExpectFixed<unsigned char>(SQL_TINYINT, true, TDW_SQL_UTINYINT);
    ExpectFixed<short>(SQL_SMALLINT, false, TDW_SQL_SSMALLINT);
    ExpectFixed<unsigned short>(SQL_SMALLINT, true, TDW_SQL_USMALLINT);
    ExpectFixed<int>(SQL_INTEGER, false, TDW_SQL_SINTEGER);
    ExpectFixed<unsigned int>(SQL_INTEGER, true, TDW_SQL_UINTEGER);
    ExpectFixed<long long>(SQL_BIGINT, false, TDW_SQL_SBIGINT);
    ExpectFixed<unsigned long long>(SQL_BIGINT, true, TDW_SQL_UBIGINT);
    ExpectFixed<float>(SQL_REAL, false, TDW_SQL_REAL);
    // SQL_FLOAT is held as a double, like SQL_DOUBLE; only SQL_REAL gets a float.
    ExpectFixed<double>(SQL_FLOAT, false, TDW_SQL_FLOAT);
    ExpectFixed<double>(SQL_DOUBLE, false, TDW_SQL_DOUBLE);
    ExpectFixed<TDWExactNumericType>(SQL_NUMERIC, false, TDW_SQL_NUMERIC);
    ExpectFixed<TDWExactNumericType>(SQL_DECIMAL, false, TDW_SQL_DECIMAL);
    ExpectFixed<TDWDate>(SQL_TYPE_DATE, false, TDW_SQL_TYPE_DATE);
    ExpectFixed<TDWTime>(SQL_TYPE_TIME, false, TDW_SQL_TYPE_TIME);
    ExpectFixed<TDWTimestamp>(SQL_TYPE_TIMESTAMP, false, TDW_SQL_TYPE_TIMESTAMP);
    ExpectFixed<TDWSingleFieldInterval>(SQL_INTERVAL_DAY, false, TDW_SQL_INTERVAL_DAY);
    ExpectFixed<TDWSingleFieldInterval>(SQL_INTERVAL_HOUR, false, TDW_SQL_INTERVAL_HOUR);
    ExpectFixed<TDWSingleFieldInterval>(SQL_INTERVAL_MINUTE, false, TDW_SQL_INTERVAL_MINUTE);
    ExpectFixed<TDWSingleFieldInterval>(SQL_INTERVAL_MONTH, false, TDW_SQL_INTERVAL_MONTH);
    ExpectFixed<TDWSingleFieldInterval>(SQL_INTERVAL_YEAR, false, TDW_SQL_INTERVAL_YEAR);
    ExpectFixed<TDWDayHourInterval>(SQL_INTERVAL_DAY_TO_HOUR, false, TDW_SQL_INTERVAL_DAY_TO_HOUR);
    ExpectFixed<TDWDayMinuteInterval>(SQL_INTERVAL_DAY_TO_MINUTE, false,
                                      TDW_SQL_INTERVAL_DAY_TO_MINUTE);
    ExpectFixed<TDWDaySecondInterval>(SQL_INTERVAL_DAY_TO_SECOND, false,
                                      TDW_SQL_INTERVAL_DAY_TO_SECOND);
    ExpectFixed<TDWHourMinuteInterval>(SQL_INTERVAL_HOUR_TO_MINUTE, false,
                                       TDW_SQL_INTERVAL_HOUR_TO_MINUTE);
    ExpectFixed<TDWHourSecondInterval>(SQL_INTERVAL_HOUR_TO_SECOND, false,
                                       TDW_SQL_INTERVAL_HOUR_TO_SECOND);
    ExpectFixed<TDWMinuteSecondInterval>(SQL_INTERVAL_MINUTE_TO_SECOND, false,
                                         TDW_SQL_INTERVAL_MINUTE_TO_SECOND);
    // Unlike the other single-field intervals, seconds have a holder type of their own.
    ExpectFixed<TDWSecondInterval>(SQL_INTERVAL_SECOND, false, TDW_SQL_INTERVAL_SECOND);
    ExpectFixed<TDWYearMonthInterval>(SQL_INTERVAL_YEAR_TO_MONTH, false,
                                      TDW_SQL_INTERVAL_YEAR_TO_MONTH);
    ExpectFixed<TDWGuid>(SQL_GUID, false, TDW_SQL_GUID);
}

TEST_F(SqlDataTest, FixedHolderInitialValues)
{
    // Dates start at 1900-01-01 and not at zeros, so a holder that merely cleared its memory would
    // fail here.
    AutoPtr<SqlData> date = m_factory.CreateNewSqlData(*Meta(SQL_TYPE_DATE));
    // GetBuffer returns void*, so this cast is valid only while the factory gives SQL_TYPE_DATE a
    // TDWDate holder, which FactoryGivesFixedHolderByType checks.
    const TDWDate* d = static_cast<const TDWDate*>(date->GetBuffer());
    EXPECT_EQ(d->Year, 1900);
    EXPECT_EQ(d->Month, 1);
    EXPECT_EQ(d->Day, 1);
    AutoPtr<SqlData> ts = m_factory.CreateNewSqlData(*Meta(SQL_TYPE_TIMESTAMP));
    // A timestamp combines the 1900 start date with midnight and no fraction.
    const TDWTimestamp* t = static_cast<const TDWTimestamp*>(ts->GetBuffer());
    EXPECT_EQ(t->Year, 1900);
    EXPECT_EQ(t->Day, 1);
    EXPECT_EQ(t->Hour, 0);
    EXPECT_EQ(t->Fraction, 0u);
    AutoPtr<SqlData> num = m_factory.CreateNewSqlData(*Meta(SQL_NUMERIC));
    EXPECT_TRUE(static_cast<TDWExactNumericType*>(num->GetBuffer())->IsZero());
    AutoPtr<SqlData> sec = m_factory.CreateNewSqlData(*Meta(SQL_INTERVAL_DAY_TO_SECOND));
    const TDWDaySecondInterval* iv = static_cast<const TDWDaySecondInterval*>(sec->GetBuffer());
    // The sum covers the five fields in one check; the sign is separate and has to start as
    // positive.
    EXPECT_EQ(iv->Day + iv->Hour + iv->Minute + iv->Second + iv->Fraction, 0u);
    EXPECT_FALSE(iv->IsNegative);
}

TEST_F(SqlDataTest, FactoryGivesBufferHolderByOwnership)
{
    const int16_t types[] = {SQL_CHAR,  SQL_VARCHAR,   SQL_LONGVARCHAR, SQL_WCHAR,        SQL_WVARCHAR,
                             SQL_WLONGVARCHAR, SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY};
    for (int16_t type : types) {
        // The type alone does not decide the holder: the same nine character and binary types give
        // an owned or an attached holder depending on the ownership in the metadata.
        AutoPtr<SqlData> owned = m_factory.CreateNewSqlData(*Meta(type, false, TDW_BUFFER_OWNED));
        EXPECT_NE(dynamic_cast<SqlVarLengthOwnedType*>(owned.Get()), nullptr) << type;
        AutoPtr<SqlData> attached =
            m_factory.CreateNewSqlData(*Meta(type, false, TDW_BUFFER_ATTACHED));
        ASSERT_NE(dynamic_cast<SqlVarLengthAttachedType*>(attached.Get()), nullptr) << type;
        EXPECT_EQ(attached->GetBuffer(), nullptr);
        EXPECT_EQ(attached->GetLength(), 0u);
        // GetBuffer reads the pointer each kind stores.
        unsigned char bytes[3] = {1, 2, 3};
        // An attached holder only points at the caller's memory, here a stack array, which is why
        // the same address must come back from GetBuffer.
        attached->AttachBuffer(bytes, 3);
        EXPECT_EQ(attached->GetBuffer(), static_cast<void*>(bytes)) << type;
        // Read before TakeBuffer, which hands the array over and leaves the holder with a null
        // buffer.
        void* const ownedBytes = owned->GetBuffer();
        AutoArrayPtr<unsigned char> taken = static_cast<SqlVarLengthOwnedType&>(*owned).TakeBuffer();
        EXPECT_EQ(ownedBytes, static_cast<void*>(taken.Get())) << type;
        EXPECT_EQ(owned->GetBuffer(), nullptr) << type;
    }
    AutoPtr<SqlData> v300 = m_factory.CreateNewSqlData(*VarChar(300));
    // The declared length of 300 is above the limit for the first allocation, so the factory's
    // holder starts with 256 bytes.
    EXPECT_EQ(static_cast<SqlVarLengthOwnedType&>(*v300).GetCapacity(), 256u);
}

TEST_F(SqlDataTest, FactoryRefusesNoTypeAndCustom)
{
    SqlTypeMetadata* noType = Meta(SQL_INTEGER);
    // The metadata is made for a valid type and then renumbered, which brings the refused number
    // to the data factory without going through the metadata factory.
    noType->SetTDWType(TDW_SQL_NOTYPE);
    ExpectThrows<SupportException>([&] { m_factory.CreateNewSqlData(noType); },
                                   "SQLTDWTypeNotSupported", {"TDW_SQL_NOTYPE"});
    SqlTypeMetadata* custom = Meta(SQL_INTEGER);
    custom->SetTDWType(TDW_SQL_CUSTOM);
    ExpectThrows<SupportException>([&] { m_factory.CreateNewSqlData(custom); },
                                   "SQLTDWTypeNotSupported", {"TDW_SQL_CUSTOM"});
}

TEST_F(SqlDataTest, CustomHookComesFirst)
{
    struct Custom : SqlDataFactory {
        // The hook sees the metadata of every request. Returning nullptr declines it and lets the
        // standard choice go on; a returned holder passes to the caller, who must free it.
        SqlData* CreateNewCustomSqlData(SqlTypeMetadata* in_metadata) override
        {
            if (in_metadata->GetTDWType() != TDW_SQL_CUSTOM)
                return nullptr;
            return new SqlFixedLengthType<int>(in_metadata);
        }
    } factory;
    SqlTypeMetadata* custom = Meta(SQL_INTEGER);
    custom->SetTDWType(TDW_SQL_CUSTOM);
    // The plain factory throws for this same type number, so a result shows that the hook is asked
    // before the type is refused.
    AutoPtr<SqlData> data = factory.CreateNewSqlData(*custom);
    EXPECT_NE(dynamic_cast<SqlFixedLengthType<int>*>(data.Get()), nullptr);
    // The hook declines SQL_VARCHAR, and the standard owned holder is built as usual.
    AutoPtr<SqlData> standard = factory.CreateNewSqlData(*VarChar(4));
    EXPECT_NE(dynamic_cast<SqlVarLengthOwnedType*>(standard.Get()), nullptr);
}

TEST_F(SqlDataTest, FactoryBrokenInvariantsStop)
{
    // The cast gives the null the type of the overload that takes a pointer; the other calls pass
    // a reference.
    EXPECT_DEATH(m_factory.CreateNewSqlData(static_cast<SqlTypeMetadata*>(nullptr)), "in_metadata");
    SqlTypeMetadata* cType = Meta(SQL_INTEGER);
    // C types share the TDWType enumeration with SQL types. One of them here counts as a broken
    // invariant and stops the process, whereas TDW_SQL_NOTYPE and TDW_SQL_CUSTOM raise an
    // exception.
    cType->SetTDWType(TDW_C_SLONG);
    // The message carries the numeric value of TDW_C_SLONG, so renumbering the enumeration means
    // changing this text.
    EXPECT_DEATH(m_factory.CreateNewSqlData(cType), "Invalid enum value 13");
    SqlTypeMetadata* badOwner = VarChar(4);
    badOwner->SetBufferOwnership(static_cast<TDWBufferOwnership>(7));
    EXPECT_DEATH(m_factory.CreateNewSqlData(badOwner), "Invalid enum value 7");
    // Each buffer holder checks in its constructor that the metadata asks for its own kind of
    // ownership. The parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(SqlVarLengthOwnedType(VarChar(4, TDW_BUFFER_ATTACHED)),
                 "TDW_BUFFER_OWNED == in_metadata->GetBufferOwnership\\(\\)");
    EXPECT_DEATH(SqlVarLengthAttachedType(VarChar(4, TDW_BUFFER_OWNED)),
                 "TDW_BUFFER_ATTACHED == in_metadata->GetBufferOwnership\\(\\)");
}

TEST_F(SqlDataTest, OwnedHolderStartsAtTypeLengthUpTo256)
{
    // The first capacity is the smaller of the type length and 256: 10 stays 10, 4000 becomes 256,
    // and 0 allocates nothing.
    const struct { uint32_t length, capacity; } cases[] = {{10, 10}, {4000, 256}, {256, 256}, {0, 0}};
    for (const auto& c : cases) {
        SqlVarLengthOwnedType data(VarChar(c.length));
        EXPECT_EQ(data.GetCapacity(), c.capacity) << c.length;
        // A new holder reports its whole capacity as its length, not zero, so a caller that writes
        // fewer bytes has to call SetLength.
        EXPECT_EQ(data.GetLength(), c.capacity) << c.length;
    }
}

TEST_F(SqlDataTest, OwnedHolderGrowsByHalfStepsKeepingBytes)
{
    SqlVarLengthOwnedType data(VarChar(10));
    std::memcpy(data.GetBuffer(), "0123456789", 10);
    void* first = data.GetBuffer();
    // Shrinking to 5 and returning to 10 stays within the capacity, so the buffer must not move
    // and pointers to it remain good.
    data.SetLength(5);
    data.SetLength(10);
    EXPECT_EQ(data.GetBuffer(), first);
    EXPECT_EQ(data.GetLength(), 10u);
    // One byte over the capacity triggers a growth step: 10 times 1.5 is 15, while the length is
    // exactly the 11 asked for.
    data.SetLength(11);
    EXPECT_EQ(data.GetCapacity(), 15u);
    EXPECT_EQ(data.GetLength(), 11u);
    EXPECT_EQ(std::memcmp(data.GetBuffer(), "0123456789", 10), 0);

    // The capacity is multiplied by 1.5 until it covers the wanted length, and the fraction is
    // dropped only at the end. For 1000 it goes 256, 384, 576, 864, 1296. For 1 to 2 it goes 1.5,
    // then 2.25, giving 2. For 65535 fourteen steps give 74733.89, so 74733; rounding down at each
    // step would give 74724.
    const struct { uint32_t capacity, wanted, grown; } steps[] = {
        {256, 300, 384}, {256, 1000, 1296}, {1, 2, 2}, {2, 3, 3}, {256, 65535, 74733}};
    for (const auto& s : steps) {
        SqlVarLengthOwnedType holder(VarChar(s.capacity));
        // The expected results hold only from this starting capacity, so the case stops here if
        // the holder begins with another.
        ASSERT_EQ(holder.GetCapacity(), s.capacity);
        holder.SetLength(s.wanted);
        EXPECT_EQ(holder.GetCapacity(), s.grown) << s.capacity << " -> " << s.wanted;
        EXPECT_EQ(holder.GetLength(), s.wanted);
    }
}

TEST_F(SqlDataTest, OwnedHolderLargeGrowthIsExactWithoutCopying)
{
    SqlVarLengthOwnedType data(VarChar(256));
    std::memset(data.GetBuffer(), 'x', 256);
    // 70000 is above the 65536 limit for stepwise growth, so the capacity is exact; steps of one
    // half from 256 would have ended at 74733.
    data.SetLength(70000);
    EXPECT_EQ(data.GetCapacity(), 70000u);
    EXPECT_EQ(data.GetLength(), 70000u);
    // From 64 KiB on the buffer is allocated anew without copying: the old
    // bytes are not carried over, so nothing is asserted about them.
    EXPECT_NE(data.GetBuffer(), nullptr);

    // Multiplying a capacity of 0 never gets beyond 0, so an empty holder has to allocate the
    // wanted length directly.
    SqlVarLengthOwnedType empty(VarChar(0));
    empty.SetLength(3);
    EXPECT_EQ(empty.GetCapacity(), 3u);
}

TEST_F(SqlDataTest, OwnedHolderTakeAndSetBuffer)
{
    SqlVarLengthOwnedType data(VarChar(10));
    void* own = data.GetBuffer();
    AutoArrayPtr<unsigned char> taken = data.TakeBuffer();
    EXPECT_EQ(taken.Get(), own);
    // The array that is handed over reports the holder's capacity as its length. The two are equal
    // here, but the capacity can be larger after growth.
    EXPECT_EQ(taken.GetLength(), 10u);
    EXPECT_EQ(data.GetBuffer(), nullptr);
    EXPECT_EQ(data.GetLength(), 0u);
    EXPECT_EQ(data.GetCapacity(), 0u);
    // A holder whose buffer was taken stays usable: it behaves like an empty one and allocates
    // exactly 3 bytes.
    data.SetLength(3);
    EXPECT_EQ(data.GetCapacity(), 3u);

    AutoArrayPtr<unsigned char> eight(8);
    unsigned char* raw = eight.Get();
    // Ownership moves from the argument to the holder, which leaves eight null. The wanted length
    // of 20 is cut to the 8 bytes that the array really has.
    data.SetBuffer(eight, 20);
    EXPECT_TRUE(eight.IsNull());
    EXPECT_EQ(data.GetBuffer(), raw);
    EXPECT_EQ(data.GetCapacity(), 8u);
    EXPECT_EQ(data.GetLength(), 8u);

    // Its own buffer handed back keeps the capacity.
    AutoArrayPtr<unsigned char> same(raw, 2);
    data.SetBuffer(same, 5);
    EXPECT_EQ(data.GetCapacity(), 8u);
    EXPECT_EQ(data.GetLength(), 5u);
}

TEST_F(SqlDataTest, RandomOwnedSequenceKeepsWhatItMust)
{
    // A model of the bytes the holder must keep; AddressSanitizer checks the
    // buffer accesses.
    std::mt19937 random(1234);
    SqlVarLengthOwnedType data(VarChar(16));
    // The model holds only bytes with a known value; its size may be smaller than the holder's
    // length after a growth.
    std::vector<unsigned char> model(data.GetLength());
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<unsigned char*>(data.GetBuffer())[i] = static_cast<unsigned char>(i);
    for (int step = 0; step < 3000; ++step) {
        switch (random() % 4) {
        case 0:
        case 1: {
            // About one length in four is drawn from below 140000, which crosses the 64 KiB limit
            // in both directions; the others stay below 3000 and exercise stepwise growth and
            // shrinking.
            uint32_t n = random() % 4 == 0 ? random() % 140000 : random() % 3000;
            // Length and capacity are read before the call, because the rule for which bytes
            // survive depends on the old values.
            uint32_t before = data.GetLength();
            uint32_t capacity = data.GetCapacity();
            data.SetLength(n);
            ASSERT_EQ(data.GetLength(), n);
            ASSERT_GE(data.GetCapacity(), n);
            // Shrinking drops the tail from the model; growth by half steps keeps
            // the old bytes; growth to the exact length (from 64 KiB on or from
            // an empty buffer) allocates anew without copying.
            if (n > capacity && (n >= 65536 || capacity == 0))
                model.clear();
            else
                model.resize(n < before ? n : before);
            break;
        }
        case 2: {
            // The count can be 0, which covers handing over an empty array.
            uint32_t count = random() % 600;
            AutoArrayPtr<unsigned char> array(count);
            for (uint32_t i = 0; i < count; ++i)
                array[i] = static_cast<unsigned char>(random());
            // Copied before SetBuffer, which takes the array away from its owner.
            std::vector<unsigned char> fresh(array.Get(), array.Get() + count);
            uint32_t length = random() % 800;
            data.SetBuffer(array, length);
            // The length is limited by the array: with 600 wanted and 200 bytes given it becomes
            // 200.
            ASSERT_EQ(data.GetLength(), length < count ? length : count);
            fresh.resize(data.GetLength());
            model = fresh;
            break;
        }
        default: {
            // The taken array has the length of the capacity, so it may be longer than the model,
            // but its first bytes must be the ones the holder kept.
            AutoArrayPtr<unsigned char> taken = data.TakeBuffer();
            ASSERT_GE(taken.GetLength(), model.size());
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(taken[i], model[i]) << step;
            model.clear();
            break;
        }
        }
        // This pointer is null after TakeBuffer. The model is then empty and the length 0, so
        // neither loop below touches it.
        const unsigned char* bytes = static_cast<const unsigned char*>(data.GetBuffer());
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(bytes[i], model[i]) << "step " << step << " byte " << i;
        // Write the whole length so that the next growth has bytes to keep.
        unsigned char* writable = static_cast<unsigned char*>(data.GetBuffer());
        // Starts behind the known bytes: the new tail has no defined content until it is written
        // here, and reading it earlier would compare garbage.
        for (size_t i = model.size(); i < data.GetLength(); ++i)
            writable[i] = static_cast<unsigned char>(random());
        // The model now covers the full length again, so the next step begins with each byte
        // known.
        model.assign(writable, writable + data.GetLength());
    }
}

TEST_F(SqlDataTest, AttachedAndFixedHolderOperations)
{
    SqlVarLengthAttachedType attached(VarChar(4, TDW_BUFFER_ATTACHED));
    unsigned char bytes[4] = {'a', 'b', 'c', 'd'};
    // A length of 0 does not drop the pointer; the holder stores address and length independently.
    attached.AttachBuffer(bytes, 0);
    EXPECT_EQ(attached.GetLength(), 0u);
    EXPECT_EQ(attached.GetBuffer(), bytes);
    attached.AttachBuffer(bytes, 4);
    EXPECT_EQ(attached.GetLength(), 4u);
    ExpectThrows<InvalidOperationException>([&] { attached.SetLength(2); }, "InvalidOperation");
    // The refused call must leave the length as it was, not fail halfway.
    EXPECT_EQ(attached.GetLength(), 4u);
    // A second throw is caught by hand to reach the parameters: there are three, and the first
    // names the refused method.
    try {
        attached.SetLength(2);
        ADD_FAILURE() << "an attached buffer's length was changed";
    } catch (const InvalidOperationException& e) {
        ASSERT_EQ(e.GetMessageParams().size(), 3u);
        EXPECT_EQ(U8(e.GetMessageParams()[0]), "SetLength");
    }

    AutoPtr<SqlData> fixed = m_factory.CreateNewSqlData(*Meta(SQL_INTEGER));
    // A fixed holder ignores SetLength without an error, unlike the attached one, and still
    // reports the size of its int.
    fixed->SetLength(100);
    EXPECT_EQ(fixed->GetLength(), 4u);
    ExpectThrows<InvalidOperationException>([&] { fixed->AttachBuffer(bytes, 4); },
                                            "InvalidOperation");
    // Only the attached kind accepts foreign memory; an owned holder refuses it just as the fixed
    // one does and keeps its own buffer.
    SqlVarLengthOwnedType owned(VarChar(4));
    ExpectThrows<InvalidOperationException>([&] { owned.AttachBuffer(bytes, 4); },
                                            "InvalidOperation");
    EXPECT_NE(owned.GetBuffer(), static_cast<void*>(bytes));
}

TEST_F(SqlDataTest, StringFromCharacterValue)
{
    SqlVarLengthAttachedType narrow(VarChar(8, TDW_BUFFER_ATTACHED));
    // The bytes 0xC3 0xA9 are one character in UTF-8, so six bytes make a string of five
    // characters. There is no terminating zero, so the reader must rely on the attached length.
    unsigned char text[] = {'h', 0xC3, 0xA9, 'l', 'l', 'o'};
    narrow.AttachBuffer(text, sizeof text);
    EXPECT_EQ(U8(talvik_wstring(narrow)), "h\xC3\xA9llo");

    narrow.AttachBuffer(text, 0);
    // An empty value and a null value differ: zero bytes give an empty string that is not null,
    // even when the pointer itself is null.
    talvik_wstring empty(narrow);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.GetLength(), 0);
    narrow.AttachBuffer(nullptr, 0);
    EXPECT_FALSE(talvik_wstring(narrow).IsNull());

    narrow.AttachBuffer(text, sizeof text);
    // The text is still attached, so the null flag alone decides that the string is null.
    narrow.SetNull(true);
    EXPECT_TRUE(talvik_wstring(narrow).IsNull());

    SqlTypeMetadata* wideMeta = Meta(SQL_WVARCHAR, false, TDW_BUFFER_ATTACHED);
    // The string is decoded by the encoding in the metadata, which for wide types is the second
    // encoding given to the metadata factory.
    ASSERT_EQ(wideMeta->GetEncoding(), ENC_UTF_16LE);
    SqlVarLengthAttachedType wide(wideMeta);
    unsigned char utf16[] = {'o', 0, 'k', 0};
    // The attached length counts bytes, not characters: four bytes here for the two characters of
    // "ok".
    wide.AttachBuffer(utf16, sizeof utf16);
    EXPECT_EQ(U8(talvik_wstring(wide)), "ok");

    AutoPtr<SqlData> number = m_factory.CreateNewSqlData(*Meta(SQL_INTEGER));
    // The braces matter: with parentheses the statement would declare a new pointer named number
    // and construct no string at all.
    EXPECT_DEATH(talvik_wstring{*number}, "IsAnyCharacterType");
}

TEST_F(SqlDataTest, RightTrimOverValue)
{
    AutoPtr<RightTrimmer> trimmer(RightTrimmer::CreateRightTrimmer(ENC_UTF_8));
    SqlVarLengthAttachedType data(VarChar(8, TDW_BUFFER_ATTACHED));
    // The tab between the two spaces is trimmed as well; only "ab" remains, which gives the length
    // 2 below.
    unsigned char text[] = {'a', 'b', ' ', '\t', ' '};
    data.AttachBuffer(text, sizeof text);
    // The result is a pointer into the attached bytes with the trimmed length. Nothing is copied
    // and the value keeps its length of 5, so the result is usable only while the bytes exist.
    RightTrimmer::Result r = trimmer->RightTrim(data);
    EXPECT_EQ(r.first, text);
    EXPECT_EQ(r.second, 2u);
    EXPECT_EQ(data.GetLength(), 5u);
    // For a null value the trimmer ignores the bytes that are still attached and returns a null
    // pointer with length 0.
    data.SetNull(true);
    r = trimmer->RightTrim(data);
    EXPECT_EQ(r.first, nullptr);
    EXPECT_EQ(r.second, 0u);
}

}  // namespace
