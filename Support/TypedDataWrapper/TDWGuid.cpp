#include "TypedDataWrapper/TDWGuid.h"

#include <cstring>

#include "PlatformAbstraction/TypeConverter.h"
#include "SupportException.h"
#include "TalvikAbort.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"
#include "TypedDataWrapper/MurmurHashUtility.h"

namespace Talvik {
namespace Support {

namespace {

const uint32_t GUID_TEXT_LENGTH = 36;
const uint32_t GUID_KEY_LENGTH = 16;

inline int HexValue(char in_char)
{
    if (in_char >= '0' && in_char <= '9')
        return in_char - '0';
    if (in_char >= 'A' && in_char <= 'F')
        return in_char - 'A' + 10;
    if (in_char >= 'a' && in_char <= 'f')
        return in_char - 'a' + 10;
    return -1;
}

// A hexadecimal group of 2 * N digits, most significant first, into an integer.
template <typename T>
bool ParseGroup(const char* in_text, T& out_value)
{
    unsigned char bytes[sizeof(T)];
    if (!FromBinaryHex(in_text, 2 * sizeof(T), bytes, false))
        return false;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 4 << 4) | bytes[i]);
    out_value = value;
    return true;
}

template <typename T>
char* WriteGroup(T in_value, char* out_text)
{
    unsigned char bytes[sizeof(T)];
    IntegerSortKeyGetter::GetUIntByteBuffer(in_value, bytes, sizeof(T));
    return TypeConverter::ConvertToHexString(bytes, sizeof(T), out_text, false);
}

}  // namespace

bool FromBinaryHex(const char* in_source, uint32_t in_sourceLength, unsigned char* in_target,
                   bool in_reversed)
{
    TALVIK_ASSERT(in_source);
    TALVIK_ASSERT(in_target);
    TALVIK_ASSERT(0 == (in_sourceLength % 2));
    const uint32_t count = in_sourceLength / 2;
    for (uint32_t i = 0; i < count; ++i) {
        const int high = HexValue(in_source[2 * i]);
        const int low = HexValue(in_source[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        in_target[in_reversed ? count - 1 - i : i] = static_cast<unsigned char>((high << 4) | low);
    }
    return true;
}

TDWGuid::TDWGuid() : Data1(0), Data2(0), Data3(0), Data4{}, m_isValid(false) {}

TDWGuid::TDWGuid(uint32_t in_data1, uint16_t in_data2, uint16_t in_data3,
                 const unsigned char* in_data4)
    : Data1(in_data1), Data2(in_data2), Data3(in_data3), Data4{}, m_isValid(true)
{
    memcpy(Data4, in_data4, sizeof(Data4));
}

TDWGuid::TDWGuid(const TDWGuid& in_other)
    : Data1(in_other.Data1), Data2(in_other.Data2), Data3(in_other.Data3), Data4{},
      m_isValid(true)
{
    memcpy(Data4, in_other.Data4, sizeof(Data4));
}

TDWGuid::TDWGuid(const char* in_text, bool in_throwOnError) : TDWGuid()
{
    Set(in_text, in_throwOnError);
}

TDWGuid::TDWGuid(const char* in_text, uint32_t in_length, bool in_throwOnError) : TDWGuid()
{
    Set(in_text, in_length, in_throwOnError);
}

TDWGuid::TDWGuid(const std::string& in_text, bool in_throwOnError) : TDWGuid()
{
    Set(in_text, in_throwOnError);
}

TDWGuid::TDWGuid(const talvik_wstring& in_text, bool in_throwOnError) : TDWGuid()
{
    Set(in_text, in_throwOnError);
}

TDWGuid::TDWGuid(const unsigned char* in_key, uint32_t /*in_keyLength*/, bool /*in_validate*/)
    : Data1(0), Data2(0), Data3(0), Data4{}, m_isValid(true)
{
    IntegerSortKeyGetter::LoadUIntByteBuffer(Data1, in_key, 4);
    IntegerSortKeyGetter::LoadUIntByteBuffer(Data2, in_key + 4, 2);
    IntegerSortKeyGetter::LoadUIntByteBuffer(Data3, in_key + 6, 2);
    memcpy(Data4, in_key + 8, sizeof(Data4));
}

void TDWGuid::Set(const char* in_text, bool in_throwOnError)
{
    SetText(in_text, in_text ? static_cast<uint32_t>(strlen(in_text)) : 0, in_throwOnError, false);
}

void TDWGuid::Set(const char* in_text, uint32_t in_length, bool in_throwOnError)
{
    SetText(in_text, in_length, in_throwOnError, false);
}

void TDWGuid::Set(const std::string& in_text, bool in_throwOnError)
{
    SetText(in_text.data(), static_cast<uint32_t>(in_text.size()), in_throwOnError, false);
}

void TDWGuid::Set(const talvik_wstring& in_text, bool in_throwOnError)
{
    if (in_text.IsNull()) {
        SetText(nullptr, 0, in_throwOnError, true);
        return;
    }
    const std::string utf8 = in_text.GetAsAnsiString(ENC_UTF_8);
    SetText(utf8.data(), static_cast<uint32_t>(utf8.size()), in_throwOnError, true);
}

void TDWGuid::SetText(const char* in_text, uint32_t in_length, bool in_throwOnError,
                      bool in_isUtf8)
{
    const char* begin = in_text;
    const char* end = in_text ? in_text + in_length : nullptr;
    bool valid = in_text != nullptr;
    if (valid) {
        while (begin < end && *begin == ' ')
            ++begin;
        while (end > begin && end[-1] == ' ')
            --end;
        const char* inner = begin;
        const char* innerEnd = end;
        if (begin < end && *begin == '{') {
            if (end - begin < 2 || end[-1] != '}') {
                valid = false;
            } else {
                ++inner;
                --innerEnd;
            }
        }
        valid = valid && static_cast<uint32_t>(innerEnd - inner) == GUID_TEXT_LENGTH &&
                inner[8] == '-' && inner[13] == '-' && inner[18] == '-' && inner[23] == '-';
        // Groups parsed before a bad digit keep their new values.
        valid = valid && ParseGroup(inner, Data1) && ParseGroup(inner + 9, Data2) &&
                ParseGroup(inner + 14, Data3) && FromBinaryHex(inner + 19, 4, Data4, false) &&
                FromBinaryHex(inner + 24, 12, Data4 + 2, false);
    }
    if (valid) {
        m_isValid = true;
        return;
    }
    if (!in_throwOnError) {
        m_isValid = false;
        return;
    }
    // The text after the blanks were trimmed, braces included.
    talvik_wstring shown;
    if (in_text) {
        const int length = static_cast<int>(end - begin);
        if (in_isUtf8)
            shown.SetFromUTF8(begin, length);
        else
            shown = talvik_wstring(reinterpret_cast<const unsigned char*>(begin), length,
                                   talvik_wstring::s_appCharEncoding);
    }
    std::vector<talvik_wstring> params;
    params.push_back(shown);
    TALVIK_THROW(SupportException(SupportError(SI_ERR_INVALID_GUID_VALUE), params));
}

void TDWGuid::ToCharArray(char* out_text, bool in_terminate) const
{
    char* out = WriteGroup(Data1, out_text);
    *out++ = '-';
    out = WriteGroup(Data2, out);
    *out++ = '-';
    out = WriteGroup(Data3, out);
    *out++ = '-';
    out = TypeConverter::ConvertToHexString(Data4, 2, out, false);
    *out++ = '-';
    out = TypeConverter::ConvertToHexString(Data4 + 2, 6, out, false);
    if (in_terminate)
        *out = '\0';
}

void TDWGuid::ToCharArray(char* out_text, uint32_t& out_length) const
{
    ToCharArray(out_text, true);
    out_length = GUID_TEXT_LENGTH;
}

char* TDWGuid::ToCharArray(uint32_t& out_length) const
{
    char* text = new char[GUID_TEXT_LENGTH + 1];
    ToCharArray(text, out_length);
    return text;
}

std::string TDWGuid::ToString() const
{
    char text[GUID_TEXT_LENGTH + 1];
    ToCharArray(text, true);
    return std::string(text, GUID_TEXT_LENGTH);
}

uint32_t TDWGuid::GetSortKey(unsigned char* out_key, uint32_t /*in_keyLength*/) const
{
    IntegerSortKeyGetter::GetUIntByteBuffer(Data1, out_key, 4);
    IntegerSortKeyGetter::GetUIntByteBuffer(Data2, out_key + 4, 2);
    IntegerSortKeyGetter::GetUIntByteBuffer(Data3, out_key + 6, 2);
    memcpy(out_key + 8, Data4, sizeof(Data4));
    return GUID_KEY_LENGTH;
}

uint64_t TDWGuid::Hash(const void* in_data, uint32_t in_seed) const
{
    return MurmurHashUtility::Hash(in_data, GUID_KEY_LENGTH, in_seed);
}

int TDWGuid::Compare(const TDWGuid& in_other) const
{
    if (Data1 != in_other.Data1)
        return Data1 < in_other.Data1 ? -1 : 1;
    if (Data2 != in_other.Data2)
        return Data2 < in_other.Data2 ? -1 : 1;
    if (Data3 != in_other.Data3)
        return Data3 < in_other.Data3 ? -1 : 1;
    return memcmp(Data4, in_other.Data4, sizeof(Data4));
}

bool TDWGuid::operator==(const TDWGuid& in_other) const
{
    return Compare(in_other) == 0 && m_isValid == in_other.m_isValid;
}

bool TDWGuid::operator!=(const TDWGuid& in_other) const
{
    return !(*this == in_other);
}

bool TDWGuid::operator<(const TDWGuid& in_other) const
{
    return Compare(in_other) < 0;
}

bool TDWGuid::operator<=(const TDWGuid& in_other) const
{
    return *this == in_other || *this < in_other;
}

bool TDWGuid::operator>(const TDWGuid& in_other) const
{
    return Compare(in_other) > 0;
}

bool TDWGuid::operator>=(const TDWGuid& in_other) const
{
    return *this == in_other || *this > in_other;
}

}  // namespace Support
}  // namespace Talvik
