/*
 * Turns binary values into sort keys and back. GetSortKeyLength and GetSortKey both pass the value
 * through KeyBytes, compute its packed size and add one 0 byte, so a buffer sized by the first
 * fits the second for the same value. RetrieveData leaves that byte out, unpacks the rest and
 * delivers the requested slice. The KeyBytes of DSIBinaryCollationSortKeyGetter right-trims the
 * value for its encoding.
 */
#include "DSIBinarySortKeyGetter.h"

#include <cstring>
#include <vector>

#include "TalvikAbortAt.h"
#include "RightTrimmer.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/SqlData.h"

namespace Talvik {
namespace DSI {

using Support::RightTrimmer;
using Support::SqlData;

uint32_t DSIBinarySortKeyGetter::GetSortKey(const void* in_value, uint32_t in_valueLength,
                                            void* out_key, uint32_t in_keyLength)
{
    // KeyBytes may change both arguments through its reference parameters, so it must run before
    // anything is measured or packed.
    KeyBytes(in_value, in_valueLength);
    uint32_t packed = GetEncodeNullsBufferLength(in_value, in_valueLength);
    // Callers size the key by GetSortKeyLength; a shorter buffer is a broken
    // invariant that ends the process here instead of being written past.
    if (in_keyLength < packed + 1)
        TALVIK_ABORT("Sort key buffer of %u bytes is below the key length %u", in_keyLength,
                     packed + 1);
    unsigned char* key = static_cast<unsigned char*>(out_key);
    // When nothing is packed, the key is the terminator alone and the returned length is 1.
    if (packed > 0)
        EncodeNulls(in_value, in_valueLength, key, packed);
    key[packed] = 0;
    return packed + 1;
}

uint32_t DSIBinarySortKeyGetter::GetSortKeyLength(const void* in_value, uint32_t in_valueLength)
{
    // Must stay in step with GetSortKey: a smaller answer here makes the buffer check there abort.
    KeyBytes(in_value, in_valueLength);
    return GetEncodeNullsBufferLength(in_value, in_valueLength) + 1;
}

bool DSIBinarySortKeyGetter::GetSortKeyProperty(Support::SortKeyProperties in_property)
{
    switch (in_property) {
    case Support::SORT_KEY_FIXED_LENGTH:
        return false;
    case Support::SORT_KEY_RETRIEVABLE:
        return true;
    default:
        TALVIK_ABORT_AT("Client/DSIBinarySortKeyGetter", __LINE__, "Invalid Sort Key Property.");
    }
}

bool DSIBinarySortKeyGetter::RetrieveData(const void* in_key, uint32_t in_keyLength,
                                          SqlData& io_data, int32_t in_offset, int32_t in_length)
{
    // The terminator is not part of the packed value.
    uint32_t packedLength = in_keyLength > 0 ? in_keyLength - 1 : 0;
    // The extra byte keeps the vector from being empty, so data() can be used even for a key
    // without packed bytes.
    std::vector<unsigned char> decoded(GetDecodeNullsBufferLength(in_key, packedLength) + 1, 0);
    uint32_t decodedLength =
        packedLength > 0 ? DecodeNulls(in_key, packedLength, decoded.data(),
                                       static_cast<uint32_t>(decoded.size()))
                         : 0;

    // A negative offset counts as 0 and a negative length sets no limit. With 10 decoded bytes,
    // offset 4 and length 3, 6 bytes are available, 3 are delivered and the result is true,
    // because more remain.
    uint32_t offset = in_offset > 0 ? static_cast<uint32_t>(in_offset) : 0;
    uint32_t available = offset < decodedLength ? decodedLength - offset : 0;
    if (offset > decodedLength)
        offset = decodedLength;
    bool more = false;
    uint32_t delivered = available;
    if (in_length >= 0 && static_cast<uint32_t>(in_length) < available) {
        delivered = static_cast<uint32_t>(in_length);
        more = true;
    }
    io_data.SetLength(delivered);
    io_data.SetNull(false);
    if (delivered > 0)
        std::memcpy(io_data.GetBuffer(), decoded.data() + offset, delivered);
    return more;
}

DSIBinaryCollationSortKeyGetter::DSIBinaryCollationSortKeyGetter(
    Support::EncodingType in_encoding)
    : m_trimmer(RightTrimmer::CreateRightTrimmer(in_encoding))
{
}

DSIBinaryCollationSortKeyGetter::~DSIBinaryCollationSortKeyGetter() {}

// Hands back the trimmed range through both parameters, so values that differ only in what
// RightTrim removes get equal keys.
void DSIBinaryCollationSortKeyGetter::KeyBytes(const void*& io_value, uint32_t& io_valueLength)
{
    RightTrimmer::Result trimmed =
        m_trimmer->RightTrim(static_cast<const unsigned char*>(io_value), io_valueLength);
    io_value = trimmed.first;
    io_valueLength = trimmed.second;
}

}  // namespace DSI
}  // namespace Talvik
