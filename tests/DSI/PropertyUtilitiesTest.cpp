// The connection property utilities over a real base connection, and over one
// whose GetProperty throws.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "ConnectionFixture.h"
#include "DSIBinaryCollation.h"
#include "DSIColumnMetadata.h"
#include "DSIPropertyUtilities.h"
#include "DSIResultSetColumn.h"
#include "DSIUnicodeCollation.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DSI;
using namespace conntest;

namespace {

// Writes to the connection directly, past DSIPropertyUtilities, so that a test can store values
// the utility writers are not asked for, such as a lower-case y.
void SetText(IConnection& io_connection, DSIConnPropertyKey in_key, const wchar_t* in_text)
{
    io_connection.SetProperty(in_key, AttributeData::MakeNewWStringAttributeData(talvik_wstring(in_text)));
}

// The attribute type is part of what is stored: a reader that asks for another type takes its
// failure path, as the transaction check at the end of the broken-connection test shows.
void SetUInt32(IConnection& io_connection, DSIConnPropertyKey in_key, uint32_t in_value)
{
    io_connection.SetProperty(in_key, AttributeData::MakeNewUInt32AttributeData(in_value));
}

// Fails every property read.
class BrokenConnection : public TestConnection {
public:
    using TestConnection::TestConnection;
    // Only reading is broken. The message key thrown here is the text expected after the reader's
    // name in the log.
    AttributeData* GetProperty(DSIConnPropertyKey) override
    {
        throw DSIException(talvik_wstring(L"DSIConnPropNotFound"));
    }
};

}  // namespace

// The blocks share one connection and build on the values left by the block before, so reordering
// them changes what is tested.
TEST(PropertyUtilitiesTest, WritersAndReaders)
{
    ConnectionWorld w;
    TestConnection& c = *w.connection;

    // The defaults: catalogs and schemas, no procedures, read-only, no transactions.
    EXPECT_TRUE(DSIPropertyUtilities::HasCatalogSupport(&c));
    EXPECT_TRUE(DSIPropertyUtilities::HasSchemaSupport(&c));
    EXPECT_FALSE(DSIPropertyUtilities::HasStoredProcedureSupport(&c));
    EXPECT_TRUE(DSIPropertyUtilities::IsReadOnly(&c));
    EXPECT_FALSE(DSIPropertyUtilities::HasTransactionSupport(&c));

    // Turning support off stores "N" as the catalog name, which is itself a non-empty text. The
    // name alone therefore cannot explain the false answer.
    DSIPropertyUtilities::SetCatalogSupport(&c, false);
    EXPECT_FALSE(DSIPropertyUtilities::HasCatalogSupport(&c));
    EXPECT_EQ(U8(*c.GetProperty(DSI_CONN_CATALOG_NAME)->GetWStringValue()), "N");
    // This must also bring back a non-zero usage, since the check after the next write still
    // answers true with only the name replaced.
    DSIPropertyUtilities::SetCatalogSupport(&c, true);
    EXPECT_TRUE(DSIPropertyUtilities::HasCatalogSupport(&c));
    // Any non-empty catalog name counts; a zero usage does not.
    SetText(c, DSI_CONN_CATALOG_NAME, L"N");
    EXPECT_TRUE(DSIPropertyUtilities::HasCatalogSupport(&c));
    // The name is still "N" here, so the changed answer comes from the usage alone.
    SetUInt32(c, DSI_CONN_CATALOG_USAGE, 0);
    EXPECT_FALSE(DSIPropertyUtilities::HasCatalogSupport(&c));

    DSIPropertyUtilities::SetSchemaSupport(&c, false);
    EXPECT_FALSE(DSIPropertyUtilities::HasSchemaSupport(&c));
    // Switching schemas off shows up as a maximum schema name length of 0, held as a 16-bit value;
    // reading it with another getter would not fit the stored type.
    EXPECT_EQ(c.GetProperty(DSI_CONN_MAX_SCHEMA_NAME_LEN)->GetUInt16Value(), 0);
    DSIPropertyUtilities::SetSchemaSupport(&c, true);
    EXPECT_TRUE(DSIPropertyUtilities::HasSchemaSupport(&c));

    DSIPropertyUtilities::SetStoredProcedureSupport(&c, true);
    EXPECT_TRUE(DSIPropertyUtilities::HasStoredProcedureSupport(&c));
    // The writer sets the procedure term along with the support flag.
    EXPECT_EQ(U8(*c.GetProperty(DSI_CONN_PROCEDURE_TERM)->GetWStringValue()), "procedure");
    // Only the flag text changes, and the term stays set. A lower-case y does not count as yes,
    // and it is answered with false rather than an error.
    SetText(c, DSI_CONN_PROCEDURES, L"y");
    EXPECT_FALSE(DSIPropertyUtilities::HasStoredProcedureSupport(&c));

    DSIPropertyUtilities::SetReadOnly(&c, false);
    EXPECT_FALSE(DSIPropertyUtilities::IsReadOnly(&c));
    EXPECT_EQ(c.GetProperty(DSI_CONN_ACCESS_MODE)->GetUInt32Value(), 0u);
    // As with procedures, a lower-case y is not taken as yes.
    SetText(c, DSI_CONN_DATA_SOURCE_READ_ONLY, L"y");
    EXPECT_FALSE(DSIPropertyUtilities::IsReadOnly(&c));
    // The access mode makes the connection read-only by itself, although the data source text is
    // still the unaccepted y.
    SetUInt32(c, DSI_CONN_ACCESS_MODE, 1);
    EXPECT_TRUE(DSIPropertyUtilities::IsReadOnly(&c));
    DSIPropertyUtilities::SetReadOnly(&c, true);
    // The writer puts the access mode back to 0 even when it sets read-only, so the true answer
    // below rests on the data source property, not on the 1 stored before.
    EXPECT_EQ(c.GetProperty(DSI_CONN_ACCESS_MODE)->GetUInt32Value(), 0u);
    EXPECT_TRUE(DSIPropertyUtilities::IsReadOnly(&c));

    DSIPropertyUtilities::SetTransactionSupport(&c, DSI_TC_ALL);
    // Both width and value are pinned: the reader refuses a 32-bit attribute even when it holds
    // the same 2.
    EXPECT_EQ(c.GetProperty(DSI_CONN_TXN_CAPABLE)->GetType(), Talvik::Support::ATTR_UINT16);
    EXPECT_EQ(c.GetProperty(DSI_CONN_TXN_CAPABLE)->GetUInt16Value(), 2);
    EXPECT_TRUE(DSIPropertyUtilities::HasTransactionSupport(&c));
    DSIPropertyUtilities::SetTransactionSupport(&c, DSI_TC_NONE);
    EXPECT_FALSE(DSIPropertyUtilities::HasTransactionSupport(&c));
    // Covers the whole test: neither the writers nor the odd texts above may have logged an error.
    EXPECT_TRUE(w.driver.log.Of("ERROR").empty());
}

TEST(PropertyUtilitiesTest, ReadersOfABrokenConnectionLogAndFallBack)
{
    ConnectionWorld w;
    // Built on the environment of w, so its errors arrive in w.driver.log. Being declared later,
    // it is also destroyed before w.
    BrokenConnection broken(&w.environment);
    struct Reader {
        // Serves as the trace label and as the prefix the log line must carry, so it has to equal
        // the reader's own name exactly.
        const char* name;
        bool (*read)(IConnection*);
        bool fallback;
    };
    // IsReadOnly falls back to true, the restrictive answer, while the support questions fall back
    // to false. In both cases a failed read promises no ability that was not confirmed.
    const Reader readers[] = {
        {"HasCatalogSupport", &DSIPropertyUtilities::HasCatalogSupport, false},
        {"HasSchemaSupport", &DSIPropertyUtilities::HasSchemaSupport, false},
        {"HasStoredProcedureSupport", &DSIPropertyUtilities::HasStoredProcedureSupport, false},
        {"HasTransactionSupport", &DSIPropertyUtilities::HasTransactionSupport, false},
        {"IsReadOnly", &DSIPropertyUtilities::IsReadOnly, true},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        // The log is shared by the whole loop; without clearing it, the count of one error would
        // fail from the second reader on.
        w.driver.log.lines.clear();
        EXPECT_EQ(r.read(&broken), r.fallback);
        ASSERT_EQ(w.driver.log.Of("ERROR").size(), 1u);
        // For the first row the full line is "ERROR HasCatalogSupport: DSIConnPropNotFound".
        EXPECT_EQ(w.driver.log.Of("ERROR")[0], std::string("ERROR ") + r.name + ": DSIConnPropNotFound");
    }
    // A property of the wrong type fails the same way.
    ConnectionWorld ok;
    // The value 2 would mean support if stored as 16 bits, as the test above shows, so the failure
    // can come only from the type.
    ok.connection->SetProperty(DSI_CONN_TXN_CAPABLE, AttributeData::MakeNewUInt32AttributeData(2));
    EXPECT_FALSE(DSIPropertyUtilities::HasTransactionSupport(ok.connection.get()));
    EXPECT_EQ(ok.driver.log.Of("ERROR").size(), 1u);
}

TEST(PropertyUtilitiesDeathTest, BrokenInvariants)
{
    // Each death statement runs in a child process, so the abort does not end the test run. The
    // text is matched against the asserted expression, and renaming the parameter would break the
    // match.
    EXPECT_DEATH(DSIPropertyUtilities::HasSchemaSupport(nullptr), "NULL != in_connection");
    EXPECT_DEATH(DSIPropertyUtilities::SetReadOnly(nullptr, true), "NULL != in_connection");
    ConnectionWorld w;
    // 5 is not an accepted level, and the assertion stops the process before the value could be
    // stored as a capability.
    EXPECT_DEATH(DSIPropertyUtilities::SetTransactionSupport(w.connection.get(), 5),
                 "DSI_TC_NONE == in_txnLevel");
}

namespace {

// A collation that keeps every default of the interface.
class PlainCollation : public DSIBinaryCollation {
public:
    // The qualified call skips the override in DSIBinaryCollation and runs the interface's own
    // body, as do the two methods below. The concrete base class supplies the rest of the
    // interface.
    const talvik_wstring& GetCollationName() const override { return ICollation::GetCollationName(); }
    AutoPtr<Talvik::Support::ISortKeyGetter> CreateSortKeyGetter(Talvik::Support::EncodingType in_encoding) const override
    {
        return ICollation::CreateSortKeyGetter(in_encoding);
    }
    bool CanConstructOriginalKey(IConnection& in_connection, const IColumn& in_column) const override
    {
        return ICollation::CanConstructOriginalKey(in_connection, in_column);
    }
};

}  // namespace

TEST(CollationTest, OriginalKeysAndInterfaceDefaults)
{
    ConnectionWorld w;
    Talvik::Support::SqlDataTypeUtilities utilities;
    Talvik::Support::SqlTypeMetadataFactory factory(&utilities, Talvik::Support::ENC_UTF_8,
                                                    Talvik::Support::ENC_UTF_16LE);
    DSIResultSetColumn column(factory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, Talvik::Support::TDW_BUFFER_OWNED),
                              new DSIColumnMetadata());
    // The binary collation answers true here, which makes the false from the interface default at
    // the end a real difference for the same column.
    EXPECT_TRUE(DSIBinaryCollation().CanConstructOriginalKey(*w.connection, column));

    PlainCollation plain;
    EXPECT_EQ(U8(plain.GetCollationName()), "");
    // The default hands back a null getter rather than throwing, so a caller has to test for it.
    EXPECT_TRUE(plain.CreateSortKeyGetter(Talvik::Support::ENC_UTF_8).IsNull());
    // A collation that does not override this is taken as unable to restore the value, which is
    // the cautious answer.
    EXPECT_FALSE(plain.CanConstructOriginalKey(*w.connection, column));
}

// Binary sort keys decode back into the value for every column; Unicode sort
// keys, which lose what the collation ignores, never do.
TEST(CollationTest, OnlyBinaryKeysGiveTheValueBack)
{
    ConnectionWorld w;
    Talvik::Support::SqlDataTypeUtilities utilities;
    Talvik::Support::SqlTypeMetadataFactory factory(&utilities, Talvik::Support::ENC_UTF_8,
                                                    Talvik::Support::ENC_UTF_16LE);
    DSICollatingSequence sequence;
    // Set before the Unicode collation is built from the sequence below.
    sequence.m_language = "en";
    const DSIUnicodeCollation unicode(sequence);
    const DSIBinaryCollation binary;
    // Mixes character, integer and binary types, because the answer must depend on the collation
    // and not on the column's type.
    for (int16_t type : {SQL_VARCHAR, SQL_WVARCHAR, SQL_CHAR, SQL_INTEGER, SQL_VARBINARY}) {
        SCOPED_TRACE(type);
        DSIResultSetColumn column(
            factory.CreateNewSqlTypeMetadata(type, false, Talvik::Support::TDW_BUFFER_OWNED),
            new DSIColumnMetadata());
        EXPECT_TRUE(binary.CanConstructOriginalKey(*w.connection, column));
        EXPECT_FALSE(unicode.CanConstructOriginalKey(*w.connection, column));
    }
}
