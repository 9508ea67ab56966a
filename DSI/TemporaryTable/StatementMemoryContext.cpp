#include "StatementMemoryContext.h"

#include <map>

#include "AttributeData.h"
#include "CriticalSection.h"
#include "DSIStmtPropertyKey.h"
#include "ErrorException.h"
#include "IStatement.h"
#include "TalvikAssert.h"
#include "trace.h"

using namespace Talvik::Support;

namespace Talvik {
namespace DSI {

namespace {

// A time-out above 49.7 days would wrap in 32 bits; it waits the longest
// that can be said instead.
const uint64_t MAX_TIME_OUT_MS = 0xFFFFFFFFu;

std::map<IStatement*, StatementMemoryContext*> g_contextMap;
CriticalSection g_criticalSection;

}  // namespace

CriticalSection& StatementMemoryContext::GetCriticalSection() { return g_criticalSection; }

SharedPtr<StatementMemoryContext> StatementMemoryContext::Create(IStatement* in_statement)
{
    TALVIK_ASSERT(in_statement);
    CriticalSectionLock lock(g_criticalSection);
    auto found = g_contextMap.find(in_statement);
    if (found != g_contextMap.end()) {
        TALVIK_ASSERT(g_contextMap[in_statement]);
        StatementMemoryContext* context = found->second;
        // Handed out again after its count reached 0: the final release that
        // took it there is still to come and must keep the context.
        if (context->RetainFromZero())
            ++context->m_revivals;
        SharedPtr<StatementMemoryContext> result(context);
        context->Release();  // the result holds the reference taken above
        return result;
    }
    return SharedPtr<StatementMemoryContext>(new StatementMemoryContext(*in_statement));
}

StatementMemoryContext::StatementMemoryContext(IStatement& in_statement)
    : m_statement(in_statement), m_isCanceled(false)
{
    TALVIK_ASSERT(!g_contextMap.count(&m_statement));
    g_contextMap[&m_statement] = this;
}

StatementMemoryContext::~StatementMemoryContext()
{
    try {
        MemoryManager::GetInstance()->CleanupMemoryRecords(GetQuerySpecificID());
    } catch (...) {
        try {
            ErrorException::LogCurrentException(m_statement.GetLog(), __FILE__, "Talvik::DSI",
                                                "StatementMemoryContext",
                                                "~StatementMemoryContext", __LINE__);
        } catch (...) {
            if (talvik_trace_mode.load(std::memory_order_relaxed))
                ::talvik_trace(1, __func__, __FILE__, __LINE__,
                               "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
        }
        TALVIK_ABORT("Exception in destructor of StatementMemoryContext");
    }
}

void StatementMemoryContext::OnFinalRelease() const
{
    {
        CriticalSectionLock lock(g_criticalSection);
        TALVIK_ASSERT(g_contextMap.count(&m_statement) && (g_contextMap[&m_statement] == this));
        // Looking at the count alone is not enough: when Create hands the
        // context out again and that holder releases it too, two final
        // releases are on their way, both may find the count 0, and the later
        // one would read a deleted context. Each revival keeps the context
        // through one final release; the last one to arrive deletes it.
        if (m_revivals != 0) {
            --m_revivals;
            return;
        }
        TALVIK_ASSERT(GetRefCount() == 0);
        g_contextMap.erase(&m_statement);
    }
    // Outside the registry lock: the destructor calls into the memory manager.
    delete this;
}

uint32_t StatementMemoryContext::GetQueryTimeOut() const
{
    const AttributeData* timeOut = m_statement.GetProperty(DSI_STMT_QUERY_TIMEOUT);
    // A statement that has no such property has no time-out to give.
    if (!timeOut)
        return 0;
    const uint64_t seconds = timeOut->GetUIntNativeValue();
    if (seconds > MAX_TIME_OUT_MS / 1000)
        return uint32_t(MAX_TIME_OUT_MS);
    return uint32_t(seconds * 1000);
}

}  // namespace DSI
}  // namespace Talvik
