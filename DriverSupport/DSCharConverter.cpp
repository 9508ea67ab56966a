#include "DSCharConverter.h"

#include <cstring>

#include "DSCharBaseDataType.h"
#include "EncodingInfo.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/ConversionFunctors/NumberTextFunctor.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace DriverSupport {

using Support::ConversionResult;
using Support::SqlCData;
using Support::SqlData;

namespace {

DSCharBaseDataType& Holder(DSCharHolderLookup& io_holders, SqlData& in_data)
{
    DSCharBaseDataType* holder = io_holders.Find(&in_data);
    TALVIK_ASSERT(holder);
    return *holder;
}

// Null handling and the rebuild of stale text; false for a NULL value.
bool PrepareText(DSCharBaseDataType& io_holder, SqlCData& io_target)
{
    if (io_holder.IsNull()) {
        io_target.SetNull(true);
        return false;
    }
    io_target.SetNull(false);
    io_holder.RefreshCharBuffer();
    return true;
}

// A number's text is never cut into its whole digits: ODBC's rule for a
// number into a character buffer is 22003 when whole digits would be lost,
// and 01004 only when fraction digits are cut. A plain truncation would hand
// the application another number.
bool IsNumber(const SqlData& in_data)
{
    const Support::SqlTypeMetadata* metadata = in_data.GetMetadata();
    return metadata && (metadata->IsIntegerType() || metadata->IsApproximateNumericType() ||
                        metadata->IsExactNumericType());
}

ConversionResult* WholeDigitsLost()
{
    return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(Support::CONV_OVERFLOW_UNKNOWN)
        .Detach();
}

}  // namespace

ConversionResult* DSCharConverter::Convert(SqlData& in_source, SqlCData& io_target)
{
    DSCharBaseDataType& holder = Holder(m_holders, in_source);
    if (!PrepareText(holder, io_target))
        return nullptr;
    const uint32_t length = holder.GetCharLength();
    io_target.SetConvertedLength(static_cast<int32_t>(length));
    const bool write = m_bufferLength > 0 && io_target.IsWriteData() && io_target.GetValuePointer();
    if (write && length >= static_cast<uint32_t>(m_bufferLength) &&
        Support::NumberTextWholeLength(holder.GetCharBuffer(), length) >=
            static_cast<uint32_t>(m_bufferLength) &&
        IsNumber(in_source))
        return WholeDigitsLost();
    if (write) {
        const uint32_t room = static_cast<uint32_t>(m_bufferLength) - 1;
        const uint32_t count = length < room ? length : room;
        char* out = static_cast<char*>(io_target.GetValuePointer());
        if (count)
            std::memcpy(out, holder.GetCharBuffer(), count);
        out[count] = '\0';
    }
    if (m_bufferLength < 0 || length >= static_cast<uint32_t>(m_bufferLength))
        return ConversionResult::STRING_TRUNCATION_CONV_RESULT().Detach();
    return nullptr;
}

ConversionResult* DSCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
{
    DSCharBaseDataType& holder = Holder(m_holders, io_target);
    if (in_source.IsNull()) {
        holder.SetNull(true);
        return nullptr;
    }
    holder.SetNull(false);
    const int32_t length = in_source.GetLength();
    holder.AttachCharBuffer(static_cast<const char*>(in_source.GetValuePointer()),
                            length > 0 ? static_cast<uint32_t>(length) : 0);
    return nullptr;
}

DSWCharConverter::DSWCharConverter(int32_t in_bufferLength, Support::EncodingType in_encoding)
    : m_stringConverter(Support::Platform::GetWStringConverterOrFallback()),
      m_bufferLength(in_bufferLength),
      m_encoding(in_encoding),
      m_codeUnitBytes(Support::EncodingInfo::GetNumBytesInCodeUnit(in_encoding))
{
}

ConversionResult* DSWCharConverter::Convert(SqlData& in_source, SqlCData& io_target)
{
    DSCharBaseDataType& holder = Holder(m_holders, in_source);
    if (!PrepareText(holder, io_target))
        return nullptr;
    const int32_t length = static_cast<int32_t>(holder.GetCharLength());
    io_target.SetConvertedLength(length * m_codeUnitBytes);
    const int32_t room = m_bufferLength / m_codeUnitBytes - 1;
    int32_t count = length;
    ConversionResult* result = nullptr;
    // A buffer smaller than one code unit (room -1) holds no whole digit
    // either: 22003 as for a 1-byte C CHAR buffer, not a truncation that
    // leaves the value behind unread. A length of 0 asks for the length only.
    if (m_bufferLength > 0 && room < count && io_target.IsWriteData() &&
        io_target.GetValuePointer() &&
        (room < 0 ||
         Support::NumberTextWholeLength(holder.GetCharBuffer(), static_cast<uint32_t>(length)) >
             static_cast<uint32_t>(room)) &&
        IsNumber(in_source))
        return WholeDigitsLost();
    if (room < count) {
        result = ConversionResult::STRING_TRUNCATION_CONV_RESULT().Detach();
        count = room > 0 ? room : 0;
    }
    if (room >= 0 && io_target.IsWriteData() && io_target.GetValuePointer())
        m_stringConverter->ConvertFromASCIIString(holder.GetCharBuffer(), count,
                                                  io_target.GetValuePointer(), m_bufferLength,
                                                  m_encoding, true);
    return result;
}

ConversionResult* DSWCharConverter::Convert(SqlCData& in_source, SqlData& io_target)
{
    DSCharBaseDataType& holder = Holder(m_holders, io_target);
    if (in_source.IsNull()) {
        holder.SetNull(true);
        return nullptr;
    }
    const int32_t bytes = in_source.GetLength() > 0 ? in_source.GetLength() : 0;
    const int32_t units = bytes / m_codeUnitBytes;
    char* text = new char[static_cast<size_t>(units) + 1];
    bool ascii = m_stringConverter->ConvertToASCIIString(
        static_cast<const unsigned char*>(in_source.GetValuePointer()), units * m_codeUnitBytes,
        m_encoding, text, units + 1);
    // A low byte above 0x7F is a character outside ASCII as well (U+0080 to
    // U+00FF), which would not be UTF-8 text.
    for (int32_t i = 0; ascii && i < units; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (!ascii) {
        delete[] text;
        return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(Support::CONV_OVERFLOW_UNKNOWN)
            .Detach();
    }
    holder.SetNull(false);
    holder.AdoptCharBuffer(text, static_cast<uint32_t>(units));
    return nullptr;
}

}  // namespace DriverSupport
}  // namespace Talvik
