// The same-encoding copy and the transcoding functor.
#include <gtest/gtest.h>

#include "FunctorTestKit.h"

using namespace functor_test;

// Every buffer length from 0 to the text and terminator plus one: whole code
// units only, always terminated when a unit fits, nothing past the buffer,
// the whole length reported.
template <int N>
void CheckIdentCopy(const std::string& in_text)
{
    const int32_t bytes = static_cast<int32_t>(in_text.size());
    // The range starts at -1 so that a negative length is tried as well; for "hello" in one-byte
    // units it runs from -1 to 7.
    for (int32_t bufferLength = -1; bufferLength <= bytes + N + 1; ++bufferLength) {
        SCOPED_TRACE(bufferLength);
        CharToCharIdentEncCvtFunctor<N> functor;
        // The functor gets the room both as a member and as the in/out argument, and the two must
        // agree.
        functor.m_targetLength = bufferLength;
        GuardedBuffer buffer(bufferLength > 0 ? static_cast<size_t>(bufferLength) : 0);
        RecordingListener listener;
        int32_t length = bufferLength;
        functor(in_text.data(), bytes, buffer.Data(), length, listener);
        EXPECT_TRUE(buffer.Intact());
        EXPECT_EQ(bytes, length);
        // The terminator counts as part of the room needed: "hello" fits in 6 bytes, not in 5. The
        // empty text needs N bytes too, so a zero-length buffer posts 01004 although no character
        // is lost.
        const bool fits = bufferLength >= bytes + N;
        EXPECT_EQ(fits ? "-" : "01004", listener.Joined());
        // Below one unit there is no place even for a terminator, so the content is not looked at.
        if (bufferLength >= N) {
            // Room for the terminator is taken off first and the rest is rounded down to whole
            // units. For "abc" in UTF-16 and a 7-byte buffer this gives ((7 - 2) / 2) * 2 = 4
            // bytes of text, with the terminator in bytes 4 and 5.
            const int32_t copied = fits ? bytes : ((bufferLength - N) / N) * N;
            EXPECT_EQ(0, std::memcmp(buffer.Data(), in_text.data(), static_cast<size_t>(copied)));
            for (int i = 0; i < N; ++i)
                EXPECT_EQ(0, buffer.Data()[copied + i]);
        }
    }
}

TEST(CharToCharIdentEncCvtFunctorTest, CopiesWholeUnitsAtEveryLength)
{
    CheckIdentCopy<1>("hello");
    CheckIdentCopy<2>(Encode("abc", ENC_UTF_16LE));
    CheckIdentCopy<4>(Encode("abc", ENC_UTF_32LE));
    CheckIdentCopy<1>("");
}

TEST(CharToCharIdentEncCvtFunctorTest, OddBufferForTwoByteUnitsAndNullTarget)
{
    const std::string text = Encode("abc", ENC_UTF_16LE);  // 6 bytes
    CharToCharIdentEncCvtFunctor<2> functor;
    functor.m_targetLength = 7;
    GuardedBuffer buffer(7);
    RecordingListener listener;
    int32_t length = 7;
    functor(text.data(), 6, buffer.Data(), length, listener);
    EXPECT_EQ("01004", listener.Joined());
    EXPECT_EQ(6, length);
    // Two digits per byte: a and b as little-endian units, then the first byte of the terminator.
    EXPECT_EQ("6100620000", Hex(buffer.Data(), 5).substr(0, 10));

    RecordingListener nullListener;
    int32_t nullLength = 7;
    // Without a target nothing can be cut, so there is no 01004 although 7 bytes are too few for
    // text and terminator.
    functor(text.data(), 6, nullptr, nullLength, nullListener);
    EXPECT_EQ(6, nullLength);
    EXPECT_EQ("-", nullListener.Joined());

    // A marker length is no text, never a count to copy.
    RecordingListener markerListener;
    int32_t markerLength = 7;
    GuardedBuffer marked(7);
    functor(text.data(), INT32_MIN, marked.Data(), markerLength, markerListener);
    EXPECT_EQ(0, markerLength);
    EXPECT_TRUE(marked.Intact());
}

TEST(CharToCharIdentEncCvtFunctorTest, RetrievalLength)
{
    // The retrieval length is what remains for text after the terminator, in whole units: 10 bytes
    // leave 8 for two-byte units and 9 for single bytes. Too little room or a negative length
    // gives 0.
    EXPECT_EQ(0, CharToCharIdentEncCvtFunctor<2>().GetRetrievalLength(1));
    EXPECT_EQ(8, CharToCharIdentEncCvtFunctor<2>().GetRetrievalLength(10));
    EXPECT_EQ(9, CharToCharIdentEncCvtFunctor<1>().GetRetrievalLength(10));
    EXPECT_EQ(0, CharToCharIdentEncCvtFunctor<4>().GetRetrievalLength(-5));
}

// UTF-8 text into UTF-16LE and back at every buffer length: terminated,
// whole characters, the exact transcoded length also when cut.
TEST(CharToFromWCharCvtFunctorTest, TranscodesAtEveryLength)
{
    const std::string utf8 = "a\xC3\xA9z\xE2\x82\xAC";  // a é z €
    // The explicit count is needed because the text contains zero bytes, at which a plain literal
    // would end. The same four characters take 7 bytes in UTF-8 and 8 here.
    const std::string utf16("a\0\xE9\0z\0\xAC\x20", 8);
    // The unit is the size of the output's terminator, which decides from which buffer length on
    // the text fits.
    struct Direction {
        EncodingType from, to;
        std::string in, out;
        int unit;
    } directions[] = {{ENC_UTF_8, ENC_UTF_16LE, utf8, utf16, 2},
                      {ENC_UTF_16LE, ENC_UTF_8, utf16, utf8, 1}};
    for (const Direction& d : directions) {
        // One functor serves all buffer lengths of a direction, so a call that was cut must not
        // leave state behind that changes the next one.
        CharToFromWCharCvtFunctor functor(d.from, d.to);
        const int32_t whole = static_cast<int32_t>(d.out.size());
        for (int32_t bufferLength = 0; bufferLength <= whole + d.unit + 1; ++bufferLength) {
            SCOPED_TRACE(std::to_string(d.from) + " " + std::to_string(bufferLength));
            GuardedBuffer buffer(static_cast<size_t>(bufferLength));
            RecordingListener listener;
            int32_t length = bufferLength;
            functor(d.in.data(), static_cast<int32_t>(d.in.size()), buffer.Data(), length, listener);
            EXPECT_TRUE(buffer.Intact());
            EXPECT_EQ(whole, length);
            const bool fits = bufferLength >= whole + d.unit;
            EXPECT_EQ(fits ? "-" : "01004", listener.Joined());
            // The bytes are compared only when everything fits; for a cut text the guards, the
            // length and the post are checked.
            if (fits) {
                EXPECT_EQ(0, std::memcmp(buffer.Data(), d.out.data(), d.out.size()));
            }
        }
        RecordingListener nullListener;
        // Three bytes are too few in either direction, yet a null target must report the whole
        // length and post nothing.
        int32_t nullLength = 3;
        functor(d.in.data(), static_cast<int32_t>(d.in.size()), nullptr, nullLength, nullListener);
        EXPECT_EQ(whole, nullLength);
        EXPECT_EQ("-", nullListener.Joined());
    }
}

TEST(CharToFromWCharCvtFunctorTest, RetrievalLengthAndCopies)
{
    CharToFromWCharCvtFunctor functor(ENC_UTF_16LE, ENC_UTF_8);
    // A negative length comes back as -1 here, unlike the same-encoding functor, which answers 0.
    EXPECT_EQ(-1, functor.GetRetrievalLength(-1));
    EXPECT_EQ(0, functor.GetRetrievalLength(0));
    // A UTF-8 character takes up to 4 units of 1 byte; a UTF-16 one 2 units
    // of 2 bytes: ((n - 4) / 2) * 4 and ((n - 2) / 1) * 4.
    EXPECT_EQ(0, functor.GetRetrievalLength(3));
    EXPECT_EQ(0, functor.GetRetrievalLength(5));
    // (100 - 4) / 2 is 48, times 4 is 192. With 5 bytes the division already gives 0.
    EXPECT_EQ(192, functor.GetRetrievalLength(100));
    EXPECT_EQ(32, CharToFromWCharCvtFunctor(ENC_UTF_8, ENC_UTF_16LE).GetRetrievalLength(10));
    CharToFromWCharCvtFunctor wide(ENC_UTF_8, ENC_UTF_32LE);
    // Multiplying a length this large by four leaves the int32_t range, and the answer is then -1
    // instead of a wrapped number.
    EXPECT_EQ(-1, wide.GetRetrievalLength(INT32_MAX));

    // A copy has no converter of its own and still converts.
    CharToFromWCharCvtFunctor copy(functor);
    const std::string text = Encode("ok", ENC_UTF_16LE);
    // The array is not initialised, so the string comparison below also proves that the functor
    // wrote the terminator.
    char out[8];
    RecordingListener listener;
    int32_t length = 8;
    copy(text.data(), 4, out, length, listener);
    EXPECT_EQ(2, length);
    EXPECT_STREQ("ok", out);
}
