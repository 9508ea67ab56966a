#include "TypedDataWrapper/SqlCDataPool.h"

#include "SingletonWrapperT.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"

namespace Talvik {
namespace Support {

SqlCDataPool* SqlCDataPool::s_poolInstance = nullptr;

SqlCDataPool::SqlCDataPool()
    : m_factory(*SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance())
{
}

SqlCDataPool::SqlCDataPool(SqlCTypeMetadataFactory& in_factory) : m_factory(in_factory) {}

SqlCDataPool::~SqlCDataPool() {}

AutoPtr<SqlCData> SqlCDataPool::Get(int16_t in_sqlCType)
{
    AutoPtr<SqlCData> reused;
    {
        CriticalSectionLock lock(m_lock);
        if (!m_freeList.empty())
            reused.Attach(m_freeList.Erase(m_freeList.size() - 1));
    }
    if (reused.IsNull())
        return AutoPtr<SqlCData>(new SqlCData(m_factory, in_sqlCType));
    // A throwing reset deletes the holder through the AutoPtr.
    reused->SetSqlCType(in_sqlCType);
    return reused;
}

void SqlCDataPool::Release(AutoPtr<SqlCData>& in_data)
{
    CriticalSectionLock lock(m_lock);
    TALVIK_ASSERT(!in_data.IsNull());
    // Reserve first so that a failed append leaves the holder with the caller.
    if (m_freeList.size() == m_freeList.GetVector().capacity())
        m_freeList.reserve(m_freeList.size() ? 2 * m_freeList.size() : 8);
    m_freeList.push_back(in_data.Detach());
}

size_t SqlCDataPool::GetFreeCount()
{
    CriticalSectionLock lock(m_lock);
    return m_freeList.size();
}

}  // namespace Support
}  // namespace Talvik
