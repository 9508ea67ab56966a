// talvik_wstring: the system's string. UTF-16 text with a NULL state that is
// distinct from the empty value (NULL stands for SQL NULL and absent values).
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <unicode/uversion.h>

#include "EncodingType.h"

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

namespace Talvik {
namespace Support {

class SqlData;

class talvik_wstring
{
public:
    // Case folding of the case-insensitive comparisons.
    enum CaseInsensitiveBehaviour : int {
        // ICU folding; the Turkic special-I rule when the process locale is
        // Turkish or Azerbaijani.
        CASE_INSENSITIVE_DEFAULT = 0,
        // Default folding of both sides, then i + U+0307 counts as i.
        CASE_INSENSITIVE_FOLD_DOTTED_I = 1
    };

    // Locale of ToUpper and ToLower.
    enum Locale : int { LOCALE_DEFAULT = 0, LOCALE_US = 1 };

    // Orders keys by the case-insensitive Compare; NULL keys come first.
    class CaseInsensitiveComparator
    {
    public:
        explicit CaseInsensitiveComparator(
            CaseInsensitiveBehaviour in_behaviour = CASE_INSENSITIVE_DEFAULT)
            : m_behaviour(in_behaviour)
        {
        }
        bool operator()(const talvik_wstring& in_left, const talvik_wstring& in_right) const;

    private:
        CaseInsensitiveBehaviour m_behaviour;
    };

    // Regular expression flags (RegexMatch, RegexReplace).
    static const unsigned int TALVIK_REGEX_CASE_INSENSITIVE = 0x2;
    static const unsigned int TALVIK_REGEX_COMMENTS = 0x4;
    static const unsigned int TALVIK_REGEX_MULTILINE = 0x8;
    static const unsigned int TALVIK_REGEX_DOTALL = 0x20;
    static const unsigned int TALVIK_REGEX_VALID_FLAGS = 0x2e;
    static const unsigned int TALVIK_REGEX_REPLACE_FIRST_ONLY = 0x80000000u;

    // Construction. Narrow text without an encoding is read in
    // s_appCharEncoding, platform wide text as UTF-32LE. A null pointer gives
    // the NULL string; a length of -3 means NUL-terminated.
    talvik_wstring();
    talvik_wstring(const talvik_wstring& in_other);
    talvik_wstring(talvik_wstring&& io_other) noexcept;
    talvik_wstring(const std::string& in_string);
    talvik_wstring(const std::wstring& in_string);
    // in_count copies of the byte taken as one code unit with sign extension
    // (0xE9 gives U+FFE9). A count of 0 or less gives the empty value.
    talvik_wstring(char in_char, int in_count);
    talvik_wstring(const char* in_string);
    talvik_wstring(const char* in_string, int in_length);
    // Read in s_databaseWCharEncoding once the platform exists, before that in
    // s_appCharEncoding.
    talvik_wstring(const unsigned char* in_bytes, int in_length);
    talvik_wstring(const unsigned char* in_bytes, int in_length, EncodingType in_encoding);
    talvik_wstring(const wchar_t* in_string);
    talvik_wstring(const wchar_t* in_string, int in_count);
    // The character value of a SQL value, read in its metadata's encoding: a
    // SQL NULL gives NULL, a zero length the empty value. A value without
    // metadata or of a non-character type stops the process.
    explicit talvik_wstring(SqlData& in_data);
    ~talvik_wstring();

    talvik_wstring& operator=(const talvik_wstring& in_other);
    talvik_wstring& operator=(talvik_wstring&& io_other) noexcept;
    talvik_wstring& operator=(const char* in_string);
    talvik_wstring& operator=(const wchar_t* in_string);
    talvik_wstring& operator=(const std::string& in_string);
    talvik_wstring& operator=(const std::wstring& in_string);

    // Decodes UTF-8 through ICU whatever the process encodings are. A null
    // pointer gives the empty value; -3 means NUL-terminated.
    void SetFromUTF8(const std::string& in_string);
    void SetFromUTF8(const unsigned char* in_bytes, int in_length);
    void SetFromUTF8(const char* in_bytes, int in_length);
    // Seven-bit text (every byte below 0x80, which every ASCII-based
    // encoding decodes alike) widened directly; false, the string unchanged,
    // for any other byte. The length is in bytes, not -3.
    bool SetFromAscii(const unsigned char* in_bytes, int in_length);

    // Takes ownership of a heap string; null makes this the NULL string.
    void SetImpl(icu::UnicodeString* in_impl);
    // The ICU storage, null for the NULL string (for the ICU-backed services).
    const icu::UnicodeString* GetImpl() const { return m_string; }

    // Frees the storage: the string becomes NULL, not empty.
    void Clear();
    void Swap(talvik_wstring& io_other) noexcept;
    bool IsNull() const { return m_string == nullptr; }

    // Conversion out. The encoding of GetAsAnsiString must have 1-byte code
    // units. NULL and the empty value give empty text.
    std::string GetAsAnsiString(EncodingType in_encoding) const;
    std::wstring GetAsPlatformWString() const;

    // Lengths in UTF-16 code units, code points and bytes (all 0 for NULL).
    int32_t GetLength() const;
    int32_t GetLengthInCodePoints() const;
    int32_t GetLengthInBytes() const;

    // Buffer access. GetConstBuffer is null for NULL and while the buffer is
    // open; the units are not NUL-terminated.
    const char16_t* GetConstBuffer() const;
    // Opens the buffer with room for at least in_capacityInBytes / 2 units.
    // Throws std::logic_error when it is already open.
    char16_t* GetWritableBuffer(int in_capacityInBytes);
    // Opens the buffer at its present capacity; null for NULL.
    char16_t* GetWritableBuffer();
    // Closes the buffer with a length in bytes (-3: up to the first NUL unit).
    void ReleaseWritableBuffer(int in_lengthInBytes);
    // Capacity of the storage in bytes; 0 for NULL.
    int32_t GetBufferLength() const;

    // Process-wide encodings, 0 (UTF-8) until start-up sets them.
    static EncodingType s_appCharEncoding;
    static EncodingType s_driverManagerEncoding;
    static EncodingType s_databaseCharEncoding;
    static EncodingType s_databaseWCharEncoding;

    // The application encoding from "TALVIK_APP_ANSI_ENCODING" or the setting
    // "ANSIENCODING", else ICU's default converter. An unknown name raises
    // StartupInitException and leaves the encoding as it was.
    static void InitializeAppCharEncoding();
    static void SetDriverManagerEncoding(EncodingType in_encoding);
    static void SetDatabaseCharEncoding(EncodingType in_encoding);
    static void SetDatabaseWCharEncoding(EncodingType in_encoding);

    // ICU converter name of an encoding (0 to 140, else the process stops).
    static const char* GetEncodingName(EncodingType in_encoding);
    // Encoding of GetConstBuffer: UTF-16LE.
    static EncodingType GetInternalEncoding() { return ENC_UTF_16LE; }

    static unsigned int WideCharStringLength(const wchar_t* in_string);
    static unsigned int WideCharStringLength(const wchar_t* in_string, unsigned int in_max);

    // Ordering: NULL equals only NULL and sorts before every value; values
    // compare their code units as unsigned 16-bit numbers.
    bool operator==(const talvik_wstring& in_other) const;
    bool operator!=(const talvik_wstring& in_other) const;
    bool operator<(const talvik_wstring& in_other) const;
    bool operator>(const talvik_wstring& in_other) const;
    bool operator<=(const talvik_wstring& in_other) const;
    bool operator>=(const talvik_wstring& in_other) const;

    // Three-way comparisons (-1, 0, 1), NULL first.
    int Compare(const talvik_wstring& in_other, bool in_caseSensitive) const;
    int Compare(const talvik_wstring& in_other, CaseInsensitiveBehaviour in_behaviour) const;
    // First in_length units of this string against the whole other one.
    int Compare(const talvik_wstring& in_other, int in_length) const;
    int Compare(const talvik_wstring& in_other, int in_start, int in_length) const;
    // First in_length units of both, case-insensitively.
    int Compare(const talvik_wstring& in_other, int in_length,
                CaseInsensitiveBehaviour in_behaviour) const;
    // true: the length form in code-unit order; false: first in_length units of
    // both under CASE_INSENSITIVE_DEFAULT.
    int Compare(const talvik_wstring& in_other, int in_length, bool in_caseSensitive) const;

    bool IsEqual(const talvik_wstring& in_other, bool in_caseSensitive) const;
    bool IsEqual(const talvik_wstring& in_other, CaseInsensitiveBehaviour in_behaviour) const;
    bool StartsWith(const talvik_wstring& in_prefix) const;

    // Full case mapping; the length may change.
    talvik_wstring& ToUpper(Locale in_locale);
    talvik_wstring& ToLower(Locale in_locale);

    // Searches return an index or -1.
    int Find(const talvik_wstring& in_pattern, int in_start) const;
    int FindLast(const talvik_wstring& in_pattern, int in_start) const;
    int FindFirstNotOf(const talvik_wstring& in_set, int in_start) const;

    talvik_wstring Substr(int in_start, int in_length) const;
    talvik_wstring Substr(int in_start) const;
    void Insert(int in_position, const talvik_wstring& in_string);
    void Remove(int in_start, int in_length);
    talvik_wstring& Replace(const talvik_wstring& in_search, const talvik_wstring& in_replacement);
    void Replace(int in_start, int in_length, wchar_t in_char);
    talvik_wstring& ShrinkToNullChar(int in_start);
    // Trim: U+0020 and ICU white space at both ends. LTrim, RTrim: blanks and
    // tabs only.
    talvik_wstring& Trim();
    talvik_wstring& LTrim();
    talvik_wstring& RTrim();
    bool PadTrailing(int in_length, wchar_t in_char);

    talvik_wstring& operator+=(const talvik_wstring& in_other);
    talvik_wstring operator+(const talvik_wstring& in_other) const;

    // Next token from io_position; the position is -1 after the last one. A
    // delimiter right after the first backslash at or after the position is
    // escaped: the token keeps the backslash and the delimiter and goes on.
    talvik_wstring Tokenize(int& io_position, const talvik_wstring& in_delimiter) const;
    talvik_wstring Repeat(unsigned int in_count) const;

    template <class Iterator>
    static talvik_wstring Join(Iterator in_first, Iterator in_last,
                               const talvik_wstring& in_separator)
    {
        std::vector<const talvik_wstring*> parts;
        for (; in_first != in_last; ++in_first)
            parts.push_back(&*in_first);
        return JoinImpl(parts.data(), parts.size(), in_separator);
    }

    // Character tests of the code point at an index (NULL gives false).
    bool IsAlpha(int in_index) const;
    bool IsAlphaNumeric(int in_index) const;
    bool IsDigit(int in_index) const;
    bool IsWhitespace(int in_index) const;

    // Indexing; the index must lie in 0 to length - 1 of a non-NULL string.
    char16_t CodeUnitAt(int in_index) const;
    int32_t Char32At(int in_index) const;
    int32_t CharAt(int in_index) const;
    int MoveIndex32(int in_index, int in_delta) const;

    // Regular expressions over ICU's RegexMatcher.
    bool RegexMatch(const talvik_wstring& in_pattern, int& io_start, int& out_length,
                    unsigned int in_flags) const;
    talvik_wstring& RegexReplace(const talvik_wstring& in_pattern,
                                 const talvik_wstring& in_replacement, unsigned int in_flags);

    // "text" with inner quotation marks doubled, for log lines.
    static talvik_wstring Escape(talvik_wstring in_text);

private:
    void ConvertIn(const unsigned char* in_bytes, int in_length, EncodingType in_encoding);
    int DoCaseInsensitiveCompare(const talvik_wstring& in_other, int in_length, bool in_useLength,
                                 CaseInsensitiveBehaviour in_behaviour) const;
    talvik_wstring CaseFoldForTurkish(int in_length) const;
    static talvik_wstring JoinImpl(const talvik_wstring* const* in_parts, size_t in_count,
                                   const talvik_wstring& in_separator);

    // Owned; null is the NULL string.
    icu::UnicodeString* m_string;
};

inline void swap(talvik_wstring& io_left, talvik_wstring& io_right) noexcept
{
    io_left.Swap(io_right);
}

talvik_wstring operator+(const std::string& in_left, const talvik_wstring& in_right);
talvik_wstring operator+(const char* in_left, const talvik_wstring& in_right);
talvik_wstring operator+(const wchar_t* in_left, const talvik_wstring& in_right);

} // namespace Support
} // namespace Talvik
