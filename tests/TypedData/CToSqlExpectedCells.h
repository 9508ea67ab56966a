// The supported C-to-SQL pairs, written down from the list of the table's
// cells (TDW numbers; ranges inclusive), independently of the pair lists of
// the code. The converter-table and converter-factory tests share it.
#pragma once

#include <initializer_list>
#include <utility>

namespace tdw_test {

struct CToSqlRowSpec {
    std::initializer_list<int> sources;
    std::initializer_list<std::pair<int, int>> targets;
};

inline const std::initializer_list<CToSqlRowSpec>& CToSqlRows()
{
    static const std::initializer_list<CToSqlRowSpec> rows = {
        {{0, 2, 3}, {{39, 78}}},
        {{1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         {{39, 45}, {49, 61}, {65, 65}, {69, 69}, {72, 72}, {74, 76}}},
        {{18}, {{39, 44}, {62, 62}, {64, 64}}},
        {{19}, {{39, 44}, {63, 64}}},
        {{20}, {{39, 44}, {62, 64}}},
        {{21, 25, 28, 31}, {{39, 44}, {49, 58}, {65, 73}, {75, 75}}},
        {{22, 23, 24, 26, 27, 29}, {{39, 44}, {65, 73}, {75, 75}}},
        {{30, 32}, {{39, 44}, {49, 58}, {74, 74}, {76, 77}}},
        {{33}, {{39, 44}, {74, 74}, {76, 77}}},
        {{34}, {{39, 44}, {78, 78}}},
    };
    return rows;
}

// Whether the table holds a builder for (source, target), both 0 to 80.
inline bool CToSqlCellExpected(int in_source, int in_target)
{
    for (const CToSqlRowSpec& row : CToSqlRows())
        for (int source : row.sources)
            if (source == in_source)
                for (const auto& range : row.targets)
                    if (in_target >= range.first && in_target <= range.second)
                        return true;
    return false;
}

// The character-to-character cells, whose builder picks copy or transcoding.
inline bool CToSqlCellIsCharToChar(int in_source, int in_target)
{
    return (in_source == 0 || in_source == 2) && in_target >= 39 && in_target <= 44;
}

}  // namespace tdw_test
