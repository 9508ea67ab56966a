// The descriptor field vocabulary: the static type rules, the header, the
// type rules of records, and every field identifier through SQLSetDescFieldW
// and SQLGetDescFieldW on an ARD and an APD.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "DescriptorFixture.h"
#include "DescriptorHeader.h"
#include "DescriptorHelper.h"
#include "ErrorException.h"
#include "ODBCInternalException.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

namespace {

using namespace odbctest;
using Talvik::ODBC::DescFieldType;
using Talvik::ODBC::DescriptorHeader;
using Talvik::ODBC::DescriptorHelper;
using Talvik::Support::ErrorException;

// The state key and message key of what the call throws, "" when nothing.
template <typename F>
std::string Thrown(const F& in_call)
{
    try {
        in_call();
    } catch (const ErrorException& e) {
        std::string key;
        key = e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        return std::to_string(static_cast<int>(e.GetStateKey())) + " " + key;
    }
    return "";
}

TEST(DescriptorHelperTest, TypeCodeMaps)
{
    EXPECT_EQ(SQL_TYPE_DATE, DescriptorHelper::GetConciseTypeForDatetimeSubcode(1));
    EXPECT_EQ(SQL_TYPE_TIMESTAMP, DescriptorHelper::GetConciseTypeForDatetimeSubcode(3));
    EXPECT_EQ("81 InvalidDatetimeSubcodeIdent",
              Thrown([] { DescriptorHelper::GetConciseTypeForDatetimeSubcode(4); }));
    EXPECT_EQ("81 InvalidDatetimeSubcodeIdent",
              Thrown([] { DescriptorHelper::GetConciseTypeForDatetimeSubcode(0); }));
    EXPECT_EQ(SQL_INTERVAL_YEAR, DescriptorHelper::GetConciseTypeForIntervalSubcode(1));
    EXPECT_EQ(SQL_INTERVAL_MINUTE_TO_SECOND, DescriptorHelper::GetConciseTypeForIntervalSubcode(13));
    EXPECT_EQ("81 InvalidIntevalSubcodeIdent",
              Thrown([] { DescriptorHelper::GetConciseTypeForIntervalSubcode(14); }));

    const struct {
        int16_t concise, type, code;
    } cases[] = {
        {9, 9, 1},     {10, 9, 2},     {11, 9, 3},   {91, 9, 1},  {92, 9, 2}, {93, 9, 3},
        {101, 10, 1},  {103, 10, 3},   {113, 10, 13}, {8, 8, 0},  {12, 12, 0}, {100, 100, 0},
        {114, 114, 0}, {-8, -8, 0},    {99, 99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.concise);
        EXPECT_EQ(c.type, DescriptorHelper::GetDescTypeFromConciseType(c.concise));
        EXPECT_EQ(c.code, DescriptorHelper::GetIntervalCodeFromConciseType(c.concise));
    }
}

TEST(DescriptorHelperTest, OdbcVersionAdaptsTheDatetimeCodes)
{
    EXPECT_EQ(93, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(11, SQL_OV_ODBC3));
    EXPECT_EQ(91, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(9, SQL_OV_ODBC3_80));
    EXPECT_EQ(11, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, SQL_OV_ODBC2));
    EXPECT_EQ(10, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(92, SQL_OV_ODBC2));
    EXPECT_EQ(93, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, SQL_OV_ODBC3));
    EXPECT_EQ(11, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(11, SQL_OV_ODBC2));
    EXPECT_EQ(4, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(4, SQL_OV_ODBC2));
    EXPECT_EQ("63 GenErr1", Thrown([] { DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, 4); }));
}

TEST(DescriptorHelperTest, FieldTypesStringFieldsAndNames)
{
    Talvik::Support::SqlDataTypeUtilities utilities;
    // The base utilities report every custom field as UINT32.
    EXPECT_EQ(Talvik::ODBC::DESC_FIELD_UINT32, DescriptorHelper::GetFieldType(30, utilities));
    EXPECT_EQ(Talvik::ODBC::DESC_FIELD_UNKNOWN, DescriptorHelper::GetStandardFieldType(30));
    EXPECT_EQ(Talvik::ODBC::DESC_FIELD_UINT_NATIVE, DescriptorHelper::GetFieldType(20, utilities));
    EXPECT_EQ("84 InvalidDescFieldIdent", Thrown([] {
                  DescriptorHelper::MapToDescFieldType(static_cast<Talvik::Support::AttributeType>(1));
              }));
    EXPECT_EQ("84 InvalidDescFieldIdent", Thrown([] {
                  DescriptorHelper::MapToDescFieldType(static_cast<Talvik::Support::AttributeType>(9));
              }));
    EXPECT_EQ(Talvik::ODBC::DESC_FIELD_UINT_NATIVE,
              DescriptorHelper::MapToDescFieldType(Talvik::Support::ATTR_UINT_NATIVE));

    const std::vector<int16_t> strings = {14, 15, 16, 17, 18, 22, 23, 27, 28, 29, 1011};
    for (int16_t field = -5; field < 1100; ++field)
        EXPECT_EQ(std::count(strings.begin(), strings.end(), field) == 1,
                  DescriptorHelper::IsStringField(field))
            << field;

    EXPECT_EQ(47u, DescriptorHelper::s_descFieldStrings.size());
    EXPECT_STREQ("SQL_DESC_COUNT", DescriptorHelper::GetFieldName(SQL_DESC_COUNT));
    EXPECT_STREQ("SQL_DESC_DATA_SOURCE_TYPE", DescriptorHelper::GetFieldName(16385));
    EXPECT_STREQ("Unknown FieldIdentifier", DescriptorHelper::GetFieldName(16386));
    EXPECT_STREQ("Unknown FieldIdentifier", DescriptorHelper::GetFieldName(7));
}

TEST_F(DescriptorTest, StringFieldsAreCutWithAWarningAndTheFullLength)
{
    DiagManager diagnostics(m_connection->GetDiagManager().GetMessageSource());
    SQLWCHAR buffer[4] = {0};
    int32_t length = 0;
    DescriptorHelper::ExtractStringData(&diagnostics, Talvik::Support::talvik_wstring("column_name"),
                                        sizeof(buffer), buffer, &length, false);
    EXPECT_EQ(static_cast<int32_t>(11 * sizeof(SQLWCHAR)), length);
    EXPECT_EQ('c', buffer[0]);
    EXPECT_EQ(0, buffer[3]);
    EXPECT_TRUE(diagnostics.HasWarning());
    EXPECT_EQ("01004", OneState(diagnostics));
    DescriptorHelper::ExtractStringData(nullptr, Talvik::Support::talvik_wstring("abc"), 4, buffer,
                                        &length, true);
    EXPECT_EQ(3, length);
}

TEST(DescriptorHeaderTest, DefaultsWidthsAndRefusals)
{
    DescriptorHeader header;
    int32_t width = 0;
    // A null output still reports the width.
    header.GetField(SQL_DESC_COUNT, nullptr, &width);
    EXPECT_EQ(2, width);
    header.GetField(SQL_DESC_ARRAY_SIZE, nullptr, &width);
    EXPECT_EQ(static_cast<int32_t>(sizeof(SQLULEN)), width);
    header.GetField(SQL_DESC_ROWS_PROCESSED_PTR, nullptr, &width);
    EXPECT_EQ(static_cast<int32_t>(sizeof(void*)), width);
    // SQL_DESC_BIND_TYPE is ODBC's 32-bit SQLINTEGER whatever the word size.
    header.GetField(SQL_DESC_BIND_TYPE, nullptr, &width);
    EXPECT_EQ(4, width);
    EXPECT_EQ(SQL_DESC_ALLOC_AUTO, header.m_allocType);
    EXPECT_EQ(1u, header.m_arraySize);

    int16_t count = -1;
    EXPECT_EQ("19 IllegalArgument", Thrown([&] { header.SetField(SQL_DESC_COUNT, &count); }));
    EXPECT_EQ(0, header.m_count);
    count = 0;
    EXPECT_EQ("", Thrown([&] { header.SetField(SQL_DESC_COUNT, &count); }));
    EXPECT_EQ("63 CannotSetDescAllocType",
              Thrown([&] { header.SetField(SQL_DESC_ALLOC_TYPE, &count); }));
    EXPECT_EQ("63 InvalidDescFieldIdent", Thrown([&] { header.SetField(SQL_DESC_TYPE, &count); }));
    EXPECT_EQ("63 InvalidDescFieldIdent",
              Thrown([&] { header.GetField(SQL_DESC_TYPE, nullptr, nullptr); }));
}

// ----------------------------------------------------------------------------
// Every field identifier on an ARD and an APD.

enum Permission { NONE, READ, READ_WRITE };

struct FieldCase {
    int16_t id;
    Permission permission;  // on application descriptors
    int width;              // bytes written by a read
    intptr_t value;         // what a write passes in the pointer argument
};

const int NATIVE = static_cast<int>(sizeof(SQLLEN));
const int POINTER = static_cast<int>(sizeof(void*));
const intptr_t SOME_POINTER = 0x5a5a50;

const FieldCase s_fieldCases[] = {
    {2, READ_WRITE, 2, SQL_C_SLONG},
    {3, NONE, 0, 1},
    {4, NONE, 0, 1},
    {5, NONE, 0, 1},
    {6, NONE, 0, 1},
    {8, NONE, 0, 1},
    {9, NONE, 0, 1},
    {10, NONE, 0, 1},
    {11, NONE, 0, 1},
    {12, NONE, 0, 1},
    {13, NONE, 0, 1},
    {14, NONE, 0, 1},
    {15, NONE, 0, 1},
    {16, NONE, 0, 1},
    {17, NONE, 0, 1},
    {18, NONE, 0, 1},
    {20, READ_WRITE, NATIVE, 5},
    {21, READ_WRITE, POINTER, SOME_POINTER},
    {22, NONE, 0, 1},
    {23, NONE, 0, 1},
    {24, READ_WRITE, POINTER, SOME_POINTER},
    // A SQLINTEGER for the application on every word size.
    {25, READ_WRITE, 4, 24},
    {26, READ_WRITE, 4, 5},
    {27, NONE, 0, 1},
    {28, NONE, 0, 1},
    {29, NONE, 0, 1},
    {30, NONE, 0, 1},
    {31, NONE, 0, 1},
    {32, READ, 4, 10},
    {33, NONE, 0, 1},
    {34, NONE, 0, 1},
    {35, NONE, 0, 1},
    {1001, READ_WRITE, 2, 2},
    {1002, READ_WRITE, 2, SQL_C_CHAR},
    {1003, READ_WRITE, NATIVE, 7},
    {1004, READ_WRITE, POINTER, SOME_POINTER},
    {1005, READ_WRITE, 2, 6},
    {1006, READ_WRITE, 2, 2},
    {1007, READ_WRITE, 2, 3},
    {1008, NONE, 0, 1},
    {1009, READ_WRITE, POINTER, SOME_POINTER},
    {1010, READ_WRITE, POINTER, SOME_POINTER},
    {1011, NONE, 0, 1},
    {1012, NONE, 0, 1},
    {1013, READ_WRITE, NATIVE, 50},
    {1099, READ, 2, 2},
    {16385, NONE, 0, 1},
    {16386, READ_WRITE, 4, 1},
    {16387, NONE, 0, 1},
};

TEST_F(DescriptorTest, EveryFieldFollowsTheApplicationDescriptorPermissions)
{
    const unsigned char SENTINEL = 0xAB;
    for (bool ard : {true, false}) {
        for (const FieldCase& c : s_fieldCases) {
            SCOPED_TRACE(std::string(ard ? "ARD " : "APD ") + std::to_string(c.id));
            TestOwner owner(*m_connection);
            AppDescriptor& desc = ard ? *owner.GetARD() : *owner.GetAPD();
            ASSERT_EQ(SQL_SUCCESS, desc.SQLSetDescFieldW(0, SQL_DESC_COUNT, IntArg(1), 0));

            const SQLRETURN set = desc.SQLSetDescFieldW(1, c.id, IntArg(c.value), 0);
            if (c.permission == READ_WRITE) {
                EXPECT_EQ(SQL_SUCCESS, set) << Diag(desc);
            } else {
                EXPECT_EQ(SQL_ERROR, set);
                EXPECT_EQ("HY091", State(desc));
                const std::string key = c.permission == READ ? "read-only" : "identifier is not valid";
                EXPECT_NE(std::string::npos, Diag(desc).find(key)) << Diag(desc);
            }

            unsigned char buffer[24];
            std::memset(buffer, SENTINEL, sizeof(buffer));
            SQLINTEGER length = -77;
            const SQLRETURN get = desc.SQLGetDescFieldW(1, c.id, buffer, sizeof(buffer), &length);
            if (c.permission == NONE) {
                EXPECT_EQ(SQL_ERROR, get);
                EXPECT_EQ("HY091", State(desc));
                EXPECT_EQ(-77, length);
                for (unsigned char b : buffer)
                    ASSERT_EQ(SENTINEL, b);
                continue;
            }
            ASSERT_EQ(SQL_SUCCESS, get) << Diag(desc);
            EXPECT_EQ(c.width, length);
            for (size_t i = static_cast<size_t>(c.width); i < sizeof(buffer); ++i)
                ASSERT_EQ(SENTINEL, buffer[i]) << "byte " << i;
            if (c.permission == READ_WRITE) {
                // The value comes back at the field's width.
                intptr_t read = 0;
                if (c.width == 2) {
                    int16_t v;
                    std::memcpy(&v, buffer, 2);
                    read = v;
                } else if (c.width == 4) {
                    int32_t v;
                    std::memcpy(&v, buffer, 4);
                    read = v;
                } else {
                    std::memcpy(&read, buffer, sizeof(read));
                }
                EXPECT_EQ(c.value, read);
            }
        }
    }
}

// ----------------------------------------------------------------------------
// How SQL_DESC_TYPE, SQL_DESC_CONCISE_TYPE and the code set one another.

struct TypeFields {
    int16_t type = 0, concise = 0, code = 0;
};

TypeFields ReadTypes(AppDescriptor& io_desc, SQLSMALLINT in_record)
{
    TypeFields out;
    EXPECT_EQ(SQL_SUCCESS, io_desc.SQLGetDescFieldW(in_record, SQL_DESC_TYPE, &out.type, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS,
              io_desc.SQLGetDescFieldW(in_record, SQL_DESC_CONCISE_TYPE, &out.concise, 0, nullptr));
    EXPECT_EQ(SQL_SUCCESS, io_desc.SQLGetDescFieldW(in_record, SQL_DESC_DATETIME_INTERVAL_CODE,
                                                    &out.code, 0, nullptr));
    return out;
}

TEST_F(DescriptorTest, TypeAndCodeSetOneAnother)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();

    // SQL_INTERVAL needs its code first.
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(1, SQL_DESC_TYPE, IntArg(SQL_INTERVAL), 0));
    EXPECT_EQ("HY021", State(ard));
    EXPECT_NE(std::string::npos, Diag(ard).find("interval code")) << Diag(ard);
    TypeFields t = ReadTypes(ard, 1);
    EXPECT_EQ(SQL_C_DEFAULT, t.type);
    EXPECT_EQ(0, t.code);
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(3), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_TYPE, IntArg(SQL_INTERVAL), 0));
    t = ReadTypes(ard, 1);
    EXPECT_EQ(SQL_INTERVAL, t.type);
    EXPECT_EQ(SQL_C_INTERVAL_DAY, t.concise);
    EXPECT_EQ(3, t.code);

    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(2), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_TYPE, IntArg(SQL_DATETIME), 0));
    t = ReadTypes(ard, 2);
    EXPECT_EQ(SQL_DATETIME, t.type);
    EXPECT_EQ(SQL_C_TYPE_TIME, t.concise);
    EXPECT_EQ(2, t.code);
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(4), 0));
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(2, SQL_DESC_TYPE, IntArg(SQL_DATETIME), 0));
    EXPECT_NE(std::string::npos, Diag(ard).find("datetime interval code")) << Diag(ard);
    t = ReadTypes(ard, 2);
    EXPECT_EQ(SQL_DATETIME, t.type);
    EXPECT_EQ(4, t.code);

    // The ODBC 2 timestamp.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_CONCISE_TYPE, IntArg(11), 0));
    t = ReadTypes(ard, 3);
    EXPECT_EQ(SQL_DATETIME, t.type);
    EXPECT_EQ(11, t.concise);
    EXPECT_EQ(3, t.code);

    // A plain type sets the concise type too; SQL types are no C types.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(4, SQL_DESC_TYPE, IntArg(SQL_C_SLONG), 0));
    t = ReadTypes(ard, 4);
    EXPECT_EQ(SQL_C_SLONG, t.concise);
    EXPECT_EQ(0, t.code);
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(4, SQL_DESC_TYPE, IntArg(SQL_VARCHAR), 0));
    EXPECT_EQ("HY021", State(ard));
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(4, SQL_DESC_CONCISE_TYPE, IntArg(SQL_VARCHAR), 0));
    EXPECT_EQ("HY021", State(ard));
    EXPECT_NE(std::string::npos, Diag(ard).find("concise type")) << Diag(ard);
    t = ReadTypes(ard, 4);
    EXPECT_EQ(SQL_C_SLONG, t.concise);
}

TEST_F(DescriptorTest, ConsistencyCheckRunsWhenTheDataPointerIsSet)
{
    TestOwner owner(*m_connection);
    AppDescriptor& ard = *owner.GetARD();
    char data[8];
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_INTERVAL_DAY), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0));
    // The unchecked code clears the binding; the pointer is then refused.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(1, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(0), 0));
    void* pointer = data;
    EXPECT_EQ(SQL_SUCCESS, ard.SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &pointer, 0, nullptr));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, data, 0));
    EXPECT_EQ("HY021", State(ard));
    EXPECT_NE(std::string::npos, Diag(ard).find("interval code")) << Diag(ard);
    EXPECT_EQ(SQL_SUCCESS, ard.SQLGetDescFieldW(1, SQL_DESC_DATA_PTR, &pointer, 0, nullptr));
    EXPECT_EQ(nullptr, pointer);

    // A datetime type with a bad code.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_TYPE_DATE), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(2, SQL_DESC_DATETIME_INTERVAL_CODE, IntArg(7), 0));
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(2, SQL_DESC_DATA_PTR, data, 0));
    EXPECT_NE(std::string::npos, Diag(ard).find("datetime interval code")) << Diag(ard);

    // The metadata's own check: a negative precision of SQL_C_NUMERIC is HY104.
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_CONCISE_TYPE, IntArg(SQL_C_NUMERIC), 0));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_PRECISION, IntArg(-3), 0));
    EXPECT_EQ(SQL_ERROR, ard.SQLSetDescFieldW(3, SQL_DESC_DATA_PTR, data, 0));
    EXPECT_EQ("HY104", State(ard));
    ASSERT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_PRECISION, IntArg(10), 0));
    EXPECT_EQ(SQL_SUCCESS, ard.SQLSetDescFieldW(3, SQL_DESC_DATA_PTR, data, 0));
}

}  // namespace
