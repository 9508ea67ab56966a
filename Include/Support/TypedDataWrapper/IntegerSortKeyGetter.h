// Sort keys of integers: byte strings that compare with memcmp in value order.
//
// Every key is the big-endian image of the value; signed kinds have their
// sign bit flipped first, so the most negative value gives all zero bytes and
// the largest all 0xFF. The key length argument is the caller's room and is
// not used: a key always has exactly the width of its kind.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Talvik {
namespace Support {

class IntegerSortKeyGetter {
public:
    // Stores an unsigned 8, 16, 32 or 64-bit value big-endian.
    template <typename T>
    static void GetUIntByteBuffer(T in_value, void* out_key, uint16_t /*in_keyLength*/)
    {
        static_assert(std::is_unsigned<T>::value, "unsigned widths only");
        unsigned char* key = static_cast<unsigned char*>(out_key);
        for (unsigned i = sizeof(T); i > 0; --i) {
            key[i - 1] = static_cast<unsigned char>(in_value & 0xFF);
            in_value = static_cast<T>(in_value >> 4 >> 4);
        }
    }

    // Loads an unsigned 8, 16, 32 or 64-bit value stored big-endian.
    template <typename T>
    static void LoadUIntByteBuffer(T& out_value, const void* in_key, uint16_t /*in_keyLength*/)
    {
        static_assert(std::is_unsigned<T>::value, "unsigned widths only");
        const unsigned char* key = static_cast<const unsigned char*>(in_key);
        T value = 0;
        for (unsigned i = 0; i < sizeof(T); ++i)
            value = static_cast<T>((value << 4 << 4) | key[i]);
        out_value = value;
    }

    static void GetSortKeyFromTalvikInt8(int8_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(FlipSign<uint8_t>(in_value), out_key, in_keyLength);
    }
    static void GetTalvikInt8FromSortKey(int8_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        out_value = Unflip<int8_t, uint8_t>(in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikUInt8(uint8_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(in_value, out_key, in_keyLength);
    }
    static void GetTalvikUInt8FromSortKey(uint8_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        LoadUIntByteBuffer(out_value, in_key, in_keyLength);
    }

    // A SQL_BIT value: one byte, as unsigned 8-bit.
    static void GetSortKeyFromTalvikBit(uint8_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(in_value, out_key, in_keyLength);
    }
    static void GetTalvikBitFromSortKey(uint8_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        LoadUIntByteBuffer(out_value, in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikInt16(int16_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(FlipSign<uint16_t>(in_value), out_key, in_keyLength);
    }
    static void GetTalvikInt16FromSortKey(int16_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        out_value = Unflip<int16_t, uint16_t>(in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikUInt16(uint16_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(in_value, out_key, in_keyLength);
    }
    static void GetTalvikUInt16FromSortKey(uint16_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        LoadUIntByteBuffer(out_value, in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikInt32(int32_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(FlipSign<uint32_t>(in_value), out_key, in_keyLength);
    }
    static void GetTalvikInt32FromSortKey(int32_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        out_value = Unflip<int32_t, uint32_t>(in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikUInt32(uint32_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(in_value, out_key, in_keyLength);
    }
    static void GetTalvikUInt32FromSortKey(uint32_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        LoadUIntByteBuffer(out_value, in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikInt64(int64_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(FlipSign<uint64_t>(in_value), out_key, in_keyLength);
    }
    static void GetTalvikInt64FromSortKey(int64_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        out_value = Unflip<int64_t, uint64_t>(in_key, in_keyLength);
    }

    static void GetSortKeyFromTalvikUInt64(uint64_t in_value, void* out_key, uint16_t in_keyLength)
    {
        GetUIntByteBuffer(in_value, out_key, in_keyLength);
    }
    static void GetTalvikUInt64FromSortKey(uint64_t& out_value, const void* in_key, uint16_t in_keyLength)
    {
        LoadUIntByteBuffer(out_value, in_key, in_keyLength);
    }

private:
    // (value + 2^(bits-1)) modulo 2^bits, computed on the unsigned image.
    template <typename U, typename S>
    static U FlipSign(S in_value)
    {
        return static_cast<U>(static_cast<U>(in_value) ^ (U(1) << (sizeof(U) * 8 - 1)));
    }

    // Loads the key and subtracts the offset again; the unsigned image is
    // converted back to the signed width without overflow.
    template <typename S, typename U>
    static S Unflip(const void* in_key, uint16_t in_keyLength)
    {
        U image = 0;
        LoadUIntByteBuffer(image, in_key, in_keyLength);
        image = static_cast<U>(image ^ (U(1) << (sizeof(U) * 8 - 1)));
        const U signBit = U(1) << (sizeof(U) * 8 - 1);
        if (image & signBit)
            return static_cast<S>(-static_cast<S>(static_cast<U>(~image)) - 1);
        return static_cast<S>(image);
    }
};

}  // namespace Support
}  // namespace Talvik
