// What a Unicode collation is made from: a locale, an ICU collation keyword
// and the sensitivity options.
#pragma once

#include <cstdint>
#include <string>

namespace Talvik {
namespace DSI {

enum DSICollationType : int32_t {
    DSI_COLLATION_STANDARD = 0,
    DSI_COLLATION_BIG5HAN = 1,
    DSI_COLLATION_DICTIONARY = 2,
    DSI_COLLATION_DIRECT = 3,
    DSI_COLLATION_GB2312HAN = 4,
    DSI_COLLATION_PHONEBOOK = 5,
    DSI_COLLATION_PHONETIC = 6,
    DSI_COLLATION_PINYIN = 7,
    DSI_COLLATION_REFORMED = 8,
    DSI_COLLATION_SEARCH = 9,
    DSI_COLLATION_STROKE = 10,
    DSI_COLLATION_TRADITIONAL = 11,
    DSI_COLLATION_UNIHAN = 12,
    DSI_COLLATION_COMPAT = 13,
    DSI_COLLATION_EOR = 14,
    DSI_COLLATION_SEARCHJL = 15,
    DSI_COLLATION_ZHUYIN = 16
};

// The ICU keyword of each collation type.
class DSIExtCollationTypeTable {
public:
    // The type must be 0 to 16 (not tested).
    static const std::string& GetValue(DSICollationType in_type);
    static bool IsKnown(DSICollationType in_type)
    {
        return in_type >= DSI_COLLATION_STANDARD && in_type <= DSI_COLLATION_ZHUYIN;
    }

    DSIExtCollationTypeTable() = delete;
};

struct DSICollatingSequence {
    std::string m_language;  // must not be empty
    std::string m_country;
    std::string m_variant;
    DSICollationType m_collationType = DSI_COLLATION_STANDARD;
    // 0 not ignorable, 1 blanked, 2 shifted.
    int32_t m_variableWeighting = 0;
    // Highest variable group: 0 spaces, 1 punctuation, 2 symbols, 3 currency.
    int32_t m_maxVariable = 0;
    // 0 off, 1 lower first, 2 upper first.
    int32_t m_caseFirst = 0;
    bool m_isFrenchCollation = false;
    bool m_isNormalized = false;
    bool m_isNumeric = false;
    bool m_isCaseSensitive = false;
    bool m_isAccentSensitive = false;
    bool m_isKanaSensitive = false;
    bool m_isIdentical = false;

    bool operator==(const DSICollatingSequence& in_other) const;
    bool operator!=(const DSICollatingSequence& in_other) const { return !(*this == in_other); }
};

}  // namespace DSI
}  // namespace Talvik
