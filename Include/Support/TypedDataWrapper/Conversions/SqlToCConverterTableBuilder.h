// The fill of a converter factory's SQL-to-C builder table.
#pragma once

#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;

// Stores the builder of every supported (SQL type, C type) pair at
// SqlConverterFactory::Index(source, target) of the TABLE_SIZE cells and
// writes no other cell. The flags source is not used: flags reach the
// builders when a converter is built.
void InitializeSqlToCConverterTable(IConversionFlagsSource* in_flagsSource,
                                    SqlConverterFactory::SqlToCBuilder* io_table);

}  // namespace Support
}  // namespace Talvik
