// AsyncConfig: which task classes may run on the thread pool at all, one slot
// per class. A call runs there only when its slot allows it and the handle's
// asynchronous switch is on.
#pragma once

#include <cstdint>

namespace Talvik {
namespace ODBC {

class AsyncConfig {
public:
    enum { ALLOW_ASYNC = -1, FORBID_ASYNC = 0, SLOT_COUNT = 32 };

    // The slots, in the order of the task classes.
    enum Slot {
        SLOT_BROWSE_CONNECT, SLOT_COL_ATTRIBUTE, SLOT_COLUMN_PRIVILEGES, SLOT_COLUMNS, SLOT_CONNECT,
        SLOT_DESCRIBE_COL, SLOT_DESCRIBE_PARAM, SLOT_DISCONNECT, SLOT_DRIVER_CONNECT, SLOT_END_TRAN,
        SLOT_EXEC_DIRECT, SLOT_EXECUTE, SLOT_FETCH_SCROLL, SLOT_FETCH, SLOT_FOREIGN_KEYS, SLOT_GET_DATA,
        SLOT_GET_TYPE_INFO, SLOT_MORE_RESULTS, SLOT_NUM_PARAMS, SLOT_NUM_RESULT_COLS, SLOT_PARAM_DATA,
        SLOT_PREPARE, SLOT_PRIMARY_KEYS, SLOT_PROCEDURE_COLUMNS, SLOT_PROCEDURES, SLOT_PUT_DATA,
        SLOT_SET_CONNECT_ATTR, SLOT_SET_POS, SLOT_SPECIAL_COLUMNS, SLOT_STATISTICS,
        SLOT_TABLE_PRIVILEGES, SLOT_TABLES
    };

    AsyncConfig();
    ~AsyncConfig() {}

    bool IsAllowed(int in_slot) const
    {
        return 0 <= in_slot && in_slot < SLOT_COUNT && ALLOW_ASYNC == m_slots[in_slot];
    }
    // Statically: the slots that allow the pool.
    static constexpr bool AllowsAsync(int in_slot)
    {
        return SLOT_COLUMN_PRIVILEGES == in_slot || SLOT_COLUMNS == in_slot ||
               SLOT_EXEC_DIRECT == in_slot || SLOT_EXECUTE == in_slot || SLOT_FETCH_SCROLL == in_slot ||
               SLOT_FETCH == in_slot || SLOT_FOREIGN_KEYS == in_slot || SLOT_GET_TYPE_INFO == in_slot ||
               SLOT_PRIMARY_KEYS == in_slot || SLOT_PROCEDURE_COLUMNS == in_slot ||
               SLOT_PROCEDURES == in_slot || SLOT_SPECIAL_COLUMNS == in_slot ||
               SLOT_STATISTICS == in_slot || SLOT_TABLE_PRIVILEGES == in_slot || SLOT_TABLES == in_slot;
    }

    static AsyncConfig s_asyncConfig;

private:
    int32_t m_slots[SLOT_COUNT];
};

}  // namespace ODBC
}  // namespace Talvik
