#include "TypedDataWrapper/ISortKeyGetter.h"

#include "ErrorException.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

// A byte as eight characters '0' or '1', most significant first.
struct Bits {
    explicit Bits(unsigned in_byte)
    {
        for (int i = 0; i < 8; ++i)
            m_text[i] = (in_byte & (0x80u >> i)) ? '1' : '0';
        m_text[8] = '\0';
    }
    const char* c_str() const { return m_text; }
    char m_text[9];
};

[[noreturn]] void ThrowInvalidArgument()
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"InvalidArgument"));
}

}  // namespace

ISortKeyGetter::~ISortKeyGetter() {}

bool ISortKeyGetter::GetSortKeyProperty(SortKeyProperties /*in_property*/)
{
    return false;
}

bool ISortKeyGetter::RetrieveData(const void* /*in_key*/, uint32_t /*in_keyLength*/,
                                  SqlData& /*io_data*/, int32_t /*in_offset*/,
                                  int32_t /*in_length*/)
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, L"NotImplYet"));
}

uint32_t ISortKeyGetter::GetEncodeNullsBufferLength(const void* /*in_value*/, uint32_t in_length)
{
    // ceil(8n / 7) as n + ceil(n / 7), in 64 bits: 8n in 32 bits wraps from
    // 2^29 bytes on and would size a buffer too short for the packed bytes;
    // a length past 32 bits is refused rather than cut.
    const uint64_t length = static_cast<uint64_t>(in_length) + (in_length / 7) +
                            (in_length % 7 != 0 ? 1 : 0);
    if (length > UINT32_MAX)
        ThrowInvalidArgument();
    return static_cast<uint32_t>(length);
}

uint32_t ISortKeyGetter::EncodeNulls(const void* in_bytes, uint32_t in_length, void* out_bytes,
                                     uint32_t /*in_outLength*/)
{
    const unsigned char* input = static_cast<const unsigned char*>(in_bytes);
    unsigned char* output = static_cast<unsigned char*>(out_bytes);
    const bool trace = talvik_trace_enabled(4);
    uint32_t written = 0;
    unsigned residue = 0;     // the bits not yet written, right-aligned
    unsigned residueLength = 0;
    for (uint32_t i = 0; i < in_length; ++i) {
        unsigned acc = (residue << 8) | input[i];
        unsigned bits = residueLength + 8;
        while (bits >= 7) {
            bits -= 7;
            const unsigned char nonNull = static_cast<unsigned char>(0x80 | ((acc >> bits) & 0x7F));
            output[written++] = nonNull;
            acc &= (1u << bits) - 1;
            if (trace)
                TALVIK_TRACE(4, "Curr Byte [%s], Residue [%s], ResidueLength[%d], NonNullByte[%s]",
                             Bits(input[i]).c_str(), Bits(acc).c_str(), static_cast<int>(bits),
                             Bits(nonNull).c_str());
        }
        residue = acc;
        residueLength = bits;
    }
    if (residueLength > 0) {
        const unsigned char nonNull =
            static_cast<unsigned char>(0x80 | ((residue << (7 - residueLength)) & 0x7F));
        output[written++] = nonNull;
        if (trace)
            TALVIK_TRACE(4, "Curr Byte [%s], Residue [%s], ResidueLength[%d], NonNullByte[%s]",
                         Bits(0).c_str(), Bits(0).c_str(), 0, Bits(nonNull).c_str());
    }
    return written;
}

uint32_t ISortKeyGetter::GetDecodeNullsBufferLength(const void* /*in_bytes*/, uint32_t in_length)
{
    // floor(7m / 8) without forming 7m, which wraps in 32 bits for long
    // input and would give a length too short.
    return (in_length / 8) * 7 + ((in_length % 8) * 7) / 8;
}

uint32_t ISortKeyGetter::DecodeNulls(const void* in_bytes, uint32_t in_length, void* out_bytes,
                                     uint32_t /*in_outLength*/)
{
    const unsigned char* input = static_cast<const unsigned char*>(in_bytes);
    unsigned char* output = static_cast<unsigned char*>(out_bytes);
    const bool trace = talvik_trace_enabled(3);
    uint32_t written = 0;
    uint32_t i = 0;
    while (i < in_length) {
        // A group of up to eight packed bytes gives up to seven bytes. Its
        // first byte needs the top bit of the second: a lone last byte is
        // input EncodeNulls never wrote.
        if (in_length - i < 2)
            ThrowInvalidArgument();
        if (trace)
            TALVIK_TRACE(3, "Zero Residue!");
        const unsigned first = input[i] & 0x7F;
        const unsigned second = input[i + 1] & 0x7F;
        unsigned char byte = static_cast<unsigned char>((first << 1) | (second >> 6));
        unsigned residue = second & 0x3F;
        unsigned residueLength = 6;
        output[written++] = byte;
        if (trace)
            TALVIK_TRACE(3, "Curr NonNullByte1 [%s], currNonNUllByte2[%s], Residue [%s], "
                            "ResidueLength[%d], Byte[%s]",
                         Bits(input[i]).c_str(), Bits(input[i + 1]).c_str(), Bits(residue).c_str(),
                         static_cast<int>(residueLength), Bits(byte).c_str());
        i += 2;
        while (residueLength > 0 && i < in_length) {
            const unsigned data = input[i] & 0x7F;
            byte = static_cast<unsigned char>((residue << (8 - residueLength)) |
                                              (data >> (residueLength - 1)));
            --residueLength;
            residue = data & ((1u << residueLength) - 1);
            output[written++] = byte;
            if (trace)
                TALVIK_TRACE(3, "Curr NonNullByte [%s], Residue [%s], ResidueLength[%d], Byte[%s]",
                             Bits(input[i]).c_str(), Bits(residue).c_str(),
                             static_cast<int>(residueLength), Bits(byte).c_str());
            ++i;
        }
        if (residueLength > 0) {
            // The input ended inside a group: what is left are fill bits.
            if (trace)
                TALVIK_TRACE(3, "Ignored Residue [%s], ResidueLength[%d]", Bits(residue).c_str(),
                             static_cast<int>(residueLength));
            if (residue != 0)
                ThrowInvalidArgument();
        }
    }
    return written;
}

}  // namespace Support
}  // namespace Talvik
