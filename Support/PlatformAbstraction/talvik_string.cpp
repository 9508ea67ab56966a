/*
 * Works on std::string text: ASCII case-insensitive tests, printf-style formatting, trimming,
 * removal, replacement, case mapping and splitting. Most overloads differ just in how text is
 * handed over, and they reduce it to a pointer and a byte count before one shared routine does the
 * work. Functions with an io_ parameter change the caller's object in place, while formatting
 * returns a new string. Nothing is kept between calls. Wide-character case mapping is the
 * exception in method: it goes through talvik_wstring instead of a byte loop.
 */
#include "talvik_string.h"

#include <cerrno>
#include <cstring>

#include "buf.h"
#include "talvik_wstring.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

// Searches pass sizeof(kBlanks) - 1, that is 6, so the array's closing NUL does not count as a
// blank.
const char kBlanks[] = " \v\n\t\r\f";

unsigned int Length(const char* in_text)
{
    return in_text ? static_cast<unsigned int>(strlen(in_text)) : 0u;
}

// std::string::replace needs a valid pointer even for zero characters. Only the pointer is
// substituted here, so a caller with a null replacement must also pass length 0.
const char* Data(const char* in_text)
{
    return in_text ? in_text : "";
}

// Replaces every occurrence of a non-empty pattern, resuming after the
// inserted text.
void ReplaceCounted(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                    const char* in_replacement, unsigned int in_replacementLength)
{
    // find reports an empty pattern at every position up to the end, so without this return the
    // loop below would not end.
    if (!in_pattern || in_patternLength == 0)
        return;
    size_t at = io_string.find(in_pattern, 0, in_patternLength);
    while (at != std::string::npos) {
        io_string.replace(at, in_patternLength, Data(in_replacement), in_replacementLength);
        // Skipping the inserted text lets a replacement contain the pattern: "a" to "aa" turns
        // "bab" into "baab" and stops. It also means one pass only: "aa" to "a" turns "aaa" into
        // "aa", not "a".
        at = io_string.find(in_pattern, at + in_replacementLength, in_patternLength);
    }
}

// strncasecmp as in the "C" locale whatever the process locale: under Turkish
// character types the C library tells "I" from "i".
int AsciiCaseCompare(const char* in_left, const char* in_right, unsigned int in_length)
{
    for (unsigned int k = 0; k < in_length; ++k) {
        // Through unsigned char, bytes from 0x80 up are positive and sort after ASCII even where
        // char is signed.
        int a = static_cast<unsigned char>(in_left[k]);
        int b = static_cast<unsigned char>(in_right[k]);
        if (a >= 'A' && a <= 'Z')
            a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        if (a != b)
            return a - b;
        // Both bytes are NUL here, so the texts count as equal and whatever follows within
        // in_length is ignored.
        if (a == 0)
            return 0;
    }
    return 0;
}

void ReplaceChar(std::string& io_string, char in_pattern, const char* in_replacement,
                 unsigned int in_replacementLength)
{
    // The by-value parameter serves as a one-byte pattern. It has no closing NUL, so the length 1
    // must go with it; a NUL character can be replaced this way too.
    ReplaceCounted(io_string, &in_pattern, 1, in_replacement, in_replacementLength);
}

} // namespace

// Case-insensitive tests ------------------------------------------------------

bool DoesStringBeginWithCI(const char* in_text, unsigned int in_textLength, const char* in_prefix,
                           unsigned int in_prefixLength)
{
    // Must come first: the comparison reads in_prefixLength bytes from both texts.
    if (in_textLength < in_prefixLength)
        return false;
    // An empty prefix matches every text, and neither pointer is read then, so both may be null.
    return in_prefixLength == 0 || 0 == AsciiCaseCompare(in_text, in_prefix, in_prefixLength);
}

bool DoesStringBeginWithCI(const char* in_text, unsigned int in_textLength,
                           const std::string& in_prefix)
{
    return DoesStringBeginWithCI(in_text, in_textLength, in_prefix.data(),
                                 static_cast<unsigned int>(in_prefix.size()));
}

bool DoesStringBeginWithCI(const std::string& in_text, const char* in_prefix,
                           unsigned int in_prefixLength)
{
    return DoesStringBeginWithCI(in_text.data(), static_cast<unsigned int>(in_text.size()),
                                 in_prefix, in_prefixLength);
}

bool DoesStringBeginWithCI(const std::string& in_text, const std::string& in_prefix)
{
    return DoesStringBeginWithCI(in_text.data(), static_cast<unsigned int>(in_text.size()),
                                 in_prefix.data(), static_cast<unsigned int>(in_prefix.size()));
}

bool IsEqualCI(const char* in_left, unsigned int in_leftLength, const char* in_right,
               unsigned int in_rightLength)
{
    // Lengths are bytes and only ASCII letters fold, so UTF-8 "É" (C3 89) and "é" (C3 A9) have
    // equal lengths yet differ.
    if (in_leftLength != in_rightLength)
        return false;
    return in_leftLength == 0 || 0 == AsciiCaseCompare(in_left, in_right, in_leftLength);
}

bool IsEqualCI(const char* in_left, unsigned int in_leftLength, const std::string& in_right)
{
    return IsEqualCI(in_left, in_leftLength, in_right.data(),
                     static_cast<unsigned int>(in_right.size()));
}

bool IsEqualCI(const std::string& in_left, const char* in_right, unsigned int in_rightLength)
{
    return IsEqualCI(in_left.data(), static_cast<unsigned int>(in_left.size()), in_right,
                     in_rightLength);
}

bool IsEqualCI(const std::string& in_left, const std::string& in_right)
{
    return IsEqualCI(in_left.data(), static_cast<unsigned int>(in_left.size()), in_right.data(),
                     static_cast<unsigned int>(in_right.size()));
}

// Formatting -------------------------------------------------------------------

std::string FormatStringV(const char* in_format, va_list in_args)
{
    const uint32_t size = buf_local_max;
    void* block = size ? _malloca(size) : nullptr;
    BUF buffer = BUF_INIT;
    // With a size of 0 there is no block, and the buffer stays as BUF_INIT left it.
    if (block)
        buf_auto_init(&buffer, block, size);
    std::string result;
    try {
        // This uses up in_args: the caller must not read arguments from it again, only end it with
        // va_end.
        buf_vprintf(&buffer, in_format, in_args);
        // Copied before the release below, while the buffer still holds the text. The length comes
        // from the buffer, so a NUL produced by "%c" does not cut the result short.
        result.assign(reinterpret_cast<const char*>(buf_head(&buffer)), buf_length(&buffer));
    } catch (...) {
        const int saved = errno;
        buf_auto_release(&buffer, block);
        errno = saved;
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    // Releasing the buffer may change errno; the caller gets the value that formatting left.
    const int saved = errno;
    buf_auto_release(&buffer, block);
    errno = saved;
    return result;
}

std::string FormatStringV(const std::string& in_format, va_list in_args)
{
    // Only the pointer is passed on, so the format ends at its first NUL even if in_format is
    // longer.
    return FormatStringV(in_format.c_str(), in_args);
}

std::string FormatString(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    try {
        // va_end has to run in this function on both ways out, hence the catch block that ends the
        // list and rethrows.
        std::string result = FormatStringV(in_format, args);
        va_end(args);
        return result;
    } catch (...) {
        va_end(args);
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
}

// Trimming, removal and replacement ---------------------------------------------

std::string& LTrim(std::string& io_string)
{
    // For text of blanks alone the search gives npos, and erase(0, npos) empties the string.
    io_string.erase(0, io_string.find_first_not_of(kBlanks, 0, sizeof(kBlanks) - 1));
    return io_string;
}

std::string& RTrim(std::string& io_string)
{
    const size_t last = io_string.find_last_not_of(kBlanks, std::string::npos, sizeof(kBlanks) - 1);
    // last is the final character to keep: "ab  " gives 1, so erasing starts at 2. With nothing
    // but blanks, everything goes.
    io_string.erase(last == std::string::npos ? 0 : last + 1);
    return io_string;
}

void RemoveAll(std::string& io_string, char in_char)
{
    // Kept characters move down over removed ones in one pass; kept never passes i. Removing '-'
    // from "a-b-c" ends with kept at 3 and "abc".
    size_t kept = 0;
    for (size_t i = 0; i < io_string.size(); ++i)
        if (io_string[i] != in_char)
            io_string[kept++] = io_string[i];
    io_string.resize(kept);
}

void RemoveAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength)
{
    // Text joined by a removal is not searched again: removing "ab" from "aabb" leaves "ab".
    ReplaceCounted(io_string, in_pattern, in_patternLength, "", 0);
}

void RemoveAll(std::string& io_string, const std::string& in_pattern)
{
    RemoveAll(io_string, in_pattern.data(), static_cast<unsigned int>(in_pattern.size()));
}

void RemoveAll(std::string& io_string, const char* in_pattern)
{
    RemoveAll(io_string, in_pattern, Length(in_pattern));
}

void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                char in_replacement)
{
    // A replacement of '\0' inserts a NUL byte; it does not delete the pattern.
    ReplaceCounted(io_string, in_pattern, in_patternLength, &in_replacement, 1);
}

void ReplaceAll(std::string& io_string, const std::string& in_pattern, char in_replacement)
{
    ReplaceAll(io_string, in_pattern.data(), static_cast<unsigned int>(in_pattern.size()),
               in_replacement);
}

void ReplaceAll(std::string& io_string, const char* in_pattern, char in_replacement)
{
    ReplaceAll(io_string, in_pattern, Length(in_pattern), in_replacement);
}

void ReplaceAll(std::string& io_string, char in_pattern, const char* in_replacement,
                unsigned int in_replacementLength)
{
    // A null replacement means deletion whatever length came with it. The other overloads taking a
    // replacement pointer and length do the same.
    ReplaceChar(io_string, in_pattern, in_replacement, in_replacement ? in_replacementLength : 0);
}

void ReplaceAll(std::string& io_string, char in_pattern, const std::string& in_replacement)
{
    ReplaceChar(io_string, in_pattern, in_replacement.data(),
                static_cast<unsigned int>(in_replacement.size()));
}

void ReplaceAll(std::string& io_string, char in_pattern, const char* in_replacement)
{
    ReplaceChar(io_string, in_pattern, in_replacement, Length(in_replacement));
}

void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                const char* in_replacement, unsigned int in_replacementLength)
{
    ReplaceCounted(io_string, in_pattern, in_patternLength, in_replacement,
                   in_replacement ? in_replacementLength : 0);
}

// Neither argument may be io_string itself: their raw pointers are used again after replace has
// changed its buffer.
void ReplaceAll(std::string& io_string, const std::string& in_pattern,
                const std::string& in_replacement)
{
    ReplaceCounted(io_string, in_pattern.data(), static_cast<unsigned int>(in_pattern.size()),
                   in_replacement.data(), static_cast<unsigned int>(in_replacement.size()));
}

void ReplaceAll(std::string& io_string, const char* in_pattern, const std::string& in_replacement)
{
    ReplaceCounted(io_string, in_pattern, Length(in_pattern), in_replacement.data(),
                   static_cast<unsigned int>(in_replacement.size()));
}

void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                const std::string& in_replacement)
{
    ReplaceCounted(io_string, in_pattern, in_patternLength, in_replacement.data(),
                   static_cast<unsigned int>(in_replacement.size()));
}

void ReplaceAll(std::string& io_string, const std::string& in_pattern, const char* in_replacement)
{
    ReplaceCounted(io_string, in_pattern.data(), static_cast<unsigned int>(in_pattern.size()),
                   in_replacement, Length(in_replacement));
}

void ReplaceAll(std::string& io_string, const std::string& in_pattern, const char* in_replacement,
                unsigned int in_replacementLength)
{
    ReplaceCounted(io_string, in_pattern.data(), static_cast<unsigned int>(in_pattern.size()),
                   in_replacement, in_replacement ? in_replacementLength : 0);
}

void ReplaceAll(std::string& io_string, const char* in_pattern, const char* in_replacement)
{
    // Lengths are taken up to the first NUL, so a pattern or replacement containing one needs an
    // overload with a length or a std::string.
    ReplaceCounted(io_string, in_pattern, Length(in_pattern), in_replacement,
                   Length(in_replacement));
}

void ReplaceAll(std::string& io_string, char in_pattern, char in_replacement)
{
    for (char& c : io_string)
        if (c == in_pattern)
            c = in_replacement;
}

// Case mapping and splitting -----------------------------------------------------

// ASCII letters only, as tolower and toupper in the "C" locale, whatever the
// process locale is: the callers raise setting keys, encoding names and
// protocol words, which a host application's Turkish or single-byte locale
// would otherwise change ("latin1" raised under a Turkish ISO-8859-9 locale no
// longer names an encoding).
void StrToLower(std::string& io_string)
{
    // Bytes of UTF-8 multibyte characters lie outside this range, so they pass unchanged and the
    // length stays the same.
    for (char& c : io_string)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void StrToUpper(std::string& io_string)
{
    for (char& c : io_string)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

void StrToLower(std::wstring& io_string)
{
    // The text is decoded as four-byte units into a copy. io_string is assigned only once the
    // result exists, so an exception on the way leaves it as it was.
    talvik_wstring text(io_string);
    io_string = text.ToLower(talvik_wstring::LOCALE_DEFAULT).GetAsPlatformWString();
}

void StrToUpper(std::wstring& io_string)
{
    talvik_wstring text(io_string);
    io_string = text.ToUpper(talvik_wstring::LOCALE_DEFAULT).GetAsPlatformWString();
}

void Split(const std::string& in_text, char in_delimiter, std::vector<std::string>& io_pieces)
{
    // Empty text adds no piece at all, whereas "," adds two empty ones. Pieces already in
    // io_pieces stay, as this function only appends.
    if (in_text.empty())
        return;
    size_t start = 0;
    for (;;) {
        const size_t at = in_text.find(in_delimiter, start);
        // After a trailing delimiter start equals the size, which find and substr both accept:
        // "a,,b," gives "a", "", "b" and "".
        if (at == std::string::npos) {
            io_pieces.push_back(in_text.substr(start));
            return;
        }
        io_pieces.push_back(in_text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace Support
} // namespace Talvik
