// The C-to-SQL builder table: which cells the fill writes, and that every
// filled cell builds a converter that handles NULL and a value with the first
// length its pair takes.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <vector>

#include "CToSqlExpectedCells.h"
#include "CToSqlTestKit.h"
#include "EncodingInfo.h"
#include "RecordingWarningListener.h"
#include "SupportException.h"
#include "TDWTypeCodes.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;

namespace {

using ctosql_test::RecordingSqlData;
using Builder = SqlConverterFactory::CToSqlBuilder;
// Walks the builder table by source number (first index) and target number (second). The first
// test compares which cells the fill wrote with the expectation helpers. The second takes each
// written cell, makes metadata and a source for its pair, converts NULL and then a value, and
// compares the first recorded sizing with ExpectedFirstLength. The last asks a factory that has
// filled its own table. In the first two, a cell that still holds Sentinel was left alone by the
// fill.
constexpr int N = SqlConverterFactory::TABLE_DIMENSION;

// Marks a cell the fill has not touched. Its address is what counts; the loops compare or skip
// such cells without calling it.
AutoPtr<ICToSqlConverter> Sentinel(const SqlCTypeMetadata&, const SqlTypeMetadata&,
                                   IConversionFlagsSource*)
{
    return AutoPtr<ICToSqlConverter>();
}

// Presets each cell before the fill. Null would not do as the preset, since it could not tell an
// untouched cell from one the fill set to null.
struct Table {
    Builder cells[N][N];
    Table()
    {
        for (auto& row : cells)
            for (Builder& cell : row)
                cell = &Sentinel;
        InitializeCToSqlConverterTable(nullptr, cells);
    }
};

TEST(CToSqlTableTest, FillWritesExactlyTheListedCells)
{
    Table table;
    int filled = 0;
    for (int c = 0; c < N; ++c) {
        for (int s = 0; s < N; ++s) {
            const Builder cell = table.cells[c][s];
            const bool expected = tdw_test::CToSqlCellExpected(c, s);
            if (expected) {
                // A cell overwritten with null differs from Sentinel but is still a failure, hence
                // both conditions.
                EXPECT_TRUE(cell != &Sentinel && cell != nullptr) << c << " x " << s;
                ++filled;
            } else {
                EXPECT_TRUE(cell == &Sentinel) << c << " x " << s << " expected " << expected;
            }
        }
    }
    // The loop cannot notice a pair dropped from both the fill and the expectation; the fixed
    // count does.
    EXPECT_EQ(filled, 789);

    // One builder serves the twelve character-to-character cells, and no other.
    const Builder text = table.cells[TDW_C_CHAR][TDW_SQL_CHAR];
    // Comparing two booleans tests both directions: a character pair with another builder fails,
    // and so does another pair with this one.
    for (int c = 0; c < N; ++c)
        for (int s = 0; s < N; ++s)
            EXPECT_EQ(table.cells[c][s] == text, tdw_test::CToSqlCellIsCharToChar(c, s))
                << c << " x " << s;

    // Filling again changes nothing.
    Table again;
    InitializeCToSqlConverterTable(nullptr, again.cells);
    EXPECT_EQ(std::memcmp(table.cells, again.cells, sizeof(table.cells)), 0);
}

// The first lengths, as the converters' length tables give them.
uint32_t FixedLength(int in_target)
{
    // Indexed by target number less 45, so in_target must lie in 45 to 78. Target 55 gives index
    // 10 and 4 bytes. The zeros at 46 to 48 keep the places of targets whose length depends on the
    // column; the binary and character branches of ExpectedFirstLength answer those before they
    // get here.
    static const uint32_t lengths[] = {
        /*45*/ 1,  /*46-48*/ 0,  0,  0,  /*49,50*/ 68, 68, /*51-58*/ 1,  1,  2,  2,  4,  4,
        8,  8,  /*59-61*/ 4,  8,  8,  /*62-64*/ 6,  12, 16, /*65-68*/ 8,  12, 16, 24,
        /*69-71*/ 8,  12, 20, /*72,73*/ 8,  16, /*74-77*/ 8,  12, 8,  12, /*78*/ 20};
    return lengths[in_target - 45];
}

// Smaller than the 64 bytes of the binary source and the 136 characters of the longest number, so
// the cap shows in the expected lengths.
constexpr uint32_t SQL_LENGTH = 50;
const char TEXT[] = "10";

// Gives bytes, not characters. The source picks the branch first: binary and character sources
// size text columns by their own length, the others by the longest text of their type.
uint32_t ExpectedFirstLength(int in_c, int in_s)
{
    const bool wideTarget = in_s >= 42 && in_s <= 44;
    const uint32_t unit = wideTarget ? 2 : 1;  // UTF-16LE wide columns
    if (in_c == TDW_C_BINARY) {
        // 64 bytes; a text column's characters take up to 4 bytes each, a
        // binary column caps them at its length.
        if (in_s >= 39 && in_s <= 44)
            return 64;
        if (in_s >= 46 && in_s <= 48)
            return SQL_LENGTH;
        return FixedLength(in_s);
    }
    if (in_c == TDW_C_CHAR || in_c == TDW_C_WCHAR) {
        const uint32_t sourceBytes = in_c == TDW_C_WCHAR ? 4 : 2;  // "10"
        if (in_s >= 39 && in_s <= 44) {
            // The same width needs just the source's bytes, 2 or 4. Otherwise each of the two code
            // units counts 4 bytes, which gives 8 in both directions.
            const bool same = (in_c == TDW_C_WCHAR) == wideTarget;
            // Transcoding: 4 bytes a code point, per source code unit.
            return same ? sourceBytes : 8;
        }
        if (in_s >= 46 && in_s <= 48)
            return 1;  // two digits, one byte
        return FixedLength(in_s);
    }
    if (in_s > 44)
        return FixedLength(in_s);
    // The longest text of each numeric source, narrow (wide exact sources
    // take one character more).
    static const uint32_t numberCaps[] = {/*4*/ 136, 4, 3, 4, 20, 20, 6, 5, 6, 11, 10, 11,
                                          /*16*/ 14, 24};
    if (in_c >= TDW_C_NUMERIC && in_c <= TDW_C_DOUBLE) {
        // Counted in characters; the bool adds 1 for a wide target of a source below TDW_C_FLOAT.
        // The column length caps the count before it becomes bytes: 136 goes narrow as 50 bytes
        // and wide as 137, then 50, then 100 bytes, while 3 goes wide as 4 characters or 8 bytes.
        const uint32_t cap = numberCaps[in_c - TDW_C_NUMERIC] + (wideTarget && in_c < TDW_C_FLOAT);
        return (cap < SQL_LENGTH ? cap : SQL_LENGTH) * unit;
    }
    // The text of each C interval type at the default precisions.
    static const uint32_t intervalTexts[] = {/*21*/ 4, 7, 10, 20, 4, 7, 17, 4, 14, 4, 11, 4, 7};
    if (in_c >= TDW_C_INTERVAL_DAY && in_c <= TDW_C_INTERVAL_YEAR_TO_MONTH)
        return intervalTexts[in_c - TDW_C_INTERVAL_DAY] * unit;
    switch (in_c) {
    case TDW_C_BIT:
        return unit;
    case TDW_C_TYPE_DATE:
        return 11 * unit;
    case TDW_C_TYPE_TIME:
        return 9 * unit;  // "HH:MM:SS." with no fraction digit by default
    case TDW_C_TYPE_TIMESTAMP:
        return 27 * unit;
    case TDW_C_GUID:
        return 36 * unit;
    default:
        // Does not stop the test: the pair is reported here and the caller goes on to compare with
        // 0.
        ADD_FAILURE() << "no first length for " << in_c << " x " << in_s;
        return 0;
    }
}

TEST(CToSqlTableTest, EveryCellBuildsAndConverts)
{
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory metadataFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    tdw_test::NeutralConversionFlags flags;
    metadataFactory.AssociateConversionFlagsSource(&flags);
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    Table table;
    // The value of each source that is not text. All 64 bytes are passed as the length, which is
    // where the 64 expected for a binary source comes from.
    alignas(16) unsigned char value[64] = {};
    // Spelled out in bytes because the width of wchar_t differs between platforms.
    unsigned char wideText[4] = {'1', 0, '0', 0};

    int built = 0;
    for (int c = 0; c < N; ++c) {
        for (int s = 0; s < N; ++s) {
            const Builder builder = table.cells[c][s];
            if (builder == &Sentinel)
                continue;
            // The target rows start at number 39, hence the offset; kCTypes is indexed by the
            // source number as it is.
            const tdw_test::TypeRow& sqlRow = tdw_test::kSqlTypes[s - 39];
            AutoPtr<SqlTypeMetadata> meta(metadataFactory.CreateNewSqlTypeMetadata(
                static_cast<int16_t>(sqlRow.odbc), !sqlRow.isSigned, TDW_BUFFER_OWNED));
            // Guards the pairing: with another type number, this cell's builder would get metadata
            // that belongs to a different cell.
            ASSERT_EQ(meta->GetTDWType(), s);
            if (s <= 48)
                meta->SetLengthOrIntervalPrecision(SQL_LENGTH);
            SqlCData source(cFactory, static_cast<int16_t>(tdw_test::kCTypes[c].odbc));
            // The metadata factory gives SQL_C_TINYINT, _SHORT and _LONG the
            // numbers of the signed types; their own rows are reached by number.
            if (c == TDW_C_TINYINT || c == TDW_C_SHORT || c == TDW_C_LONG)
                source.GetMetadata()->SetTDWType(static_cast<TDWType>(c));
            ASSERT_EQ(source.GetMetadata()->GetTDWType(), c);
            if (c == TDW_C_CHAR) {
                source.GetMetadata()->SetEncoding(ENC_UTF_8);
                source.SetBuffer(const_cast<char*>(TEXT));
                source.SetLength(2);
            } else if (c == TDW_C_WCHAR) {
                source.GetMetadata()->SetEncoding(ENC_UTF_16LE);
                source.SetBuffer(wideText);
                source.SetLength(4);
            } else {
                source.SetBuffer(value);
                source.SetLength(static_cast<int32_t>(sizeof(value)));
            }
            AutoPtr<ICToSqlConverter> converter = builder(*source.GetMetadata(), *meta, nullptr);
            ASSERT_TRUE(converter.Get()) << c << " x " << s;
            ++built;

            RecordingSqlData target(meta.Get());
            // NULL goes first, while the target has no sizings, so the empty list proves that NULL
            // sizes nothing.
            source.SetNull(true);
            EXPECT_EQ(converter->Convert(source, target), nullptr);
            EXPECT_TRUE(target.IsNull());
            EXPECT_TRUE(target.sizes.empty()) << c << " x " << s;

            source.SetNull(false);
            // The same converter and target now take a value, which must clear the NULL mark.
            // Whether the result is null, a warning or an error is not checked here; it is just
            // freed.
            AutoPtr<ConversionResult> result(converter->Convert(source, target));
            EXPECT_FALSE(target.IsNull());
            ASSERT_FALSE(target.sizes.empty()) << c << " x " << s;
            EXPECT_EQ(target.sizes[0], ExpectedFirstLength(c, s)) << c << " x " << s;
        }
    }
    EXPECT_EQ(built, 789);
}

// The factory's view: empty cells are unsupported pairs.
struct FilledFactory : SqlConverterFactory {
    // Fills the factory's own table on construction, so that HasCToSqlBuilder has something to
    // find.
    FilledFactory() { InitializeCToSqlConverterTable(nullptr, reinterpret_cast<CToSqlBuilder(*)[N]>(OwnTables().cToSql)); }
};

TEST(CToSqlTableTest, FactoryRefusesUnlistedPairs)
{
    FilledFactory factory;
    const std::pair<TDWType, TDWType> refused[] = {
        {TDW_C_FLOAT, TDW_SQL_BINARY},          {TDW_C_TYPE_DATE, TDW_SQL_TYPE_TIME},
        {TDW_C_INTERVAL_DAY_TO_HOUR, TDW_SQL_SINTEGER}, {TDW_C_INTERVAL_SECOND, TDW_SQL_DOUBLE},
        {TDW_C_INTERVAL_MONTH, TDW_SQL_INTERVAL_DAY},   {TDW_C_GUID, TDW_SQL_BINARY},
        {TDW_C_NUMERIC, TDW_SQL_INTERVAL_DAY_TO_HOUR},  {TDW_C_CHAR, TDW_SQL_NOTYPE},
        {TDW_C_WCHAR, TDW_SQL_CUSTOM},                  {TDW_C_DEFAULT, TDW_SQL_CHAR}};
    for (const auto& pair : refused)
        EXPECT_FALSE(factory.HasCToSqlBuilder(pair.first, pair.second))
            << pair.first << " x " << pair.second;
    // Without these three, the refusals above would also hold for an empty table.
    EXPECT_TRUE(factory.HasCToSqlBuilder(TDW_C_CHAR, TDW_SQL_WVARCHAR));
    EXPECT_TRUE(factory.HasCToSqlBuilder(TDW_C_CHAR, TDW_SQL_BINARY));
    EXPECT_TRUE(factory.HasCToSqlBuilder(TDW_C_GUID, TDW_SQL_GUID));
}

}  // namespace
