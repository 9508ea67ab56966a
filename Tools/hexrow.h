// Row layout shared by the trace's hex dump and hexdumpf (internal).
#pragma once

#include <cstddef>

enum { HEXROW_BYTES = 32, HEXROW_MAX = 2 + HEXROW_BYTES + 1 + 1 + 3 * HEXROW_BYTES + 1 + 8 };

// Writes "  <32 cells>|<hex pairs>" for up to 32 bytes (no line end, no NUL);
// returns the length. out must hold HEXROW_MAX bytes.
size_t tool_hexrow(char* out, const unsigned char* in_bytes, int in_count);
