// A memory context of one query that waits without limit and is never cancelled.
#pragma once

#include <atomic>

#include "MemoryManager.h"

namespace benchstub {

class Context : public Talvik::DSI::IMemoryContext {
public:
    const std::atomic<bool>& IsCanceled() const override { return m_canceled; }
    const void* GetQuerySpecificID() const override { return this; }
    uint32_t GetQueryTimeOut() const override { return 0; }

private:
    std::atomic<bool> m_canceled{false};
};

}  // namespace benchstub
