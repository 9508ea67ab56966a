// The driver property keys (1 to 40) and what reads them.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

typedef int32_t DSIDriverPropertyKey;

static const DSIDriverPropertyKey DSI_DRIVER_ACTIVE_ENVIRONMENTS = 1;     // SQL_ACTIVE_ENVIRONMENTS
static const DSIDriverPropertyKey DSI_DRIVER_ASYNC_MODE = 2;              // SQL_ASYNC_MODE
static const DSIDriverPropertyKey DSI_DRIVER_DRIVER_NAME = 3;
static const DSIDriverPropertyKey DSI_DRIVER_DRIVER_ODBC_VER = 4;         // SQL_DRIVER_ODBC_VER
static const DSIDriverPropertyKey DSI_DRIVER_DRIVER_VER = 5;
static const DSIDriverPropertyKey DSI_DRIVER_FILE_USAGE = 6;              // SQL_FILE_USAGE
static const DSIDriverPropertyKey DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH = 7;
static const DSIDriverPropertyKey DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE = 8;
static const DSIDriverPropertyKey DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE = 9;
// 1: prepared text is replaced by the connection's native form.
static const DSIDriverPropertyKey DSI_DRIVER_NATIVE_SQL_ON_PREPARE = 10;
static const DSIDriverPropertyKey DSI_DRIVER_ODBC_INTERFACE_CONFORMANCE = 11;
// 1: SQLGetData works on any column in any order.
static const DSIDriverPropertyKey DSI_DRIVER_GETDATA_EXTENSIONS = 12;
static const DSIDriverPropertyKey DSI_DRIVER_STANDARD_CLI_CONFORMANCE = 13;
static const DSIDriverPropertyKey DSI_DRIVER_STRING_DATA_ENCODING = 14;
static const DSIDriverPropertyKey DSI_DRIVER_WIDE_STRING_DATA_ENCODING = 15;
static const DSIDriverPropertyKey DSI_DRIVER_XOPEN_CLI_YEAR = 16;         // SQL_XOPEN_CLI_YEAR
static const DSIDriverPropertyKey DSI_DRIVER_NUMERIC_TO_STRING_KEEP_LEADING_ZERO = 17;
static const DSIDriverPropertyKey DSI_DRIVER_MEMORY_MANAGER_STRATEGY = 18;
static const DSIDriverPropertyKey DSI_DRIVER_MEMORY_MANAGER_MEMORY_LIMIT = 19;  // MiB
// Bit 0: connections are made with the driver's local credentials.
static const DSIDriverPropertyKey DSI_DRIVER_CONNECT_WITH_CREDENTIALS = 20;
static const DSIDriverPropertyKey DSI_DRIVER_PAD_INTERVAL_LEADING_FIELD = 21;
static const DSIDriverPropertyKey DSI_DRIVER_FILTER_CATALOG_RESULTS = 22;
static const DSIDriverPropertyKey DSI_DRIVER_MEMORY_MANAGER_THRESHOLD_PERCENT = 23;
static const DSIDriverPropertyKey DSI_DRIVER_RESERVED_24 = 24;
static const DSIDriverPropertyKey DSI_DRIVER_KEEP_TIMESTAMP_ZERO_FRACTION = 25;
static const DSIDriverPropertyKey DSI_DRIVER_KEEP_TIME_ZERO_FRACTION = 26;
static const DSIDriverPropertyKey DSI_DRIVER_NUMERIC_TO_STRING_TRUNCATE_ZERO = 27;
static const DSIDriverPropertyKey DSI_DRIVER_ASYNC_DBC_FUNCTIONS = 28;    // SQL_ASYNC_DBC_FUNCTIONS
// 1: statement handles need not take the connection lock.
static const DSIDriverPropertyKey DSI_DRIVER_ALLOW_INCREASED_STMT_CONCURRENCY = 29;
// 1: approximate numerics describe their precision as the column size.
static const DSIDriverPropertyKey DSI_DRIVER_DESCRIBE_APPROX_NUMERIC_PRECISION = 30;
static const DSIDriverPropertyKey DSI_DRIVER_MEMORY_MANAGER_SWAP_DISK_LIMIT = 31;  // MiB
static const DSIDriverPropertyKey DSI_DRIVER_DEFAULT_ENCODING_FOR_BINARY_CONVERSION = 32;
static const DSIDriverPropertyKey DSI_DRIVER_ENCRYPT_SWAP_FILES = 33;
// Non-zero: connection settings are updated before connecting.
static const DSIDriverPropertyKey DSI_DRIVER_UPDATE_SETTINGS_BEFORE_CONNECT = 34;
// 1: autocommit may be switched off before connecting.
static const DSIDriverPropertyKey DSI_DRIVER_AUTOCOMMIT_OFF_BEFORE_CONNECT = 35;
// Bit 0: the state after SQLExecute follows the current result.
static const DSIDriverPropertyKey DSI_DRIVER_EXECUTE_STATE_BY_RESULT = 36;
// 1: the translation library attributes may be set.
static const DSIDriverPropertyKey DSI_DRIVER_ALLOW_TRANSLATION_ATTRIBUTES = 37;
static const DSIDriverPropertyKey DSI_DRIVER_RESERVED_38 = 38;
// 1: floating-point text is parsed by the C library's reader.
static const DSIDriverPropertyKey DSI_DRIVER_USE_STDLIB_STRTOD = 39;
// 4: prepared query text is logged at info level.
static const DSIDriverPropertyKey DSI_DRIVER_PREPARED_QUERY_LOG_LEVEL = 40;

}  // namespace DSI
}  // namespace Talvik
