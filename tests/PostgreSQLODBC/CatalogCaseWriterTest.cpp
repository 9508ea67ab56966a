// The CASE writer of the catalog queries: the SQL shape of each row kind and
// form, overrides, and the expansion of named values and shorthands.
#include <gtest/gtest.h>

#include "CatalogCaseWriter.h"

using namespace Talvik::PostgreSQLODBC;

namespace {

const MappingRow ROWS[] = {
    {MappingRowKind::EXACT, "a|b", {"1", "{Code}"}},
    {MappingRowKind::EXACT, "it's", {nullptr, "{Digits 7}"}},
    {MappingRowKind::PREFIX, "pre", {"2", "NULL"}},
    {MappingRowKind::PREFIX, "p", {"0", "NULL"}},
    {MappingRowKind::ANY_OTHER, nullptr, {"0", "NULL"}},
};
const MappingTable TABLE = MakeMappingTable(ROWS);

MappingValues Values()
{
    MappingValues v;
    v.Set("Code", " 12 ");
    v.Set("Max", 255);
    v.Set("Digits", "regexp_substr({T}, '[0-9]+', {1})::integer");
    v.Set("Check", "CASE WHEN {Digits {1}} <= {Max} THEN {2} ELSE -1 END");
    return v;
}

MappedColumn Column(size_t in_cell, bool in_searched)
{
    MappedColumn c;
    c.m_cell = in_cell;
    c.m_subject = "subj";
    c.m_typeColumn = "t";
    c.m_searched = in_searched;
    return c;
}

}  // namespace

TEST(CatalogCaseWriterTest, SimpleFormFallsBackToThePrefixArmsInOrder)
{
    MappedColumn c = Column(0, false);
    c.m_cast = "SMALLINT";
    // "it's" has no arm in this column; the last prefix arm gives the fallback
    // and is left out.
    EXPECT_EQ("CAST(CASE subj WHEN 'a' THEN 1 WHEN 'b' THEN 1 ELSE (CASE WHEN left(t, 3) = 'pre' THEN 2 "
              "ELSE 0 END) END AS SMALLINT)",
              WriteMappedCase(TABLE, c, Values()));
    std::string sql = "x, ";
    AppendMappedColumn(sql, TABLE, Column(1, false), Values(), "NAME", true);
    // Prefix arms that all give the fallback vanish: a nested CASE of NULLs
    // alone would be typed text.
    EXPECT_EQ("x, CASE subj WHEN 'a' THEN  12  WHEN 'b' THEN  12  WHEN 'it''s' THEN "
              "regexp_substr(t, '[0-9]+', 7)::integer ELSE NULL END AS NAME ",
              sql);
}

TEST(CatalogCaseWriterTest, SearchedFormAndOverrides)
{
    EXPECT_EQ("CASE WHEN subj IN ('a', 'b') THEN 1 WHEN left(t, 3) = 'pre' THEN 2 ELSE 0 END",
              WriteMappedCase(TABLE, Column(0, true), Values()));
    // An override replaces one text's cell, also where the row has no arm.
    MappedColumn c = Column(0, true);
    c.m_overrides = {{"b", "9"}, {"it's", "7"}};
    EXPECT_EQ("CASE WHEN subj = 'a' THEN 1 WHEN subj = 'b' THEN 9 WHEN subj = 'it''s' THEN 7 "
              "WHEN left(t, 3) = 'pre' THEN 2 ELSE 0 END",
              WriteMappedCase(TABLE, c, Values()));
    // A table of the fallback alone is that value.
    const MappingRow only[] = {{MappingRowKind::ANY_OTHER, nullptr, {"COALESCE(x, {Max})"}}};
    EXPECT_EQ("(COALESCE(x, 255))", WriteMappedCase(MakeMappingTable(only), Column(0, false), Values()));
}

TEST(CatalogCaseWriterTest, ValuesExpandWithArgumentsAndTypeColumn)
{
    const MappingValues v = Values();
    EXPECT_EQ("CASE WHEN regexp_substr(columntype, '[0-9]+', 7)::integer <= 255 THEN  12  ELSE -1 END",
              v.Expand("{Check 7 Code}", "columntype"));
    EXPECT_EQ("left(T) here", v.Expand("left(T) here", "x"));
    EXPECT_EQ(nullptr, v.Find("Missing"));
}

TEST(CatalogCaseWriterDeathTest, UnknownTokenStops)
{
    EXPECT_DEATH(Values().Expand("{Missing}", "t"), "names no value");
}
