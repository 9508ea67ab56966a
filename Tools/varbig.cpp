// Variable-length integers.
#include "varbig.h"

unsigned char* varbig_save(unsigned char* out_bytes, uint64_t in_value)
{
    if (in_value < 2) {
        *out_bytes++ = (unsigned char)in_value;
        return out_bytes;
    }
    int bits = 0;
    for (uint64_t v = in_value; v; v >>= 1)
        ++bits;
    // Rounds up: 300 has 9 bits, hence two groups, 2 and 44, written as 0x04 and 0x59.
    int groups = (bits + 6) / 7;
    for (int g = groups - 1; g >= 0; --g) {
        unsigned char group = (unsigned char)((in_value >> (7 * g)) & 0x7F);
        *out_bytes++ = (unsigned char)((group << 1) | (g == 0 ? 1 : 0));
    }
    return out_bytes;
}

const unsigned char* varbig_load(const unsigned char* in_bytes, uint64_t* out_value)
{
    unsigned char first = *in_bytes;
    // A first byte of 0 or 1 is a whole value. Longer forms cannot start that way, because their
    // top group is not zero and makes the byte at least 2.
    if (first < 2) {
        *out_value = first;
        return in_bytes + 1;
    }
    uint64_t value = 0;
    for (;;) {
        unsigned char byte = *in_bytes++;
        value = (value << 7) | (uint64_t)(byte >> 1);
        if (byte & 1)
            break;
    }
    *out_value = value;
    return in_bytes;
}
