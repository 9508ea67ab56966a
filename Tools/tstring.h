// Bounded string functions, error and option names, and string helpers.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tool.h"

// Symbolic name of an error number ("ENOENT"; "" for 0; "Eunknown" past the
// table). A value of 10000 or more is taken less 10000. Never null.
const char* errname(int in_errno);
// The system's text for an address-lookup error code.
const char* eai_name(int in_code);
// Socket option name of the socket layer; "invalid sock_opt" above 14.
const char* sockoptname(unsigned int in_option);

// The system's text for an errno value (strerror_r, GNU form).
std::string talvik_strerror(int in_errno);

namespace Talvik {

FILE* talvik_fopen(FILE** out_stream, const char* in_path, const char* in_mode);
// Pointer into the environment (not a copy); null and length 0 when unset.
char* talvik_getenv(char** out_value, unsigned int* out_length, const char* in_name);
// Heap copy of the value (free it), or null when unset.
char* talvik_getenv(const char* in_name);

// Bounded copies: a source that does not fit stops the process with the tool
// assertion "srclen <= dstsize".
char* talvik_strcat(char* io_dest, unsigned int in_size, const char* in_source);
char* talvik_strcpy(char* io_dest, unsigned int in_size, const char* in_source);
char* talvik_strncpy(char* io_dest, unsigned int in_size, const char* in_source, unsigned int in_n);

// Formats at most in_count characters and a NUL; -1 when in_count is not below
// in_size or the text did not fit, else the text length.
int talvik_vsnprintf(char* io_dest, unsigned int in_size, unsigned int in_count,
                     const char* in_format, va_list in_args) __attribute__((format(printf, 4, 0)));

using ::talvik_strerror;

}  // namespace Talvik

// Formats at most in_size - 1 characters and a NUL; -1 when in_size is 0 or the
// text did not fit, else the text length.
// The size is unsigned like every bounded string tool's (talvik_vsnprintf
// takes it on unchanged), so one signature serves the formatter and its callers.
int talvik_sprintf(char* io_dest, unsigned int in_size, const char* in_format, ...)
    __attribute__((format(printf, 3, 4)));
// New heap string (free it) in *out_result; returns the length, -1 for a null
// result pointer. Throws std::bad_alloc.
int talvik_asprintf(char** out_result, const char* in_format, ...)
    __attribute__((format(printf, 2, 3)));

namespace Talvik {
using ::talvik_sprintf;
}

// Index of the first differing byte, or n.
int memsame(const void* in_a, const void* in_b, int in_n);
// Pointer to the bracket closing the one at the start of the text, or the text.
const char* strbal(const char* in_text);
// Joins texts with the separator (new heap string, null when memory runs out).
// A negative count means the array ends with a null pointer.
char* strjoin(char in_sep, const char* const* in_texts, int in_count);
char* strjoin(char in_sep, const char* in_t1, const char* in_t2 = nullptr,
              const char* in_t3 = nullptr, const char* in_t4 = nullptr,
              const char* in_t5 = nullptr, const char* in_t6 = nullptr);
// One heap block: a null-terminated array of piece pointers and the pieces.
char** strsplit(char in_sep, const char* in_text, int* out_count);
// Replaces every occurrence of find (new heap string, null when memory runs out).
char* strsub(const char* in_text, const char* in_find, const char* in_replacement);
// Copies and unquotes; returns a pointer into the destination.
char* dequote(const char* in_source, char* io_dest, unsigned int in_size);
// Quoted copy when needed (heap); null for null. Throws std::bad_alloc.
char* safequote(const char* in_text);
// Appends the non-empty runs of characters outside the delimiter set (the
// text ends at its NUL); io_parts is not cleared first.
void Split(const char* in_text, std::vector<std::string>& io_parts, const char* in_delimiters);
// Occurrences of a character (negative length: up to the NUL).
int charcount(const char* in_text, int in_char, int in_length);
