// One round of the boundary copies on arbitrary input: text bytes, lengths
// and capacities taken from the data. Every output buffer is followed by
// guard bytes that must stay untouched, and the lengths, terminators and
// truncation flags must say what the copies promise.
#pragma once

#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "AutoPtr.h"
#include "CInterfaceUtilities.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "ErrorException.h"
#include "TalvikWStringHelper.h"
#include "talvik_wstring.h"

namespace plenth_test {

class FuzzInput {
public:
    FuzzInput(const uint8_t* in_data, size_t in_size) : m_data(in_data), m_size(in_size) {}
    int32_t Int(int32_t in_low, int32_t in_high)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return in_low + int32_t(v % uint32_t(in_high - in_low + 1));
    }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::vector<uint8_t> Bytes(size_t in_count)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < in_count; ++i)
            out.push_back(Byte());
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A length as an application might pass it: exact, SQL_NTS, 0, negative, past the text.
inline int32_t PickLength(FuzzInput& io_in, int32_t in_units)
{
    switch (io_in.Byte() % 5) {
    case 0:
        return SQL_NTS;
    case 1:
        return in_units;
    case 2:
        return io_in.Int(0, in_units);
    case 3:
        return -io_in.Int(1, 5);
    default:
        return io_in.Int(0, in_units);
    }
}

// An output buffer of in_bytes bytes followed by guard bytes: a write past
// the buffer shows without a sanitizer too.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t in_bytes) : m_bytes(in_bytes), m_block(in_bytes + GUARD, GUARD_BYTE) {}
    uint8_t* Get() { return m_block.data(); }
    bool GuardIntact() const
    {
        for (size_t i = m_bytes; i < m_block.size(); ++i)
            if (m_block[i] != GUARD_BYTE)
                return false;
        return true;
    }

private:
    static constexpr size_t GUARD = 16;
    static constexpr uint8_t GUARD_BYTE = 0xA5;
    size_t m_bytes;
    std::vector<uint8_t> m_block;
};

// One round; returns what broke, or "" when every copy kept to its buffer and
// its stated results.
inline std::string BoundaryTextRound(const uint8_t* in_data, size_t in_size)
{
    using Talvik::ODBC::CInterfaceUtilities;
    FuzzInput in(in_data, in_size);
    const int width = 2;  // UTF-16 driver-manager encoding
    const int32_t units = in.Int(0, 64);
    // Wide text, terminated one unit past its end so SQL_NTS stays inside.
    std::vector<uint8_t> text = in.Bytes(size_t(units) * width);
    text.resize(text.size() + width, 0);
    const int32_t length = PickLength(in, units);
    const int32_t capacity = in.Int(0, 80);
    bool truncated = false;
    try {
        // Wide into plain: the full length is reported, the text cut and
        // terminated inside the capacity.
        GuardedBuffer plainOut{size_t(capacity)};
        int32_t reported = -1;
        if (length >= 0 || length == SQL_NTS) {
            CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
                reinterpret_cast<const SQLWCHAR*>(text.data()), length, plainOut.Get(), capacity, &reported,
                false, Talvik::Support::ENC_UTF_8, truncated);
            if (!plainOut.GuardIntact())
                return "wide into plain wrote past its buffer";
            if (reported < 0 || truncated != (reported + 1 > capacity))
                return "wide into plain: length or truncation wrong";
            if (capacity > 0 && plainOut.Get()[std::min(reported, capacity - 1)] != 0)
                return "wide into plain: not terminated";
        }
    } catch (const Talvik::Support::ErrorException&) {
    }
    try {
        // Plain into wide: the capacity in code units.
        std::vector<uint8_t> bytes = in.Bytes(size_t(in.Int(0, 64)));
        bytes.push_back(0);
        const int32_t plainLength = PickLength(in, int32_t(bytes.size()) - 1);
        GuardedBuffer wideOut(size_t(capacity) * sizeof(SQLWCHAR));
        SQLWCHAR* wide = reinterpret_cast<SQLWCHAR*>(wideOut.Get());
        if (plainLength >= 0 || plainLength == SQL_NTS) {
            const int32_t written = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
                bytes.data(), plainLength, wide, capacity, false, truncated);
            if (!wideOut.GuardIntact())
                return "plain into wide wrote past its buffer";
            if (capacity == 0 ? written != 0 || !truncated : written >= capacity || wide[written] != 0)
                return "plain into wide: length or terminator wrong";
        }
    } catch (const Talvik::Support::ErrorException&) {
    }
    try {
        // A task's private copy, reused across two texts, and delivered back.
        Talvik::Support::AutoArrayPtr<unsigned char> copy;
        CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
            in.Byte() % 7 ? reinterpret_cast<const SQLWCHAR*>(text.data()) : nullptr, length, copy);
        const int32_t copied = CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
            reinterpret_cast<const SQLWCHAR*>(text.data()), PickLength(in, units), copy);
        if (copy.GetLength() != uint32_t(copied) * width)
            return "private copy: length wrong";
        const bool inBytes = in.Byte() & 1;
        const bool terminate = in.Byte() & 1;
        const int32_t resultLength = in.Int(0, copied + 2);
        GuardedBuffer out(inBytes ? size_t(capacity) : size_t(capacity) * width);
        CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(
            copy, inBytes ? resultLength * width : resultLength, reinterpret_cast<SQLWCHAR*>(out.Get()), capacity,
            inBytes, truncated, terminate);
        const int64_t needed = int64_t(resultLength) * width + (terminate ? width : 0);
        const int64_t room = inBytes ? capacity : int64_t(capacity) * width;
        if (!out.GuardIntact())
            return "task result wrote past its buffer";
        if (truncated != (needed > room))
            return "task result: truncation wrong";
    } catch (const Talvik::Support::ErrorException&) {
    }
    try {
        // A string value into a wide application buffer, both length forms.
        Talvik::Support::talvik_wstring value;
        if (length >= 0 || length == SQL_NTS)
            Talvik::Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                text.data(), length, false, value, true);
        const bool inChars = in.Byte() & 1;
        const size_t bytes = inChars ? size_t(capacity) * width : size_t(capacity);
        GuardedBuffer out(bytes);
        SQLSMALLINT shortLength = 0;
        SQLINTEGER longLength = 0;
        Talvik::ODBC::TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            value, inChars, out.Get(), SQLSMALLINT(capacity), &shortLength, nullptr, nullptr);
        Talvik::ODBC::TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            value, inChars, out.Get(), SQLINTEGER(capacity), &longLength, nullptr, nullptr);
        if (!out.GuardIntact())
            return "string value wrote past its buffer";
        if (shortLength != longLength)
            return "string value: the two length forms differ";
    } catch (const Talvik::Support::ErrorException&) {
    }
    return "";
}

}  // namespace plenth_test
