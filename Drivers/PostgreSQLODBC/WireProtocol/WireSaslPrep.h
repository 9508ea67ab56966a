// SASLprep (RFC 4013) for passwords, and Unicode normalisation form KC.
#pragma once

#include <cstdint>

enum WireSaslPrepResult {
  WIRE_SASLPREP_SUCCESS = 0,
  WIRE_SASLPREP_OOM = -1,         // out of memory
  WIRE_SASLPREP_INVALID_UTF8 = -2,
  WIRE_SASLPREP_PROHIBITED = -3,  // prohibited character, or nothing left after mapping
  // Input longer than 1024 bytes, used as it stands like invalid UTF-8: as -1
  // it would fail the login as "out of memory", hiding the real cause.
  WIRE_SASLPREP_TOO_LONG = -4,
};

// On success *out is a new NUL-terminated text the caller frees with free().
int wire_saslprep(const char* input, char** out);

// NFKC of a 0-terminated array of code points: a new 0-terminated array (free()), or null.
uint32_t* wire_unicode_nfkc(const uint32_t* input);
