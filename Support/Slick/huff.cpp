// Huffman coder of the slick value bytes: canonical codes of at most 17 bits,
// stored bit-reversed so that a decoder indexes its table with the low bits
// of its accumulator.
#include <cstdlib>
#include <cstring>

#include "TalvikAbortAt.h"
#include "TalvikAssert.h"
#include "_slick.h"
#include "slick.h"
#include "tool.h"
#include "trace.h"

namespace {

// Min-heap of node ids ordered by weight, 1-based.
struct HuffHeap {
    uint32_t* weight;
    uint16_t id[257];
    uint n = 0;

    uint32_t w(uint i) const { return weight[id[i]]; }

    void insert(uint16_t node)
    {
        uint i = ++n;
        while (i > 1 && w(i / 2) >= weight[node]) {
            id[i] = id[i / 2];
            i /= 2;
        }
        id[i] = node;
    }

    // Moves the hole at the root down (lighter child, the right one on a tie)
    // while a left child exists within the first in_limit entries.
    uint sink_hole(uint in_limit) const
    {
        uint hole = 1;
        while (2 * hole <= in_limit) {
            uint c = 2 * hole;
            if (c + 1 <= in_limit && w(c + 1) <= w(c))
                ++c;
            const_cast<HuffHeap*>(this)->id[hole] = id[c];
            hole = c;
        }
        return hole;
    }

    void rise(uint i, uint16_t node)
    {
        while (i > 1 && weight[node] <= w(i / 2)) {
            id[i] = id[i / 2];
            i /= 2;
        }
        id[i] = node;
    }

    uint16_t pop()
    {
        uint16_t top = id[1];
        uint hole = sink_hole(n);
        uint16_t last = id[n];
        --n;
        if (hole <= n)
            rise(hole, last);
        return top;
    }

    void replace_top(uint16_t node)
    {
        uint hole = sink_hole(n);
        rise(hole, node);
    }
};

}  // namespace

void dopair(const huffpair* nodes, uint index, byte depth, byte* lengths)
{
    const huffpair& pair = nodes[index];
    const uint16_t kids[2] = {pair.left, pair.right};
    for (uint16_t kid : kids) {
        if (kid < 256)
            lengths[kid] = depth;
        else
            dopair(nodes, kid - 256u, (byte)(depth + 1), lengths);
    }
}

void canonic(const byte* lengths, uint32_t* codes, uint lo, uint hi)
{
    // Lists per length, each in increasing value order.
    uint16_t first[32];
    uint16_t next[256];
    for (uint L = 0; L < 32; ++L)
        first[L] = 0xFFFF;
    uint longest = 0;
    for (uint v = hi + 1; v-- > lo;) {
        uint L = lengths[v];
        if (L == 0 || L > 31)
            continue;
        next[v] = first[L];
        first[L] = (uint16_t)v;
        if (L > longest)
            longest = L;
    }
    uint32_t code = 0;
    for (uint L = 1; L <= longest; ++L) {
        uint32_t top = 1u << (L - 1);
        for (uint v = first[L]; v != 0xFFFF; v = next[v]) {
            codes[v] = code;
            if (L == longest && next[v] == 0xFFFF)
                break;
            // Add one to the bit-reversed code of width L. An over-full set of
            // lengths runs out of bits; it then wraps instead of looping.
            for (uint32_t bit = top; bit; bit >>= 1) {
                code ^= bit;
                if (code & bit)
                    break;
            }
        }
    }
    TALVIK_TRACE(3, "<codelens[%02X..%02X]:", lo, hi);
    if (talvik_trace_enabled(3)) {
        for (uint v = lo; v <= hi; ++v) {
            if (!lengths[v])
                continue;
            char line[64];
            snprintf(line, sizeof line, "   %02X '%c' %4u %04X\n", v,
                     (v >= 0x20 && v < 0x7F) ? (int)v : '.', lengths[v], codes[v]);
            talvik_trace_write(line, (int)strlen(line), 0);
        }
    }
}

byte* enhuff(byte* out, const byte* in, uint inplen, uint huffiness)
{
    TALVIK_ASSERT_AT(inplen > 0, "Slick/huff", 55);
    if (huffiness == 0) {
        TALVIK_TRACE(3, "huffiness=%d", (int)huffiness);
        return out + inplen;
    }
    TALVIK_TRACE(4, "input[%u]", inplen);
    if (talvik_trace_enabled(4))
        talvik_tdump(4, __func__, __FILE__, __LINE__, in, (int)inplen, "inp_");

    uint32_t weight[512];
    memset(weight, 0, 256 * sizeof(uint32_t));
    for (uint i = 0; i < inplen; ++i)
        ++weight[in[i]];
    uint lo = 0, hi = 255;
    while (!weight[lo])
        ++lo;
    while (!weight[hi])
        --hi;
    if (lo == hi) {
        put_le32(out, 0);
        out[4] = (byte)lo;
        return out + 5;
    }

    HuffHeap heap;
    heap.weight = weight;
    for (uint v = lo; v <= hi; ++v)
        if (weight[v])
            heap.insert((uint16_t)v);
    huffpair pairs[256];
    uint nodes = 0;
    for (;;) {
        uint16_t a = heap.pop();
        uint16_t b = heap.id[1];
        uint16_t node = (uint16_t)(256 + nodes);
        pairs[nodes++] = huffpair{a, b};
        weight[node] = weight[a] + weight[b];
        if (heap.n == 1) {
            heap.id[1] = node;
            break;
        }
        heap.replace_top(node);
    }
    byte lengths[256];
    memset(lengths, 0, sizeof lengths);
    dopair(pairs, heap.id[1] - 256u, 1, lengths);

    uint64_t nbits = 0;
    uint maxlen = 0;
    for (uint v = lo; v <= hi; ++v) {
        nbits += (uint64_t)weight[v] * lengths[v];
        if (lengths[v] > maxlen)
            maxlen = lengths[v];
    }
    // The thresholds are the format's unsigned 32-bit products: past about
    // 5 MB of input they wrap to a smaller limit and the column is stored
    // plainly. nbits and H stay exact, so a wrapped sum can never accept a
    // stream longer than the plain bytes the caller has room for.
    uint32_t limit_bits = (uint32_t)(inplen * 8u * huffiness) / 100u;
    TALVIK_TRACE(2, "maxlen %u/%u nbits=%llu vs inplen(%u)*8*huffiness(%u)/100 = %u", maxlen,
                 (uint)MaxCodeLen, (unsigned long long)nbits, inplen, huffiness, limit_bits);
    if (maxlen > MaxCodeLen || nbits + 56 > limit_bits)
        return out + inplen;

    byte maskv[32];
    memset(maskv, 0, sizeof maskv);
    uint header = 4;
    for (uint v = lo; v <= hi; ++v)
        if (lengths[v]) {
            maskv[v >> 3] |= (byte)(1u << (v & 7));
            ++header;
        }
    for (uint j = 0; j < 32; ++j)
        header += maskv[j] != 0;
    uint32_t codes[256];
    canonic(lengths, codes, lo, hi);
    uint64_t H = header + nbits / 8;
    uint32_t limit_bytes = (uint32_t)(inplen * huffiness) / 100u;
    TALVIK_TRACE(2, "nohuff if (%u + %llu/8 == %llu) >= (%u == %u * %d%%)", header,
                 (unsigned long long)nbits, (unsigned long long)H, limit_bytes, inplen,
                 (int)huffiness);
    if (H >= limit_bytes)
        return out + inplen;

    byte* o = out;
    uint32_t mask = 0;
    for (uint j = 0; j < 32; ++j)
        if (maskv[j])
            mask |= 1u << j;
    put_le32(o, mask);
    o += 4;
    for (uint j = lo >> 3; j <= hi >> 3; ++j)
        if (maskv[j])
            *o++ = maskv[j];
    for (uint v = lo; v <= hi; ++v)
        if (lengths[v])
            *o++ = lengths[v];
    uint64_t acc = 0;
    uint bits = 0;
    const bool traced = talvik_trace_enabled(4);
    for (uint i = 0; i < inplen; ++i) {
        uint L = lengths[in[i]];
        if (bits + L > 64) {
            if (traced)
                TALVIK_TRACE(4, "%d  %16llX >out", (int)bits, (unsigned long long)acc);
            while (bits >= 8) {
                *o++ = (byte)acc;
                acc >>= 8;
                bits -= 8;
            }
            if (traced)
                TALVIK_TRACE(4, "%d  %16llX left", (int)bits, (unsigned long long)acc);
        }
        acc |= (uint64_t)codes[in[i]] << bits;
        bits += L;
        // "%.2X": printf ignores a 0 flag beside a precision, so "%02.2X"
        // would print the same and only draw a format warning.
        if (traced)
            TALVIK_TRACE(4, "%d  %16llX %d %.2X", (int)bits, (unsigned long long)acc, (int)L,
                         (unsigned)codes[in[i]]);
    }
    while (bits > 0) {
        *o++ = (byte)acc;
        acc >>= 8;
        bits = bits > 8 ? bits - 8 : 0;
    }
    TALVIK_TRACE(2, "> in:%ld out:%ld %u%%", (long)inplen, (long)(o - out),
                 (uint)((uint64_t)(o - out) * 100 / inplen));
    if (talvik_trace_enabled(4))
        talvik_tdump(4, __func__, __FILE__, __LINE__, out, (int)(o - out), "out_");
    return o;
}

// B symbols of at most 7 bits each from the at least 57 bits held: one table
// look-up per symbol, no look at the bit count.
template <uint B>
static inline byte* dehuff_block(byte* out, const uint16_t* table, uint32_t lowmask, uint64_t& acc,
                                 uint& bits)
{
    uint64_t a = acc;
    uint used = 0;
#pragma GCC unroll 64
    for (uint k = 0; k < B; ++k) {
        const uint entry = table[a & lowmask];
        out[k] = (byte)(entry >> 8);
        a >>= entry & 0xFF;
        used += entry & 0xFF;
    }
    acc = a;
    bits -= used;
    return out + B;
}

// The decoder. in_end null means the stream's end is not known: the input
// is then taken a byte at a time, only as far as the codes need.
static const byte* dehuff_core(byte* out, const byte* in, const byte* in_end, uint outlen,
                               bool in_checked)
{
    auto have = [&](size_t n) { return !in_end || (size_t)(in_end - in) >= n; };
    const byte* const start = in;
    if (!have(4))
        return nullptr;
    uint32_t mask = get_le32(in);
    in += 4;
    TALVIK_TRACE(3, "< outlen=%u mask=%08X", outlen, mask);
    if (mask == 0) {
        if (!have(1))
            return nullptr;
        memset(out, in[0], outlen);
        return in + 1;
    }
    byte maskv[32];
    memset(maskv, 0, sizeof maskv);
    for (uint j = 0; j < 32; ++j)
        if (mask & (1u << j)) {
            if (!have(1))
                return nullptr;
            maskv[j] = *in++;
        }
    TALVIK_TRACE(3, "maskv[32]");
    if (talvik_trace_enabled(4))
        talvik_tdump(4, __func__, __FILE__, __LINE__, maskv, (int)sizeof maskv, "maskv");
    byte lengths[256];
    memset(lengths, 0, sizeof lengths);
    uint lo = 256, hi = 0, maxlen = 0;
    for (uint v = 0; v < 256; ++v)
        if (maskv[v >> 3] & (1u << (v & 7))) {
            if (!have(1))
                return nullptr;
            lengths[v] = *in++;
            if (lengths[v] && lo == 256)
                lo = v;
            hi = v;
            if (lengths[v] > maxlen)
                maxlen = lengths[v];
        }
    if (maxlen > MaxCodeLen) {
        TALVIK_TRACE(2, "%u > MaxCodeLen(%u)!", maxlen, (uint)MaxCodeLen);
        if (talvik_trace_enabled(4)) {
            talvik_tdump(4, __func__, __FILE__, __LINE__, maskv, (int)sizeof maskv, "maskv");
            talvik_tdump(4, __func__, __FILE__, __LINE__, lengths, (int)sizeof lengths, "codelen");
            talvik_tdump(4, __func__, __FILE__, __LINE__, start, (int)(in - start), "inp_");
        }
        if (in_checked)
            return nullptr;
        TALVIK_ASSERT_AT(maxlen <= MaxCodeLen, "Slick/huff", 293);
    }
    // Present values whose lengths are all 0 code nothing: a damaged stream,
    // refused as one whose table cannot be made.
    if (lo == 256)
        return nullptr;
    // Only a complete prefix code decodes every bit pattern.
    uint64_t kraft = 0;
    uint minlen = MaxCodeLen;
    for (uint v = lo; v <= hi; ++v)
        if (lengths[v]) {
            kraft += 1ull << (MaxCodeLen - lengths[v]);
            if (lengths[v] < minlen)
                minlen = lengths[v];
        }
    const bool complete = kraft == (1ull << MaxCodeLen);
    if (in_checked && !complete)
        return nullptr;
    uint32_t codes[256];
    canonic(lengths, codes, lo, hi);
    size_t tabsize = ((size_t)1 << maxlen) * sizeof(uint16_t);
    uint16_t* table = (uint16_t*)_malloca_nothrow(tabsize);
    if (!table)
        return nullptr;
    memset(table, 0, tabsize);
    for (uint v = lo; v <= hi; ++v) {
        uint L = lengths[v];
        if (!L)
            continue;
        for (uint32_t k = codes[v]; k < (1u << maxlen); k += 1u << L)
            table[k] = (uint16_t)(v << 8 | L);
    }

    const uint32_t lowmask = (1u << maxlen) - 1;
    uint64_t acc = 0;
    uint bits = 0;
    uint left = outlen;
    // Bytes that may be read at in: the rest of the buffer when its end is
    // known; else as many as the remaining codes surely occupy, so that a word
    // refill never reads past a stream that ends a block.
    auto readable = [&]() -> size_t {
        if (in_end)
            return (size_t)(in_end - in);
        const uint64_t need = (uint64_t)left * minlen;
        return need > bits ? (size_t)((need - bits + 7) / 8) : 0;
    };
    // ORs the next whole bytes that fit above the held bits: one 8-byte word
    // when 8 bytes may be read, else those there are. The bits of a partly
    // fitting byte land above the count; the next refill ORs the same bits in.
    auto refill = [&](size_t avail) {
        uint n = (64 - bits) / 8;
        if (avail >= 8) {
            acc |= get_le64(in) << bits;
        } else {
            if (n > avail)
                n = (uint)avail;
            for (uint i = 0; i < n; ++i)
                acc |= (uint64_t)in[i] << (bits + 8 * i);
        }
        in += n;
        bits += 8 * n;
    };

    // Fast path: with codes of at most 7 bits a full refill holds at least 57
    // bits, enough for a block of symbols decoded without a per-symbol check.
    // An incomplete code has holes in the table, and only the single path
    // stops at one.
    if (complete && maxlen <= 7) {
        static const uint kBlocks[] = {64, 28, 19, 14, 11, 9, 8};
        static const uint kFirst[8] = {0, 0, 1, 2, 3, 4, 5, 6};
        for (uint b = kFirst[maxlen]; b < sizeof kBlocks / sizeof kBlocks[0]; ++b) {
            const uint B = kBlocks[b];
            while (left >= B) {
                refill(readable());
                // Short only near the end of the input.
                if (bits < B * maxlen)
                    break;
                switch (B) {
                case 64: out = dehuff_block<64>(out, table, lowmask, acc, bits); break;
                case 28: out = dehuff_block<28>(out, table, lowmask, acc, bits); break;
                case 19: out = dehuff_block<19>(out, table, lowmask, acc, bits); break;
                case 14: out = dehuff_block<14>(out, table, lowmask, acc, bits); break;
                case 11: out = dehuff_block<11>(out, table, lowmask, acc, bits); break;
                case 9: out = dehuff_block<9>(out, table, lowmask, acc, bits); break;
                default: out = dehuff_block<8>(out, table, lowmask, acc, bits); break;
                }
                left -= B;
            }
        }
    }

    // Single path: one symbol at a time, refilling when the held bits may not
    // cover its code.
    bool failed = false;
    for (; left > 0; --left) {
        uint entry = table[acc & lowmask];
        uint L = entry & 0xFF;
        while (L > bits || (L == 0 && bits < maxlen)) {
            // A code longer than the held bits continues in the next byte.
            size_t avail = readable();
            if (!in_end && avail == 0)
                avail = 1;
            if (avail == 0) {
                failed = true;
                break;
            }
            refill(avail);
            entry = table[acc & lowmask];
            L = entry & 0xFF;
        }
        if (failed || L == 0) {
            failed = true;  // a bit pattern that no code covers
            break;
        }
        const byte value = (byte)(entry >> 8);
        TALVIK_TRACE(4, "single %d acc %016llX bits %2u sym<%u> '%c' %02X", (int)left,
                     (unsigned long long)acc, bits, L, (value >= 0x20 && value < 0x7F) ? value : '.',
                     value);
        *out++ = value;
        acc >>= L;
        bits -= L;
    }
    _freea(table);
    TALVIK_TRACE(3, "inp -= %d/8, outleft=%d", (int)bits, (int)left);
    if (failed)
        return nullptr;
    if (talvik_trace_enabled(4)) {
        talvik_tdump(4, __func__, __FILE__, __LINE__, start, (int)(in - bits / 8 - start), "inp_");
        talvik_tdump(4, __func__, __FILE__, __LINE__, out - outlen, (int)outlen, "out_");
    }
    return in - bits / 8;
}

const byte* dehuff(byte* out, const byte* in, uint outlen)
{
    return dehuff_core(out, in, nullptr, outlen, false);
}

const byte* dehuff_n(byte* out, const byte* in, const byte* in_end, uint outlen)
{
    return dehuff_core(out, in, in_end, outlen, true);
}
