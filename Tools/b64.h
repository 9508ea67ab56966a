// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) and key-value lists:
// "key=value" items separated by white space in one NUL-terminated text.
#pragma once

#include <cstdint>

#include "fmt.h"

extern const char b64_chr[65];

// 4 * ceil(n / 3): the encoded length without the NUL.
unsigned int b64e_size(unsigned int in_n);
// (3 * n) / 4: the most bytes n characters decode to.
unsigned int b64d_size(unsigned int in_n);
// Writes the encoding and a NUL (b64e_size + 1 bytes); returns its length.
unsigned int b64_encode(const unsigned char* in_bytes, unsigned int in_length, char* out_text);
// Never fails: characters outside the alphabet count as 0, a short final
// group is dropped. Returns the number of bytes written (no NUL).
unsigned int b64_decode(const char* in_text, unsigned int in_length, unsigned char* out_bytes);

// Position and length of the first item's value for the key; null and -1
// when the key is absent.
struct keyval_s {
    const char* value;
    int length;
};
keyval_s keyval(const char* in_list, const char* in_key);
// Appends " key=value" ("key=value" to an empty list); an item that does not
// fit in in_size bytes stops the process.
void keyadd(char* io_list, const char* in_key, const char* in_value, unsigned int in_size);
// Removes the first item of the key (its surrounding white space stays).
void keydel(char* io_list, const char* in_key);
// Orders counted byte strings; absent values (negative lengths) sort last.
int cmpval(valvec in_a, valvec in_b);
