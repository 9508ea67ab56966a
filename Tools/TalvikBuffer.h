// Talvik::Buffer: a growable byte buffer with a read mark and a put mark.
#pragma once

#include <cstdint>

namespace Talvik {

class Buffer {
public:
    Buffer() = default;
    ~Buffer();

    // Makes room for in_byteCount more bytes after the put mark, first moving
    // the unread bytes to the start. Throws std::bad_alloc when the storage
    // cannot grow (the unread bytes stay moved).
    void AllowHelper(unsigned int in_byteCount);

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetReadMark() const { return m_readMark; }
    uint32_t GetPutMark() const { return m_putMark; }
    unsigned char* GetData() const { return m_data; }

    // Appends bytes (growing as needed) and consumes unread ones.
    void Put(const void* in_bytes, unsigned int in_count);
    void Consume(unsigned int in_count);

private:
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    unsigned char* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_readMark = 0;
    uint32_t m_putMark = 0;
};

}  // namespace Talvik
