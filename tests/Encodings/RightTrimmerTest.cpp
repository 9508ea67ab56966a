/*
 * Checks that trailing spaces and tabs are cut from encoded bytes, with lengths counted in bytes.
 * The factory picks a trimmer by encoding: some return the caller's pointer with a shorter length,
 * while the copying one decodes, re-encodes and returns its own buffer, which must not be used
 * after the trimmer is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RightTrimmer.h"

using namespace Talvik::Support;

namespace {

uint32_t TrimLength(EncodingType in_enc, const std::string& in_bytes)
{
    std::unique_ptr<RightTrimmer> t(RightTrimmer::CreateRightTrimmer(in_enc));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(in_bytes.data());
    const RightTrimmer::Result r = t->RightTrim(data, static_cast<uint32_t>(in_bytes.size()));
    // A trimmer that does not copy must hand back the very pointer it was given.
    if (dynamic_cast<CopyingRightTrimmer*>(t.get()) == nullptr) {
        EXPECT_EQ(r.first, data);
    }
    return r.second;
}

}  // namespace

TEST(RightTrimmer, InPlaceTrimmers)
{
    struct Case
    {
        EncodingType enc;
        std::string bytes;
        uint32_t length;
    };
    // Explicit lengths keep the embedded NULs. In the 7-byte UTF-16LE case the odd last byte is
    // dropped, then the space, leaving 4. The bytes 0x20 0x00 are a space in little endian but
    // U+2000 in big endian, so that case stays at 4.
    const Case cases[] = {
        {ENC_UTF_8, "abc \t ", 3},
        {ENC_LATIN1, "a b", 3},
        {ENC_CP1252, "    ", 0},
        {ENC_UTF_8, "abc\r", 4},
        {ENC_UTF_16LE, std::string("a\0 \0\t\0", 6), 2},
        {ENC_UTF_16LE, std::string("a\0b\0 \0A", 7), 4},
        {ENC_UTF_16LE, std::string("a\0b\0c", 5), 4},
        {ENC_UTF_16LE, std::string("a", 1), 0},
        {ENC_UTF_16BE, std::string("\0a\0 ", 4), 2},
        {ENC_UTF_16BE, std::string("\0a \0", 4), 4},
        {ENC_UTF_32BE, std::string("\0\0\0a\0\0\0 ", 8), 4},
        {ENC_UTF_32LE, std::string("a\0\0\0\t\0\0\0", 8), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimLength(c.enc, c.bytes), c.length) << "encoding " << c.enc;
}

TEST(RightTrimmer, NoDataAndEmptyData)
{
    for (EncodingType e : {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_32BE, static_cast<EncodingType>(84)}) {
        std::unique_ptr<RightTrimmer> t(RightTrimmer::CreateRightTrimmer(e));
        RightTrimmer::Result r = t->RightTrim(nullptr, 5);
        EXPECT_EQ(r.first, nullptr);
        EXPECT_EQ(r.second, 0u);
        const unsigned char one = 'x';
        // With length 0 the input pointer comes back even from the copying trimmer.
        r = t->RightTrim(&one, 0);
        EXPECT_EQ(r.first, &one);
        EXPECT_EQ(r.second, 0u);
    }
}

TEST(RightTrimmer, CopyingTrimmerUsesItsOwnBuffer)
{
    std::unique_ptr<RightTrimmer> t(RightTrimmer::CreateRightTrimmer(static_cast<EncodingType>(84)));
    ASSERT_NE(dynamic_cast<CopyingRightTrimmer*>(t.get()), nullptr);
    const unsigned char value[] = {'a', 'b', 'c', ' ', ' '};
    RightTrimmer::Result r = t->RightTrim(value, 5);
    EXPECT_NE(r.first, value);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.first), r.second), "abc");
    const unsigned char longer[] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0x20};  // Greek letters
    // The same trimmer takes a longer value than before, 7 bytes after 5, so its buffer cannot
    // stay fitted to the first.
    r = t->RightTrim(longer, 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.first), r.second), "\xE1\xE2\xE3\xE4\xE5\xE6");
}

TEST(RightTrimmer, ReEncodingLongerThanTheInputDoesNotStop)
{
    // Each invalid byte decodes to U+FFFD, which CESU-8 writes in three bytes.
    // The trimmer sizes its buffer by the re-encoding's bound rather than
    // stopping the process ("!truncated") on text longer than the input.
    std::unique_ptr<RightTrimmer> t(RightTrimmer::CreateRightTrimmer(ENC_CESU_8));
    // Three bad bytes give 3 x 3 = 9 bytes of output from 4 of input, and the space is still
    // trimmed.
    const unsigned char value[] = {0xFF, 0xFF, 0xFF, ' '};
    const RightTrimmer::Result r = t->RightTrim(value, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.first), r.second),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
