// The statement property keys. 1 to 6 and 108 are settings; 100 to 107 are
// the limits that a driver may narrow.
#pragma once
#include <cstdint>

namespace Talvik {
namespace DSI {

enum DSIStmtPropertyKey : int32_t {
    DSI_STMT_ALL = 0,
    DSI_STMT_MAX_LENGTH = 1,
    DSI_STMT_MAX_ROWS = 2,
    DSI_STMT_QUERY_TIMEOUT = 3,
    DSI_STMT_ADVANCED_CURSOR_TYPES = 4,
    DSI_STMT_RETRIEVE_DATA = 5,
    DSI_STMT_ROWSET_SIZE = 6,
    DSI_STMT_MAX_LENGTH_MAX_LIMIT = 100,
    DSI_STMT_MAX_LENGTH_MIN_LIMIT = 101,
    DSI_STMT_MAX_ROWS_MAX_LIMIT = 102,
    DSI_STMT_MAX_ROWS_MIN_LIMIT = 103,
    DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT = 104,
    DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT = 105,
    DSI_STMT_ROWSET_SIZE_MAX_LIMIT = 106,
    DSI_STMT_ROWSET_SIZE_MIN_LIMIT = 107,
    DSI_STMT_NOSCAN = 108
};

}  // namespace DSI
}  // namespace Talvik
