// Character sources into bit, number, date-time, binary and GUID targets,
// from the case table, for narrow text and for UTF-16LE/BE and UTF-32LE text.
#include <gtest/gtest.h>

#include <algorithm>

#include "FunctorTestKit.h"

using namespace functor_test;

namespace {

// The encoding is used twice per row, to build the source bytes and to fill the config, so the
// functor is told exactly how its input is laid out.
struct Source {
    TDWType type;
    EncodingType encoding;  // ENC_UTF_8 for the narrow sources
};

// The three wide types each take a different encoding, so one table row covers both byte orders
// and both unit widths without trying every type with every encoding.
const Source SOURCES[] = {
    {TDW_SQL_CHAR, ENC_UTF_8},       {TDW_SQL_VARCHAR, ENC_UTF_8},
    {TDW_SQL_LONGVARCHAR, ENC_UTF_8}, {TDW_SQL_WCHAR, ENC_UTF_16LE},
    {TDW_SQL_WVARCHAR, ENC_UTF_16BE}, {TDW_SQL_WLONGVARCHAR, ENC_UTF_32LE},
};

// The expected values in the case table depend on these settings. A NUMERIC target gets precision
// 5 and scale 2, so 123.45 is held as 12345; other targets keep the defaults 38 and 0. Changing a
// number here means changing the table.
FunctorConfig ConfigFor(TDWType in_target, int32_t in_bufferLength, EncodingType in_encoding)
{
    FunctorConfig config;
    config.targetLength = in_bufferLength;
    config.sourceEncoding = in_encoding;
    if (in_target == TDW_C_NUMERIC) {
        config.precision = 5;
        config.scale = 2;
    }
    config.fractionalPrecision = 3;
    return config;
}

}  // namespace

TEST(CharSourceFunctorTest, CaseTable)
{
    const auto rows = ReadCaseTable(std::string(FUNCTOR_CASES) + "/char_sources.tsv");
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        // The fields are target name, escaped text, buffer length, rendered value, reported
        // length, posts, the mark that limits a row to narrow sources, and optionally the posts
        // for a null target.
        ASSERT_TRUE(row.size() == 7 || row.size() == 8) << row[0];
        // The posts with a null target, where they differ.
        const std::string nullPosts = row.size() == 8 ? row[7] : row[5];
        const TDWType target = TargetByName(row[0]);
        const std::string text = Unescape(row[1]);
        const int32_t bufferLength = std::stoi(row[2]);
        for (const Source& source : SOURCES) {
            if (row[6] == "narrow" && source.encoding != ENC_UTF_8)
                continue;
            SCOPED_TRACE(row[0] + " '" + row[1] + "' source " + std::to_string(source.type));
            const std::string bytes = Encode(text, source.encoding);
            const FunctorConfig config = ConfigFor(target, bufferLength, source.encoding);
            const FunctorCall call = FindPair(source.type, target);

            GuardedBuffer buffer(static_cast<size_t>(bufferLength));
            RecordingListener listener;
            // This goes in as the buffer's size and comes back as the reported length, so each
            // call needs a fresh copy.
            int32_t length = bufferLength;
            call(config, bytes.data(), static_cast<int32_t>(bytes.size()), buffer.Data(), length,
                 listener);
            EXPECT_TRUE(buffer.Intact());
            EXPECT_EQ(row[5], listener.Joined());
            EXPECT_EQ(std::stoi(row[4]), length);
            // A dash means that the conversion must leave the buffer alone, which is checked
            // against the fill bytes rather than against a rendered value.
            if (row[3] == "-") {
                EXPECT_TRUE(buffer.Untouched());
            } else {
                // The reported length can exceed the buffer when the value was cut, so only the
                // bytes that fit are rendered.
                EXPECT_EQ(row[3], Render(target, buffer.Data(),
                                         std::min(length, bufferLength)));
            }

            // Length only: the same results and length, nothing written.
            RecordingListener nullListener;
            int32_t nullLength = bufferLength;
            call(config, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullLength,
                 nullListener);
            EXPECT_EQ(nullPosts, nullListener.Joined());
            EXPECT_EQ(length, nullLength);
        }
    }
}

// A wide text with a character above U+00FF cannot be narrowed: 22018 for
// every target but SQL_C_BINARY, which copies the bytes as they are.
TEST(CharSourceFunctorTest, WideTextBeyondLatin1IsInvalidForEveryParsingTarget)
{
    // On a little-endian host these are the four bytes 31 00 00 01, which agrees with the UTF-16LE
    // default of the config's source encoding.
    const std::u16string text = u"1\u0100";
    for (const PairEntry& pair : BuiltPairs()) {
        if (pair.source != TDW_SQL_WVARCHAR)
            continue;
        SCOPED_TRACE(pair.target);
        FunctorConfig config;
        config.targetLength = 64;
        GuardedBuffer buffer(64);
        RecordingListener listener;
        int32_t length = 64;
        pair.call(config, text.data(), 4, buffer.Data(), length, listener);
        EXPECT_TRUE(buffer.Intact());
        if (pair.target == TDW_C_BINARY) {
            EXPECT_EQ("-", listener.Joined());
            EXPECT_EQ(4, length);
            EXPECT_EQ(0, std::memcmp(buffer.Data(), text.data(), 4));
        } else {
            EXPECT_EQ("22018", listener.Joined());
            EXPECT_TRUE(buffer.Untouched());
        }
    }
}

// SQL_C_BINARY keeps the source's bytes and tells a partial source (a
// negative length) from a whole one; the framework's markers read as empty.
TEST(CharSourceFunctorTest, BinaryCopyLengths)
{
    const char text[] = "0123456789ABCDEF";
    // With the row -10, 4, 4, 10 the source has 10 bytes on hand, 4 fit, and 10 is still reported.
    // The row -10, 16, 10, 10 fits completely and still posts 01004, because the negative length
    // says that more data exists.
    struct Case {
        int32_t sourceLength;
        int32_t buffer;
        int32_t copied;
        int32_t reported;
        const char* posts;
    } cases[] = {
        {10, 4, 4, 10, "01004"},   {10, 10, 10, 10, "-"},     {-10, 16, 10, 10, "01004"},
        {-10, 4, 4, 10, "01004"},  {INT32_MIN, 16, 0, 0, "-"}, {INT32_MIN + 5, 16, 0, 0, "-"},
        {10, -3, 0, 10, "01004"},  {0, 0, 0, 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceLength);
        FunctorConfig config;
        config.targetLength = c.buffer;
        // A buffer length of zero or less gets a buffer without room, so a write of even one byte
        // lands in a guard.
        GuardedBuffer buffer(c.buffer > 0 ? static_cast<size_t>(c.buffer) : 0);
        RecordingListener listener;
        int32_t length = c.buffer;
        FindPair(TDW_SQL_CHAR, TDW_C_BINARY)(config, text, c.sourceLength, buffer.Data(), length,
                                             listener);
        EXPECT_TRUE(buffer.Intact());
        EXPECT_EQ(c.reported, length);
        EXPECT_EQ(c.posts, listener.Joined());
        EXPECT_EQ(0, std::memcmp(buffer.Data(), text, static_cast<size_t>(c.copied)));
    }
}
