// One round of the boundary copies on arbitrary input: text bytes, lengths
// and capacities taken from the data. Every output buffer is a heap block of
// exactly its capacity, so AddressSanitizer sees any write outside it.
#pragma once

#include <sqlext.h>

#include <cstdint>
#include <cstring>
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

inline void BoundaryTextRound(const uint8_t* in_data, size_t in_size)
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
        // Wide into plain.
        uint8_t* plainOut = capacity ? new uint8_t[size_t(capacity)] : new uint8_t[1];
        int32_t reported = -1;
        if (length >= 0 || length == SQL_NTS)
            CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
                reinterpret_cast<const SQLWCHAR*>(text.data()), length, plainOut, capacity, &reported, false,
                Talvik::Support::ENC_UTF_8, truncated);
        delete[] plainOut;
    } catch (const Talvik::Support::ErrorException&) {
    }
    try {
        // Plain into wide: the capacity in code units.
        std::vector<uint8_t> bytes = in.Bytes(size_t(in.Int(0, 64)));
        bytes.push_back(0);
        const int32_t plainLength = PickLength(in, int32_t(bytes.size()) - 1);
        SQLWCHAR* wideOut = new SQLWCHAR[size_t(capacity) + (capacity ? 0 : 1)];
        if (plainLength >= 0 || plainLength == SQL_NTS)
            CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(bytes.data(), plainLength, wideOut,
                                                                      capacity, false, truncated);
        delete[] wideOut;
    } catch (const Talvik::Support::ErrorException&) {
    }
    try {
        // A task's private copy, reused across two texts.
        Talvik::Support::AutoArrayPtr<unsigned char> copy;
        CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
            in.Byte() % 7 ? reinterpret_cast<const SQLWCHAR*>(text.data()) : nullptr, length, copy);
        CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
            reinterpret_cast<const SQLWCHAR*>(text.data()), PickLength(in, units), copy);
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
        uint8_t* out = new uint8_t[bytes ? bytes : 1];
        SQLSMALLINT shortLength = 0;
        SQLINTEGER longLength = 0;
        Talvik::ODBC::TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            value, inChars, out, SQLSMALLINT(capacity), &shortLength, nullptr, nullptr);
        Talvik::ODBC::TalvikWStringHelper::ExtractWStringForODBCReturnValue(
            value, inChars, out, SQLINTEGER(capacity), &longLength, nullptr, nullptr);
        delete[] out;
    } catch (const Talvik::Support::ErrorException&) {
    }
}

}  // namespace plenth_test
