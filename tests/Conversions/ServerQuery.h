// Runs one expression over many texts on the shared PostgreSQL server.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestEnv.h"

namespace conv_test {

// One output line per input, in input order, of in_expression over x (a
// text). The texts must hold no quotes.
inline std::vector<std::string> ServerValues(const std::vector<std::string>& in_texts,
                                             const std::string& in_expression)
{
    plenth_test::PgServer& server = plenth_test::SharedPgServer();
    EXPECT_TRUE(server.Running()) << server.Error();
    std::string sql = "SELECT " + in_expression + " FROM unnest(ARRAY[";
    for (size_t i = 0; i < in_texts.size(); ++i)
        sql += (i ? ",'" : "'") + in_texts[i] + "'";
    sql += "]::text[]) WITH ORDINALITY AS t(x, n) ORDER BY n";
    std::string out;
    EXPECT_EQ(0, server.Psql(sql, &out)) << out.substr(0, 400);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    EXPECT_EQ(in_texts.size(), lines.size());
    return lines;
}

}  // namespace conv_test
