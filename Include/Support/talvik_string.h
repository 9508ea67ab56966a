// Helpers on narrow text in std::string (and case mapping of std::wstring).
// All lengths are byte counts; a null const char* counts as the empty text.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace Talvik {
namespace Support {

// Case-insensitive prefix test under the C locale's strncasecmp.
bool DoesStringBeginWithCI(const char* in_text, unsigned int in_textLength, const char* in_prefix,
                           unsigned int in_prefixLength);
bool DoesStringBeginWithCI(const char* in_text, unsigned int in_textLength,
                           const std::string& in_prefix);
bool DoesStringBeginWithCI(const std::string& in_text, const char* in_prefix,
                           unsigned int in_prefixLength);
bool DoesStringBeginWithCI(const std::string& in_text, const std::string& in_prefix);

// Case-insensitive equality: equal lengths and strncasecmp over them.
bool IsEqualCI(const char* in_left, unsigned int in_leftLength, const char* in_right,
               unsigned int in_rightLength);
bool IsEqualCI(const char* in_left, unsigned int in_leftLength, const std::string& in_right);
bool IsEqualCI(const std::string& in_left, const char* in_right, unsigned int in_rightLength);
bool IsEqualCI(const std::string& in_left, const std::string& in_right);

// printf-style formatting into a new string; errno is left as the formatting
// left it.
std::string FormatString(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* in_format, va_list in_args)
    __attribute__((format(printf, 1, 0)));
std::string FormatStringV(const std::string& in_format, va_list in_args);

// Blanks are " \v\n\t\r\f".
std::string& LTrim(std::string& io_string);
std::string& RTrim(std::string& io_string);

// Removal of every occurrence, left to right without overlap.
void RemoveAll(std::string& io_string, char in_char);
void RemoveAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength);
void RemoveAll(std::string& io_string, const std::string& in_pattern);
void RemoveAll(std::string& io_string, const char* in_pattern);

// Replacement of every occurrence; inserted text is never searched again.
void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                char in_replacement);
void ReplaceAll(std::string& io_string, const std::string& in_pattern, char in_replacement);
void ReplaceAll(std::string& io_string, const char* in_pattern, char in_replacement);
void ReplaceAll(std::string& io_string, char in_pattern, const char* in_replacement,
                unsigned int in_replacementLength);
void ReplaceAll(std::string& io_string, char in_pattern, const std::string& in_replacement);
void ReplaceAll(std::string& io_string, char in_pattern, const char* in_replacement);
void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                const char* in_replacement, unsigned int in_replacementLength);
void ReplaceAll(std::string& io_string, const std::string& in_pattern,
                const std::string& in_replacement);
void ReplaceAll(std::string& io_string, const char* in_pattern, const std::string& in_replacement);
void ReplaceAll(std::string& io_string, const char* in_pattern, unsigned int in_patternLength,
                const std::string& in_replacement);
void ReplaceAll(std::string& io_string, const std::string& in_pattern, const char* in_replacement);
void ReplaceAll(std::string& io_string, const std::string& in_pattern, const char* in_replacement,
                unsigned int in_replacementLength);
void ReplaceAll(std::string& io_string, const char* in_pattern, const char* in_replacement);
void ReplaceAll(std::string& io_string, char in_pattern, char in_replacement);

// Narrow forms map each byte under the C locale; wide forms use full Unicode
// case mapping in ICU's default locale (the length may change).
void StrToLower(std::string& io_string);
void StrToUpper(std::string& io_string);
void StrToLower(std::wstring& io_string);
void StrToUpper(std::wstring& io_string);

// Appends the pieces between delimiters (empty ones included); an empty text
// appends nothing.
void Split(const std::string& in_text, char in_delimiter, std::vector<std::string>& io_pieces);

} // namespace Support
} // namespace Talvik
