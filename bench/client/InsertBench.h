// Shared by both insert programs: the row count, the statement, the eight
// parameter texts of a row and the connection.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace client_bench {

const int ROWS = 100000;

inline const char* InsertSql()
{
    return "insert into bench_insert values ($1, $2, $3, $4, $5, $6, $7, $8)";
}

// Row i as text: int, bigint, numeric, text, timestamp, bool, float8, date.
inline std::vector<std::string> RowTexts(int in_row)
{
    return {std::to_string(in_row),
            std::to_string(static_cast<long long>(in_row) * 7919),
            std::to_string(in_row / 7) + "." + std::to_string(in_row % 7),
            "name-" + std::to_string(in_row),
            "2020-01-01 00:00:" + std::to_string(10 + in_row % 50),
            in_row % 2 ? "t" : "f",
            std::to_string(in_row) + ".5",
            "2000-01-" + std::to_string(10 + in_row % 19)};
}

inline std::string Env(const char* in_name, const char* in_default)
{
    const char* value = std::getenv(in_name);
    return value ? value : in_default;
}

}  // namespace client_bench
