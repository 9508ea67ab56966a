// The connection property list as a table, for the name table and the
// connection's defaults.
#pragma once

#include <cstdint>

#include "AttributeType.h"
#include "DSIConnPropertyKey.h"

namespace Talvik {
namespace DSI {

enum ConnDefaultKind {
    CONN_NO_DEFAULT,
    CONN_TEXT,
    CONN_NUMBER,
    CONN_BY_UTILITIES,
    CONN_COLLATION_SEQ,
    CONN_APP_ENCODING,
    CONN_DRIVER
};

struct ConnPropertyEntry {
    const wchar_t* name;
    Support::AttributeType type;
    ConnDefaultKind kind;
    const wchar_t* text;  // CONN_TEXT
    uint32_t number;      // CONN_NUMBER; the driver property of CONN_DRIVER
};

// The key must be 0 to 186.
const ConnPropertyEntry& GetConnPropertyEntry(DSIConnPropertyKey in_key);

}  // namespace DSI
}  // namespace Talvik
