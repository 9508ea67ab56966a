// HandleMap: turns a handle value back into the object behind it. One map per
// kind of handle, all drawing values from the driver's one generator, so that
// a value names at most one live object of any kind. The maps own nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "HandleGenerator.h"
#include "RWLock.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace ODBC {

class AppDescriptor;
class Connection;
class Descriptor;
class Environment;
class Statement;

template <typename T>
class HandleMap {
public:
    typedef HandleGenerator<void*> Generator;

    explicit HandleMap(Generator& in_generator) : m_handleMap(nullptr), m_handleGenerator(in_generator) {}

    // Stores the object under a handle generated beforehand.
    void AssociateHandle(void* in_handle, T* in_object)
    {
        TALVIK_ASSERT(in_object);
        if (!in_handle)
            TALVIK_ABORT("Assertion Failed: %s", "handleAsIndex");
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        WriteLock lock(m_lock);
        Table* table = m_handleMap.load(std::memory_order_relaxed);
        const size_t size = table ? table->m_size : 0;
        if (handleAsIndex >= size) {
            // A larger copy is published; the old one stays readable for the
            // lookups that may still hold it, until the map goes.
            const size_t newSize = std::max(2 * size, handleAsIndex + 1);
            std::unique_ptr<Table> grown(new Table(newSize));
            for (size_t i = 0; i < size; ++i)
                grown->m_slots[i].store(table->m_slots[i].load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
            m_tables.reserve(m_tables.size() + 1);
            table = grown.get();
            m_tables.push_back(std::move(grown));
            m_handleMap.store(table, std::memory_order_release);
        }
        TALVIK_ASSERT(!table->m_slots[handleAsIndex].load(std::memory_order_relaxed));
        table->m_slots[handleAsIndex].store(in_object, std::memory_order_release);
    }

    // Generates a handle and stores the object under it; on failure the value
    // goes back to the generator.
    void* AddWithNewHandle(T* in_object)
    {
        TALVIK_ASSERT(in_object);
        void* handle = m_handleGenerator.GenerateHandle();
        try {
            AssociateHandle(handle, in_object);
        } catch (...) {
            m_handleGenerator.RemoveHandle(handle);
            throw;
        }
        return handle;
    }

    // Null for the null handle, a free slot or a value beyond the table.
    // Without a lock: every entry point looks its handle up here.
    T* Map(void* in_handle)
    {
        if (!in_handle)
            return nullptr;
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        const Table* table = m_handleMap.load(std::memory_order_acquire);
        return table && handleAsIndex < table->m_size
                   ? table->m_slots[handleAsIndex].load(std::memory_order_acquire)
                   : nullptr;
    }

    // Frees the slot, then gives the value back. The table never shrinks.
    void Remove(void* in_handle)
    {
        if (!in_handle)
            TALVIK_ABORT("Assertion Failed: %s", "handleAsIndex");
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        {
            WriteLock lock(m_lock);
            Table* table = m_handleMap.load(std::memory_order_relaxed);
            if (table && handleAsIndex < table->m_size)
                table->m_slots[handleAsIndex].store(nullptr, std::memory_order_release);
        }
        m_handleGenerator.RemoveHandle(in_handle);
    }

    void* Generate() { return m_handleGenerator.GenerateHandle(); }

    size_t GetTableSize()
    {
        const Table* table = m_handleMap.load(std::memory_order_acquire);
        return table ? table->m_size : 0;
    }

private:
    struct Table {
        explicit Table(size_t in_size) : m_size(in_size), m_slots(new std::atomic<T*>[in_size])
        {
            for (size_t i = 0; i < in_size; ++i)
                m_slots[i].store(nullptr, std::memory_order_relaxed);
        }
        const size_t m_size;
        std::unique_ptr<std::atomic<T*>[]> m_slots;
    };
    class WriteLock {
    public:
        explicit WriteLock(Support::RWLock& io_lock) : m_lock(io_lock) { m_lock.AcquireWrite(); }
        ~WriteLock() { m_lock.ReleaseWrite(); }

    private:
        Support::RWLock& m_lock;
    };

    HandleMap(const HandleMap&) = delete;
    HandleMap& operator=(const HandleMap&) = delete;

    // The current table (the object of handle h at index h - 1), and every
    // table published (the last is current).
    std::atomic<Table*> m_handleMap;
    std::vector<std::unique_ptr<Table>> m_tables;
    // Serialises the writers.
    Support::RWLock m_lock;
    Generator& m_handleGenerator;
};

// Environments and connections get their handle when they are added.
class EnvironmentHandleMap {
public:
    explicit EnvironmentHandleMap(HandleGenerator<void*>& in_generator) : m_map(in_generator) {}
    void* AddEnvironment(Environment* in_environment)
    {
        TALVIK_ASSERT(in_environment);
        return m_map.AddWithNewHandle(in_environment);
    }
    Environment* MapEnvironmentHandle(void* in_handle) { return m_map.Map(in_handle); }
    void RemoveEnvironment(void* in_handle) { m_map.Remove(in_handle); }
    void RemoveHandle(void* in_handle) { m_map.Remove(in_handle); }

private:
    HandleMap<Environment> m_map;
};

class ConnectionHandleMap {
public:
    explicit ConnectionHandleMap(HandleGenerator<void*>& in_generator) : m_map(in_generator) {}
    void* AddConnection(Connection* in_connection)
    {
        TALVIK_ASSERT(in_connection);
        return m_map.AddWithNewHandle(in_connection);
    }
    Connection* MapConnectionHandle(void* in_handle) { return m_map.Map(in_handle); }
    void RemoveConnection(void* in_handle) { m_map.Remove(in_handle); }
    void RemoveHandle(void* in_handle) { m_map.Remove(in_handle); }

private:
    HandleMap<Connection> m_map;
};

// Statements and descriptors are built with their own handle, so the handle
// is generated first and resolves to nothing until the object is added.
class StatementHandleMap {
public:
    explicit StatementHandleMap(HandleGenerator<void*>& in_generator) : m_map(in_generator) {}
    void* GenerateStatementHandle() { return m_map.Generate(); }
    void AddStatement(void* in_handle, Statement* in_statement)
    {
        TALVIK_ASSERT(in_statement);
        m_map.AssociateHandle(in_handle, in_statement);
    }
    Statement* MapStatementHandle(void* in_handle) { return m_map.Map(in_handle); }
    void RemoveStatement(void* in_handle) { m_map.Remove(in_handle); }

private:
    HandleMap<Statement> m_map;
};

template <typename TDescriptor>
class DescriptorHandleMapT {
public:
    explicit DescriptorHandleMapT(HandleGenerator<void*>& in_generator) : m_map(in_generator) {}
    void* GenerateDescriptorHandle() { return m_map.Generate(); }
    void AddDescriptor(void* in_handle, TDescriptor* in_descriptor)
    {
        TALVIK_ASSERT(in_descriptor);
        m_map.AssociateHandle(in_handle, in_descriptor);
    }
    TDescriptor* MapDescriptorHandle(void* in_handle) { return m_map.Map(in_handle); }
    void RemoveDescriptor(void* in_handle) { m_map.Remove(in_handle); }

private:
    HandleMap<TDescriptor> m_map;
};

typedef DescriptorHandleMapT<AppDescriptor> AppDescriptorHandleMap;
typedef DescriptorHandleMapT<Descriptor> ImplDescriptorHandleMap;

}  // namespace ODBC
}  // namespace Talvik
