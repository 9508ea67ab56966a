// Operations on talvik_wstring: ordering, case, search, edit, split and join.
#include <atomic>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "PlatformAbstraction/WStringInternal.h"
#include "TalvikAbort.h"
#include "talvik_wstring.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

enum LocaleLanguage { LOCALE_LANGUAGE_UNKNOWN = 0, LOCALE_LANGUAGE_TURKEY = 1, LOCALE_LANGUAGE_OTHER = 2 };

// Whether the process locale is Turkic, fixed by the first default
// case-insensitive comparison. Racing first callers store the same answer.
std::atomic<int> g_localeLanguage(LOCALE_LANGUAGE_UNKNOWN);

// "i" and "i" followed by U+0307 COMBINING DOT ABOVE. Made on first use
// rather than while the library loads: another unit's static initialiser may
// compare strings before this unit's statics exist, and C++ fixes no order
// between units.
const talvik_wstring& LOWERCASE_I()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("\x69"), 1,
                                        ENC_UTF_8);
    return s_value;
}

const talvik_wstring& LOWERCASE_I_WITH_DOT_COMBINING_CHARACTER()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("\x69\xCC\x87"), 3,
                                        ENC_UTF_8);
    return s_value;
}

const talvik_wstring& g_doubleQuote()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("\""), 1, ENC_UTF_8);
    return s_value;
}

const talvik_wstring& g_doubleDoubleQuote()
{
    static const talvik_wstring s_value(reinterpret_cast<const unsigned char*>("\"\""), 2,
                                        ENC_UTF_8);
    return s_value;
}

bool IsTurkishLocale()
{
    const int known = g_localeLanguage.load(std::memory_order_relaxed);
    if (known == LOCALE_LANGUAGE_TURKEY)
        return true;
    if (known == LOCALE_LANGUAGE_OTHER)
        return false;
    if (known != LOCALE_LANGUAGE_UNKNOWN)
        TALVIK_INVALID_ENUM(known);
    const char* language = icu::Locale::getDefault().getLanguage();
    const bool turkic = 0 == strcmp(language, "tr") || 0 == strcmp(language, "az");
    g_localeLanguage.store(turkic ? LOCALE_LANGUAGE_TURKEY : LOCALE_LANGUAGE_OTHER,
                           std::memory_order_relaxed);
    return turkic;
}

int Sign(int in_value)
{
    return in_value < 0 ? -1 : (in_value > 0 ? 1 : 0);
}

void CheckBehaviour(talvik_wstring::CaseInsensitiveBehaviour in_behaviour)
{
    if (in_behaviour != talvik_wstring::CASE_INSENSITIVE_DEFAULT &&
        in_behaviour != talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I)
        TALVIK_INVALID_ENUM(in_behaviour);
}

bool IsTrimSpace(UChar32 in_char)
{
    return in_char == 0x20 || u_isWhitespace(in_char);
}

bool IsBlankOrTab(char16_t in_unit)
{
    return in_unit == 0x20 || in_unit == 0x09;
}

} // namespace

// Ordering and equality ------------------------------------------------------

bool talvik_wstring::operator==(const talvik_wstring& in_other) const
{
    if (!m_string || !in_other.m_string)
        return !m_string && !in_other.m_string;
    return *m_string == *in_other.m_string;
}

bool talvik_wstring::operator!=(const talvik_wstring& in_other) const
{
    return !(*this == in_other);
}

bool talvik_wstring::operator<(const talvik_wstring& in_other) const
{
    return Compare(in_other, true) < 0;
}

bool talvik_wstring::operator>(const talvik_wstring& in_other) const
{
    return Compare(in_other, true) > 0;
}

bool talvik_wstring::operator<=(const talvik_wstring& in_other) const
{
    return Compare(in_other, true) <= 0;
}

bool talvik_wstring::operator>=(const talvik_wstring& in_other) const
{
    return Compare(in_other, true) >= 0;
}

// The NULL rule of every three-way comparison: true when it decided.
#define NULL_FIRST(other)                         \
    do {                                          \
        if (!m_string)                            \
            return (other).m_string ? -1 : 0;     \
        if (!(other).m_string)                    \
            return 1;                             \
    } while (0)

int talvik_wstring::Compare(const talvik_wstring& in_other, bool in_caseSensitive) const
{
    NULL_FIRST(in_other);
    if (in_caseSensitive)
        return Sign(m_string->compare(*in_other.m_string));
    return DoCaseInsensitiveCompare(in_other, 0, false, CASE_INSENSITIVE_DEFAULT);
}

int talvik_wstring::Compare(const talvik_wstring& in_other,
                            CaseInsensitiveBehaviour in_behaviour) const
{
    NULL_FIRST(in_other);
    return DoCaseInsensitiveCompare(in_other, 0, false, in_behaviour);
}

int talvik_wstring::Compare(const talvik_wstring& in_other, int in_length) const
{
    NULL_FIRST(in_other);
    return Sign(m_string->compare(0, in_length, *in_other.m_string));
}

int talvik_wstring::Compare(const talvik_wstring& in_other, int in_start, int in_length) const
{
    NULL_FIRST(in_other);
    return Sign(m_string->compare(in_start, in_length, *in_other.m_string));
}

int talvik_wstring::Compare(const talvik_wstring& in_other, int in_length,
                            CaseInsensitiveBehaviour in_behaviour) const
{
    NULL_FIRST(in_other);
    return DoCaseInsensitiveCompare(in_other, in_length, true, in_behaviour);
}

int talvik_wstring::Compare(const talvik_wstring& in_other, int in_length,
                            bool in_caseSensitive) const
{
    if (in_caseSensitive)
        return Compare(in_other, in_length);
    NULL_FIRST(in_other);
    return DoCaseInsensitiveCompare(in_other, in_length, true, CASE_INSENSITIVE_DEFAULT);
}

#undef NULL_FIRST

bool talvik_wstring::IsEqual(const talvik_wstring& in_other, bool in_caseSensitive) const
{
    if (!m_string || !in_other.m_string)
        return !m_string && !in_other.m_string;
    if (in_caseSensitive)
        return *m_string == *in_other.m_string;
    return 0 == DoCaseInsensitiveCompare(in_other, 0, false, CASE_INSENSITIVE_DEFAULT);
}

bool talvik_wstring::IsEqual(const talvik_wstring& in_other,
                             CaseInsensitiveBehaviour in_behaviour) const
{
    if (!m_string || !in_other.m_string)
        return !m_string && !in_other.m_string;
    return 0 == DoCaseInsensitiveCompare(in_other, 0, false, in_behaviour);
}

bool talvik_wstring::StartsWith(const talvik_wstring& in_prefix) const
{
    if (!m_string || !in_prefix.m_string)
        return false;
    return m_string->startsWith(*in_prefix.m_string);
}

bool talvik_wstring::CaseInsensitiveComparator::operator()(const talvik_wstring& in_left,
                                                           const talvik_wstring& in_right) const
{
    return in_left.Compare(in_right, m_behaviour) < 0;
}

int talvik_wstring::DoCaseInsensitiveCompare(const talvik_wstring& in_other, int in_length,
                                             bool in_useLength,
                                             CaseInsensitiveBehaviour in_behaviour) const
{
    TALVIK_ASSERT(m_string && in_other.m_string);
    CheckBehaviour(in_behaviour);
    if (in_behaviour == CASE_INSENSITIVE_DEFAULT) {
        const uint32_t options = IsTurkishLocale() ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
                                                   : U_FOLD_CASE_DEFAULT;
        if (in_useLength)
            return Sign(m_string->caseCompare(0, in_length, *in_other.m_string, 0, in_length,
                                              options));
        return Sign(m_string->caseCompare(*in_other.m_string, options));
    }
    const talvik_wstring mine = CaseFoldForTurkish(in_useLength ? in_length : GetLength());
    const talvik_wstring theirs =
        in_other.CaseFoldForTurkish(in_useLength ? in_length : in_other.GetLength());
    return Sign(mine.m_string->compare(*theirs.m_string));
}

talvik_wstring talvik_wstring::CaseFoldForTurkish(int in_length) const
{
    TALVIK_ASSERT(m_string);
    talvik_wstring folded;
    folded.m_string = WSTRING_NEW(*m_string, 0, in_length);
    folded.m_string->foldCase(U_FOLD_CASE_DEFAULT);
    folded.m_string->findAndReplace(*LOWERCASE_I_WITH_DOT_COMBINING_CHARACTER().m_string,
                                    *LOWERCASE_I().m_string);
    WSTRING_CHECK(*folded.m_string);
    return folded;
}

// Case mapping ---------------------------------------------------------------

talvik_wstring& talvik_wstring::ToUpper(Locale in_locale)
{
    if (in_locale != LOCALE_DEFAULT && in_locale != LOCALE_US)
        TALVIK_INVALID_ENUM(in_locale);
    if (m_string) {
        m_string->toUpper(in_locale == LOCALE_US ? icu::Locale::getUS()
                                                 : icu::Locale::getDefault());
        WSTRING_CHECK(*m_string);
    }
    return *this;
}

talvik_wstring& talvik_wstring::ToLower(Locale in_locale)
{
    if (in_locale != LOCALE_DEFAULT && in_locale != LOCALE_US)
        TALVIK_INVALID_ENUM(in_locale);
    if (m_string) {
        m_string->toLower(in_locale == LOCALE_US ? icu::Locale::getUS()
                                                 : icu::Locale::getDefault());
        WSTRING_CHECK(*m_string);
    }
    return *this;
}

// Searching ------------------------------------------------------------------

int talvik_wstring::Find(const talvik_wstring& in_pattern, int in_start) const
{
    if (!m_string || !in_pattern.m_string || in_pattern.m_string->isEmpty())
        return -1;
    return m_string->indexOf(*in_pattern.m_string, in_start);
}

int talvik_wstring::FindLast(const talvik_wstring& in_pattern, int in_start) const
{
    if (!m_string || !in_pattern.m_string || in_pattern.m_string->isEmpty())
        return -1;
    return m_string->lastIndexOf(*in_pattern.m_string, in_start);
}

int talvik_wstring::FindFirstNotOf(const talvik_wstring& in_set, int in_start) const
{
    if (!m_string || !in_set.m_string)
        return -1;
    const int32_t length = m_string->length();
    const int32_t start = in_start < 0 ? 0 : in_start;
    if (start >= length)
        return -1;
    const char16_t* set = in_set.m_string->getBuffer();
    const int32_t setLength = in_set.m_string->length();
    const char16_t* units = m_string->getBuffer();
    for (int32_t i = start; i < length; ++i) {
        bool inSet = false;
        for (int32_t j = 0; j < setLength && !inSet; ++j)
            inSet = units[i] == set[j];
        if (!inSet)
            return i;
    }
    return -1;
}

// Substrings and editing -----------------------------------------------------

talvik_wstring talvik_wstring::Substr(int in_start, int in_length) const
{
    talvik_wstring result;
    if (m_string)
        result.m_string = WSTRING_NEW(*m_string, in_start, in_length);
    return result;
}

talvik_wstring talvik_wstring::Substr(int in_start) const
{
    return Substr(in_start, INT32_MAX);
}

void talvik_wstring::Insert(int in_position, const talvik_wstring& in_string)
{
    if (!m_string || !in_string.m_string)
        return;
    m_string->insert(in_position, *in_string.m_string);
    WSTRING_CHECK(*m_string);
}

void talvik_wstring::Remove(int in_start, int in_length)
{
    if (m_string)
        m_string->remove(in_start, in_length);
}

talvik_wstring& talvik_wstring::Replace(const talvik_wstring& in_search,
                                        const talvik_wstring& in_replacement)
{
    if (!m_string || !in_search.m_string || !in_replacement.m_string ||
        in_search.m_string->isEmpty())
        return *this;
    m_string->findAndReplace(*in_search.m_string, *in_replacement.m_string);
    WSTRING_CHECK(*m_string);
    return *this;
}

void talvik_wstring::Replace(int in_start, int in_length, wchar_t in_char)
{
    if (!m_string)
        return;
    m_string->replace(in_start, in_length,
                      static_cast<char16_t>(static_cast<uint32_t>(in_char) & 0xFFFFu));
    WSTRING_CHECK(*m_string);
}

talvik_wstring& talvik_wstring::ShrinkToNullChar(int in_start)
{
    if (!m_string)
        return *this;
    const int32_t nul = m_string->indexOf(static_cast<char16_t>(0), in_start < 0 ? 0 : in_start);
    if (nul >= 0)
        m_string->truncate(nul);
    return *this;
}

talvik_wstring& talvik_wstring::Trim()
{
    if (!m_string)
        return *this;
    const char16_t* units = m_string->getBuffer();
    int32_t end = m_string->length();
    int32_t start = 0;
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U16_NEXT(units, next, end, c);
        if (!IsTrimSpace(c))
            break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U16_PREV(units, start, previous, c);
        if (!IsTrimSpace(c))
            break;
        end = previous;
    }
    m_string->truncate(end);
    m_string->remove(0, start);
    return *this;
}

talvik_wstring& talvik_wstring::LTrim()
{
    if (!m_string)
        return *this;
    const char16_t* units = m_string->getBuffer();
    const int32_t length = m_string->length();
    int32_t start = 0;
    while (start < length && IsBlankOrTab(units[start]))
        ++start;
    m_string->remove(0, start);
    return *this;
}

talvik_wstring& talvik_wstring::RTrim()
{
    if (!m_string)
        return *this;
    const char16_t* units = m_string->getBuffer();
    int32_t end = m_string->length();
    while (end > 0 && IsBlankOrTab(units[end - 1]))
        --end;
    m_string->truncate(end);
    return *this;
}

bool talvik_wstring::PadTrailing(int in_length, wchar_t in_char)
{
    if (!m_string)
        m_string = WSTRING_NEW_EMPTY();
    const int32_t missing = in_length - m_string->length();
    if (missing <= 0)
        return false;
    m_string->padTrailing(in_length, static_cast<char16_t>(static_cast<uint32_t>(in_char) & 0xFFFFu));
    WSTRING_CHECK(*m_string);
    return true;
}

talvik_wstring& talvik_wstring::operator+=(const talvik_wstring& in_other)
{
    if (!in_other.m_string)
        return *this;
    if (!m_string) {
        m_string = WSTRING_NEW(*in_other.m_string);
        return *this;
    }
    m_string->append(*in_other.m_string);
    WSTRING_CHECK(*m_string);
    return *this;
}

talvik_wstring talvik_wstring::operator+(const talvik_wstring& in_other) const
{
    if (!m_string)
        return in_other;
    talvik_wstring result(*this);
    result += in_other;
    return result;
}

talvik_wstring operator+(const std::string& in_left, const talvik_wstring& in_right)
{
    return talvik_wstring(in_left) + in_right;
}

talvik_wstring operator+(const char* in_left, const talvik_wstring& in_right)
{
    return talvik_wstring(in_left) + in_right;
}

talvik_wstring operator+(const wchar_t* in_left, const talvik_wstring& in_right)
{
    return talvik_wstring(in_left) + in_right;
}

// Splitting, repeating and joining -------------------------------------------

talvik_wstring talvik_wstring::Tokenize(int& io_position, const talvik_wstring& in_delimiter) const
{
    if (!m_string || io_position < 0 || io_position >= m_string->length()) {
        io_position = -1;
        return talvik_wstring();
    }
    const int32_t delimiterLength = in_delimiter.GetLength();
    talvik_wstring token;
    token.m_string = WSTRING_NEW_EMPTY();
    for (;;) {
        const int32_t p = io_position;
        const int32_t found = Find(in_delimiter, p);
        if (found < 0) {
            token += Substr(p);
            io_position = -1;
            return token;
        }
        const int32_t backslash = m_string->indexOf(static_cast<char16_t>('\\'), p);
        if (backslash < 0 || backslash != found - 1) {
            token += Substr(p, found - p);
            io_position = found + delimiterLength;
            return token;
        }
        // An escaped delimiter: the backslash and the delimiter stay in the
        // token, which goes on with the next one.
        token += Substr(p, found + delimiterLength - p);
        io_position = found + delimiterLength;
        if (io_position >= m_string->length()) {
            io_position = -1;
            return token;
        }
    }
}

talvik_wstring talvik_wstring::Repeat(unsigned int in_count) const
{
    if (!m_string)
        return talvik_wstring();
    talvik_wstring result;
    const int32_t lengthInBytes = GetLengthInBytes();
    if (lengthInBytes == 0 || in_count == 0) {
        result.m_string = WSTRING_NEW_EMPTY();
        return result;
    }
    TALVIK_ASSERT(in_count < static_cast<unsigned int>(2147483647 / lengthInBytes));
    const int32_t totalBytes = static_cast<int32_t>(in_count) * lengthInBytes;
    char16_t* target = result.GetWritableBuffer(totalBytes);
    const char16_t* source = m_string->getBuffer();
    const size_t unitCount = static_cast<size_t>(m_string->length());
    for (unsigned int i = 0; i < in_count; ++i)
        memcpy(target + i * unitCount, source, unitCount * sizeof(char16_t));
    result.ReleaseWritableBuffer(totalBytes);
    return result;
}

talvik_wstring talvik_wstring::JoinImpl(const talvik_wstring* const* in_parts, size_t in_count,
                                        const talvik_wstring& in_separator)
{
    if (in_count == 0)
        return talvik_wstring();
    const uint32_t separatorLength = static_cast<uint32_t>(in_separator.GetLength());
    uint32_t total = 0;
    for (size_t i = 0; i < in_count; ++i) {
        const uint32_t length = static_cast<uint32_t>(in_parts[i]->GetLength());
        TALVIK_ASSERT(total <= UINT32_MAX - length);
        total += length;
    }
    const uint64_t separators = static_cast<uint64_t>(in_count - 1) * separatorLength;
    TALVIK_ASSERT(separators <= UINT32_MAX);
    TALVIK_ASSERT(total <= UINT32_MAX - static_cast<uint32_t>(separators));
    total += static_cast<uint32_t>(separators);
    TALVIK_ASSERT(total <= 2147483647u);
    TALVIK_ASSERT(total <= 2147483647u / 2u);
    const int32_t bytes = static_cast<int32_t>(total * 2u);

    talvik_wstring result;
    char16_t* target = result.GetWritableBuffer(bytes);
    size_t at = 0;
    for (size_t i = 0; i < in_count; ++i) {
        if (i > 0 && separatorLength) {
            memcpy(target + at, in_separator.GetConstBuffer(), separatorLength * sizeof(char16_t));
            at += separatorLength;
        }
        const int32_t length = in_parts[i]->GetLength();
        if (length) {
            memcpy(target + at, in_parts[i]->GetConstBuffer(),
                   static_cast<size_t>(length) * sizeof(char16_t));
            at += static_cast<size_t>(length);
        }
    }
    result.ReleaseWritableBuffer(bytes);
    return result;
}

// Character tests and indexing -----------------------------------------------

#define CHECK_INDEX(index) TALVIK_ASSERT(0 <= (index) && (index) < GetLength())

namespace {
// The code point at an index of a value tested by an ICU property function.
template <class Test>
bool TestCodePoint(const icu::UnicodeString* in_string, int in_index, Test in_test)
{
    if (!in_string)
        return false;
    TALVIK_ASSERT(0 <= in_index && in_index < in_string->length());
    return in_test(in_string->char32At(in_index));
}
} // namespace

bool talvik_wstring::IsAlpha(int in_index) const
{
    return TestCodePoint(m_string, in_index, [](UChar32 c) { return u_isalpha(c) != 0; });
}

bool talvik_wstring::IsAlphaNumeric(int in_index) const
{
    return TestCodePoint(m_string, in_index, [](UChar32 c) { return u_isalnum(c) != 0; });
}

bool talvik_wstring::IsDigit(int in_index) const
{
    return TestCodePoint(m_string, in_index, [](UChar32 c) { return u_isdigit(c) != 0; });
}

bool talvik_wstring::IsWhitespace(int in_index) const
{
    return TestCodePoint(m_string, in_index, [](UChar32 c) { return u_isWhitespace(c) != 0; });
}

char16_t talvik_wstring::CodeUnitAt(int in_index) const
{
    TALVIK_ASSERT(m_string);
    CHECK_INDEX(in_index);
    return m_string->charAt(in_index);
}

int32_t talvik_wstring::Char32At(int in_index) const
{
    TALVIK_ASSERT(m_string);
    CHECK_INDEX(in_index);
    return m_string->char32At(in_index);
}

int32_t talvik_wstring::CharAt(int in_index) const
{
    return Char32At(in_index);
}

int talvik_wstring::MoveIndex32(int in_index, int in_delta) const
{
    TALVIK_ASSERT(m_string);
    CHECK_INDEX(in_index);
    return m_string->moveIndex32(in_index, in_delta);
}

#undef CHECK_INDEX

// Quoting --------------------------------------------------------------------

talvik_wstring talvik_wstring::Escape(talvik_wstring in_text)
{
    if (talvik_trace_mode.load(std::memory_order_relaxed))
        talvik_trace(3, __func__, __FILE__, __LINE__, "%s",
                     in_text.GetAsAnsiString(ENC_UTF_8).c_str());
    in_text.Replace(g_doubleQuote(), g_doubleDoubleQuote());
    talvik_wstring result = g_doubleQuote() + in_text + g_doubleQuote();
    if (talvik_trace_mode.load(std::memory_order_relaxed))
        talvik_trace(3, __func__, __FILE__, __LINE__, "%s",
                     result.GetAsAnsiString(ENC_UTF_8).c_str());
    return result;
}

} // namespace Support
} // namespace Talvik
