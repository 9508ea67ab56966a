// HandleMap: turns a handle value back into the object behind it. One map per
// kind of handle, all drawing values from the driver's one generator, so that
// a value names at most one live object of any kind. The maps own nothing.
// A lookup takes no lock, not even a shared one: the table is published by
// one atomic pointer, slots never move, and a call holds its own handle's
// slot (Enter) where a removal waits only for the holds of that slot. A
// reader count shared by the map would be written by every call of every
// connection, and a free or a disconnect would wait on the calls of all of
// them; only a table that must grow takes the writers' lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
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

// A call's hold on one handle's slot (HandleMap::Enter), from its lookup
// until its entry has ended: while held, the object behind the handle is not
// destroyed. Not a scope: Release ends it, once, on every road out.
class HandleSlotHold {
public:
    HandleSlotHold() : m_state(nullptr) {}
    void Release()
    {
        if (m_state)
            m_state->fetch_sub(1, std::memory_order_seq_cst);
        m_state = nullptr;
    }
    // Release of a hold known to be held, once.
    void ReleaseHeld() { m_state->fetch_sub(1, std::memory_order_seq_cst); }
    bool IsHeld() const { return nullptr != m_state; }

private:
    template <typename T>
    friend class HandleMap;
    HandleSlotHold(const HandleSlotHold&) = delete;
    HandleSlotHold& operator=(const HandleSlotHold&) = delete;
    std::atomic<uint32_t>* m_state;
};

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
        // The value is this call's alone until it is removed again, and a
        // slot never moves: only a table too small needs the writers' lock.
        Table* table = m_handleMap.load(std::memory_order_acquire);
        if (!table || handleAsIndex >= table->m_size)
            table = Grow(handleAsIndex);
        Slot& slot = table->At(handleAsIndex);
        TALVIK_ASSERT(!slot.m_object.load(std::memory_order_relaxed));
        TALVIK_ASSERT(0 == slot.m_state.load(std::memory_order_relaxed));
        slot.m_object.store(in_object, std::memory_order_relaxed);
        slot.m_state.fetch_or(PRESENT, std::memory_order_seq_cst);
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
    // Without a lock and without a hold: for a caller that knows the object
    // stays (its own call is marked on it, or it is the one to remove it).
    T* Map(void* in_handle)
    {
        Slot* slot = Find(in_handle);
        return slot && (slot->m_state.load(std::memory_order_acquire) & PRESENT)
                   ? slot->m_object.load(std::memory_order_relaxed)
                   : nullptr;
    }

    // A call's lookup: the object, with io_hold held on its slot until the
    // caller releases it, or null with nothing held. Without a lock; it
    // writes only the handle's own slot, so calls on different handles share
    // nothing. No hold is taken once Remove has begun.
    T* Enter(void* in_handle, HandleSlotHold& io_hold)
    {
        Slot* slot = Find(in_handle);
        if (!slot)
            return nullptr;
        uint32_t state = slot->m_state.load(std::memory_order_relaxed);
        while (state & PRESENT) {
            if (slot->m_state.compare_exchange_weak(state, state + 1, std::memory_order_seq_cst,
                                                    std::memory_order_relaxed)) {
                io_hold.m_state = &slot->m_state;
                return slot->m_object.load(std::memory_order_relaxed);
            }
        }
        return nullptr;
    }

    // Frees the slot, waits for the holds taken on it before (each ends
    // within a few instructions, and none begins once the slot is free), then
    // gives the value back. The table never shrinks.
    void Remove(void* in_handle)
    {
        Vacate(in_handle);
        m_handleGenerator.RemoveHandle(in_handle);
    }

    // Remove but for the value's return, which the caller makes once the
    // slot is vacated (the generator's RemoveHandles, for several values
    // under one hold of its lock).
    void Vacate(void* in_handle)
    {
        if (!in_handle)
            TALVIK_ABORT("Assertion Failed: %s", "handleAsIndex");
        // Without the writers' lock: the slot stays where it is whatever
        // table a growth publishes meanwhile.
        Slot* slot = Find(in_handle);
        if (slot) {
            slot->m_state.fetch_and(~PRESENT, std::memory_order_seq_cst);
            while (0 != slot->m_state.load(std::memory_order_seq_cst))
                std::this_thread::yield();
            slot->m_object.store(nullptr, std::memory_order_relaxed);
        }
    }

    void* Generate() { return m_handleGenerator.GenerateHandle(); }

    size_t GetTableSize()
    {
        const Table* table = m_handleMap.load(std::memory_order_acquire);
        return table ? table->m_size : 0;
    }

private:
    enum : uint32_t { PRESENT = 0x80000000u };
    enum : size_t { CHUNK = 64 };
    // One handle's slot, alone on its cache line: calls on other handles
    // never write the line. m_state is PRESENT while the object is stored,
    // and counts the holds under way.
    struct alignas(64) Slot {
        std::atomic<uint32_t> m_state{0};
        std::atomic<T*> m_object{nullptr};
    };
    // Each index's slot, one load away from the lookup. The table and its
    // pointers fill cache lines of their own: what the heap places beside a
    // small block is written by whoever gets it next (an allocating thread
    // among them), and every lookup reads these lines.
    struct alignas(64) Table {
        explicit Table(size_t in_size) : m_size(in_size), m_slots(NewSlots(in_size)) {}
        Slot& At(size_t in_index) const { return *m_slots[in_index]; }
        const size_t m_size;
        struct FreeSlots {
            void operator()(Slot** in_slots) const { ::operator delete[](in_slots, std::align_val_t(64)); }
        };
        std::unique_ptr<Slot*[], FreeSlots> m_slots;

    private:
        static Slot** NewSlots(size_t in_size)
        {
            const size_t bytes = (in_size * sizeof(Slot*) + 63) / 64 * 64;
            return static_cast<Slot**>(::operator new[](bytes, std::align_val_t(64)));
        }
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

    Slot* Find(void* in_handle) const
    {
        if (!in_handle)
            return nullptr;
        const size_t handleAsIndex = Generator::HandleToIndex(in_handle);
        const Table* table = m_handleMap.load(std::memory_order_acquire);
        return table && handleAsIndex < table->m_size ? &table->At(handleAsIndex) : nullptr;
    }

    // The current table, made large enough for in_index.
    Table* Grow(size_t in_index)
    {
        WriteLock lock(m_lock);
        Table* table = m_handleMap.load(std::memory_order_relaxed);
        const size_t size = table ? table->m_size : 0;
        if (in_index >= size) {
            // A larger table of the same chunks and new ones is published;
            // the old one stays readable for the lookups that may still hold
            // it, until the map goes. Slots never move.
            const size_t newSize = std::max(2 * size, in_index + 1);
            const size_t chunks = (newSize + CHUNK - 1) / CHUNK;
            std::unique_ptr<Table> grown(new Table(newSize));
            m_chunks.reserve(chunks);
            while (m_chunks.size() < chunks)
                m_chunks.emplace_back(new Slot[CHUNK]);
            for (size_t i = 0; i < newSize; ++i)
                grown->m_slots[i] = &m_chunks[i / CHUNK][i % CHUNK];
            m_tables.reserve(m_tables.size() + 1);
            table = grown.get();
            m_tables.push_back(std::move(grown));
            m_handleMap.store(table, std::memory_order_release);
        }
        return table;
    }

    // The current table (the object of handle h at index h - 1), which every
    // lookup reads: alone on its cache line, apart from what an allocation
    // or a free writes (the growth's lock and lists below), so that those
    // never take the line from other connections' calls.
    alignas(64) std::atomic<Table*> m_handleMap;
    // Every table published (the last is current) and the slots they point
    // into; the writers' own line.
    alignas(64) std::vector<std::unique_ptr<Table>> m_tables;
    std::vector<std::unique_ptr<Slot[]>> m_chunks;
    // Serialises the tables' growth.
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
    Statement* EnterStatementHandle(void* in_handle, HandleSlotHold& io_hold) { return m_map.Enter(in_handle, io_hold); }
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
    TDescriptor* EnterDescriptorHandle(void* in_handle, HandleSlotHold& io_hold)
    {
        return m_map.Enter(in_handle, io_hold);
    }
    void RemoveDescriptor(void* in_handle) { m_map.Remove(in_handle); }
    void VacateDescriptor(void* in_handle) { m_map.Vacate(in_handle); }

private:
    HandleMap<TDescriptor> m_map;
};

typedef DescriptorHandleMapT<AppDescriptor> AppDescriptorHandleMap;
typedef DescriptorHandleMapT<Descriptor> ImplDescriptorHandleMap;

}  // namespace ODBC
}  // namespace Talvik
