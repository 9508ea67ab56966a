// The fill of the converter factory's SQL-to-SQL builder table.
#pragma once

#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Talvik {
namespace Support {

// Stores the builder of every supported (SQL type, SQL type) pair into the
// table of 81 rows of 81 cells, row the source's TDW number, column the
// target's; writes no other cell and allocates nothing. The flags source is
// not used: builders are handed the factory's own when they run.
void InitializeSqlToSqlConverterTable(
    IConversionFlagsSource* in_flagsSource,
    SqlConverterFactory::SqlToSqlBuilder (*io_table)[SqlConverterFactory::TABLE_DIMENSION]);

}  // namespace Support
}  // namespace Talvik
