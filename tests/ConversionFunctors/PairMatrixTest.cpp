// The pair list against the matrix it stands for: the pairs, the ones the
// builder table leaves out, and the helper base of the built classes.
#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <utility>

#include "FunctorTestKit.h"

using namespace functor_test;

namespace {

struct MatrixEntry {
    TDWType source;
    TDWType target;
    bool helper;
    bool registered;
};

const std::vector<MatrixEntry>& Matrix()
{
#define MATRIX_ENTRY(S, T, M, H, R) MatrixEntry{S, T, H != 0, R != 0},
    static const std::vector<MatrixEntry> s_matrix = {PLENTH_SQLTOC_ALL_PAIRS(MATRIX_ENTRY)};
#undef MATRIX_ENTRY
    return s_matrix;
}

// The classes agree with the list: the helper base where the list says so,
// and every functor can be copied (a converter holds its own).
#define CHECK_CLASS(S, T, M, H, R)                                                              \
    static_assert(std::is_base_of<SqlToCFunctorHelper<SqlToCFunctor<S, T>, S, T>,               \
                                  SqlToCFunctor<S, T>>::value == (H != 0),                      \
                  "helper base as listed");                                                    \
    static_assert(std::is_copy_constructible<SqlToCFunctor<S, T>>::value, "copyable functor");
PLENTH_SQLTOC_BUILT_PAIRS(CHECK_CLASS)
#undef CHECK_CLASS

}  // namespace

TEST(PairMatrixTest, ListHoldsTheMatrix)
{
    std::set<std::pair<int, int>> seen;
    int helpers = 0;
    std::vector<std::pair<int, int>> unregistered;
    for (const MatrixEntry& e : Matrix()) {
        EXPECT_TRUE(seen.insert({e.source, e.target}).second) << e.source << "->" << e.target;
        EXPECT_GE(e.source, TDW_SQL_CHAR);
        EXPECT_LE(e.source, TDW_SQL_GUID);
        EXPECT_LE(e.target, TDW_C_GUID);
        helpers += e.helper ? 1 : 0;
        if (!e.registered)
            unregistered.push_back({e.source, e.target});
    }
    EXPECT_EQ(878u, seen.size());
    EXPECT_EQ(384, helpers);
    const std::vector<std::pair<int, int>> expected = {
        {TDW_SQL_VARCHAR, TDW_C_LONG},
        {TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND},
        {TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT}};
    EXPECT_EQ(expected, unregistered);
    // The character-to-character cells are served outside the list.
    for (TDWType source : {TDW_SQL_CHAR, TDW_SQL_WLONGVARCHAR}) {
        EXPECT_EQ(0u, seen.count({source, TDW_C_CHAR}));
        EXPECT_EQ(0u, seen.count({source, TDW_C_WCHAR}));
    }
    // Every built pair is a pair of the matrix.
    for (const PairEntry& p : BuiltPairs())
        EXPECT_EQ(1u, seen.count({p.source, p.target}));
}
