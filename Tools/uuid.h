// Process-unique 16-byte ids.
#pragma once

// Writes 16 bytes: the time of first use and a counter, two doubles in the
// machine's byte order. Distinct for every call, also across threads.
void uuid_gen(unsigned char* out_id);
