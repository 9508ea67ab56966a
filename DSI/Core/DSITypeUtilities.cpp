#include "DSITypeUtilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DSIException.h"
#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "PlatformAbstraction/TypeConverter.h"
#include "SingletonWrapperT.h"
#include "TalvikAbort.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace DSI {

using Support::EncodingInfo;
using Support::EncodingType;
using Support::SqlData;
using Support::talvik_wstring;

namespace {

#define UTIL_ASSERT(condition)                                   \
    do {                                                         \
        if (!(condition))                                        \
            TALVIK_ABORT("Assertion Failed: %s", #condition);    \
    } while (0)

// Source code units measured per step while looking for an offset.
const int32_t BLOCK_UNITS = 4096;

void CheckOwningHolder(SqlData* io_data)
{
    UTIL_ASSERT(io_data);
    UTIL_ASSERT(Support::TDW_BUFFER_OWNED == io_data->GetMetadata()->GetBufferOwnership());
}

// Writes in_size bytes into the holder.
void Store(SqlData* io_data, const void* in_bytes, int32_t in_size)
{
    io_data->SetLength(static_cast<uint32_t>(in_size));
    if (in_size > 0) {
        UTIL_ASSERT(io_data->GetLength() >= static_cast<uint32_t>(in_size));
        std::memcpy(io_data->GetBuffer(), in_bytes, static_cast<size_t>(in_size));
    }
}

bool CopyOutput(const void* in_data, uint32_t in_length, SqlData* io_data, int32_t in_offset,
                int32_t in_maxSize)
{
    CheckOwningHolder(io_data);
    if (!in_data) {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    // An offset at or past the end (or negative) gives an empty piece that
    // ends the value: a wrong offset from a caller would otherwise copy from
    // outside the value.
    if (in_offset < 0 || static_cast<uint32_t>(in_offset) >= in_length) {
        io_data->SetLength(0);
        return false;
    }
    const uint32_t remaining = in_length - static_cast<uint32_t>(in_offset);
    const unsigned char* from = static_cast<const unsigned char*>(in_data) + in_offset;
    if (in_maxSize >= 0 && static_cast<uint32_t>(in_maxSize) < remaining) {
        Store(io_data, from, in_maxSize);
        return true;
    }
    Store(io_data, from, static_cast<int32_t>(remaining));
    return false;
}

bool IsHighSurrogate(char16_t in_unit)
{
    return in_unit >= 0xD800 && in_unit <= 0xDBFF;
}

// Where a block of source units may end without splitting a surrogate pair.
int32_t BlockEnd(const char16_t* in_units, int32_t in_start, int32_t in_count, int32_t in_step)
{
    int32_t end = std::min(in_count, in_start + in_step);
    if (end < in_count && end - in_start > 1 && IsHighSurrogate(in_units[end - 1]))
        --end;
    return end;
}

int32_t UnitsOfCodePoint(const char16_t* in_units, int32_t in_at, int32_t in_count)
{
    return (IsHighSurrogate(in_units[in_at]) && in_at + 1 < in_count) ? 2 : 1;
}

// The piece of the UTF-16 text converted into in_target that begins at byte
// in_offset of the whole conversion. Blocks before the offset are only
// measured; the piece is made from the blocks that hold it.
//
// This takes the place of a stream converter that skips to the offset
// through a working buffer of 32768 bytes and carries the tail of a split
// code point over through a small scratch buffer: a stream converter fills
// the scratch with as many code points as it holds, so the carried bytes
// alone can be more than the limit the caller sized its buffer for.
// Measuring 4096 units per step with the converter of the whole-value path
// skips long values in steps of the same order, needs no buffer for the
// skipped text, and puts every piece boundary where one whole conversion
// puts it.
bool StreamedOutput(Support::IWStringConverter& in_converter, const char16_t* in_units, int32_t in_count,
                    EncodingType in_target, SqlData* io_data, int32_t in_offset, int32_t in_maxSize)
{
    const int64_t want = in_maxSize < 0 ? INT64_MAX : static_cast<int64_t>(in_offset) + in_maxSize;
    std::vector<unsigned char> window;
    int64_t windowStart = -1;
    int64_t position = 0;  // byte position of the next block
    int32_t unit = 0;
    int32_t lastBlockUnit = 0;
    int64_t lastBlockPosition = 0;
    while (unit < in_count) {
        const int32_t end = BlockEnd(in_units, unit, in_count, BLOCK_UNITS);
        const unsigned int units = static_cast<unsigned int>(end - unit);
        if (windowStart < 0) {
            const int length = in_converter.GetLengthAsEncoding(in_units + unit, units, in_target);
            if (position + length <= in_offset) {
                position += length;
                unit = end;
                continue;
            }
            windowStart = position;
        }
        const int bound = in_converter.GetUpperBoundLengthAsEncoding(in_units + unit, units, in_target);
        const size_t used = window.size();
        window.resize(used + static_cast<size_t>(bound));
        bool truncated = false;
        const int written = in_converter.ConvertFromWString(in_units + unit, units, window.data() + used,
                                                            bound, in_target, truncated);
        UTIL_ASSERT(!truncated && written >= 0 && written <= bound);
        window.resize(used + static_cast<size_t>(written));
        lastBlockUnit = unit;
        lastBlockPosition = position;
        position += written;
        unit = end;
        if (position > want)
            break;
    }
    if (windowStart < 0 || position <= in_offset) {
        // The offset lies at or past the end.
        io_data->SetLength(0);
        return false;
    }
    const unsigned char* piece = window.data() + (in_offset - windowStart);
    if (position <= want) {
        Store(io_data, piece, static_cast<int32_t>(position - in_offset));
        return false;
    }
    // The piece ends on the last code-point boundary within the limit; the
    // last block converted holds it.
    int64_t best = lastBlockPosition;
    int64_t cumulative = lastBlockPosition;
    for (int32_t at = lastBlockUnit; at < unit;) {
        const int32_t step = UnitsOfCodePoint(in_units, at, unit);
        cumulative += in_converter.GetLengthAsEncoding(in_units + at, static_cast<unsigned int>(step), in_target);
        if (cumulative > want)
            break;
        best = cumulative;
        at += step;
    }
    // A code point longer than the limit: its first bytes. A piece cut back
    // to the last whole code point would be empty here while more data
    // remains, and a caller that asks again at the same offset would never
    // get further.
    const int64_t pieceEnd = best > in_offset ? best : want;
    Store(io_data, piece, static_cast<int32_t>(pieceEnd - in_offset));
    return true;
}

}  // namespace

bool DSITypeUtilities::OutputVarBinaryData(const void* in_data, uint32_t in_length, SqlData* io_data,
                                           int32_t in_offset, int32_t in_maxSize)
{
    return CopyOutput(in_data, in_length, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputAttachedVarBinaryData(const void* in_data, uint32_t in_length, SqlData& io_data,
                                                   int32_t in_offset, int32_t in_maxSize)
{
    if (!in_data) {
        io_data.SetNull(true);
        return false;
    }
    io_data.SetNull(false);
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(in_data));
    if (in_offset < 0 || static_cast<uint32_t>(in_offset) >= in_length) {
        io_data.AttachBuffer(bytes, 0);
        return false;
    }
    const uint32_t remaining = in_length - static_cast<uint32_t>(in_offset);
    if (in_maxSize == RETRIEVE_ALL_DATA ||
        static_cast<uint64_t>(in_offset) + static_cast<uint32_t>(in_maxSize) > in_length) {
        io_data.AttachBuffer(bytes + in_offset, remaining);
        return false;
    }
    const uint32_t piece = in_maxSize < 0 ? remaining : std::min(remaining, static_cast<uint32_t>(in_maxSize));
    io_data.AttachBuffer(bytes + in_offset, piece);
    return true;
}

bool DSITypeUtilities::OutputVarCharStringData(const std::string& in_data, SqlData* io_data,
                                               int32_t in_offset, int32_t in_maxSize)
{
    return CopyOutput(in_data.data(), static_cast<uint32_t>(in_data.size()), io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputVarCharStringData(const std::string* in_data, SqlData* io_data,
                                               int32_t in_offset, int32_t in_maxSize)
{
    UTIL_ASSERT(in_data);
    return OutputVarCharStringData(*in_data, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputVarCharStringData(const char* in_data, uint32_t in_length, SqlData* io_data,
                                               int32_t in_offset, int32_t in_maxSize)
{
    return CopyOutput(in_data, in_length, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputConvertedStringData(const void* in_data, uint32_t in_length,
                                                 EncodingType in_encoding, SqlData* io_data,
                                                 int32_t in_offset, int32_t in_maxSize)
{
    UTIL_ASSERT(in_offset >= 0);
    UTIL_ASSERT(in_maxSize >= RETRIEVE_ALL_DATA);
    CheckOwningHolder(io_data);
    UTIL_ASSERT(io_data->GetMetadata()->IsAnyCharacterType());
    if (!in_data) {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    const EncodingType target = io_data->GetMetadata()->GetEncoding();
    const unsigned char* bytes = static_cast<const unsigned char*>(in_data);

    if (in_encoding == target) {
        // Past the end the piece is empty and ends the value, as in the
        // converted path below, rather than stopping the process: the caller
        // moves its offset by what it received, so only a wrong offset gets
        // here, and in a driver loaded into the application "no more data"
        // is the answer that keeps the application running.
        if (static_cast<uint32_t>(in_offset) >= in_length) {
            io_data->SetLength(0);
            return false;
        }
        const uint32_t remaining = in_length - static_cast<uint32_t>(in_offset);
        if (in_maxSize == RETRIEVE_ALL_DATA || static_cast<uint32_t>(in_maxSize) >= remaining) {
            Store(io_data, bytes + in_offset, static_cast<int32_t>(remaining));
            return false;
        }
        // End on a code-unit boundary of the whole value, unless the limit
        // is shorter than the unit: cut back, that piece would be empty while
        // data remains, and a caller asking again at the same offset would
        // never get further, so it gets the unit's first bytes.
        const int32_t width = EncodingInfo::GetNumBytesInCodeUnit(target);
        const int32_t cut = static_cast<int32_t>((static_cast<uint64_t>(in_offset) + in_maxSize) % width);
        const int32_t piece = in_maxSize - cut > 0 ? in_maxSize - cut : in_maxSize;
        Store(io_data, bytes + in_offset, piece);
        return true;
    }

    Support::IWStringConverter& converter = *Support::Platform::GetWStringConverterOrFallback();
    talvik_wstring decoded;
    const char16_t* units = nullptr;
    int32_t count = 0;
    if (Support::ENC_UTF_16LE == in_encoding) {
        units = reinterpret_cast<const char16_t*>(in_data);
        count = static_cast<int32_t>(in_length / 2);
    } else {
        converter.ConvertToWString(bytes, static_cast<int>(in_length), in_encoding, decoded);
        units = decoded.GetConstBuffer();
        count = decoded.GetLength();
    }
    static const char16_t s_none = 0;
    if (!units)
        units = &s_none;

    // The most bytes the whole value can take in the target, measured on the
    // decoded text: a cut-off last code unit of the source still decodes to
    // a replacement character.
    const int upper = converter.GetUpperBoundLengthAsEncoding(units, static_cast<unsigned int>(count), target);
    if (0 == in_offset && (in_maxSize == RETRIEVE_ALL_DATA || in_maxSize >= upper)) {
        // The whole value at once, straight into the holder.
        io_data->SetLength(static_cast<uint32_t>(upper));
        bool truncated = false;
        const int written = converter.ConvertFromWString(units, static_cast<unsigned int>(count),
                                                         static_cast<unsigned char*>(io_data->GetBuffer()),
                                                         upper, target, truncated);
        UTIL_ASSERT(!truncated);
        io_data->SetLength(static_cast<uint32_t>(written));
        return false;
    }
    return StreamedOutput(converter, units, count, target, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputWVarCharStringData(const talvik_wstring* in_data, SqlData* io_data,
                                                int32_t in_offset, int32_t in_maxSize)
{
    if (!in_data || in_data->IsNull()) {
        UTIL_ASSERT(io_data);
        io_data->SetNull(true);
        return false;
    }
    // An empty string may have no buffer; it is still a value.
    static const char16_t s_empty = 0;
    const char16_t* buffer = in_data->GetConstBuffer();
    return OutputConvertedStringData(buffer ? buffer : &s_empty,
                                     static_cast<uint32_t>(in_data->GetLengthInBytes()),
                                     Support::ENC_UTF_16LE, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputWVarCharStringData(const talvik_wstring& in_data, SqlData* io_data,
                                                int32_t in_offset, int32_t in_maxSize)
{
    return OutputWVarCharStringData(&in_data, io_data, in_offset, in_maxSize);
}

void DSITypeUtilities::BinaryToHexString(const unsigned char* in_bytes, uint32_t in_length, char* out_hex)
{
    UTIL_ASSERT(in_bytes);
    UTIL_ASSERT(out_hex);
    Support::TypeConverter::ConvertToHexString(in_bytes, in_length, out_hex, false);
}

void DSITypeUtilities::HexStringToBinary(const char* in_hex, uint32_t in_count, unsigned char* out_bytes)
{
    UTIL_ASSERT(in_hex);
    UTIL_ASSERT(out_bytes);
    if (in_count % 2 != 0) {
        TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                                  talvik_wstring(L"DSIHexToBinaryConversionOddLengthError")));
    }
    for (uint32_t i = 0; i < in_count; i += 2) {
        int nibbles[2];
        for (int n = 0; n < 2; ++n) {
            const char c = in_hex[i + static_cast<uint32_t>(n)];
            if (c >= '0' && c <= '9') {
                nibbles[n] = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                nibbles[n] = c - 'A' + 10;
            } else if (c >= 'a' && c <= 'f') {
                nibbles[n] = c - 'a' + 10;
            } else {
                TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR,
                                          talvik_wstring(L"DSIHexToBinaryConversionInvalidCharacterError"),
                                          ParamVector(1, talvik_wstring(std::string(1, c)))));
            }
        }
        out_bytes[i / 2] = static_cast<unsigned char>(nibbles[0] * 16 + nibbles[1]);
    }
}

void DSITypeUtilities::GetDefaultTypeName(int16_t in_sqlType, talvik_wstring& out_name)
{
    typedef Support::SingletonWrapperT<Support::SqlDataTypeUtilities> Utilities;
    if (Utilities::HasInstance()) {
        out_name = Utilities::GetInstance()->GetStringForSqlType(in_sqlType);
        return;
    }
    // Before start-up (tools, tests) a plain instance answers the same.
    static const Support::SqlDataTypeUtilities s_fallback;
    out_name = s_fallback.GetStringForSqlType(in_sqlType);
}

}  // namespace DSI
}  // namespace Talvik
