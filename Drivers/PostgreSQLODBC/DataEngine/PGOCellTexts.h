// Texts that stand in for server cells on the way to the converters: the
// infinities of dates and timestamps, and booleans read as characters.
#pragma once

namespace Talvik {
namespace PostgreSQLODBC {
namespace PGOCellTexts {

constexpr char DATE_INFINITY[] = "9999-12-31";
constexpr char DATE_MINUS_INFINITY[] = "9999-01-01 BC";
constexpr char TIMESTAMP_INFINITY[] = "9999-12-31 23:59:59";
constexpr char TIMESTAMP_MINUS_INFINITY[] = "9999-01-01 00:00:00 BC";
constexpr char BOOL_TRUE[] = "1";
constexpr char BOOL_FALSE[] = "0";

}  // namespace PGOCellTexts
}  // namespace PostgreSQLODBC
}  // namespace Talvik
