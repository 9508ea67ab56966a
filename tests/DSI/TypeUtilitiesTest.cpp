// The value output helpers: copied, attached and converted pieces, wide
// strings, hexadecimal text and type names.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSITypeUtilities.h"
#include "IWStringConverter.h"
#include "Platform.h"
#include "StatementFixture.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DSI;
using stmttest::Failure;
using Talvik::Support::AutoPtr;
using Talvik::Support::EncodingType;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;

namespace {

// A holder of a character type in the given encoding (SQL_VARCHAR or SQL_VARBINARY).
struct Holder {
    // The one encoding is passed for both encoding arguments of the factory, so a test picks the
    // target encoding of a character holder with a single value, whether the type is narrow or
    // wide.
    explicit Holder(EncodingType in_encoding, int16_t in_sqlType = 12)
        : factory(&utilities, in_encoding, in_encoding),
          metadata(factory.CreateNewSqlTypeMetadata(in_sqlType, false, Talvik::Support::TDW_BUFFER_OWNED)),
          data(dataFactory.CreateNewSqlData(*metadata))
    {
    }
    // The length is passed explicitly because the content may hold zero bytes: "a" in UTF-16LE is
    // 61 00, and a constructor that stops at a zero would lose half of it.
    std::string Bytes() const
    {
        return std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength());
    }
    // Declaration order is initialization order here. The factory takes the address of utilities,
    // metadata comes from the factory, and data is built from dataFactory and metadata, so moving
    // a member up would use another one before it is constructed.
    Talvik::Support::SqlDataTypeUtilities utilities;
    Talvik::Support::SqlTypeMetadataFactory factory;
    AutoPtr<Talvik::Support::SqlTypeMetadata> metadata;
    Talvik::Support::SqlDataFactory dataFactory;
    AutoPtr<SqlData> data;
};

// An attaching holder: it records the buffer it was pointed at.
class AttachedData : public SqlData {
public:
    AttachedData() : SqlData(nullptr) {}
    void* GetBuffer() override { return m_buffer; }
    void AttachBuffer(unsigned char* in_buffer, uint32_t in_length) override
    {
        // Only the pointer is stored, so a test can compare addresses and prove that nothing was
        // copied. The bytes stay with the caller and must outlive this object.
        m_buffer = in_buffer;
        m_length = in_length;
    }

private:
    unsigned char* m_buffer = nullptr;
};

std::string Encode(const talvik_wstring& in_text, EncodingType in_encoding)
{
    Talvik::Support::IWStringConverter& converter = *Talvik::Support::Platform::GetWStringConverterOrFallback();
    // The extra byte keeps the vector non-empty even when the bound is 0, so there is always a
    // buffer to pass. Only the bytes reported as written are returned, so the spare room never
    // shows up in the result.
    std::vector<unsigned char> out(static_cast<size_t>(converter.GetUpperBoundLengthAsEncoding(in_text, in_encoding)) + 1);
    bool truncated = false;
    const int written = converter.ConvertFromWString(in_text, out.data(), static_cast<int>(out.size()), in_encoding, truncated);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}

// The list mixes code units of one, two and four bytes with Shift-JIS, where a character takes one
// or two bytes. The joining test runs every source against every target, 25 pairs in all.
const EncodingType ENCODINGS[] = {Talvik::Support::ENC_UTF_8, Talvik::Support::ENC_UTF_16LE,
                                  Talvik::Support::ENC_UTF_32LE, Talvik::Support::ENC_LATIN1,
                                  Talvik::Support::ENC_SJIS};

// Text with one-, two-, three- and four-byte UTF-8 code points, a surrogate
// pair and characters that some targets cannot hold.
talvik_wstring Sample()
{
    // The literal is split before the "0" on purpose: a hexadecimal escape takes as many hex
    // digits as follow it, so "\xB6" directly followed by "0" would be read as one oversized
    // escape.
    return talvik_wstring(std::string("Ab\xC3\xA9\xE2\x82\xAC \xF0\x9D\x84\x9E\xE6\x97\xA5\xE6\x9C\xACz\xC3\xBC"
                                      "\xEF\xBD\xB6" "0\xF0\x9F\x98\x80."));
}

}  // namespace

TEST(TypeUtilitiesTest, CopiedPieces)
{
    Holder holder(Talvik::Support::ENC_UTF_8, -3 /* SQL_VARBINARY */);
    const char value[] = "0123456789";
    struct Case {
        int32_t offset;
        int32_t limit;
        bool more;
        std::string piece;
    };
    // The flag says whether bytes remain after the piece. Offset 4 with limit 4 ends at 8 of 10,
    // so true; offset 8 with limit 2 ends exactly at 10, so false. A limit of 0 copies nothing but
    // still reports the remaining 7 bytes, and -1 means no limit. An offset at or past the end
    // gives an empty piece.
    const Case cases[] = {{0, 4, true, "0123"}, {4, 4, true, "4567"}, {8, 4, false, "89"},
                          {10, 4, false, ""},   {11, 4, false, ""},   {0, -1, false, "0123456789"},
                          {8, 2, false, "89"},  {3, 0, true, ""}};
    // One holder serves all cases, so each call has to replace what the previous one left,
    // including when a shorter or empty piece follows a longer one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.more, DSITypeUtilities::OutputVarBinaryData(value, 10, holder.data.Get(), c.offset, c.limit));
        EXPECT_EQ(c.piece, holder.Bytes());
        // An empty piece is still a value: reading at or past the end must not turn it into NULL.
        EXPECT_FALSE(holder.data->IsNull());
        EXPECT_EQ(c.more, DSITypeUtilities::OutputVarCharStringData(std::string(value), holder.data.Get(), c.offset, c.limit));
        EXPECT_EQ(c.piece, holder.Bytes());
    }
    // A null source pointer means SQL NULL whatever length is passed with it, and there is never
    // more to fetch.
    EXPECT_FALSE(DSITypeUtilities::OutputVarBinaryData(nullptr, 10, holder.data.Get(), 0, 4));
    EXPECT_TRUE(holder.data->IsNull());
    const std::string text("xyz");
    // The overload taking a pointer to a string follows the same rules: offset 1 and limit 1 give
    // "y", and "z" is still to come.
    EXPECT_TRUE(DSITypeUtilities::OutputVarCharStringData(&text, holder.data.Get(), 1, 1));
    EXPECT_EQ("y", holder.Bytes());
    EXPECT_DEATH(DSITypeUtilities::OutputVarBinaryData(value, 10, nullptr, 0, 4), "io_data");
}

TEST(TypeUtilitiesTest, AttachedPieces)
{
    const char value[] = "0123456789";
    struct Case {
        int32_t offset;
        int32_t limit;
        bool more;
        int32_t start;
        uint32_t length;
    };
    // Unlike the copying helpers, a piece that exactly fills its limit reports more even at the
    // end: offset 8 with limit 2 is true here and false there. The caller then asks again at
    // offset 10 and gets an empty piece and false. A negative offset yields an empty piece, and -5
    // works like -1: from offset 2 the remaining 8 bytes are attached.
    const Case cases[] = {{0, 4, true, 0, 4},  {4, 4, true, 4, 4},   {8, 4, false, 8, 2},
                          {8, 2, true, 8, 2},  {10, 4, false, 0, 0}, {0, -1, false, 0, 10},
                          {-1, 4, false, 0, 0}, {2, -5, false, 2, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A fresh object for each case keeps a pointer attached earlier from satisfying a later
        // check.
        AttachedData data;
        EXPECT_EQ(c.more, DSITypeUtilities::OutputAttachedVarBinaryData(value, 10, data, c.offset, c.limit));
        EXPECT_EQ(c.length, data.GetLength());
        // For an empty piece only the length is fixed; the test leaves open which pointer, if any,
        // is attached.
        if (c.length) {
            EXPECT_EQ(value + c.start, data.GetBuffer());
        }
        EXPECT_FALSE(data.IsNull());
    }
    AttachedData data;
    EXPECT_FALSE(DSITypeUtilities::OutputAttachedVarBinaryData(nullptr, 10, data, 0, 4));
    EXPECT_TRUE(data.IsNull());
}

TEST(TypeUtilitiesTest, ConvertedEdgeCases)
{
    // Same encoding: pieces end on code units unless the limit is shorter.
    Holder wide(Talvik::Support::ENC_UTF_16LE, -9 /* SQL_WVARCHAR */);
    const std::string ten = Encode(talvik_wstring(L"abcde"), Talvik::Support::ENC_UTF_16LE);
    ASSERT_EQ(10u, ten.size());
    // Each UTF-16 unit is 2 bytes, so a limit of 5 is cut to 4. The next call, with limit 1,
    // cannot hold a whole unit and gets a single byte instead of nothing; an empty piece would
    // leave a reading loop stuck at the same offset.
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(ten.data(), 10, Talvik::Support::ENC_UTF_16LE,
                                                            wide.data.Get(), 0, 5));
    EXPECT_EQ(4u, wide.data->GetLength());
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(ten.data(), 10, Talvik::Support::ENC_UTF_16LE,
                                                            wide.data.Get(), 0, 1));
    EXPECT_EQ(1u, wide.data->GetLength());
    // The end of the range is what gets aligned, not the piece length: 1 + 4 = 5 is rounded down
    // to 4, leaving bytes 1 to 3, and the next read starts on a unit boundary again.
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(ten.data(), 10, Talvik::Support::ENC_UTF_16LE,
                                                            wide.data.Get(), 1, 4));
    EXPECT_EQ(3u, wide.data->GetLength());
    EXPECT_FALSE(DSITypeUtilities::OutputConvertedStringData(ten.data(), 10, Talvik::Support::ENC_UTF_16LE,
                                                             wide.data.Get(), 12, 4));
    EXPECT_EQ(0u, wide.data->GetLength());

    // UTF-16 into UTF-8 from offset 1: the first character's second byte.
    Holder narrow(Talvik::Support::ENC_UTF_8);
    const std::string e = Encode(talvik_wstring(std::string("\xC3\xA9x")), Talvik::Support::ENC_UTF_16LE);
    // Offsets count bytes of the converted text, not of the source. The 4 source bytes become C3
    // A9 78 in UTF-8, so offset 1 lands inside the first character and the rest is A9 78.
    EXPECT_FALSE(DSITypeUtilities::OutputConvertedStringData(e.data(), 4, Talvik::Support::ENC_UTF_16LE,
                                                             narrow.data.Get(), 1, -1));
    EXPECT_EQ("\xA9x", narrow.Bytes());
    // A limit shorter than the next code point gives its first bytes.
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(e.data(), 4, Talvik::Support::ENC_UTF_16LE,
                                                            narrow.data.Get(), 0, 1));
    EXPECT_EQ("\xC3", narrow.Bytes());
    // Past the end: empty and false, never a negative length.
    EXPECT_FALSE(DSITypeUtilities::OutputConvertedStringData(e.data(), 4, Talvik::Support::ENC_UTF_16LE,
                                                             narrow.data.Get(), 3, 5));
    EXPECT_EQ("", narrow.Bytes());
    EXPECT_FALSE(DSITypeUtilities::OutputConvertedStringData(e.data(), 4, Talvik::Support::ENC_UTF_16LE,
                                                             narrow.data.Get(), 4000, 5));
    EXPECT_FALSE(narrow.data->IsNull());

    // A cut-off last code unit decodes to a replacement character that is
    // longer than the source suggests: the limit still holds.
    const char partial[] = {0x00, 0x06};
    // Two bytes are returned and more is reported, so the converted text has at least 3 bytes
    // although the source has only 2. A size estimate taken from the source length would be too
    // small here.
    EXPECT_TRUE(DSITypeUtilities::OutputConvertedStringData(partial, 2, Talvik::Support::ENC_UTF_32LE,
                                                            narrow.data.Get(), 0, 2));
    EXPECT_EQ(2u, narrow.data->GetLength());

    // Wide strings: NULL, empty, text.
    talvik_wstring null;
    // A default-constructed wide string is null, which differs from the empty string below: the
    // first makes the holder NULL, the second a value of length 0.
    EXPECT_FALSE(DSITypeUtilities::OutputWVarCharStringData(null, narrow.data.Get(), 0, -1));
    EXPECT_TRUE(narrow.data->IsNull());
    EXPECT_FALSE(DSITypeUtilities::OutputWVarCharStringData(nullptr, narrow.data.Get(), 0, -1));
    EXPECT_TRUE(narrow.data->IsNull());
    EXPECT_FALSE(DSITypeUtilities::OutputWVarCharStringData(talvik_wstring(L""), narrow.data.Get(), 0, -1));
    EXPECT_FALSE(narrow.data->IsNull());
    EXPECT_EQ(0u, narrow.data->GetLength());
    EXPECT_FALSE(DSITypeUtilities::OutputWVarCharStringData(talvik_wstring(L"abc"), narrow.data.Get(), 0, -1));
    EXPECT_EQ("abc", narrow.Bytes());

    Holder binary(Talvik::Support::ENC_UTF_8, -3);
    EXPECT_DEATH(DSITypeUtilities::OutputConvertedStringData("ab", 2, Talvik::Support::ENC_UTF_8, binary.data.Get(), 0, -1),
                 "IsAnyCharacterType");
    // A negative offset is a broken precondition for the converting helper and ends the process,
    // whereas the attaching helper answers it with an empty piece.
    EXPECT_DEATH(DSITypeUtilities::OutputConvertedStringData("ab", 2, Talvik::Support::ENC_UTF_8, narrow.data.Get(), -1, -1),
                 "in_offset >= 0");
}

TEST(TypeUtilitiesTest, PiecesJoinedEqualTheWhole)
{
    const talvik_wstring text = Sample();
    for (EncodingType source : ENCODINGS) {
        const std::string bytes = Encode(text, source);
        for (EncodingType target : ENCODINGS) {
            SCOPED_TRACE(testing::Message() << "source " << source << " target " << target);
            Holder holder(target);
            // The reference is the unlimited conversion of the same bytes, not the sample text.
            // Characters the source encoding cannot hold were already lost in Encode, so comparing
            // with the text itself would fail for Latin-1 and Shift-JIS.
            ASSERT_FALSE(DSITypeUtilities::OutputConvertedStringData(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                                     source, holder.data.Get(), 0, -1));
            const std::string whole = holder.Bytes();
            ASSERT_FALSE(whole.empty());
            // The range runs from less than one code unit to more than the whole text: with UTF-32
            // on both sides the 14 code points take 56 bytes.
            for (int32_t limit = 1; limit <= 64; ++limit) {
                std::string joined;
                int32_t offset = 0;
                bool more = true;
                // The guard turns a helper that never reports the end into a failed check after
                // the loop instead of a hanging test.
                for (int guard = 0; more && guard < 1000; ++guard) {
                    more = DSITypeUtilities::OutputConvertedStringData(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                                       source, holder.data.Get(), offset, limit);
                    const std::string piece = holder.Bytes();
                    ASSERT_LE(piece.size(), static_cast<size_t>(limit));
                    if (more) {
                        // An empty piece with more to come would leave the offset unchanged and
                        // repeat the same call.
                        ASSERT_FALSE(piece.empty()) << "limit " << limit << " offset " << offset;
                    }
                    joined += piece;
                    // The offset moves by the bytes received, not by the limit, since a piece may
                    // be shorter to end on a boundary.
                    offset += static_cast<int32_t>(piece.size());
                }
                EXPECT_FALSE(more);
                EXPECT_EQ(whole, joined) << "limit " << limit;
            }
        }
    }
}

TEST(TypeUtilitiesTest, RandomOffsetsMatchTheWhole)
{
    // The fixed seed makes every run use the same text, offsets and limits, so a failure can be
    // repeated.
    std::mt19937 random(24);
    std::string utf8;
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE6\x97\xA5"};
    for (int i = 0; i < 12000; ++i)
        utf8 += pieces[random() % 5];
    const talvik_wstring text{utf8};
    const std::string utf16 = Encode(text, Talvik::Support::ENC_UTF_16LE);
    Holder holder(Talvik::Support::ENC_UTF_8);
    for (int i = 0; i < 200; ++i) {
        // Offsets go up to 9 bytes past the end and often fall inside a character; limits run from
        // -1, meaning none, to 8998.
        const int32_t offset = static_cast<int32_t>(random() % (utf8.size() + 10));
        const int32_t limit = static_cast<int32_t>(random() % 9000) - 1;
        const bool more = DSITypeUtilities::OutputConvertedStringData(
            utf16.data(), static_cast<uint32_t>(utf16.size()), Talvik::Support::ENC_UTF_16LE, holder.data.Get(), offset, limit);
        const std::string piece = holder.Bytes();
        // substr throws when the start is beyond the size, so offsets past the end are mapped to
        // an empty expectation first.
        const std::string expected = static_cast<size_t>(offset) < utf8.size() ? utf8.substr(static_cast<size_t>(offset)) : "";
        // The piece must be a prefix of the rest of the text. A piece longer than the rest also
        // fails, because compare then sees strings of different length.
        ASSERT_EQ(0, expected.compare(0, piece.size(), piece)) << offset << " " << limit;
        EXPECT_EQ(more, piece.size() < expected.size()) << offset << " " << limit;
        if (limit >= 0)
            EXPECT_LE(piece.size(), static_cast<size_t>(limit));
        else
            EXPECT_EQ(expected.size(), piece.size());
    }
}

TEST(TypeUtilitiesTest, HexadecimalAndTypeNames)
{
    unsigned char bytes[4] = {0x11, 0x11, 0x11, 0x11};
    // Four digits of mixed case fill two bytes; the third keeps its 0x11, which shows that nothing
    // is written beyond the length divided by 2.
    DSITypeUtilities::HexStringToBinary("0aFf", 4, bytes);
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    EXPECT_EQ(0x11, bytes[2]);
    EXPECT_EQ("DSIHexToBinaryConversionOddLengthError",
              Failure([&] { DSITypeUtilities::HexStringToBinary("0aF", 3, bytes); }));
    std::string state;
    // An earlier call left 0x0A here, so the byte is reset; otherwise the check that the first
    // pair was written would pass without any write.
    bytes[0] = 0x11;
    EXPECT_EQ("DSIHexToBinaryConversionInvalidCharacterError [g]",
              Failure([&] { DSITypeUtilities::HexStringToBinary("0A1g", 4, bytes); }, &state));
    EXPECT_EQ("HY000", state);
    EXPECT_EQ(0x0A, bytes[0]);  // the pair before was written
    EXPECT_EQ("DSIHexToBinaryConversionInvalidCharacterError [G]",
              Failure([&] { DSITypeUtilities::HexStringToBinary("0G", 2, bytes); }));

    const unsigned char in[] = {0x00, 0xAB, 0x7F};
    // Two digits are written per byte and no terminator: after 2 bytes the dots at positions 4 and
    // 5 are still there. The seventh character is the literal's own zero, which ends the string
    // after the 3-byte call too.
    char hex[7] = "......";
    DSITypeUtilities::BinaryToHexString(in, 2, hex);
    EXPECT_EQ("00AB..", std::string(hex));
    DSITypeUtilities::BinaryToHexString(in, 3, hex);
    unsigned char back[3] = {};
    DSITypeUtilities::HexStringToBinary(hex, 6, back);
    EXPECT_EQ(0, std::memcmp(in, back, 3));

    talvik_wstring name;
    const struct {
        int16_t type;
        const char* name;
    } names[] = {{1, "SQL_CHAR"}, {-9, "SQL_WVARCHAR"}, {110, "SQL_INTERVAL_DAY_TO_SECOND"}, {9999, "UNKNOWN"}};
    for (const auto& n : names) {
        // The same string object is passed each time, so every call must overwrite the previous
        // name; a type code without a name gives "UNKNOWN" rather than an error.
        DSITypeUtilities::GetDefaultTypeName(n.type, name);
        EXPECT_EQ(n.name, stmttest::U8(name));
    }
}
