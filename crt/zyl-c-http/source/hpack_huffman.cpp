// The HPACK Huffman code (RFC 7541 Appendix B). The code is canonical: codes
// of one length are consecutive in symbol order and follow on from the
// shorter ones, so the table is built from the symbols of each length.
#include "zyl/http/private/hpack.h"

#include <initializer_list>

namespace {

// Translates between bytes and the bit codes of compressed HPACK strings. The Table constructor
// walks kGroups once, on the first call of GetTable(), and derives the per-symbol codes for
// encoding and the per-length ranges for decoding. Encoding is then a single array read, while
// decoding tries the lengths from short to long. Callers reach both functions through the coder
// that hpack_get_coder() returns.
constexpr int kMinBits = 5;
constexpr int kMaxBits = 30;
constexpr int kEos = 256;

struct LengthGroup {
  int bits;
  std::initializer_list<int> symbols;
};

// Symbols of each code length, in ascending symbol order.
const LengthGroup kGroups[] = {
    {5, {'0', '1', '2', 'a', 'c', 'e', 'i', 'o', 's', 't'}},
    {6, {' ', '%', '-', '.', '/', '3', '4', '5', '6', '7', '8', '9', '=', 'A', '_', 'b', 'd', 'f', 'g', 'h', 'l',
         'm', 'n', 'p', 'r', 'u'}},
    {7, {':', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U',
         'V', 'W', 'Y', 'j', 'k', 'q', 'v', 'w', 'x', 'y', 'z'}},
    {8, {'&', '*', ',', ';', 'X', 'Z'}},
    {10, {'!', '"', '(', ')', '?'}},
    {11, {'\'', '+', '|'}},
    {12, {'#', '>'}},
    {13, {0, '$', '@', '[', ']', '~'}},
    {14, {'^', '}'}},
    {15, {'<', '`', '{'}},
    {19, {'\\', 195, 208}},
    {20, {128, 130, 131, 162, 184, 194, 224, 226}},
    {21, {153, 161, 167, 172, 176, 177, 179, 209, 216, 217, 227, 229, 230}},
    {22, {129, 132, 133, 134, 136, 146, 154, 156, 160, 163, 164, 169, 170, 173, 178, 181, 185, 186, 187, 189, 190,
          196, 198, 228, 232, 233}},
    {23, {1,   135, 137, 138, 139, 140, 141, 143, 147, 149, 150, 151, 152, 155, 157,
          158, 165, 166, 168, 174, 175, 180, 182, 183, 188, 191, 197, 231, 239}},
    {24, {9, 142, 144, 145, 148, 159, 171, 206, 215, 225, 236, 237}},
    {25, {199, 207, 234, 235}},
    {26, {192, 193, 200, 201, 202, 205, 210, 213, 218, 219, 238, 240, 242, 243, 255}},
    {27, {203, 204, 211, 212, 214, 221, 222, 223, 241, 244, 245, 246, 247, 248, 250, 251, 252, 253, 254}},
    {28, {2,  3,  4,  5,  6,  7,  8,  11, 12, 14, 15, 16, 17, 18, 19,
          20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 127, 220, 249}},
    {30, {10, 13, 22, kEos}},
};

struct Table {
  zyl_huffman_code code_points[257];
  // Per length: first code, count, and where its symbols start in `sorted`.
  uint32_t first[kMaxBits + 1];
  // A count of zero marks a length without codes, such as 9 or 29, which decoding skips.
  uint32_t count[kMaxBits + 1];
  uint32_t offset[kMaxBits + 1];
  uint16_t sorted[257];

  Table() : code_points(), first(), count(), offset(), sorted() {
    uint32_t code = 0;
    int prev_bits = kMinBits;
    uint32_t n = 0;
    for (const LengthGroup& group : kGroups) {
      // Widening the next free code keeps it clear of the shorter ones: the ten 5-bit codes are 0
      // to 9, so the first 6-bit code is 10 << 1 = 20. The groups must therefore stay in rising
      // order of length.
      code <<= (group.bits - prev_bits);
      prev_bits = group.bits;
      first[group.bits] = code;
      offset[group.bits] = n;
      for (int symbol : group.symbols) {
        code_points[symbol].pattern = code;
        code_points[symbol].num_bits = static_cast<uint8_t>(group.bits);
        sorted[n++] = static_cast<uint16_t>(symbol);
        ++code;
        ++count[group.bits];
      }
    }
  }
};

const Table& GetTable() {
  // Built on first use; C++ lets one thread run the constructor while others wait.
  static const Table table;
  return table;
}

zyl_huffman_code encode_symbol(uint8_t symbol, void* /*userdata*/) { return GetTable().code_points[symbol]; }

uint8_t decode_symbol(uint32_t bits, uint8_t* symbol, void* /*userdata*/) {
  const Table& t = GetTable();
  for (int len = kMinBits; len <= kMaxBits; ++len) {
    if (t.count[len] == 0) {
      continue;
    }
    // The input is left-aligned in `bits`, so the shift leaves its leading `len` bits.
    const uint32_t code = bits >> (32 - len);
    // The unsigned subtraction also turns away a code below first[len], because it wraps to a huge
    // number. For input starting 010101, length 5 gives 10, not below the count of 10; length 6
    // gives 21, and 21 - 20 = 1 picks the second 6-bit symbol, '%'.
    if (code - t.first[len] < t.count[len]) {
      const uint16_t sym = t.sorted[t.offset[len] + (code - t.first[len])];
      // EOS does not fit in a byte and must not occur in a string, so it returns 0, like no match.
      if (sym == kEos) {
        return 0;
      }
      *symbol = static_cast<uint8_t>(sym);
      return static_cast<uint8_t>(len);
    }
  }
  return 0;
}

zyl_huffman_symbol_coder s_coder = {encode_symbol, decode_symbol, nullptr};

}  // namespace

struct zyl_huffman_symbol_coder* hpack_get_coder(void) { return &s_coder; }
