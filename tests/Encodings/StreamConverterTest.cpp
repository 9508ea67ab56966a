#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WideStreamBlitter.h"
#include "ErrorException.h"
#include "SiconvStreamConverter.h"
#include "WideStreamConverter.h"

using namespace Talvik::Support;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes B(std::initializer_list<int> in_bytes)
{
    Bytes b;
    for (int x : in_bytes)
        b.push_back(static_cast<unsigned char>(x));
    return b;
}

Bytes Head(const unsigned char* in_buf, int in_n) { return Bytes(in_buf, in_buf + in_n); }

std::unique_ptr<IWStreamConverter> Make(bool in_useSiconv, EncodingType in_from,
                                        EncodingType in_to, bool in_nul)
{
    WideStreamConverterFactory factory(in_useSiconv);
    return std::unique_ptr<IWStreamConverter>(factory.MakeNewWStreamConverter(in_from, in_to, in_nul));
}

// Converts the whole source through targets of the given size, collecting the
// output of each target (terminators excluded).
std::vector<Bytes> Pieces(IWStreamConverter& io_conv, const Bytes& in_source, int in_targetSize)
{
    std::vector<Bytes> pieces;
    io_conv.SetSource(in_source.data(), static_cast<int>(in_source.size()));
    do {
        unsigned char target[64];
        std::memset(target, 0xEE, sizeof(target));
        io_conv.SetTarget(target, in_targetSize);
        const int n = io_conv.Convert(true);
        pieces.push_back(Head(target, n));
        if (pieces.size() > 50)
            break;
    } while (io_conv.HasTargetDataLeft());
    return pieces;
}

}  // namespace

TEST(StreamConverterFactory, PicksTheConverterForThePair)
{
    EXPECT_NE(dynamic_cast<WideStreamBlitter*>(Make(true, ENC_US_ASCII, ENC_UTF_8, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<WideStreamBlitter*>(Make(true, ENC_UTF_16LE, ENC_UTF_16LE, true).get()), nullptr);
    EXPECT_NE(dynamic_cast<SiconvStreamConverter*>(Make(true, ENC_UTF_8, ENC_UTF_16LE, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<WideStreamConverter*>(Make(false, ENC_UTF_8, ENC_UTF_16LE, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<WideStreamConverter*>(Make(true, ENC_ISO_8859_2, ENC_UTF_16LE, false).get()), nullptr);
    EXPECT_NE(dynamic_cast<WideStreamConverter*>(Make(true, ENC_UTF_32LE, ENC_UTF_8, false).get()), nullptr);
}

TEST(StreamConverter, BlitterCopiesAndLeavesRoomForTheTerminator)
{
    auto conv = Make(true, ENC_UTF_8, ENC_UTF_8, true);
    const char src[] = "hello";
    conv->SetSource(src, 5);
    unsigned char target[4];
    conv->SetTarget(target, 4);
    EXPECT_EQ(conv->Convert(true), 3);
    EXPECT_EQ(Head(target, 4), B({'h', 'e', 'l', 0}));
    EXPECT_TRUE(conv->HasTargetDataLeft());
    conv->SetTarget(target, 0);
    EXPECT_EQ(conv->Convert(true), 0);
    EXPECT_TRUE(conv->HasTargetDataLeft());

    // Consumed source with room left: -1 without flush, the count with it.
    auto plain = Make(true, ENC_UTF_8, ENC_UTF_8, false);
    unsigned char big[16];
    plain->SetSource(src, 5);
    plain->SetTarget(big, 16);
    EXPECT_EQ(plain->Convert(false), -1);
    EXPECT_EQ(plain->Convert(true), 5);
    EXPECT_FALSE(plain->HasTargetDataLeft());

    // A null source of length 0 is an empty source.
    plain->ReInitialize();
    plain->SetSource(nullptr, 0);
    plain->SetTarget(big, 16);
    EXPECT_EQ(plain->Convert(true), 0);
    EXPECT_FALSE(plain->HasTargetDataLeft());
}

// The same text through the small converter and through ICU, into regular and
// nul-terminated targets, gives the same pieces.
class BothRoads : public ::testing::TestWithParam<bool>
{
};

TEST_P(BothRoads, RegularTargetsAreFilledToTheLastByte)
{
    auto conv = Make(GetParam(), ENC_UTF_8, ENC_UTF_16LE, false);
    EXPECT_EQ(Pieces(*conv, B({'a', 'b'}), 3), (std::vector<Bytes>{B({'a', 0, 'b'}), B({0})}));
    conv->ReInitialize();
    // a, euro sign, b into 3-byte targets: characters split across targets.
    EXPECT_EQ(Pieces(*conv, B({0x61, 0xE2, 0x82, 0xAC, 0x62}), 3),
              (std::vector<Bytes>{B({0x61, 0, 0xAC}), B({0x20, 0x62, 0})}));
}

TEST_P(BothRoads, NulTerminatedTargetsAreFilledToTheLastCodeUnit)
{
    auto conv = Make(GetParam(), ENC_UTF_8, ENC_UTF_16LE, true);
    EXPECT_EQ(Pieces(*conv, B({'a', 'b'}), 4), (std::vector<Bytes>{B({'a', 0}), B({'b', 0})}));
    conv->ReInitialize();
    EXPECT_EQ(Pieces(*conv, B({0x61, 0xE2, 0x82, 0xAC, 0x62}), 6),
              (std::vector<Bytes>{B({0x61, 0, 0xAC, 0x20}), B({0x62, 0})}));
    conv->ReInitialize();
    // A surrogate pair that does not fit whole is split: its high unit fills
    // the piece, its low unit starts the next. Held back whole, as a plain
    // reading of the terminated road would have it, a piece with room for one
    // unit would stay empty at every call (the sizes 4 and 5 below).
    EXPECT_EQ(Pieces(*conv, B({0x61, 0xF0, 0x9F, 0x98, 0x80}), 6),
              (std::vector<Bytes>{B({0x61, 0, 0x3D, 0xD8}), B({0x00, 0xDE})}));
    conv->ReInitialize();
    // Room for one unit, odd sizes alike: one unit a piece, never an empty one.
    for (int size : {4, 5}) {
        EXPECT_EQ(Pieces(*conv, B({0xF0, 0x9F, 0x98, 0x80, 0xF0, 0x9F, 0x98, 0x81}), size),
                  (std::vector<Bytes>{B({0x3D, 0xD8}), B({0x00, 0xDE}), B({0x3D, 0xD8}),
                                      B({0x01, 0xDE})}))
            << size;
        conv->ReInitialize();
    }
    EXPECT_EQ(Pieces(*conv, B({0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62}), 7),
              (std::vector<Bytes>{B({0x61, 0, 0x3D, 0xD8}), B({0x00, 0xDE, 0x62, 0})}));
    // Into UTF-8 the bytes of a character are split alike.
    auto narrow = Make(GetParam(), ENC_UTF_16LE, ENC_UTF_8, true);
    EXPECT_EQ(Pieces(*narrow, B({0x61, 0, 0xAC, 0x20}), 3),
              (std::vector<Bytes>{B({0x61, 0xE2}), B({0x82, 0xAC})}));

    // A target shorter than one code unit: nothing written, full, data left.
    conv->ReInitialize();
    const char src[] = "ab";
    conv->SetSource(src, 2);
    unsigned char t[2] = {0x77, 0x77};
    conv->SetTarget(t, 1);
    EXPECT_EQ(conv->Convert(true), 0);
    EXPECT_EQ(t[0], 0x77);
    EXPECT_TRUE(conv->HasTargetDataLeft());
}

TEST_P(BothRoads, SourceInPiecesCarriesASplitCharacter)
{
    auto conv = Make(GetParam(), ENC_UTF_8, ENC_UTF_16LE, false);
    unsigned char target[16];
    const unsigned char first[] = {0x61, 0xE2};
    const unsigned char second[] = {0x82, 0xAC};
    conv->SetTarget(target, 16);
    conv->SetSource(first, 2);
    EXPECT_EQ(conv->Convert(false), -1);
    conv->SetSource(second, 2);
    EXPECT_EQ(conv->Convert(true), 4);
    EXPECT_EQ(Head(target, 4), B({0x61, 0, 0xAC, 0x20}));

    // Flushing after the first piece replaces the lone lead byte at once.
    conv->ReInitialize();
    conv->SetTarget(target, 16);
    conv->SetSource(first, 2);
    EXPECT_EQ(conv->Convert(true), 4);
    EXPECT_EQ(Head(target, 4), B({0x61, 0, 0xFD, 0xFF}));
}

TEST_P(BothRoads, ReInitializeDropsAnAbandonedText)
{
    auto conv = Make(GetParam(), ENC_UTF_8, ENC_UTF_16LE, false);
    unsigned char target[3];
    const unsigned char text[] = {0x61, 0xE2, 0x82, 0xAC, 0x62};
    conv->SetSource(text, 5);
    conv->SetTarget(target, 3);
    conv->Convert(true);  // leaves half of the euro sign pending
    ASSERT_TRUE(conv->HasTargetDataLeft());
    conv->ReInitialize();
    EXPECT_EQ(Pieces(*conv, B({'x', 'y'}), 8), (std::vector<Bytes>{B({'x', 0, 'y', 0})}));
}

INSTANTIATE_TEST_SUITE_P(SmallConverterAndIcu, BothRoads, ::testing::Values(true, false));

TEST(StreamConverter, RemainingLengthByRepeatedScratchTargets)
{
    // The callers' way to learn how much output is left.
    auto conv = Make(false, ENC_ISO_8859_2, ENC_UTF_8, false);
    std::string src(3000, '\xB1');  // 3000 characters of 2 UTF-8 bytes each
    conv->SetSource(src.data(), static_cast<int>(src.size()));
    unsigned char scratch[1024];
    int total = 0;
    for (;;) {
        conv->SetTarget(scratch, sizeof(scratch));
        const int r = conv->Convert(false);
        if (r == -1)
            break;
        total += r;
    }
    total += conv->Convert(true);
    EXPECT_EQ(total, 6000);
}

TEST(StreamConverter, SurrogatePairAcrossIntermediateBlocksStaysOneCharacter)
{
    // The pair's lead unit is the last of the converter's first intermediate
    // block of 7168 UTF-16 units.
    const int units = 7168;
    Bytes src;
    for (int i = 0; i < units - 1; ++i) {
        src.push_back('a');
        src.push_back(0);
    }
    for (int b : {0x3C, 0xD8, 0x00, 0xDE, int('z'), 0})  // U+1F200, then "z"
        src.push_back(static_cast<unsigned char>(b));
    for (int targetSize : {units + 8, units - 1, 100}) {
        SCOPED_TRACE(targetSize);
        auto conv = Make(false, ENC_UTF_16LE, ENC_UTF_8, false);
        conv->SetSource(src.data(), static_cast<int>(src.size()));
        Bytes out;
        std::vector<unsigned char> target(static_cast<size_t>(targetSize));
        do {
            conv->SetTarget(target.data(), targetSize);
            out.insert(out.end(), target.begin(), target.begin() + conv->Convert(true));
        } while (conv->HasTargetDataLeft());
        ASSERT_EQ(static_cast<size_t>(units - 1 + 5), out.size());
        EXPECT_EQ(B({0xF0, 0x9F, 0x88, 0x80, 'z'}), Bytes(out.end() - 5, out.end()));
    }
}

TEST(StreamConverter, UnopenableEncodingIsNamed)
{
    try {
        Make(true, static_cast<EncodingType>(121), ENC_UTF_16LE, false);
        FAIL() << "td_ebcdic opened";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8), "ICUCreateUConverterErr");
    }
}
