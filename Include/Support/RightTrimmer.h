// Finds the end of a character value without its trailing blanks and tabs.
#pragma once

#include <cstdint>
#include <utility>

#include "EncodingType.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class IWStringConverter;
class SqlData;

class RightTrimmer
{
public:
    typedef std::pair<const unsigned char*, uint32_t> Result;

    virtual ~RightTrimmer() {}

    // Start and byte length of the value without trailing blanks and tabs.
    virtual Result RightTrim(const unsigned char* in_data, uint32_t in_length) = 0;

    // The same over a SQL value's bytes; a SQL NULL is trimmed as no data
    // (a null pointer and 0). The holder is not changed.
    Result RightTrim(SqlData& in_data);

    // A new trimmer for the encoding, owned by the caller.
    static RightTrimmer* CreateRightTrimmer(EncodingType in_encoding);
};

// Trims code units in place; the blank and tab values are as read from memory.
template <typename Unit, Unit Blank, Unit Tab>
class InplaceRightTrimmer : public RightTrimmer
{
public:
    using RightTrimmer::RightTrim;

    Result RightTrim(const unsigned char* in_data, uint32_t in_length) override
    {
        if (!in_data)
            return Result(nullptr, 0);
        uint32_t units = in_length / sizeof(Unit);
        while (units > 0) {
            Unit u;
            __builtin_memcpy(&u, in_data + (units - 1) * sizeof(Unit), sizeof(Unit));
            if (u != Blank && u != Tab)
                break;
            --units;
        }
        return Result(in_data, units * static_cast<uint32_t>(sizeof(Unit)));
    }
};

// Decodes, trims and re-encodes into a buffer of its own; one thread at a time.
class CopyingRightTrimmer : public RightTrimmer
{
public:
    CopyingRightTrimmer(IWStringConverter* in_converter, EncodingType in_encoding);
    ~CopyingRightTrimmer() override;
    CopyingRightTrimmer(const CopyingRightTrimmer&) = delete;
    CopyingRightTrimmer& operator=(const CopyingRightTrimmer&) = delete;

    using RightTrimmer::RightTrim;

    Result RightTrim(const unsigned char* in_data, uint32_t in_length) override;

private:
    IWStringConverter* m_converter;
    talvik_wstring m_workString;
    uint32_t m_capacity;
    unsigned char* m_buffer;
    EncodingType m_encoding;
};

}  // namespace Support
}  // namespace Talvik
