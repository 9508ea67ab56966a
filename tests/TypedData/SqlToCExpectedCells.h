// The supported SQL-to-C pairs, written out row by row from the list of
// supported conversions (888 cells: the 887 of the list and SINTEGER into
// C INTERVAL MINUTE TO SECOND, below), independently of the pair list the
// code is made from. Shared by the table and the converter-factory tests.
#pragma once

#include <initializer_list>

namespace tdw_test {

// Whether (SQL type number, C type number) has a builder.
inline bool SqlToCCellSupported(int in_source, int in_target)
{
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    auto one = [](int v, std::initializer_list<int> in_list) {
        for (int x : in_list)
            if (v == x) return true;
        return false;
    };
    const int s = in_source;
    const int t = in_target;
    if (t < 0 || t > 34)
        return false;
    if (s == 39 || s == 41)  // CHAR, LONGVARCHAR: every C type
        return true;
    if (in(s, 40, 44))  // VARCHAR and the wide types: all but C LONG
        return t != 15;
    // BIT, exact, integers, approximate. SINTEGER (55) keeps C INTERVAL
    // MINUTE TO SECOND (29) too: an int4 NULL must answer SQL_NULL_DATA as an
    // int2 or int8 NULL does, where a missing cell would answer 07006.
    if (s == 45 || in(s, 49, 61))
        return in(t, 0, 17) || in(t, 21, 33);
    if (in(s, 46, 48))  // binary
        return one(t, {0, 2, 3});
    if (s == 62)
        return one(t, {0, 2, 3, 18, 20});
    if (s == 63)
        return one(t, {0, 2, 3, 19, 20});
    if (s == 64)
        return one(t, {0, 2, 3, 18, 19, 20});
    if (s == 65 || s == 69 || s == 75)  // DAY, HOUR, SECOND
        return t == 0 || in(t, 2, 15) || in(t, 21, 29) || t == 31;
    if (s == 72)  // MINUTE: no C TINYINT
        return t == 0 || in(t, 2, 6) || in(t, 8, 15) || in(t, 21, 29) || t == 31;
    if (one(s, {66, 67, 68, 70, 71, 73}))  // multi-field day-time
        return one(t, {0, 2, 3}) || in(t, 21, 29) || t == 31;
    if (s == 74 || s == 76)  // MONTH, YEAR
        return t == 0 || in(t, 2, 15) || one(t, {30, 32, 33});
    if (s == 77)  // YEAR TO MONTH
        return one(t, {0, 2, 3, 30, 32, 33});
    if (s == 78)  // GUID
        return one(t, {0, 2, 3, 34});
    return false;
}

// The twelve character-to-text cells of the identity builder.
inline bool SqlToCIdentityCell(int in_source, int in_target)
{
    return in_source >= 39 && in_source <= 44 && (in_target == 0 || in_target == 2);
}

}  // namespace tdw_test
