// The small encoding converter: UTF-8, UTF-16 and UTF-32 in both byte orders,
// latin1 and cp1252, between print buffers, without ICU.
#pragma once

#include "buf.h"

// Encoding numbers (the first seven EncodingType values).
enum {
    SICONV_UTF8 = 0,
    SICONV_UTF16 = 1,  // little-endian
    SICONV_UTF16BE = 2,
    SICONV_UTF32 = 3,  // little-endian
    SICONV_UTF32BE = 4,
    SICONV_LATIN1 = 5,
    SICONV_CP1252 = 6,
    SICONV_TYPE_COUNT = 7,
};

// Conversion flags.
enum {
    SICONV_LAST = 1,    // the input ends here: an incomplete sequence is invalid
    SICONV_STRICT = 2,  // UTF-8 readers: replace maximal subparts (as ICU 69)
};

// Results of a conversion function.
enum {
    SICONV_DONE = 0,          // all input consumed
    SICONV_INCOMPLETE = -2,   // the input ends inside a sequence (left unread)
    SICONV_OUTPUT_FULL = -3,  // the next character does not fit (left unread)
};

// Reads the unread bytes of in and appends to the free space of out (never
// growing it), whole characters only. Invalid input is replaced: U+FFFD in
// Unicode targets, 0x1A in latin1 and cp1252.
typedef int (*siconv_fn)(BUF* in, BUF* out, int flags);

// The function for a pair, or null when there is none.
siconv_fn siconv_proc(unsigned int in_source, unsigned int in_target);
// Upper bound in bytes of the output for n input bytes; -1 for a number above 6,
// a negative n, or a bound that does not fit an int.
int siconv_size(unsigned int in_source, unsigned int in_target, int in_n);
// Appends the target's substitution bytes, growing out; returns 0.
int siconv_sub(unsigned int in_target, BUF* out);
// Encoding number of a name (case-insensitive), -1 when unknown.
int str2siconv(const char* in_name);

// Decode one UTF-8 character at in->get: its code point (U+FFFD for invalid
// input), or -2 with nothing consumed for an incomplete sequence at the end of
// the input when SICONV_LAST is clear. utf8_parse is lenient; utf8_parse_icu69
// replaces maximal subparts.
int utf8_parse(BUF* in, int in_flags);
int utf8_parse_icu69(BUF* in, int in_flags);

// Copies whole 16-bit units with their bytes swapped, as many as fit: 0 when
// all were copied, -2 when a lone byte is left, -3 when out is full.
int swap16_to(BUF* in, BUF* out);

// Vector fast paths (on by default where SSE2 is available); the output is the
// same either way.
extern bool siconv_fast_paths;

int utf8_utf16(BUF* in, BUF* out, int flags);
int utf8_utf16be(BUF* in, BUF* out, int flags);
int utf8_utf32(BUF* in, BUF* out, int flags);
int utf8_utf32be(BUF* in, BUF* out, int flags);
int utf8_latin1(BUF* in, BUF* out, int flags);
int utf8_cp1252(BUF* in, BUF* out, int flags);
int utf16_utf8(BUF* in, BUF* out, int flags);
int utf16_latin1(BUF* in, BUF* out, int flags);
int utf16_cp1252(BUF* in, BUF* out, int flags);
int utf16be_utf8(BUF* in, BUF* out, int flags);
int utf16be_latin1(BUF* in, BUF* out, int flags);
int utf16be_cp1252(BUF* in, BUF* out, int flags);
int latin1_utf8(BUF* in, BUF* out, int flags);
int latin1_utf16(BUF* in, BUF* out, int flags);
int latin1_utf16be(BUF* in, BUF* out, int flags);
int latin1_utf32(BUF* in, BUF* out, int flags);
int latin1_utf32be(BUF* in, BUF* out, int flags);
int latin1_cp1252(BUF* in, BUF* out, int flags);
int cp1252_utf8(BUF* in, BUF* out, int flags);
int cp1252_utf16(BUF* in, BUF* out, int flags);
int cp1252_utf16be(BUF* in, BUF* out, int flags);
int cp1252_latin1(BUF* in, BUF* out, int flags);
