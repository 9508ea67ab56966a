// Hexadecimal text of bytes and integer sort keys.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PlatformAbstraction/TypeConverter.h"
#include "TypedDataWrapper/IntegerSortKeyGetter.h"

using namespace Talvik::Support;

namespace {

// Checks two converters by their exact bytes: hexadecimal text made from bytes, and sort keys made
// from integers. The hexadecimal tests go through one helper that also checks the returned end
// pointer and the characters after the digits. The sort key tests compare a few keys with fixed
// images, then run each integer kind through a write, read and compare cycle. That cycle ties the
// two directions together: a key must give its value back, and keys compared as plain bytes must
// order like the values.
std::string Hex(const std::vector<unsigned char>& bytes, bool reversed)
{
    // Two '#' characters follow the room for the digits as a guard. For 2 bytes the string has 6
    // characters, and only the first 4 may change; for no bytes it is just the guard.
    std::string out(bytes.size() * 2 + 2, '#');
    char* end = TypeConverter::ConvertToHexString(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                  &out[0], reversed);
    EXPECT_EQ(static_cast<size_t>(end - out.data()), bytes.size() * 2);
    // Nothing beyond the digits is written, not even a terminator.
    EXPECT_EQ(out.substr(bytes.size() * 2), "##");
    return out.substr(0, bytes.size() * 2);
}

TEST(TypeConverterHex, DigitsOrderAndEnd)
{
    EXPECT_EQ(Hex({0x0A, 0xFF}, false), "0AFF");
    // Reversal works on whole bytes: 0A FF becomes FF0A, with the two digits of each byte kept in
    // order.
    EXPECT_EQ(Hex({0x0A, 0xFF}, true), "FF0A");
    EXPECT_EQ(Hex({0x00, 0x12, 0x9B, 0xC4, 0xDE, 0xF0}, false), "00129BC4DEF0");
    EXPECT_EQ(Hex({0x01, 0x23, 0x45}, true), "452301");
    EXPECT_EQ(Hex({}, false), "");
    EXPECT_EQ(Hex({}, true), "");
}

TEST(TypeConverterHex, AllByteValues)
{
    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    const std::string text = Hex(all, false);
    for (int i = 0; i < 256; ++i) {
        // Two digits and the terminator that snprintf adds.
        char expect[3];
        snprintf(expect, sizeof expect, "%02X", i);
        // Without reversal byte i owns the digits at 2i and 2i + 1, so byte 0x1F is read at offset
        // 62.
        ASSERT_EQ(text.substr(i * 2, 2), expect) << i;
    }
}

// The buffer has one guard byte more than the kind needs, and its full size is passed as the
// length. A writer must therefore go by the width of its type: one that filled the whole length
// would overwrite the 0xEE.
template <typename T>
std::vector<unsigned char> Key(T value, void (*write)(T, void*, uint16_t))
{
    std::vector<unsigned char> key(sizeof(T) + 1, 0xEE);
    write(value, key.data(), static_cast<uint16_t>(key.size()));
    EXPECT_EQ(key.back(), 0xEE) << "key wider than its kind";
    key.pop_back();
    return key;
}

using Bytes = std::vector<unsigned char>;

TEST(IntegerSortKey, KnownImages)
{
    using G = IntegerSortKeyGetter;
    // Keys put the high byte first and, for signed kinds, flip the sign bit. So -1, FFFFFFFF in
    // two's complement, becomes 7FFFFFFF and sorts just below 0, which becomes 80000000.
    EXPECT_EQ(Key<int32_t>(-1, G::GetSortKeyFromTalvikInt32), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Key<int32_t>(0, G::GetSortKeyFromTalvikInt32), (Bytes{0x80, 0, 0, 0}));
    EXPECT_EQ(Key<int32_t>(std::numeric_limits<int32_t>::min(), G::GetSortKeyFromTalvikInt32),
              (Bytes{0, 0, 0, 0}));
    // 258 is 0x0102; unsigned kinds keep their top bit as it is.
    EXPECT_EQ(Key<uint16_t>(258, G::GetSortKeyFromTalvikUInt16), (Bytes{0x01, 0x02}));
    EXPECT_EQ(Key<int8_t>(127, G::GetSortKeyFromTalvikInt8), (Bytes{0xFF}));
    EXPECT_EQ(Key<int8_t>(-128, G::GetSortKeyFromTalvikInt8), (Bytes{0x00}));
    EXPECT_EQ(Key<uint8_t>(1, G::GetSortKeyFromTalvikBit), (Bytes{0x01}));
    EXPECT_EQ(Key<int16_t>(-2, G::GetSortKeyFromTalvikInt16), (Bytes{0x7F, 0xFE}));
    EXPECT_EQ(Key<uint32_t>(0x01020304u, G::GetSortKeyFromTalvikUInt32), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Key<int64_t>(std::numeric_limits<int64_t>::max(), G::GetSortKeyFromTalvikInt64),
              Bytes(8, 0xFF));
    EXPECT_EQ(Key<uint64_t>(0x0102030405060708ull, G::GetSortKeyFromTalvikUInt64),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Writes then reads back the extremes and zero, and checks that random
// values sort by memcmp of their keys in value order.
template <typename T>
void CheckKind(void (*write)(T, void*, uint16_t), void (*read)(T&, const void*, uint16_t))
{
    const T samples[] = {std::numeric_limits<T>::min(), T(0), std::numeric_limits<T>::max(), T(1),
                         T(std::numeric_limits<T>::max() / 3)};
    for (T v : samples) {
        unsigned char key[sizeof(T)];
        write(v, key, sizeof key);
        // Starting from 1 exposes a reader that leaves its output alone, for all samples but 1
        // itself.
        T back = T(1);
        read(back, key, sizeof key);
        EXPECT_EQ(back, v);
    }
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
        // The cast keeps the low bits of a 64-bit draw, so signed kinds get negative values too.
        T a = static_cast<T>(rng());
        T b = static_cast<T>(rng());
        unsigned char ka[sizeof(T)], kb[sizeof(T)];
        write(a, ka, sizeof ka);
        write(b, kb, sizeof kb);
        const int c = memcmp(ka, kb, sizeof(T));
        // The unary plus promotes 8-bit values to int, so a failure prints numbers and not
        // characters.
        ASSERT_EQ(c < 0, a < b) << +a << " " << +b;
        ASSERT_EQ(c == 0, a == b);
        T back;
        read(back, ka, sizeof ka);
        ASSERT_EQ(back, a);
    }
}

TEST(IntegerSortKey, RoundTripAndOrderEveryKind)
{
    using G = IntegerSortKeyGetter;
    CheckKind<int8_t>(G::GetSortKeyFromTalvikInt8, G::GetTalvikInt8FromSortKey);
    CheckKind<uint8_t>(G::GetSortKeyFromTalvikUInt8, G::GetTalvikUInt8FromSortKey);
    // The bit kind shares uint8_t and gets the same samples, so values such as 85 and 255 must
    // survive the round trip as well as 0 and 1.
    CheckKind<uint8_t>(G::GetSortKeyFromTalvikBit, G::GetTalvikBitFromSortKey);
    CheckKind<int16_t>(G::GetSortKeyFromTalvikInt16, G::GetTalvikInt16FromSortKey);
    CheckKind<uint16_t>(G::GetSortKeyFromTalvikUInt16, G::GetTalvikUInt16FromSortKey);
    CheckKind<int32_t>(G::GetSortKeyFromTalvikInt32, G::GetTalvikInt32FromSortKey);
    CheckKind<uint32_t>(G::GetSortKeyFromTalvikUInt32, G::GetTalvikUInt32FromSortKey);
    CheckKind<int64_t>(G::GetSortKeyFromTalvikInt64, G::GetTalvikInt64FromSortKey);
    CheckKind<uint64_t>(G::GetSortKeyFromTalvikUInt64, G::GetTalvikUInt64FromSortKey);
}

}  // namespace
