// The range factory: its table, C DEFAULT, empty cells, the guard of its
// first row, and the character builders.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "Client/DSISqlToCBulkConverterFactory.h"
#include "ConnectionFixture.h"
#include "RecordingWarningListener.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using namespace Talvik::DSI;

namespace {

// S and C are template arguments, so the address of Builder names a separate instantiation for
// each cell, while the same two functors are offered to all of them.
template <int S, int C>
using CharBuilder = Talvik::DSI::Impl::SqlToCBulkBuilderFuncGenerator<true, S, C, void,
                                                         Talvik::DSI::Impl::DSISqlToCBulkConverterWrapperMap,
                                                         CharToCharIdentEncCvtFunctor,
                                                         CharToFromWCharCvtFunctor>;

// The character cells only.
struct CharacterGenerator {
    static void FillBulkTable(int in_first, int in_last, SqlToCBulkBuilder (*io_rows)[SQLTOC_BULK_COLUMNS])
    {
// The rows passed in start at in_first, so type S lands in row S - in_first: with the range 42 to
// 44, type 42 fills row 0. The range test must come first, since type 39 would otherwise write to
// row -3.
#define CELL(S, C) \
    if (S >= in_first && S <= in_last) io_rows[S - in_first][C] = &CharBuilder<S, C>::Builder;
#define ROW(S) CELL(S, TDW_C_CHAR) CELL(S, TDW_C_WCHAR)
        ROW(39) ROW(40) ROW(41) ROW(42) ROW(43) ROW(44)
#undef ROW
#undef CELL
    }
};

struct FactoryTest : ::testing::Test {
    conntest::ConnectionWorld world;
    SqlDataTypeUtilities sqlUtilities;
    // Takes the address of sqlUtilities, so it has to be declared after it; cFactory depends on
    // cUtilities in the same way.
    SqlTypeMetadataFactory sqlFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    tdw_test::RecordingWarningListener warnings;
    // Runs after each test body, so a warning posted by any Create call in this process fails the
    // test.
    void TearDown() override { EXPECT_TRUE(warnings.posts.empty()); }

    AutoPtr<SqlTypeMetadata> Sql(int16_t in_type)
    {
        AutoPtr<SqlTypeMetadata> m(sqlFactory.CreateNewSqlTypeMetadata(in_type, false, TDW_BUFFER_OWNED));
        // Set for wide types too, so a SQL_WVARCHAR source is UTF-8 here and needs transcoding to
        // reach a UTF-16LE target.
        m->SetEncoding(ENC_UTF_8);
        return m;
    }
    AutoPtr<SqlCTypeMetadata> C(int16_t in_type, EncodingType in_encoding)
    {
        AutoPtr<SqlCTypeMetadata> m = cFactory.CreateNewSqlCTypeMetadata(in_type);
        m->SetEncoding(in_encoding);
        m->SetOctetLength(20);
        return m;
    }
};

TEST_F(FactoryTest, LookupAndDefaults)
{
    DSISqlToCBulkConverterFactory<CharacterGenerator> factory(*world.connection);
    const ISqlToCBulkConverterFactory& f = factory;
    // A copy when the encodings agree, a transcoding otherwise.
    AutoPtr<ISqlToCBulkConverter> copy = f.Create(*Sql(SQL_VARCHAR), *C(SQL_C_CHAR, ENC_UTF_8), warnings);
    // The cast gives null for any other functor. The extra parentheses keep the comma between the
    // template arguments from splitting the macro's argument.
    EXPECT_TRUE((dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>, false>*>(copy.Get())));
    AutoPtr<ISqlToCBulkConverter> wide = f.Create(*Sql(SQL_WVARCHAR), *C(SQL_C_WCHAR, ENC_UTF_16LE), warnings);
    EXPECT_TRUE((dynamic_cast<SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>*>(wide.Get())));
    // C DEFAULT looks up the default C type; the builder still gets the caller's metadata.
    AutoPtr<SqlCTypeMetadata> def = C(SQL_C_DEFAULT, ENC_UTF_8);
    EXPECT_TRUE(f.Create(*Sql(SQL_CHAR), *def, warnings).Get());
    // The resolved type must not be written back into the caller's object.
    EXPECT_EQ(def->GetTDWType(), TDW_C_DEFAULT);
    // Empty cells give no converter.
    EXPECT_FALSE(f.Create(*Sql(SQL_VARCHAR), *C(SQL_C_LONG, ENC_UTF_8), warnings).Get());
    // Here the whole row is empty, whereas the SQL_VARCHAR row above lacks just this column.
    EXPECT_FALSE(f.Create(*Sql(SQL_INTEGER), *C(SQL_C_CHAR, ENC_UTF_8), warnings).Get());
    // Only character cells were stored, and only in C columns 0 and 2.
    int filled = 0;
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s)
        for (int c = 0; c < SQLTOC_BULK_COLUMNS; ++c)
            filled += factory.GetBuilder(s, c) != nullptr;
    // Six rows, 39 to 44, times two columns.
    EXPECT_EQ(filled, 12);
}

using NarrowRange = DSISqlToCBulkConverterFactoryForSqlRange<CharacterGenerator, 42, 44>;

TEST_F(FactoryTest, RangeRowsAndGuard)
{
    NarrowRange factory(*world.connection);
    EXPECT_TRUE(factory.Create(*Sql(SQL_WCHAR), *C(SQL_C_CHAR, ENC_UTF_8), warnings).Get());
    // A type above the last row, 44, yields no converter, while one below the first row, 42, ends
    // the process.
    EXPECT_FALSE(factory.Create(*Sql(SQL_GUID), *C(SQL_C_CHAR, ENC_UTF_8), warnings).Get());
    // The statement runs in a child process, whose error output must match the guard's text.
    EXPECT_DEATH(factory.Create(*Sql(SQL_VARCHAR), *C(SQL_C_CHAR, ENC_UTF_8), warnings),
                 "sourceType >= StartSqlType");
}

}  // namespace
