// The memory context of one statement: its requesters form one query, wait at
// most the statement's query time-out and are cancelled through its flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "MemoryManager.h"
#include "SharedPtr.h"

namespace Talvik {
namespace Support {
class CriticalSection;
}
namespace DSI {

class IStatement;

class StatementMemoryContext : public IMemoryContext {
public:
    // The statement's context, made when it has none; already counted for the caller.
    static Support::SharedPtr<StatementMemoryContext> Create(IStatement* in_statement);

    const std::atomic<bool>& IsCanceled() const override { return m_isCanceled; }
    // The context's own address: each new context is a new query.
    const void* GetQuerySpecificID() const override { return this; }
    // The statement's query time-out in milliseconds; 0 waits without limit.
    uint32_t GetQueryTimeOut() const override;

    // Takes no lock and wakes nobody: a canceller then calls
    // MemoryManager::NotifyCancellation to end a wait under way.
    void SetCancelFlag(bool in_isCanceled) { m_isCanceled = in_isCanceled; }

    // Guards the registry of statement contexts.
    static Support::CriticalSection& GetCriticalSection();

protected:
    void OnFinalRelease() const override;

private:
    explicit StatementMemoryContext(IStatement& in_statement);
    // Makes the memory manager forget the query.
    ~StatementMemoryContext() override;

    IStatement& m_statement;
    std::atomic<bool> m_isCanceled;
    // Times Create handed the context out again after its count reached 0
    // whose final releases have not yet come; guarded by the registry lock.
    mutable uint32_t m_revivals = 0;
};

}  // namespace DSI
}  // namespace Talvik
