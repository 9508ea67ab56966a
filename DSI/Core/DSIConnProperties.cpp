/*
 * Builds the lookup tables for connection properties and answers queries about them: a key's name,
 * its type and default, and the key behind an ODBC attribute or information type. The entry table
 * is generated at compile time from a property list and indexed by key value. The maps, key list
 * and names are built from static arrays into one shared Tables object, which the
 * DSIConnProperties methods read and do not change. ODBC numbers pass a range check before the map
 * search, while keys used as an index pass CheckKey first.
 */
#include "DSIConnProperties.h"

#include <cstdint>
#include <limits>
#include <map>

#include "Core/DSIConnPropertyTable.h"
#include "Core/PropertyKeyMap.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

// Pastes the L prefix straight onto its argument. TALVIK_WIDEN adds a level so that an argument
// which is itself a macro is expanded before the paste.
#define TALVIK_WIDEN2(x) L##x
#define TALVIK_WIDEN(x) TALVIK_WIDEN2(x)
// The value macros from here to TALVIK_NO_DEFAULT each expand to three initialisers, in the order
// kind, text, number of ConnPropertyEntry. TALVIK_NUMBER(5) becomes CONN_NUMBER, nullptr, 5. A new
// kind of default must keep that order and fill all three places.
#define TALVIK_TEXT(s) CONN_TEXT, TALVIK_WIDEN(s), 0
#define TALVIK_NUMBER(n) CONN_NUMBER, nullptr, n
// The number field carries a driver property key here and not a value; StoreDefault in the
// connection casts it back to look up the driver's property.
#define TALVIK_DRIVER(k) CONN_DRIVER, nullptr, k
#define TALVIK_BY_UTILITIES CONN_BY_UTILITIES, nullptr, 0
#define TALVIK_COLLATION_SEQ CONN_COLLATION_SEQ, nullptr, 0
#define TALVIK_APP_ENCODING CONN_APP_ENCODING, nullptr, 0
#define TALVIK_NO_DEFAULT CONN_NO_DEFAULT, nullptr, 0
// The name is the key's own token turned into a wide string, so renaming a key in the list also
// changes the name that GetPropertyName returns. The value argument is one macro call that spreads
// into the last three fields.
#define TALVIK_DSI_CONN_PROPERTY(key, type, value) \
    {TALVIK_WIDEN(#key), Support::ATTR_##type, value},

// An entry's position is its key value, since GetConnPropertyEntry indexes this array directly.
// The included list must therefore follow the numbering of DSIConnPropertyKey without gaps.
const ConnPropertyEntry s_entries[] = {
#include "DSIConnPropertyList.inc"
};

#undef TALVIK_DSI_CONN_PROPERTY
#undef TALVIK_NO_DEFAULT
#undef TALVIK_APP_ENCODING
#undef TALVIK_COLLATION_SEQ
#undef TALVIK_BY_UTILITIES
#undef TALVIK_DRIVER
#undef TALVIK_NUMBER
#undef TALVIK_TEXT

// This catches a missing or an extra entry, but two entries in swapped order still pass.
static_assert(sizeof(s_entries) / sizeof(s_entries[0]) == DSI_CONN_KEY_COUNT,
              "one entry per key");

// One row that leads from an ODBC number to a property key. Attributes and information types need
// separate arrays because their numbers overlap: 101 is DSI_CONN_ACCESS_MODE as an attribute but
// DSI_CONN_MAX_COLUMNS_IN_TABLE as an information type. Two numbers may share one key, as
// attribute 109 and information type 16 both lead to DSI_CONN_CURRENT_CATALOG.
struct KeyPair {
    int32_t id;
    DSIConnPropertyKey key;
};

// ODBC connection attributes.
const KeyPair s_connAttrPairs[] = {
    {101, DSI_CONN_ACCESS_MODE},
    {115, DSI_CONN_ANSI_APP},
    {10001, DSI_CONN_AUTO_IPD},
    {102, DSI_CONN_AUTOCOMMIT},
    {1209, DSI_CONN_CONNECTION_DEAD},
    {113, DSI_CONN_CONNECTION_TIMEOUT},
    {109, DSI_CONN_CURRENT_CATALOG},
    {103, DSI_CONN_LOGIN_TIMEOUT},
    {112, DSI_CONN_PACKET_SIZE},
    {111, DSI_CONN_QUIET_MODE},
    {108, DSI_CONN_TRANSACTION_ISOLATION},
    {122, DSI_CONN_CONNECTION_STRING},
    {123, DSI_CONN_REFRESH_MODEL},
    {106, DSI_CONN_TRANSLATE_LIB},
    {107, DSI_CONN_TRANSLATE_OPTION},
};

// ODBC information types.
const KeyPair s_connInfoPairs[] = {
    {1, DSI_CONN_MAX_CONCURRENT_ACTIVITIES},
    {6, DSI_CONN_DRIVER_NAME},
    {7, DSI_CONN_DRIVER_VER},
    {11, DSI_CONN_ROW_UPDATES},
    {13, DSI_CONN_SERVER_NAME},
    {14, DSI_CONN_SEARCH_PATTERN_ESCAPE},
    {15, DSI_CONN_ODBC_SQL_CONFORMANCE},
    {16, DSI_CONN_CURRENT_CATALOG},
    {17, DSI_CONN_DBMS_NAME},
    {18, DSI_CONN_DBMS_VER},
    {19, DSI_CONN_ACCESSIBLE_TABLES},
    {20, DSI_CONN_ACCESSIBLE_PROCEDURES},
    {21, DSI_CONN_PROCEDURES},
    {22, DSI_CONN_CONCAT_NULL_BEHAVIOR},
    {23, DSI_CONN_CURSOR_COMMIT_BEHAVIOR},
    {24, DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR},
    {25, DSI_CONN_DATA_SOURCE_READ_ONLY},
    {26, DSI_CONN_DEFAULT_TXN_ISOLATION},
    {27, DSI_CONN_EXPRESSIONS_IN_ORDERBY},
    {28, DSI_CONN_IDENTIFIER_CASE},
    {29, DSI_CONN_IDENTIFIER_QUOTE_CHAR},
    {30, DSI_CONN_MAX_COLUMN_NAME_LEN},
    {31, DSI_CONN_MAX_CURSOR_NAME_LEN},
    {32, DSI_CONN_MAX_SCHEMA_NAME_LEN},
    {33, DSI_CONN_MAX_PROCEDURE_NAME_LEN},
    {34, DSI_CONN_MAX_CATALOG_NAME_LEN},
    {35, DSI_CONN_MAX_TABLE_NAME_LEN},
    {36, DSI_CONN_MULT_RESULT_SETS},
    {37, DSI_CONN_MULTIPLE_ACTIVE_TXN},
    {38, DSI_CONN_OUTER_JOINS},
    {39, DSI_CONN_SCHEMA_TERM},
    {40, DSI_CONN_PROCEDURE_TERM},
    {41, DSI_CONN_CATALOG_NAME_SEPARATOR},
    {42, DSI_CONN_CATALOG_TERM},
    {45, DSI_CONN_TABLE_TERM},
    {46, DSI_CONN_TXN_CAPABLE},
    {47, DSI_CONN_USER_NAME},
    {48, DSI_CONN_CONVERT_FUNCTIONS},
    {49, DSI_CONN_NUMERIC_FUNCTIONS},
    {50, DSI_CONN_STRING_FUNCTIONS},
    {51, DSI_CONN_SYSTEM_FUNCTIONS},
    {52, DSI_CONN_TIMEDATE_FUNCTIONS},
    {53, DSI_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS},
    {54, DSI_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS},
    {55, DSI_CONN_SUPPORTED_SQL_BIT_CONVERSIONS},
    {56, DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS},
    {57, DSI_CONN_SUPPORTED_SQL_DATE_CONVERSIONS},
    {58, DSI_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS},
    {59, DSI_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS},
    {60, DSI_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS},
    {61, DSI_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS},
    {62, DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS},
    {63, DSI_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS},
    {64, DSI_CONN_SUPPORTED_SQL_REAL_CONVERSIONS},
    {65, DSI_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS},
    {66, DSI_CONN_SUPPORTED_SQL_TIME_CONVERSIONS},
    {67, DSI_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS},
    {68, DSI_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS},
    {69, DSI_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS},
    {70, DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS},
    {71, DSI_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS},
    {72, DSI_CONN_TXN_ISOLATION_OPTION},
    {73, DSI_CONN_INTEGRITY},
    {74, DSI_CONN_CORRELATION_NAME},
    {75, DSI_CONN_NON_NULLABLE_COLUMNS},
    {82, DSI_CONN_BOOKMARK_PERSISTENCE},
    {85, DSI_CONN_NULL_COLLATION},
    {86, DSI_CONN_ALTER_TABLE},
    {87, DSI_CONN_COLUMN_ALIAS},
    {88, DSI_CONN_GROUP_BY},
    {89, DSI_CONN_KEYWORDS},
    {90, DSI_CONN_ORDER_BY_COLUMNS_IN_SELECT},
    {91, DSI_CONN_SCHEMA_USAGE},
    {92, DSI_CONN_CATALOG_USAGE},
    {93, DSI_CONN_QUOTED_IDENTIFIER_CASE},
    {94, DSI_CONN_SPECIAL_CHARACTERS},
    {95, DSI_CONN_SUBQUERIES},
    {96, DSI_CONN_UNION},
    {97, DSI_CONN_MAX_COLUMNS_IN_GROUP_BY},
    {98, DSI_CONN_MAX_COLUMNS_IN_INDEX},
    {99, DSI_CONN_MAX_COLUMNS_IN_ORDER_BY},
    {100, DSI_CONN_MAX_COLUMNS_IN_SELECT},
    {101, DSI_CONN_MAX_COLUMNS_IN_TABLE},
    {102, DSI_CONN_MAX_INDEX_SIZE},
    {103, DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG},
    {104, DSI_CONN_MAX_ROW_SIZE},
    {105, DSI_CONN_MAX_STATEMENT_LEN},
    {106, DSI_CONN_MAX_TABLES_IN_SELECT},
    {107, DSI_CONN_MAX_USER_NAME_LEN},
    {108, DSI_CONN_MAX_CHAR_LITERAL_LEN},
    {109, DSI_CONN_TIMEDATE_ADD_INTERVALS},
    {110, DSI_CONN_TIMEDATE_DIFF_INTERVALS},
    {112, DSI_CONN_MAX_BINARY_LITERAL_LEN},
    {113, DSI_CONN_LIKE_ESCAPE_CLAUSE},
    {114, DSI_CONN_CATALOG_LOCATION},
    {115, DSI_CONN_OJ_CAPABILITIES},
    {117, DSI_CONN_ALTER_DOMAIN},
    {118, DSI_CONN_SQL_CONFORMANCE},
    {119, DSI_CONN_DATETIME_LITERALS},
    {120, DSI_CONN_BATCH_ROW_COUNT},
    {121, DSI_CONN_BATCH_SUPPORT},
    {122, DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS},
    {123, DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS},
    {124, DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS},
    {125, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS},
    {126, DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS},
    {127, DSI_CONN_CREATE_ASSERTION},
    {128, DSI_CONN_CREATE_CHARACTER_SET},
    {129, DSI_CONN_CREATE_COLLATION},
    {130, DSI_CONN_CREATE_DOMAIN},
    {131, DSI_CONN_CREATE_SCHEMA},
    {132, DSI_CONN_CREATE_TABLE},
    {133, DSI_CONN_CREATE_TRANSLATION},
    {134, DSI_CONN_CREATE_VIEW},
    {136, DSI_CONN_DROP_ASSERTION},
    {137, DSI_CONN_DROP_CHARACTER_SET},
    {138, DSI_CONN_DROP_COLLATION},
    {139, DSI_CONN_DROP_DOMAIN},
    {140, DSI_CONN_DROP_SCHEMA},
    {141, DSI_CONN_DROP_TABLE},
    {142, DSI_CONN_DROP_TRANSLATION},
    {143, DSI_CONN_DROP_VIEW},
    {144, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES1},
    {145, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES2},
    {146, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1},
    {147, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2},
    {148, DSI_CONN_INDEX_KEYWORDS},
    {149, DSI_CONN_INFO_SCHEMA_VIEWS},
    {150, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES1},
    {151, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES2},
    {153, DSI_CONN_PARAM_ARRAY_ROW_COUNTS},
    {154, DSI_CONN_PARAM_ARRAY_SELECTS},
    {155, DSI_CONN_SQL92_DATETIME_FUNCTIONS},
    {156, DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE},
    {157, DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE},
    {158, DSI_CONN_SQL92_GRANT},
    {159, DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS},
    {160, DSI_CONN_SQL92_PREDICATES},
    {161, DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS},
    {162, DSI_CONN_SQL92_REVOKE},
    {163, DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR},
    {164, DSI_CONN_SQL92_STRING_FUNCTIONS},
    {165, DSI_CONN_SQL92_VALUE_EXPRESSIONS},
    {167, DSI_CONN_STATIC_CURSOR_ATTRIBUTES1},
    {168, DSI_CONN_STATIC_CURSOR_ATTRIBUTES2},
    {169, DSI_CONN_AGGREGATE_FUNCTIONS},
    {170, DSI_CONN_DDL_INDEX},
    {172, DSI_CONN_INSERT_STATEMENT},
    {173, DSI_CONN_SUPPORTED_SQL_GUID_CONVERSIONS},
    {10001, DSI_CONN_CURSOR_SENSITIVITY},
    {10002, DSI_CONN_DESCRIBE_PARAMETER},
    {10003, DSI_CONN_CATALOG_NAME},
    {10004, DSI_CONN_COLLATION_SEQ},
    {10005, DSI_CONN_MAX_IDENTIFIER_LEN},
    {10022, DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS},
};

typedef std::map<int32_t, DSIConnPropertyKey> KeyMap;

// N is deduced from the array, so rows can be added to the pair tables without changing a count
// anywhere.
template <size_t N>
KeyMap MakeMap(const KeyPair (&in_pairs)[N])
{
    KeyMap map;
    // insert keeps the pair that is already there, so if an id were listed twice the first row
    // would win.
    for (const KeyPair& p : in_pairs)
        map.insert(KeyMap::value_type(p.id, p.key));
    return map;
}

struct Tables {
    Tables() : s_connAttrMap(MakeMap(s_connAttrPairs)), s_connInfoMap(MakeMap(s_connInfoPairs))
    {
        // Key 0 is left out of the list, so element i holds key i + 1.
        for (int32_t k = 1; k < DSI_CONN_KEY_COUNT; ++k)
            s_connPropList.push_back(static_cast<DSIConnPropertyKey>(k));
        // Names are copied for all entries, with entry 0 included, so that a key indexes the
        // vector without an offset.
        for (const ConnPropertyEntry& e : s_entries)
            s_propertyNames.push_back(talvik_wstring(e.name));
    }

    // The process-wide tables, one instance of this structure.
    KeyMap s_connAttrMap;
    KeyMap s_connInfoMap;
    std::vector<DSIConnPropertyKey> s_connPropList;
    std::vector<talvik_wstring> s_propertyNames;
};

// Made on first use so that callers from other units' static initialisation
// find them; the reference below makes them at library load anyway.
const Tables& TheTables()
{
    // The language runs this initialisation once even when several threads arrive together, and
    // afterwards the tables are just read, so readers need no lock.
    static const Tables s_tables;
    return s_tables;
}

const Tables& s_madeAtLoad = TheTables();

// A long beyond 32 bits is no ODBC number; it must not alias one.
bool Lookup(const KeyMap& in_map, long in_id, DSIConnPropertyKey& out_key)
{
    // Where long has 64 bits, 4294967297 would become 1 in the cast and be found as information
    // type 1. Such a number returns false here and leaves out_key untouched.
    if (in_id < std::numeric_limits<int32_t>::min() || in_id > std::numeric_limits<int32_t>::max())
        return false;
    return FindPropertyKey(in_map, static_cast<int32_t>(in_id), out_key);
}

// Guards the direct array and vector indexing below. Key 0 passes, although GetPropertyList does
// not include it.
void CheckKey(DSIConnPropertyKey in_key)
{
    TALVIK_ASSERT(0 <= in_key && in_key < DSI_CONN_KEY_COUNT);
}

}  // namespace

// The reference is to static storage, so callers may keep it, and they must not change the entry.
const ConnPropertyEntry& GetConnPropertyEntry(DSIConnPropertyKey in_key)
{
    CheckKey(in_key);
    return s_entries[in_key];
}

// The instance is made on the first call. The lookups below read the shared tables and no state of
// the instance itself.
DSIConnProperties& DSIConnProperties::GetInstance()
{
    static DSIConnProperties s_instance;
    (void)s_madeAtLoad;
    return s_instance;
}

// Returns the shared vector itself, in ascending key order. It stays in place until the process
// shuts down, so no copy is needed to iterate over it.
const std::vector<DSIConnPropertyKey>& DSIConnProperties::GetPropertyList() const
{
    return TheTables().s_connPropList;
}

const talvik_wstring& DSIConnProperties::GetPropertyName(DSIConnPropertyKey in_key) const
{
    CheckKey(in_key);
    // The names were filled in the order of s_entries, so this index and the one in
    // GetConnPropertyEntry refer to the same property.
    return TheTables().s_propertyNames[in_key];
}

// Searches the attribute numbers alone, so 10001 gives DSI_CONN_AUTO_IPD here. The caller must
// know which kind of number it holds, and should read out_key only after a true result.
bool DSIConnProperties::MapConnAttrKeyToDSIConnPropKey(long in_attribute,
                                                       DSIConnPropertyKey& out_key) const
{
    return Lookup(TheTables().s_connAttrMap, in_attribute, out_key);
}

// The counterpart for information types, where the same 10001 gives DSI_CONN_CURSOR_SENSITIVITY.
bool DSIConnProperties::MapConnInfoKeyToDSIConnPropKey(long in_infoType,
                                                       DSIConnPropertyKey& out_key) const
{
    return Lookup(TheTables().s_connInfoMap, in_infoType, out_key);
}

}  // namespace DSI
}  // namespace Talvik
