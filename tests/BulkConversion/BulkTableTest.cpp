// The driver's bulk table against the pairs and kinds written down
// independently here, and the cells that are built.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <map>
#include <set>
#include <utility>

#include "BulkTestKit.h"
#include "ConnectionFixture.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "PGOSqlToCBulkPairs.h"
#include "RecordingWarningListener.h"
#include "TypedDataWrapper/ConversionFunctors/NumberTextFunctor.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using namespace Talvik::DSI;
using Talvik::PostgreSQLODBC::PGOBulkFunctorKind;
using Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFunctorMap;
using Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory;

namespace {

using Range = std::vector<std::pair<int, int>>;

using bulk_test::TranscribedPairs;

PGOBulkFunctorKind ExpectedKind(int s, int c)
{
    const bool textHeld = (s >= 49 && s <= 64) || s == 78;
    if (!textHeld)
        return s <= 44 && (c == 0 || c == 2) ? PGOBulkFunctorKind::CHARACTER
                                             : PGOBulkFunctorKind::GENERIC;
    // A GUID's text is the GUID functor's, as row by row.
    if (78 == s)
        return PGOBulkFunctorKind::FROM_TEXT;
    if (c == 0)
        return PGOBulkFunctorKind::TEXT_COPY;
    if (c == 2)
        return PGOBulkFunctorKind::TEXT_TRANSCODE;
    return PGOBulkFunctorKind::FROM_TEXT;
}

TEST(BulkTable, PairsAndKindsMatchTheTranscription)
{
    std::set<std::pair<int, int>> expected;
    for (const auto& row : TranscribedPairs())
        for (const auto& r : row.second)
            for (int c = r.first; c <= r.second; ++c)
                expected.insert({row.first, c});
    ASSERT_EQ(expected.size(), 885u);

    struct Listed {
        int s, c;
        PGOBulkFunctorKind kind;
    };
#define LISTED(S, C, K) {S, C, PGOBulkFunctorKind::K},
    static const Listed list[] = {PGO_SQLTOC_BULK_PAIRS(LISTED)};
#undef LISTED
    std::set<std::pair<int, int>> listed;
    std::map<PGOBulkFunctorKind, int> kinds;
    for (const Listed& l : list) {
        EXPECT_TRUE(listed.insert({l.s, l.c}).second) << l.s << "," << l.c;
        EXPECT_EQ(l.kind, ExpectedKind(l.s, l.c)) << l.s << "," << l.c;
        ++kinds[l.kind];
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(kinds[PGOBulkFunctorKind::GENERIC], 452);
    EXPECT_EQ(kinds[PGOBulkFunctorKind::CHARACTER], 12);
    EXPECT_EQ(kinds[PGOBulkFunctorKind::FROM_TEXT], 389);
    EXPECT_EQ(kinds[PGOBulkFunctorKind::TEXT_COPY], 16);
    EXPECT_EQ(kinds[PGOBulkFunctorKind::TEXT_TRANSCODE], 16);

    // Cells: a builder exactly where the pair is supported; nothing in
    // C DEFAULT or past C GUID.
    conntest::ConnectionWorld world;
    PGOSqlToCBulkConverterFactory factory(*world.connection);
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s) {
        for (int c = 0; c < SQLTOC_BULK_COLUMNS; ++c) {
            PGOBulkFunctorKind kind;
            const bool supported = PGOSqlToCBulkConverterFunctorMap::KindOf(s, c, kind);
            EXPECT_EQ(supported, expected.count({s, c}) == 1) << s << "," << c;
            EXPECT_EQ(factory.GetBuilder(s, c) != nullptr, supported) << s << "," << c;
        }
    }
}

template <int S, int C, PGOBulkFunctorKind K>
constexpr SqlToCBulkBuilder ExpectedBuilder()
{
    if constexpr (K == PGOBulkFunctorKind::FROM_TEXT)
        return nullptr;
    else
        return &Talvik::PostgreSQLODBC::PGOSqlToCBulkBuilder<S, C>::Builder;
}

// The character, BIT, binary and interval cells, and the text targets of the
// types held as server text, each hold their own pair's builder.
TEST(BulkTable, FunctorCellsHoldTheirPairsBuilder)
{
    conntest::ConnectionWorld world;
    PGOSqlToCBulkConverterFactory factory(*world.connection);
    int checked = 0;
#define CHECK_CELL(S, C, K)                                                      \
    if (const SqlToCBulkBuilder b = ExpectedBuilder<S, C, PGOBulkFunctorKind::K>()) { \
        EXPECT_EQ(factory.GetBuilder(S, C), b) << S << "," << C;                 \
        ++checked;                                                               \
    }
    PGO_SQLTOC_BULK_PAIRS(CHECK_CELL)
#undef CHECK_CELL
    EXPECT_EQ(checked, 496);
}

struct DriverFactoryTest : ::testing::Test {
    conntest::ConnectionWorld world;
    PGOSqlToCBulkConverterFactory factory{*world.connection};
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    tdw_test::RecordingWarningListener warnings;

    AutoPtr<ISqlToCBulkConverter> Create(int16_t in_sql, int16_t in_c, EncodingType in_cEncoding)
    {
        AutoPtr<SqlTypeMetadata> s(sqlFactory.CreateNewSqlTypeMetadata(in_sql, false, TDW_BUFFER_OWNED));
        s->SetEncoding(ENC_UTF_8);
        AutoPtr<SqlCTypeMetadata> c = cFactory.CreateNewSqlCTypeMetadata(in_c);
        c->SetEncoding(in_cEncoding);
        c->SetOctetLength(16);
        return factory.Create(*s, *c, warnings);
    }
};

TEST_F(DriverFactoryTest, TextHeldTypesIntoText)
{
    using Copy1 = SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>, false>;
    using Transcoding = SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>;
    using NumberCopy = SqlToCBulkConverter<NumberTextFunctor<CharToCharIdentEncCvtFunctor<1>>, false>;
    using NumberTranscoding = SqlToCBulkConverter<NumberTextFunctor<CharToFromWCharCvtFunctor>, false>;
    // Numbers into C CHAR are copied whatever the application's encoding,
    // keeping their whole digits (ODBC refuses a number cut into its whole
    // digits with 22003, so these are not the plain copy other server texts
    // get); C DEFAULT of NUMERIC is C CHAR.
    AutoPtr<ISqlToCBulkConverter> n = Create(SQL_NUMERIC, SQL_C_CHAR, ENC_LATIN1);
    ASSERT_TRUE(dynamic_cast<NumberCopy*>(n.Get()));
    EXPECT_EQ(dynamic_cast<NumberCopy*>(n.Get())->m_functor.m_text.m_targetLength, 16);
    EXPECT_TRUE(dynamic_cast<NumberCopy*>(Create(SQL_DECIMAL, SQL_C_DEFAULT, ENC_UTF_8).Get()));
    EXPECT_TRUE(dynamic_cast<NumberTranscoding*>(Create(SQL_DOUBLE, SQL_C_WCHAR, ENC_UTF_16LE).Get()));
    EXPECT_TRUE(dynamic_cast<Transcoding*>(Create(SQL_TYPE_TIMESTAMP, SQL_C_WCHAR, ENC_UTF_16LE).Get()));
    EXPECT_TRUE(dynamic_cast<Copy1*>(Create(SQL_TYPE_DATE, SQL_C_CHAR, ENC_UTF_8).Get()));
    {
        AutoPtr<ISqlToCBulkConverter> guid = Create(SQL_GUID, SQL_C_CHAR, ENC_UTF_8);
        EXPECT_TRUE(guid.Get() && !dynamic_cast<Copy1*>(guid.Get()));
    }
    // Character columns follow the encodings.
    EXPECT_TRUE(dynamic_cast<Copy1*>(Create(SQL_VARCHAR, SQL_C_CHAR, ENC_UTF_8).Get()));
    EXPECT_TRUE(dynamic_cast<Transcoding*>(Create(SQL_WVARCHAR, SQL_C_WCHAR, ENC_UTF_16LE).Get()));
    // DECIMAL into TDW C LONG has no bulk converter (the ODBC SQL_C_LONG
    // binding is C SLONG, which has one).
    EXPECT_EQ(factory.GetBuilder(TDW_SQL_DECIMAL, TDW_C_LONG), nullptr);
    EXPECT_TRUE(Create(SQL_DECIMAL, SQL_C_LONG, ENC_UTF_8).Get());
    EXPECT_TRUE(warnings.posts.empty());
}

}  // namespace
