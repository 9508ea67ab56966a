// UTF-8 case mapping in place.
#include "ucase.h"

#include <algorithm>
#include <cstdint>

namespace {

struct CasePair {
    uint32_t from;
    uint32_t to;
};

#include "ucase_tables.inc"

// Decodes one well-formed sequence; 0 for an invalid one.
int Decode(const unsigned char* in_text, uint32_t& out_cp)
{
    unsigned char b = in_text[0];
    if (b < 0x80) {
        out_cp = b;
        return 1;
    }
    // Bytes 0x80 to 0xC1 cannot start a sequence and give 0. Those from 0xF5 up land in the 3-byte
    // case and are turned away by the next test.
    int n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || (b >= 0xF5))
        return 0;
    // Keeps the payload bits of the lead byte: five for n = 2, four for n = 3, three for n = 4.
    uint32_t cp = b & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        // The closing NUL is no continuation byte either, so a sequence cut short by the end of
        // the text stops here.
        if ((in_text[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (in_text[i] & 0x3F);
    }
    static const uint32_t s_min[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach.
    if (cp < s_min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out_cp = cp;
    return n;
}

void Encode(uint32_t in_cp, int in_length, unsigned char* out_text)
{
    if (in_length == 1) {
        out_text[0] = (unsigned char)in_cp;
        return;
    }
    static const unsigned char s_lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills from the last byte back; U+00E9 in two bytes gives A9, then C3.
    for (int i = in_length - 1; i > 0; --i) {
        out_text[i] = (unsigned char)(0x80 | (in_cp & 0x3F));
        in_cp >>= 6;
    }
    out_text[0] = (unsigned char)(s_lead[in_length] | in_cp);
}

template <size_t N>
char* Map(char* io_text, const CasePair (&in_table)[N])
{
    if (!io_text)
        return nullptr;
    unsigned char* p = reinterpret_cast<unsigned char*>(io_text);
    while (*p) {
        uint32_t cp = 0;
        int n = Decode(p, cp);
        if (n == 0) {
            ++p;
            continue;
        }
        // The binary search needs each table sorted ascending by from.
        const CasePair* found = std::lower_bound(
            in_table, in_table + N, cp,
            [](const CasePair& in_pair, uint32_t in_cp) { return in_pair.from < in_cp; });
        // The tables hold only partners of the same encoded length.
        if (found != in_table + N && found->from == cp)
            Encode(found->to, n, p);
        p += n;
    }
    return io_text;
}

}  // namespace

char* utolowers(char* io_text) { return Map(io_text, s_toLower); }
char* utouppers(char* io_text) { return Map(io_text, s_toUpper); }
