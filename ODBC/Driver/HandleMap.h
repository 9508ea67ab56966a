// HandleMap: turns a handle value back into the object behind it. One map per
// kind of handle, all drawing values from the driver's one generator, so that
// a value names at most one live object of any kind. The maps own nothing.
#pragma once

#include <algorithm>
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

    explicit HandleMap(Generator& in_generator) : m_handleGenerator(in_generator) {}

    // Stores the object under a handle generated beforehand.
    void AssociateHandle(void* in_handle, T* in_object)
    {
        TALVIK_ASSERT(in_object);
        if (!in_handle)
            TALVIK_ABORT("Assertion Failed: %s", "handleAsIndex");
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        WriteLock lock(m_lock);
        if (handleAsIndex >= m_handleMap.size()) {
            m_handleMap.resize(std::max(2 * m_handleMap.capacity(), handleAsIndex + 1),
                               nullptr);
        }
        TALVIK_ASSERT(!m_handleMap[handleAsIndex]);
        m_handleMap[handleAsIndex] = in_object;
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
    T* Map(void* in_handle)
    {
        if (!in_handle)
            return nullptr;
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        ReadLock lock(m_lock);
        return handleAsIndex < m_handleMap.size() ? m_handleMap[handleAsIndex] : nullptr;
    }

    // Frees the slot, then gives the value back. The table never shrinks.
    void Remove(void* in_handle)
    {
        if (!in_handle)
            TALVIK_ABORT("Assertion Failed: %s", "handleAsIndex");
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        {
            WriteLock lock(m_lock);
            if (handleAsIndex < m_handleMap.size())
                m_handleMap[handleAsIndex] = nullptr;
        }
        m_handleGenerator.RemoveHandle(in_handle);
    }

    void* Generate() { return m_handleGenerator.GenerateHandle(); }

    size_t GetTableSize()
    {
        ReadLock lock(m_lock);
        return m_handleMap.size();
    }

private:
    class ReadLock {
    public:
        explicit ReadLock(Support::RWLock& io_lock) : m_lock(io_lock) { m_lock.AcquireRead(); }
        ~ReadLock() { m_lock.ReleaseRead(); }

    private:
        Support::RWLock& m_lock;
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

    std::vector<T*> m_handleMap;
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
