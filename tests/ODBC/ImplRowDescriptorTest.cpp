// The implementation row descriptor over column doubles: count and record
// rules, every record field at its width for each type family, and the
// write refusals.
#include <cstring>

#include "ImplDescriptorFixture.h"
#include "ImplRowDescriptor.h"
#include "ImplicitAppDescriptor.h"
#include "TestDataStore.h"

namespace odbctest {
namespace {

using Talvik::ODBC::ImplRowDescriptor;

// Runs an implementation row descriptor over fake columns and checks what its field and record
// functions return. Each test adds columns, hands their collection to PopulateRecords and then
// reads through Read or ReadString, which report a failed call together with its diagnostics. The
// descriptor consults the owner and the columns at the time of a read, so tests change bookmarks,
// the ODBC version or a column after populating and expect the next read to follow. The collection
// therefore has to stay alive as long as fields are read from it.
class ImplRowDescriptorTest : public DescriptorTest {
protected:
    // The base SetUp has to run first, because the owner and the descriptor are both built from
    // m_connection, which this class does not create.
    void SetUp() override
    {
        DescriptorTest::SetUp();
        m_owner.reset(new ImplOwner(*m_connection));
        m_ird.reset(new ImplRowDescriptor(Handle(0x2001),
                                          &m_connection->GetDiagManager().GetMessageSource(),
                                          m_connection->GetLog(), m_owner.get()));
    }
    // Teardown runs against the order of construction: the descriptor holds a raw pointer to the
    // owner and uses the connection's log and message source, so it goes first and the
    // connection's fixture last.
    void TearDown() override
    {
        m_ird.reset();
        m_owner.reset();
        DescriptorTest::TearDown();
    }

    // A field read with its returned length; the value buffer starts filled
    // with 0xAA so that a half-written SQLLEN shows.
    template <typename T>
    T Read(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLINTEGER* out_length = nullptr)
    {
        T value;
        std::memset(&value, 0xAA, sizeof(value));
        // -99 is no possible length, so a call that leaves the length unwritten is not mistaken
        // for one that returned 0.
        SQLINTEGER length = -99;
        // The buffer length is 0 because ODBC ignores it for fixed-size fields. A failed
        // expectation does not stop the test; the caller then gets the 0xAA pattern.
        EXPECT_EQ(SQL_SUCCESS, m_ird->SQLGetDescFieldW(in_record, in_field, &value, 0, &length))
            << "field " << in_field << ": " << Diag(*m_ird);
        if (out_length)
            *out_length = length;
        return value;
    }
    std::string ReadString(SQLSMALLINT in_record, SQLSMALLINT in_field)
    {
        // The size goes to SQLGetDescFieldW in bytes, hence sizeof, while SQLGetDescRecW further
        // down takes its name buffer in characters.
        SQLWCHAR buffer[64] = {0};
        EXPECT_EQ(SQL_SUCCESS,
                  m_ird->SQLGetDescFieldW(in_record, in_field, buffer, sizeof(buffer), nullptr))
            << "field " << in_field << ": " << Diag(*m_ird);
        return NarrowText(buffer);
    }

    std::unique_ptr<ImplOwner> m_owner;
    std::unique_ptr<ImplRowDescriptor> m_ird;
    // PopulateRecords gets the address of this member. It is destroyed before m_ird would be,
    // which is harmless because TearDown has already reset the descriptor.
    FakeColumns m_columns;
};

TEST_F(ImplRowDescriptorTest, CountAndRecordNumbers)
{
    SQLSMALLINT count = 0;
    // Until PopulateRecords has been called, even the count is refused, with HY007: the statement
    // is not prepared.
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ("HY007", State(*m_ird));
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(1, SQL_DESC_TYPE, &count, 0, nullptr));
    EXPECT_EQ("HY007", State(*m_ird));

    // A null collection stands for a statement without a result set. That is a different state
    // from never populated: SQL_NO_DATA, and no diagnostic record is left.
    m_ird->PopulateRecords(nullptr);
    EXPECT_EQ(SQL_NO_DATA, m_ird->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_TRUE(Records(m_ird->GetDiagManager()).empty());

    m_columns.Add(*m_connection, SQL_INTEGER, 10);
    m_columns.Add(*m_connection, SQL_VARCHAR, 20);
    m_ird->PopulateRecords(&m_columns);
    SQLINTEGER length = 0;
    EXPECT_EQ(2, Read<SQLSMALLINT>(0, SQL_DESC_COUNT, &length));
    // This 2 is sizeof(SQLSMALLINT), the length of the returned value; it equals the column count
    // above only by coincidence.
    EXPECT_EQ(2, length);
    // Records are numbered from 1, so with two columns 1 and 2 exist, and 0 does not count as a
    // record here.
    EXPECT_TRUE(m_ird->HasRecord(2));
    EXPECT_FALSE(m_ird->HasRecord(3));
    EXPECT_FALSE(m_ird->HasRecord(0));

    SQLSMALLINT type = 0;
    // A record number past the count is the end of the data, not an error, for the field function
    // and the record function alike.
    EXPECT_EQ(SQL_NO_DATA, m_ird->SQLGetDescFieldW(3, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_NO_DATA, m_ird->SQLGetDescRecW(3, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr));

    // Record 0: 07009 without bookmarks, an internal error with them; the
    // record function always answers 07009.
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(0, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", State(*m_ird));
    m_owner->SetBookmarks(SQL_UB_VARIABLE);
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(0, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ("HY000", State(*m_ird));
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescRecW(0, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", State(*m_ird));

    // Unknown and unsupported header fields.
    SQLULEN size = 0;
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(0, SQL_DESC_ARRAY_SIZE, &size, 0, nullptr));
    EXPECT_EQ("HY091", State(*m_ird));
    // Record 1 exists, so it is the field identifier alone that is refused.
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(1, 999, &size, 0, nullptr));
    EXPECT_EQ("HY091", State(*m_ird));

    // Reset leads back to the unprepared state with HY007, not to the SQL_NO_DATA state of a null
    // collection.
    m_ird->Reset();
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ("HY007", State(*m_ird));
}

TEST_F(ImplRowDescriptorTest, OnlyTheTwoHeaderPointersAreWritable)
{
    m_columns.Add(*m_connection, SQL_INTEGER, 10);
    m_ird->PopulateRecords(&m_columns);
    SQLULEN processed = 0;
    // The descriptor keeps the application's address and must give back the same pointer; these
    // calls do not need the pointed-to variables to hold anything.
    EXPECT_EQ(SQL_SUCCESS, m_ird->SQLSetDescFieldW(0, SQL_DESC_ROWS_PROCESSED_PTR, &processed, 0));
    EXPECT_EQ(&processed, Read<SQLULEN*>(0, SQL_DESC_ROWS_PROCESSED_PTR));
    SQLUSMALLINT statuses[2];
    EXPECT_EQ(SQL_SUCCESS, m_ird->SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, statuses, 0));
    EXPECT_EQ(statuses, Read<SQLUSMALLINT*>(0, SQL_DESC_ARRAY_STATUS_PTR));

    // The list mixes header fields, record fields and an unknown identifier. 999 gives HY016 here
    // but HY091 on a read, so a write is refused before the identifier is judged.
    const SQLSMALLINT refused[] = {SQL_DESC_COUNT, SQL_DESC_ALLOC_TYPE, SQL_DESC_ARRAY_SIZE,
                                   SQL_DESC_NAME, SQL_DESC_TYPE, SQL_DESC_CONCISE_TYPE,
                                   SQL_DESC_OCTET_LENGTH, SQL_DESC_UNNAMED, 999};
    for (SQLSMALLINT field : refused) {
        EXPECT_EQ(SQL_ERROR, m_ird->SQLSetDescFieldW(1, field, IntArg(1), 0)) << field;
        EXPECT_EQ("HY016", State(*m_ird)) << field;
    }
    EXPECT_EQ(SQL_ERROR, m_ird->SQLSetDescRec(1, SQL_INTEGER, 0, 4, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ("HY016", State(*m_ird));
    // The source is a valid application descriptor of another owner, so the refusal is due to the
    // target being an implementation row descriptor.
    TestOwner other(*m_connection);
    EXPECT_EQ(SQL_ERROR, m_ird->SQLCopyDesc(&other.ImplicitAPD()));
    EXPECT_EQ("HY016", State(*m_ird));
    EXPECT_EQ(1, Read<SQLSMALLINT>(0, SQL_DESC_COUNT));
}

struct FieldCase {
    const char* what;
    SQLSMALLINT sqlType;
    uint32_t size;
    // Date, time and interval types are split: SQL_TYPE_DATE is the concise type, SQL_DATETIME the
    // type and SQL_CODE_DATE the code. For other families concise and type agree and the code is
    // 0.
    SQLSMALLINT concise, type, code;
    SQLLEN octetLength;   // also SQL_COLUMN_LENGTH
    SQLULEN length;
    SQLSMALLINT precision, scale;
    // Equal to the column size in the rows below, except for the interval, which gives 2 for a
    // size of 25.
    SQLINTEGER columnPrecision;  // also SQL_DESC_DATETIME_INTERVAL_PRECISION
    SQLLEN displaySize;  // the metadata's display size of the column size
    SQLSMALLINT fixedPrecScale;
    // 10 for exact numbers, 2 where the precision counts bits, 0 for types that are not numeric.
    SQLINTEGER radix;
};

TEST_F(ImplRowDescriptorTest, RecordFieldsOfEveryTypeFamily)
{
    // Some values to trace: NUMERIC(10,2) takes 12 octets, ten digits plus sign and point.
    // WVARCHAR(10) takes 20, two bytes a character. VARBINARY(20) displays as 40 hexadecimal
    // digits. DOUBLE has a precision of 53 bits but a column precision of 15 digits. The length
    // 65535 does not fit a signed 16-bit precision, so SQL_DESC_PRECISION is 0 there.
    const FieldCase cases[] = {
        {"INTEGER", SQL_INTEGER, 10, SQL_INTEGER, SQL_INTEGER, 0, 4, 10, 10, 0, 10, 11, 0, 10},
        {"DOUBLE", SQL_DOUBLE, 15, SQL_DOUBLE, SQL_DOUBLE, 0, 8, 15, 53, 0, 15, 24, 0, 2},
        {"NUMERIC(10,2)", SQL_NUMERIC, 10, SQL_NUMERIC, SQL_NUMERIC, 0, 12, 10, 10, 2, 10, 12, 0, 10},
        {"CHAR(10)", SQL_CHAR, 10, SQL_CHAR, SQL_CHAR, 0, 10, 10, 10, 0, 10, 10, 0, 0},
        {"WVARCHAR(10)", SQL_WVARCHAR, 10, SQL_WVARCHAR, SQL_WVARCHAR, 0, 20, 10, 10, 0, 10, 10, 0, 0},
        {"VARCHAR(65535)", SQL_VARCHAR, 65535, SQL_VARCHAR, SQL_VARCHAR, 0, 65535, 65535, 0, 0, 65535, 65535, 0, 0},
        {"VARBINARY(20)", SQL_VARBINARY, 20, SQL_VARBINARY, SQL_VARBINARY, 0, 20, 20, 20, 0, 20, 40, 0, 0},
        {"DATE", SQL_TYPE_DATE, 10, SQL_TYPE_DATE, SQL_DATETIME, SQL_CODE_DATE, 6, 10, 0, 0, 10, 10, 0, 0},
        {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 29, SQL_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP, 16, 29, 6, 6, 29, 26, 0, 0},
        {"INTERVAL DAY TO SECOND", SQL_INTERVAL_DAY_TO_SECOND, 25, SQL_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL, SQL_CODE_DAY_TO_SECOND, 34, 25, 6, 6, 2, 19, 0, 0},
    };
    for (const FieldCase& c : cases) {
        FakeColumns columns;
        FakeColumn& column = columns.Add(*m_connection, c.sqlType, c.size);
        // The scale has no place in the arguments of Add, so the numeric case sets precision and
        // scale on the metadata itself.
        if (c.sqlType == SQL_NUMERIC) {
            column.GetMetadata()->SetPrecision(10);
            column.GetMetadata()->SetScale(2);
        }
        // The same descriptor is populated again without a Reset; the new collection replaces that
        // of the previous round, which no longer exists.
        m_ird->PopulateRecords(&columns);
        SCOPED_TRACE(c.what);
        SQLINTEGER length = 0;
        EXPECT_EQ(c.concise, Read<SQLSMALLINT>(1, SQL_DESC_CONCISE_TYPE, &length));
        EXPECT_EQ(2, length);
        EXPECT_EQ(c.type, Read<SQLSMALLINT>(1, SQL_DESC_TYPE));
        EXPECT_EQ(c.code, Read<SQLSMALLINT>(1, SQL_DESC_DATETIME_INTERVAL_CODE));
        // Width matters as much as value: if only 32 bits of a 64-bit SQLLEN were written, the 4
        // of INTEGER would read as 0xAAAAAAAA00000004 on a little-endian machine.
        EXPECT_EQ(c.octetLength, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH, &length));
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLLEN)), length);
        EXPECT_EQ(c.octetLength, Read<SQLLEN>(1, SQL_COLUMN_LENGTH, &length));
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLLEN)), length);
        EXPECT_EQ(c.length, Read<SQLULEN>(1, SQL_DESC_LENGTH, &length));
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLULEN)), length);
        EXPECT_EQ(c.precision, Read<SQLSMALLINT>(1, SQL_DESC_PRECISION));
        EXPECT_EQ(c.scale, Read<SQLSMALLINT>(1, SQL_DESC_SCALE));
        EXPECT_EQ(c.scale, Read<SQLSMALLINT>(1, SQL_COLUMN_SCALE));
        // The older identifier is no alias of SQL_DESC_PRECISION: it is four bytes wide and can
        // hold the 65535 that the two-byte field gives as 0.
        EXPECT_EQ(c.columnPrecision, Read<SQLINTEGER>(1, SQL_COLUMN_PRECISION, &length));
        EXPECT_EQ(4, length);
        EXPECT_EQ(c.columnPrecision, Read<SQLINTEGER>(1, SQL_DESC_DATETIME_INTERVAL_PRECISION));
        EXPECT_EQ(c.displaySize, Read<SQLLEN>(1, SQL_DESC_DISPLAY_SIZE, &length));
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLLEN)), length);
        EXPECT_EQ(c.fixedPrecScale, Read<SQLSMALLINT>(1, SQL_DESC_FIXED_PREC_SCALE));
        EXPECT_EQ(c.radix, Read<SQLINTEGER>(1, SQL_DESC_NUM_PREC_RADIX));
        // Type name and encoding are compared with the column's own metadata, so the table needs
        // no expected values for them.
        EXPECT_EQ(column.GetMetadata()->GetTypeName(), talvik_wstring(ReadString(1, SQL_DESC_TYPE_NAME).c_str()));
        EXPECT_EQ(static_cast<SQLINTEGER>(column.GetMetadata()->GetEncoding()),
                  Read<SQLINTEGER>(1, Talvik::ODBC::SQL_DESC_ENCODING));
    }
}

TEST_F(ImplRowDescriptorTest, DescriptiveFieldsComeFromTheColumn)
{
    FakeColumn& column = m_columns.Add(*m_connection, SQL_VARCHAR, 30);
    column.name = talvik_wstring("price");
    column.label = talvik_wstring("Price");
    column.table = talvik_wstring("items");
    column.caseSensitive = true;
    column.autoUnique = true;
    // The next three are data-store enumerations; the descriptor must translate them into the ODBC
    // constants expected below.
    column.nullable = Talvik::DSI::DSI_NO_NULLS;
    column.updatable = Talvik::DSI::DSI_READ_ONLY;
    column.searchable = Talvik::DSI::DSI_PRED_CHAR;
    m_ird->PopulateRecords(&m_columns);

    EXPECT_EQ("price", ReadString(1, SQL_DESC_NAME));
    EXPECT_EQ("price", ReadString(1, SQL_DESC_BASE_COLUMN_NAME));
    EXPECT_EQ("Price", ReadString(1, SQL_DESC_LABEL));
    EXPECT_EQ("items", ReadString(1, SQL_DESC_TABLE_NAME));
    EXPECT_EQ("items", ReadString(1, SQL_DESC_BASE_TABLE_NAME));
    // Schema and catalog are not set in this test; the values are the defaults of the fake column.
    EXPECT_EQ("public", ReadString(1, SQL_DESC_SCHEMA_NAME));
    EXPECT_EQ("cat", ReadString(1, SQL_DESC_CATALOG_NAME));
    EXPECT_EQ(1, Read<SQLINTEGER>(1, SQL_DESC_CASE_SENSITIVE));
    EXPECT_EQ(1, Read<SQLINTEGER>(1, SQL_DESC_AUTO_UNIQUE_VALUE));
    EXPECT_EQ(SQL_NO_NULLS, Read<SQLSMALLINT>(1, SQL_DESC_NULLABLE));
    EXPECT_EQ(SQL_ATTR_READONLY, Read<SQLSMALLINT>(1, SQL_DESC_UPDATABLE));
    EXPECT_EQ(SQL_PRED_CHAR, Read<SQLSMALLINT>(1, SQL_DESC_SEARCHABLE));
    EXPECT_EQ(SQL_NAMED, Read<SQLSMALLINT>(1, SQL_DESC_UNNAMED));
    EXPECT_EQ(30, Read<SQLSMALLINT>(1, SQL_DESC_PRECISION));

    // Changed after PopulateRecords, yet seen by the next read. The column still holds "price", so
    // the unnamed flag has to suppress it.
    column.unnamed = true;
    EXPECT_EQ("", ReadString(1, SQL_DESC_NAME));
    EXPECT_EQ(SQL_UNNAMED, Read<SQLSMALLINT>(1, SQL_DESC_UNNAMED));

    // A null value pointer still gives the length.
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_SUCCESS, m_ird->SQLGetDescFieldW(1, SQL_DESC_NULLABLE, nullptr, 0, &length));
    EXPECT_EQ(2, length);

    // A truncated name is a warning.
    column.unnamed = false;
    // Room for two characters and the terminator, too little for the five of "price".
    SQLWCHAR small[3];
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              m_ird->SQLGetDescFieldW(1, SQL_DESC_NAME, small, sizeof(small), &length));
    EXPECT_EQ("01004", State(*m_ird));

    // A value no ODBC answer has is an internal error naming the field.
    column.nullable = static_cast<Talvik::DSI::DSINullable>(7);
    SQLSMALLINT nullable = 0;
    EXPECT_EQ(SQL_ERROR, m_ird->SQLGetDescFieldW(1, SQL_DESC_NULLABLE, &nullable, 0, nullptr));
    EXPECT_EQ("HY000", State(*m_ird));
    EXPECT_NE(std::string::npos, Diag(*m_ird).find("SQL_DESC_NULLABLE")) << Diag(*m_ird);

    // The data-source type is an IRD field.
    column.GetMetadata()->SetDataSourceType(1043);
    EXPECT_EQ(1043, Read<SQLSMALLINT>(1, Talvik::ODBC::SQL_DESC_DATA_SOURCE_TYPE));
}

TEST_F(ImplRowDescriptorTest, OctetLengthFollowsTheDriverManagerEncoding)
{
    m_columns.Add(*m_connection, SQL_WVARCHAR, 10);
    m_columns.Add(*m_connection, SQL_CHAR, 10);
    m_columns.Add(*m_connection, SQL_INTEGER, 10);
    m_ird->PopulateRecords(&m_columns);
    // This setting is static and shared by the whole process. The checks in between are EXPECTs,
    // which do not return early, so the restore below is reached even when one fails.
    const Talvik::Support::EncodingType saved = talvik_wstring::s_driverManagerEncoding;
    talvik_wstring::s_driverManagerEncoding = Talvik::Support::ENC_UTF_16LE;
    EXPECT_EQ(20, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    talvik_wstring::s_driverManagerEncoding = Talvik::Support::ENC_UTF_32LE;
    // Ten characters at four bytes each; the same column gave 20 at two bytes each.
    EXPECT_EQ(40, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    talvik_wstring::s_driverManagerEncoding = saved;
    // A CHAR column counts one byte a character, and an integer has its fixed size.
    EXPECT_EQ(10, Read<SQLLEN>(2, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(4, Read<SQLLEN>(3, SQL_DESC_OCTET_LENGTH));
}

TEST_F(ImplRowDescriptorTest, UnknownLengthsAndVersionAdaptation)
{
    m_columns.Add(*m_connection, SQL_VARCHAR, 255);
    m_columns.Add(*m_connection, SQL_TYPE_DATE, 10);
    m_ird->PopulateRecords(&m_columns);
    EXPECT_EQ(255, Read<SQLSMALLINT>(1, SQL_DESC_PRECISION));

    g_store.lengthUnknown = true;
    // SQL_DESC_LENGTH is unsigned and cannot carry the negative SQL_NO_TOTAL, so an unknown length
    // is 0 here and SQL_NO_TOTAL in the signed fields.
    EXPECT_EQ(0u, Read<SQLULEN>(1, SQL_DESC_LENGTH));
    EXPECT_EQ(SQL_NO_TOTAL, Read<SQLLEN>(1, SQL_DESC_OCTET_LENGTH));
    EXPECT_EQ(SQL_NO_TOTAL, Read<SQLLEN>(1, SQL_COLUMN_LENGTH));
    EXPECT_EQ(SQL_NO_TOTAL, Read<SQLLEN>(1, SQL_DESC_DISPLAY_SIZE));
    EXPECT_EQ(0, Read<SQLSMALLINT>(1, SQL_DESC_PRECISION));
    g_store.lengthUnknown = false;

    EXPECT_EQ(SQL_TYPE_DATE, Read<SQLSMALLINT>(2, SQL_DESC_CONCISE_TYPE));
    // The version is set on the owner's diagnostics manager after populating. Only the concise
    // type is adapted; SQL_DATE and SQL_DATETIME share the value 9, so both reads then return the
    // same number.
    m_owner->GetDiagManager().SetODBCVersion(SQL_OV_ODBC2);
    EXPECT_EQ(SQL_DATE, Read<SQLSMALLINT>(2, SQL_DESC_CONCISE_TYPE));
    EXPECT_EQ(SQL_DATETIME, Read<SQLSMALLINT>(2, SQL_DESC_TYPE));
}

TEST_F(ImplRowDescriptorTest, GetDescRecReadsTheColumn)
{
    FakeColumn& column = m_columns.Add(*m_connection, SQL_TYPE_TIMESTAMP, 29);
    column.name = talvik_wstring("created");
    m_ird->PopulateRecords(&m_columns);
    SQLWCHAR name[16];
    SQLSMALLINT nameLength = 0, type = 0, subType = 0, precision = 0, scale = 0, nullable = 0;
    SQLLEN length;
    std::memset(&length, 0xAA, sizeof(length));
    // An ASSERT, because the lines below read output buffers that a failed call may not have
    // filled. The 16 counts characters, not bytes.
    ASSERT_EQ(SQL_SUCCESS, m_ird->SQLGetDescRecW(1, name, 16, &nameLength, &type, &subType,
                                                 &length, &precision, &scale, &nullable));
    EXPECT_EQ("created", NarrowText(name));
    // The length counts characters without the terminator.
    EXPECT_EQ(7, nameLength);
    EXPECT_EQ(SQL_DATETIME, type);
    EXPECT_EQ(SQL_CODE_TIMESTAMP, subType);
    // The size of the C timestamp structure, written at full SQLLEN width over the 0xAA filling.
    EXPECT_EQ(16, length);
    EXPECT_EQ(6, precision);
    EXPECT_EQ(6, scale);
    EXPECT_EQ(SQL_NULLABLE, nullable);
}

}  // namespace
}  // namespace odbctest
