// The vector Base64 paths, compiled for AVX2 in their own unit and called
// only when the processor has it.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Encodes whole 24-byte groups while at least 28 input bytes remain (the
// loads read 4 bytes past a group); returns the input bytes consumed. Writes
// 4 characters per 3 bytes consumed.
size_t zyl_base64_private_encode_avx2(const uint8_t* input, size_t len, uint8_t* output);
// Decodes 32-character blocks while more than 32 characters remain, so the
// final quartet (the only one that may hold "=") is left to the scalar code.
// The tail is never decoded as a padded vector block: such a block refuses a
// last character whose spare bits are set (as in "AB=="), which the scalar
// rules accept, and the same text must decode alike on every processor.
// Returns the characters consumed (3 bytes written per 4), or SIZE_MAX when a
// block holds a character outside the alphabet.
size_t zyl_base64_private_decode_avx2(const uint8_t* input, size_t len, uint8_t* output);
