// DSCharConverter and DSWCharConverter: move text straight between a
// character-backed holder and an application's 8-bit or wide character
// buffer, without parsing it.
#pragma once

#include <cstdint>

#include "DSCharBaseDataType.h"
#include "EncodingType.h"
#include "TypedDataWrapper/ICToSqlConverter.h"
#include "TypedDataWrapper/ISqlToCConverter.h"

namespace Talvik {
namespace Support {
class IWStringConverter;
}

namespace DriverSupport {

class DSCharConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter {
public:
    // The C buffer's length in bytes.
    explicit DSCharConverter(int32_t in_bufferLength) : m_bufferLength(in_bufferLength) {}
    ~DSCharConverter() override {}

    // The holder's text, cut to the buffer with a NUL; 01004 when cut. A
    // number's text that would lose whole digits is 22003, nothing written.
    Support::ConversionResult* Convert(Support::SqlData& in_source,
                                       Support::SqlCData& io_target) override;
    // Attaches the application's text (not copied) to the holder.
    Support::ConversionResult* Convert(Support::SqlCData& in_source,
                                       Support::SqlData& io_target) override;

private:
    int32_t m_bufferLength;
    DSCharHolderLookup m_holders;
};

class DSWCharConverter : public Support::ISqlToCConverter, public Support::ICToSqlConverter {
public:
    // The C buffer's length in bytes and its encoding (UTF-16 or UTF-32).
    DSWCharConverter(int32_t in_bufferLength, Support::EncodingType in_encoding);
    ~DSWCharConverter() override {}

    // One code unit per byte of text, cut to the buffer with a zero unit;
    // 01004 when cut, 22003 with nothing written as for DSCharConverter.
    Support::ConversionResult* Convert(Support::SqlData& in_source,
                                       Support::SqlCData& io_target) override;
    // Copies ASCII text into the holder; any other character is refused with
    // 22003 and leaves the holder as it was.
    Support::ConversionResult* Convert(Support::SqlCData& in_source,
                                       Support::SqlData& io_target) override;

private:
    Support::IWStringConverter* m_stringConverter;
    int32_t m_bufferLength;
    Support::EncodingType m_encoding;
    int32_t m_codeUnitBytes;
    DSCharHolderLookup m_holders;
};

}  // namespace DriverSupport
}  // namespace Talvik
