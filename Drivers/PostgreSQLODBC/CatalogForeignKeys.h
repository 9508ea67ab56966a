// The SQLForeignKeys variant and the values its placeholders stand for,
// chosen in one place so that the text the builder writes and the parameters
// the catalog execution sends always agree.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Variant.h"

namespace Talvik {
namespace PostgreSQLODBC {

struct ForeignKeysChoice {
    // 'A' primary-key table, 'B' with its schema; 'C' foreign-key table,
    // 'D' with its schema; 'E' both tables, 'F' with the foreign-key schema.
    char m_variant = 'A';
    // The restriction indices sent, in placeholder order ($1, $2, ...). They
    // differ for every variant, so names made of them tell the texts apart.
    std::vector<size_t> m_sentIndices;
    // The UTF-8 value of each sent index (a missing restriction sends "").
    std::vector<std::string> m_values;
};

// A table counts as given when its text is not empty, a schema when it is not
// NULL; the primary-key schema plays no part once both tables are given. With
// no table given, variant A runs with the (empty) primary-key table: no rows.
ForeignKeysChoice ChooseForeignKeysVariant(const std::vector<Support::Variant>& in_restrictions);

}  // namespace PostgreSQLODBC
}  // namespace Talvik
