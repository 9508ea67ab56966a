// The pair list against the matrix it stands for: the pairs, the ones the
// builder table leaves out, and the helper base of the built classes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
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
    // The matrix as its own table gives it, row by row: sources, the C targets
    // with a functor, and of these the ones with the helper base ("all but"
    // names the ones without). The list must hold exactly these pairs, with
    // the helper base exactly where the table marks it.
    const struct {
        std::vector<TDWType> sources;
        const char* targets;
        const char* helped;
    } rows[] = {
        {{TDW_SQL_CHAR, TDW_SQL_VARCHAR, TDW_SQL_LONGVARCHAR}, "1, 3-34", "1, 5-19, 34"},
        {{TDW_SQL_WCHAR, TDW_SQL_WVARCHAR, TDW_SQL_WLONGVARCHAR}, "1, 3-14, 16-34", "1, 4-14, 16-19, 34"},
        {{TDW_SQL_BIT}, "0-17, 21-33", "0, 3-17"},
        {{TDW_SQL_BINARY, TDW_SQL_VARBINARY, TDW_SQL_LONGVARBINARY}, "0, 2, 3", ""},
        {{TDW_SQL_NUMERIC, TDW_SQL_DECIMAL}, "0-17, 21-33", ""},
        {{TDW_SQL_STINYINT}, "0-17, 21-33", "6, 7, 9, 11, 14"},
        {{TDW_SQL_UTINYINT}, "0-17, 21-33", "5"},
        {{TDW_SQL_SSMALLINT}, "0-17, 21-33", "5, 6, 7, 9, 11, 14"},
        {{TDW_SQL_USMALLINT}, "0-17, 21-33", "5, 6, 7, 10, 12"},
        {{TDW_SQL_SINTEGER}, "0-17, 21-33", "5, 6, 7, 9, 10, 11, 12, 14"},
        {{TDW_SQL_UINTEGER}, "0-17, 21-33", "5, 6, 7, 10, 11, 12, 13, 15"},
        {{TDW_SQL_SBIGINT}, "0-17, 21-33", "5, 6, 7, 9-15"},
        {{TDW_SQL_UBIGINT}, "0-17, 21-33", "5-8, 10-15"},
        {{TDW_SQL_REAL, TDW_SQL_FLOAT, TDW_SQL_DOUBLE}, "0-17, 21-33", ""},
        {{TDW_SQL_TYPE_DATE}, "0, 2, 3, 18, 20", "0, 20"},
        {{TDW_SQL_TYPE_TIME}, "0, 2, 3, 19, 20", "19, 20"},
        {{TDW_SQL_TYPE_TIMESTAMP}, "0, 2, 3, 18, 19, 20", "18, 19"},
        {{TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_SECOND},
         "0, 2-15, 21-29, 31", "all but 3"},
        {{TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_SECOND,
          TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_SECOND,
          TDW_SQL_INTERVAL_MINUTE_TO_SECOND},
         "0, 2, 3, 21-29, 31", "all but 3"},
        {{TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR}, "0, 2-15, 30, 32, 33", "all but 3"},
        {{TDW_SQL_INTERVAL_YEAR_TO_MONTH}, "0, 2, 3, 30, 32, 33", "all but 3"},
        {{TDW_SQL_GUID}, "0, 2, 3, 34", ""},
    };
    auto numbers = [](std::string text) {
        std::set<int> out;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find(',', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string item = text.substr(at, end - at);
            const size_t dash = item.find('-');
            const int first = std::stoi(item);
            const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
            for (int n = first; n <= last; ++n)
                out.insert(n);
            at = end + 1;
        }
        return out;
    };
    std::map<std::pair<int, int>, bool> table;
    for (const auto& row : rows) {
        const std::set<int> targets = numbers(row.targets);
        std::set<int> helped;
        const std::string marks = row.helped;
        if (marks.rfind("all but ", 0) == 0) {
            helped = targets;
            for (int n : numbers(marks.substr(8)))
                helped.erase(n);
        } else if (!marks.empty()) {
            helped = numbers(marks);
        }
        for (TDWType source : row.sources)
            for (int target : targets)
                table[{source, target}] = helped.count(target) != 0;
    }
    std::map<std::pair<int, int>, bool> listed;
    for (const MatrixEntry& e : Matrix())
        listed[{e.source, e.target}] = e.helper;
    EXPECT_EQ(table, listed);
    const std::vector<std::pair<int, int>> expected = {
        {TDW_SQL_VARCHAR, TDW_C_LONG},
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
