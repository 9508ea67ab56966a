// Lower-case hexadecimal and standard Base64 (RFC 4648 alphabet, "=" padding)
// between byte cursors and byte buffers.
#pragma once

#include "zyl/common/byte_buf.h"

// 2 * length + 1: room for the NUL that zyl_hex_encode writes.
int zyl_hex_compute_encoded_len(size_t to_encode_len, size_t* encoded_length);
// Overwrites the buffer from its start with the digits and a NUL; len counts the NUL.
int zyl_hex_encode(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output);
// Appends the digits after the current contents, growing the buffer; no NUL.
int zyl_hex_encode_append_dynamic(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output);
int zyl_hex_compute_decoded_len(size_t to_decode_len, size_t* decoded_len);
// Overwrites the buffer from its start. An odd-length input's first digit alone
// makes the first byte.
int zyl_hex_decode(const struct zyl_byte_cursor* to_decode, struct zyl_byte_buf* output);

// 4 * ceil(length / 3) + 1: room for the NUL that zyl_base64_encode writes.
int zyl_base64_compute_encoded_len(size_t to_encode_len, size_t* encoded_len);
// Appends the characters and a NUL after the current contents; len grows
// without the NUL.
int zyl_base64_encode(const struct zyl_byte_cursor* to_encode, struct zyl_byte_buf* output);
int zyl_base64_compute_decoded_len(const struct zyl_byte_cursor* to_decode, size_t* decoded_len);
// Overwrites the buffer from its start.
int zyl_base64_decode(const struct zyl_byte_cursor* to_decode, struct zyl_byte_buf* output);
