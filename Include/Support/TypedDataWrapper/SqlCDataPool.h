// SqlCDataPool: finished application value holders kept for reuse, so that a
// holder and its metadata are built once and afterwards only reset.
#pragma once

#include <cstdint>

#include "AutoPtr.h"
#include "AutoVector.h"
#include "CriticalSection.h"
#include "TypedDataWrapper/SqlCData.h"

namespace Talvik {
namespace Support {

class SqlCTypeMetadataFactory;

// Shared by the statements of a connection; the lock guards only the free
// list, never the making of a holder or its metadata.
class SqlCDataPool {
public:
    // Over the process-wide C type metadata factory (which must be installed).
    SqlCDataPool();
    explicit SqlCDataPool(SqlCTypeMetadataFactory& in_factory);
    // Deletes the holders on the free list; those handed out are their owners'.
    ~SqlCDataPool();

    SqlCDataPool(const SqlCDataPool&) = delete;
    SqlCDataPool& operator=(const SqlCDataPool&) = delete;

    // The last holder released, reset to the C type, or a new one. When the
    // reset throws, the reused holder is deleted.
    AutoPtr<SqlCData> Get(int16_t in_sqlCType);

    // Takes the holder back (in_data becomes null); a null one stops the
    // process. When the append fails in_data still owns the holder.
    void Release(AutoPtr<SqlCData>& in_data);

    // Holders waiting for reuse.
    size_t GetFreeCount();

    // The process-wide pool, made at start-up (null before).
    static SqlCDataPool* s_poolInstance;

private:
    AutoVector<SqlCData> m_freeList;
    CriticalSection m_lock;
    SqlCTypeMetadataFactory& m_factory;
};

}  // namespace Support
}  // namespace Talvik
