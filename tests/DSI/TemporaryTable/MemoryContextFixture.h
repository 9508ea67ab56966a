// A memory context with a chosen query id and time-out, and a fixture that
// installs a fresh memory manager for each test.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ErrorException.h"
#include "MemoryManager.h"

namespace mmtest {

// Gives the error's message key, or its text, as UTF-8, so that tests can compare errors by name.
inline std::string KeyOf(const Talvik::Support::ErrorException& in_error)
{
    return in_error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

class TestContext : public Talvik::DSI::IMemoryContext {
public:
    explicit TestContext(uint32_t in_timeOut = 0) : m_timeOut(in_timeOut) {}
    const std::atomic<bool>& IsCanceled() const override { return m_canceled; }
    // The object's own address serves as the id, so two contexts alive at the same time differ.
    const void* GetQuerySpecificID() const override { return this; }
    uint32_t GetQueryTimeOut() const override { return m_timeOut; }

    // IsCanceled hands out a reference to this flag, so a test that sets it is seen by code
    // already holding the reference.
    std::atomic<bool> m_canceled{false};
    uint32_t m_timeOut;
};

class ManagerFixture : public ::testing::Test {
protected:
    // Replaces the current manager. A test that needs another limit calls this before it creates
    // anything that takes memory.
    void Install(uint32_t in_maximum, uint16_t in_percent)
    {
        m_manager = new Talvik::DSI::MemoryManager(in_maximum, in_percent);
        Talvik::DSI::MemoryManager::SetInstance(m_manager);
    }
    void SetUp() override { Install(1000, 100); }
    void TearDown() override { Talvik::DSI::MemoryManager::SetInstance(nullptr); }

    Talvik::DSI::MemoryManager* m_manager = nullptr;
};

}  // namespace mmtest
