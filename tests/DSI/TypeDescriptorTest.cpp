// Type descriptors: field sizes, layout checks with their exact texts, and
// every standard descriptor against the value types it describes (offsets
// and sizes as the compiler lays them out, on either word size).
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ServerSemantics.h"
#include "TypeDescriptor.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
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

namespace {

using namespace Talvik::DSI;
using Talvik::Support::SqlTypeMetadata;
using Talvik::Support::SqlTypeMetadataFactory;

// Turns a call's outcome into a text that can be compared: the message of the exception, or "no
// failure" when the call returns. Only std::runtime_error and what derives from it is caught; any
// other exception passes through and fails the test, so a wrong kind of error is not mistaken for
// the expected one.
std::string What(const std::function<void()>& in_call)
{
    try {
        in_call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no failure";
}

// "type@offset+size ..." of a field list.
std::string Text(const std::vector<Field>& in_fields)
{
    // Comparing these texts checks type, offset, size and the order of the fields in one step, and
    // a mismatch prints both lists in readable form.
    std::string text;
    for (const Field& f : in_fields)
        text += std::to_string(f.m_type) + "@" + std::to_string(f.m_offset) + "+" + std::to_string(f.m_size) + " ";
    return text;
}

// Takes offset and size from a real object, so the expected fields follow the compiler's layout.
// in_member must be a member of in_value itself, as a copy would give a meaningless distance. For
// an array member, sizeof(M) is the whole array: Data4 of a GUID counts as one field of 8 bytes.
template <class T, class M>
Field At(const T& in_value, const M& in_member, Field::FieldType in_type)
{
    const size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(&in_member) -
                                              reinterpret_cast<const char*>(&in_value));
    return Field(in_type, static_cast<unsigned>(offset), static_cast<unsigned>(sizeof(M)));
}

std::unique_ptr<SqlTypeMetadata> Metadata(int16_t in_sqlType, bool in_unsigned = false)
{
    return std::unique_ptr<SqlTypeMetadata>(
        SqlTypeMetadataFactory().CreateNewSqlTypeMetadata(in_sqlType, in_unsigned, Talvik::Support::TDW_BUFFER_OWNED));
}

TEST(TypeDescriptorTest, FieldSizesAndColumnTypes)
{
    // A kind with a size of its own ignores the size passed in, so 99 becomes 4 here; the two byte
    // kinds have none and keep the 99.
    EXPECT_EQ(4u, Field(Field::FIELD_INT32, 8, 99).m_size);
    EXPECT_EQ(99u, Field(Field::FIELD_BYTES, 8, 99).m_size);
    EXPECT_EQ(99u, Field(Field::FIELD_VAR_BYTES, 8, 99).m_size);
    // Both tables are indexed by the numeric value of the field kind, so they depend on the order
    // of the enumeration. There are ten sizes, as the two byte kinds take theirs from the caller,
    // but twelve column types, where those two kinds map to 0. A new kind needs an entry in the
    // right place.
    const unsigned sizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 8, 4};
    const int colTypes[] = {1, 6, 2, 7, 3, 8, 4, 9, 5, 10, 0, 0};
    for (int t = 0; t <= Field::FIELD_VAR_BYTES; ++t) {
        const Field::FieldType type = static_cast<Field::FieldType>(t);
        if (t < Field::FIELD_BYTES) {
            EXPECT_EQ(sizes[t], Field(type, 0, 77).m_size) << t;
        }
        EXPECT_EQ(colTypes[t], Field::FieldTypeToColType(type)) << t;
    }
    // The column types above cover kinds 0 to 11, so 12 is the first value past the end. For -1
    // only the fact that the constructor refuses it is checked, not the text.
    EXPECT_EQ("Talvik::Field::FieldTypeToColType(): Invalid Field type.",
              What([] { Field::FieldTypeToColType(static_cast<Field::FieldType>(12)); }));
    EXPECT_NE("no failure", What([] { Field(static_cast<Field::FieldType>(-1), 0, 1); }));
}

TEST(TypeDescriptorTest, LayoutChecks)
{
    const std::string prefix = "Talvik::TypeDescriptor::TypeDescriptor(";
    const Field u8(Field::FIELD_UINT8, 0, 0);
    // A typeSize of 0 means that no size is claimed, and the size check is then left out: the
    // field ending at byte 8 passes with 0 and with 8 but fails with 6.
    struct Case {
        const char* name;
        std::vector<Field> fields;
        size_t typeSize;
        std::string failure;  // empty: accepted
    } cases[] = {
        {"empty", {}, 0, prefix + "): in_fields is empty."},
        {"unordered", {Field(Field::FIELD_UINT16, 2, 0), Field(Field::FIELD_UINT16, 0, 0)}, 4, ""},
        {"overlap", {Field(Field::FIELD_UINT32, 0, 0), Field(Field::FIELD_UINT16, 2, 0)}, 0,
         prefix + "): Fields overlap."},
        {"variable first", {Field(Field::FIELD_VAR_BYTES, 0, 4), Field(Field::FIELD_UINT8, 10, 0)}, 0,
         prefix + "): Only highest-offset field may be of type FIELD_VAR_BYTES."},
        // An overlap is reported before the variable field's place.
        {"variable overlapping", {Field(Field::FIELD_VAR_BYTES, 0, 4), Field(Field::FIELD_UINT8, 2, 0)}, 0,
         prefix + "): Fields overlap."},
        {"variable last", {u8, Field(Field::FIELD_VAR_BYTES, 1, 4)}, 0, ""},
        {"size zero", {Field(Field::FIELD_UINT32, 4, 0)}, 0, ""},
        {"size exact", {Field(Field::FIELD_UINT32, 4, 0)}, 8, ""},
        {"too small", {Field(Field::FIELD_UINT32, 4, 0)}, 6,
         prefix + "const std::vector<Field>&, size_t): in_typeSize non-zero and too small for given field(s)."},
        // The end of the highest field, not of the largest one, counts.
        {"too small two", {Field(Field::FIELD_BYTES, 0, 10), Field(Field::FIELD_UINT32, 12, 0)}, 15,
         prefix + "const std::vector<Field>&, size_t): in_typeSize non-zero and too small for given field(s)."},
        // Offset plus size beyond 32 bits does not wrap round.
        {"huge", {Field(Field::FIELD_BYTES, 0xFFFFFFF0u, 0x20)}, 16,
         prefix + "const std::vector<Field>&, size_t): in_typeSize non-zero and too small for given field(s)."},
    };
    // In the "huge" case 0xFFFFFFF0 + 0x20 is 0x100000010. Cut to 32 bits that would be 0x10, or
    // 16, which is just the typeSize given, so a sum that wrapped would let the field through. In
    // "too small two" the highest field ends at 12 + 4 = 16, one byte beyond 15, although the
    // larger field ends at 10.
    for (const Case& c : cases) {
        std::unique_ptr<TypeDescriptor> made;
        // When the constructor throws, reset is never reached and made stays null, so the checks
        // on the finished descriptor run only for accepted layouts.
        const std::string got = What([&] { made.reset(new TypeDescriptor(c.fields, c.typeSize)); });
        EXPECT_EQ(c.failure.empty() ? "no failure" : c.failure, got) << c.name;
        if (made) {
            // The fields come back in the order given. The "unordered" case, with offset 2 before
            // offset 0, would show any sorting of the stored list.
            EXPECT_EQ(Text(c.fields), Text(made->GetFields())) << c.name;
            EXPECT_EQ(c.typeSize, made->GetTypeSize());
        }
    }
    // The constructor for a single field reports its own signature and says "given field" where
    // the list form says "given field(s)". The field ends at 4 + 4 = 8, beyond the 6 claimed.
    EXPECT_EQ(prefix + "const Field&, size_t): in_typeSize non-zero and too small for given field.",
              What([] { TypeDescriptor(Field(Field::FIELD_UINT32, 4, 0), 6); }));
    const TypeDescriptor one(Field(Field::FIELD_UINT32, 4, 0), 8);
    TypeDescriptor copy = one;
    EXPECT_EQ(Text(one.GetFields()), Text(copy.GetFields()));
    EXPECT_EQ(nullptr, copy.GetValidateFunction());
}

struct StandardCase {
    int16_t sqlType;
    bool isUnsigned;
    std::vector<Field> fields;
    size_t size;
};

TEST(TypeDescriptorTest, StandardDescriptorsMatchTheValueTypes)
{
    using namespace Talvik::Support;
    // These objects serve to measure where their members lie, and their values do not matter. The
    // exception is guid, whose bytes are looked at again at the end as an example of a GUID that
    // is not valid.
    const TDWDate date{};
    const TDWTime time{};
    const TDWTimestamp ts{};
    const TDWGuid guid;
    const TDWSingleFieldInterval single{};
    const TDWYearMonthInterval ym{};
    const TDWDayHourInterval dh{};
    const TDWHourMinuteInterval hm{};
    const TDWSecondInterval sec{};
    const TDWDayMinuteInterval dm{};
    const TDWMinuteSecondInterval ms{};
    const TDWHourSecondInterval hs{};
    const TDWDaySecondInterval ds{};
    const Field::FieldType U8 = Field::FIELD_UINT8, U16 = Field::FIELD_UINT16, S16 = Field::FIELD_INT16,
                           U32 = Field::FIELD_UINT32;
    // Five interval types share this layout of one value and a sign. SECOND is not among them,
    // because it also has a fraction and so a value type of its own.
    const std::vector<Field> singleFields = {At(single, single.Value, U32), At(single, single.IsNegative, U8)};
    // The sizes of the structures come from sizeof and so include any padding at the end, which
    // the sum of the fields would miss. SQL_FLOAT is expected as a double, like SQL_DOUBLE; only
    // SQL_REAL is a float.
    const std::vector<StandardCase> cases = {
        {SQL_BIT, false, {Field(U8, 0, 1)}, 1},
        {SQL_TINYINT, true, {Field(U8, 0, 1)}, 1},
        {SQL_TINYINT, false, {Field(Field::FIELD_INT8, 0, 1)}, 1},
        {SQL_SMALLINT, false, {Field(S16, 0, 2)}, 2},
        {SQL_SMALLINT, true, {Field(U16, 0, 2)}, 2},
        {SQL_INTEGER, false, {Field(Field::FIELD_INT32, 0, 4)}, 4},
        {SQL_INTEGER, true, {Field(U32, 0, 4)}, 4},
        {SQL_BIGINT, false, {Field(Field::FIELD_INT64, 0, 8)}, 8},
        {SQL_BIGINT, true, {Field(Field::FIELD_UINT64, 0, 8)}, 8},
        {SQL_REAL, false, {Field(Field::FIELD_FLOAT, 0, sizeof(float))}, sizeof(float)},
        {SQL_FLOAT, false, {Field(Field::FIELD_DOUBLE, 0, sizeof(double))}, sizeof(double)},
        {SQL_DOUBLE, false, {Field(Field::FIELD_DOUBLE, 0, sizeof(double))}, sizeof(double)},
        {SQL_TYPE_DATE, false, {At(date, date.Year, S16), At(date, date.Month, U16), At(date, date.Day, U16)},
         sizeof(TDWDate)},
        {SQL_TYPE_TIME, false,
         {At(time, time.Hour, U16), At(time, time.Minute, U16), At(time, time.Second, U16),
          At(time, time.Fraction, U32)},
         sizeof(TDWTime)},
        {SQL_TYPE_TIMESTAMP, false,
         {At(ts, ts.Year, S16), At(ts, ts.Month, U16), At(ts, ts.Day, U16), At(ts, ts.Hour, U16),
          At(ts, ts.Minute, U16), At(ts, ts.Second, U16), At(ts, ts.Fraction, U32)},
         sizeof(TDWTimestamp)},
        // The valid flag is private: its place is probed below.
        {SQL_GUID, false,
         {At(guid, guid.Data1, U32), At(guid, guid.Data2, U16), At(guid, guid.Data3, U16),
          At(guid, guid.Data4, Field::FIELD_BYTES), Field(U8, 16, 1)},
         sizeof(TDWGuid)},
        {SQL_INTERVAL_YEAR, false, singleFields, sizeof(single)},
        {SQL_INTERVAL_MONTH, false, singleFields, sizeof(single)},
        {SQL_INTERVAL_DAY, false, singleFields, sizeof(single)},
        {SQL_INTERVAL_HOUR, false, singleFields, sizeof(single)},
        {SQL_INTERVAL_MINUTE, false, singleFields, sizeof(single)},
        {SQL_INTERVAL_YEAR_TO_MONTH, false, {At(ym, ym.Year, U32), At(ym, ym.Month, U32), At(ym, ym.IsNegative, U8)},
         sizeof(ym)},
        {SQL_INTERVAL_DAY_TO_HOUR, false, {At(dh, dh.Day, U32), At(dh, dh.Hour, U32), At(dh, dh.IsNegative, U8)},
         sizeof(dh)},
        {SQL_INTERVAL_HOUR_TO_MINUTE, false,
         {At(hm, hm.Hour, U32), At(hm, hm.Minute, U32), At(hm, hm.IsNegative, U8)}, sizeof(hm)},
        {SQL_INTERVAL_SECOND, false, {At(sec, sec.Second, U32), At(sec, sec.Fraction, U32), At(sec, sec.IsNegative, U8)},
         sizeof(sec)},
        {SQL_INTERVAL_DAY_TO_MINUTE, false,
         {At(dm, dm.Day, U32), At(dm, dm.Hour, U32), At(dm, dm.Minute, U32), At(dm, dm.IsNegative, U8)}, sizeof(dm)},
        {SQL_INTERVAL_MINUTE_TO_SECOND, false,
         {At(ms, ms.Minute, U32), At(ms, ms.Second, U32), At(ms, ms.Fraction, U32), At(ms, ms.IsNegative, U8)},
         sizeof(ms)},
        {SQL_INTERVAL_HOUR_TO_SECOND, false,
         {At(hs, hs.Hour, U32), At(hs, hs.Minute, U32), At(hs, hs.Second, U32), At(hs, hs.Fraction, U32),
          At(hs, hs.IsNegative, U8)},
         sizeof(hs)},
        {SQL_INTERVAL_DAY_TO_SECOND, false,
         {At(ds, ds.Day, U32), At(ds, ds.Hour, U32), At(ds, ds.Minute, U32), At(ds, ds.Second, U32),
          At(ds, ds.Fraction, U32), At(ds, ds.IsNegative, U8)},
         sizeof(ds)},
    };
    const ServerSemantics semantics(nullptr);
    for (const StandardCase& c : cases) {
        const auto metadata = Metadata(c.sqlType, c.isUnsigned);
        const TypeDescriptor d = TypeDescriptor::GetDescriptorForStandardType(*metadata);
        EXPECT_EQ(Text(c.fields), Text(d.GetFields())) << c.sqlType;
        EXPECT_EQ(c.size, d.GetTypeSize()) << c.sqlType;
        EXPECT_EQ(nullptr, d.GetValidateFunction());
        // ServerSemantics must describe a standard type with the same fields as the direct call,
        // so a change to one of the two paths alone is caught here.
        EXPECT_EQ(Text(d.GetFields()), Text(semantics.CreateTypeDescriptor(*metadata).GetFields()));
    }

    // The GUID's valid flag sits in the byte after its groups.
    const unsigned char data4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Four groups of 4, 2, 2 and 8 bytes end at offset 16, where the flag follows. Copying the
    // object into a byte array lets the test see the private member: 0 in the default GUID, 1 in
    // one built from values. This backs the fixed offset 16 in the table above.
    const TDWGuid valid(1, 2, 3, data4);
    unsigned char bytes[sizeof(TDWGuid)];
    std::memcpy(bytes, &guid, sizeof(bytes));
    EXPECT_EQ(0, bytes[16]);
    std::memcpy(bytes, &valid, sizeof(bytes));
    EXPECT_EQ(1, bytes[16]);
}

TEST(TypeDescriptorTest, ExactNumericDescriptorReadsTheValue)
{
    using Talvik::Support::TDWExactNumericType;
    for (int16_t type : {SQL_NUMERIC, SQL_DECIMAL}) {
        // Unlike the other fixed-size types, the exact numeric descriptor carries a validation
        // function, while its opaque pointer stays null. The 68 bytes are checked both as a number
        // and against sizeof, so a change to the value type alone is noticed.
        const TypeDescriptor d = TypeDescriptor::GetDescriptorForStandardType(*Metadata(type));
        ASSERT_EQ(18u, d.GetFields().size());
        EXPECT_EQ(68u, d.GetTypeSize());
        EXPECT_EQ(sizeof(TDWExactNumericType), d.GetTypeSize());
        EXPECT_EQ(&TDWExactNumericType::Validate, d.GetValidateFunction());
        EXPECT_EQ(nullptr, d.GetOpaque());
    }
    const TypeDescriptor d = TypeDescriptor::InitExactNumericDesc();
    // -12345678901234567890.123: words, scale 3, negative.
    const unsigned int words[3] = {0x89ABCDEFu, 0x01234567u, 0x29u};
    const TDWExactNumericType value(words, 3, 3, -1);
    unsigned char bytes[sizeof(TDWExactNumericType)];
    std::memcpy(bytes, &value, sizeof(bytes));
    // Each field read at its offset with its kind gives the value's part.
    std::vector<long long> read;
    // Walks the fields in the descriptor's order and reads each one by its stated kind, which ties
    // the descriptor to the actual bytes of a value. The bounds check comes first, so a wrong
    // offset ends the test before anything is read outside the array.
    for (const Field& f : d.GetFields()) {
        ASSERT_LE(f.m_offset + f.m_size, sizeof(bytes));
        const unsigned char* at = bytes + f.m_offset;
        // Copying with memcpy avoids assumptions about alignment. The signed kinds must be read as
        // signed: a byte 0xFF has to arrive as -1, not as 255. Any kind not listed here fails the
        // test.
        switch (f.m_type) {
        case Field::FIELD_UINT32: { uint32_t v; std::memcpy(&v, at, 4); read.push_back(v); break; }
        case Field::FIELD_INT32: { int32_t v; std::memcpy(&v, at, 4); read.push_back(v); break; }
        case Field::FIELD_UINT16: { uint16_t v; std::memcpy(&v, at, 2); read.push_back(v); break; }
        case Field::FIELD_INT8: read.push_back(static_cast<signed char>(*at)); break;
        default: FAIL() << f.m_type;
        }
    }
    // The list has 18 entries, one per field: the three words passed in, eleven further words that
    // must be zero, and four smaller parts. An uncleared word or two swapped fields with different
    // values would show as a difference.
    const std::vector<long long> expected = {0x89ABCDEF, 0x01234567, 0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             3,          -1,         0,    -3};
    EXPECT_EQ(expected, read);
    // The descriptor passes the value on to its validation function, which has to accept it; an
    // exception here would fail the test.
    d.Validate(&value, sizeof(value));
}

TEST(TypeDescriptorTest, VariableAndRejectedTypes)
{
    auto wide = Metadata(SQL_WVARCHAR);
    wide->SetLengthOrIntervalPrecision(10);
    wide->SetEncoding(Talvik::Support::ENC_UTF_16LE);
    TypeDescriptor d = TypeDescriptor::GetDescriptorForStandardType(*wide);
    // The length counts characters and the field size counts bytes: 10 characters of UTF-16 at 2
    // bytes each give 20. The type size stays 0, since a variable value has no fixed one.
    EXPECT_EQ(Text({Field(Field::FIELD_VAR_BYTES, 0, 20)}), Text(d.GetFields()));
    EXPECT_EQ(0u, d.GetTypeSize());
    wide->SetEncoding(Talvik::Support::ENC_UTF_32LE);
    wide->SetLengthOrIntervalPrecision(0x7FFFFFFF);
    // Four bytes times 2^31-1 does not fit 32 bits: clamped.
    EXPECT_EQ(0xFFFFFFFFu, TypeDescriptor::GetDescriptorForStandardType(*wide).GetFields()[0].m_size);
    auto binary = Metadata(SQL_VARBINARY);
    binary->SetLengthOrIntervalPrecision(7);
    // For binary data the length is already in bytes, so 7 stays 7.
    EXPECT_EQ(Text({Field(Field::FIELD_VAR_BYTES, 0, 7)}),
              Text(TypeDescriptor::GetDescriptorForStandardType(*binary).GetFields()));

    const std::string prefix = "Talvik::TypeDescriptor::GetDescriptorForStandardType(): ";
    // A plain SQL_INTEGER is accepted in the table of standard types, so the user data type alone
    // causes the refusal. The same goes for the data type version 2 below, which is reported with
    // the same text.
    auto user = Metadata(SQL_INTEGER);
    user->SetUserDataType(5);
    EXPECT_EQ(prefix + "Non-standard type given.", What([&] { TypeDescriptor::GetDescriptorForStandardType(*user); }));
    auto version = Metadata(SQL_INTEGER);
    version->SetDataTypeVersion(2);
    EXPECT_EQ(prefix + "Non-standard type given.",
              What([&] { TypeDescriptor::GetDescriptorForStandardType(*version); }));
    // None of these three types has a standard descriptor. Each is set on fresh INTEGER metadata,
    // which passes the check for non-standard types, so the error must come from the choice by TDW
    // type and carries the other text.
    for (auto tdw : {Talvik::Support::TDW_C_SLONG, Talvik::Support::TDW_SQL_NOTYPE, Talvik::Support::TDW_SQL_CUSTOM}) {
        auto odd = Metadata(SQL_INTEGER);
        odd->SetTDWType(tdw);
        EXPECT_EQ(prefix + "Invalid TDWType.", What([&] { TypeDescriptor::GetDescriptorForStandardType(*odd); }))
            << tdw;
    }
}

}  // namespace
