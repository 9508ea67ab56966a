/*
 * Tests four stream pieces: a growing text buffer, a fixed buffer over the caller's memory, a
 * bounded buffer shared by a producer and a consumer thread, and an owning response stream. The
 * first two are checked for capacity and seek limits by exact positions. In the concurrent buffer
 * data goes from put area to reader on flush or when space runs out, and SetEof ends the flow, so
 * a producer has to flush first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "CapturingLog.h"
#include "core/utils/stream/ConcurrentStreamBuf.h"
#include "core/utils/stream/PreallocatedStreamBuf.h"
#include "core/utils/stream/ResponseStream.h"
#include "core/utils/stream/SimpleStreamBuf.h"

namespace {

using Zyl::Utils::Stream::ConcurrentStreamBuf;
using Zyl::Utils::Stream::PreallocatedStreamBuf;
using Zyl::Utils::Stream::ResponseStream;
using Zyl::Utils::Stream::SimpleStreamBuf;

// The cast is unchecked, so this may only be given a stream whose buffer really is a
// SimpleStreamBuf.
uint32_t BufferSize(std::ios& s) { return static_cast<SimpleStreamBuf*>(s.rdbuf())->BufferSize(); }

TEST(SdkSimpleStreamBuf, GrowsByDoubling) {
  Zyl::SimpleStringStream small(std::string(5, 'x'));
  // A short initial text still gets 100 bytes, while a longer one gets exactly its own length, 300
  // below. That leaves no room for one more character, so appending z doubles it to 600.
  EXPECT_EQ(100u, BufferSize(small));
  Zyl::SimpleOStringStream big(std::string(300, 'y'));
  EXPECT_EQ(300u, BufferSize(big));
  big << 'z';
  EXPECT_EQ(600u, BufferSize(big));
  EXPECT_EQ(std::string(300, 'y') + "z", big.str());

  Zyl::SimpleStringStream grow;
  std::string text;
  for (int i = 0; i < 250; ++i) text += static_cast<char>('a' + i % 26);
  // Exactly 100 bytes fit without growth. The 101st doubles the buffer to 200, and reaching 250
  // doubles it once more to 400.
  grow.write(text.data(), 100);
  EXPECT_EQ(100u, BufferSize(grow));
  grow.write(text.data() + 100, 1);
  EXPECT_EQ(200u, BufferSize(grow));
  grow.write(text.data() + 101, 149);
  EXPECT_EQ(400u, BufferSize(grow));
  EXPECT_EQ(text, grow.str());
  std::string back;
  std::getline(grow, back);
  EXPECT_EQ(text, back);

  // Replacing the text with a shorter one does not shrink the buffer.
  grow.str("new");
  EXPECT_EQ("new", grow.str());
  EXPECT_EQ(400u, BufferSize(grow));
}

TEST(SdkSimpleStreamBuf, SeeksWithinTheWrittenText) {
  Zyl::SimpleStringStream s;
  s << "hello world";
  // The text is 11 characters long, so position 11 is a valid place to stand with nothing to read,
  // and 12 is out of range.
  s.seekg(11);
  EXPECT_TRUE(s.good());
  EXPECT_EQ(std::char_traits<char>::eof(), s.get());
  // Error flags persist on a stream, and later operations would fail because of them rather than
  // on their own account.
  s.clear();
  s.seekg(12);
  EXPECT_TRUE(s.fail());
  s.clear();
  s.seekg(0, std::ios_base::end);
  EXPECT_EQ(11, static_cast<std::streamoff>(s.tellg()));
  // Three back from 11 is position 8, where rld begins.
  s.seekg(-3, std::ios_base::end);
  std::string tail;
  s >> tail;
  EXPECT_EQ("rld", tail);
  s.clear();
  s.seekg(0);
  s.seekg(2, std::ios_base::cur);
  EXPECT_EQ('l', s.get());
  // Moving the put position back shortens the written text.
  s.seekp(5);
  s << "!";
  EXPECT_EQ("hello!", s.str());
  // The text is now hello! with 6 characters, so 7 is beyond its end.
  s.seekp(7);
  EXPECT_TRUE(s.fail());

  Zyl::SimpleIStringStream in("abc");
  std::string all;
  in >> all;
  EXPECT_EQ("abc", all);
}

TEST(SdkPreallocatedStreamBuf, ReadsWritesAndSeeksInPlace) {
  unsigned char area[8] = {'0', '1', '2', '3', '4', '5', '6', '7'};
  // The buffer works directly on the caller's array, which is why the writes below can be seen in
  // area itself and why area must outlive it.
  PreallocatedStreamBuf buf(area, sizeof(area));
  std::iostream s(&buf);
  s.seekg(-3, std::ios_base::end);
  EXPECT_EQ('5', s.get());
  s.seekp(2);
  s << "ab";
  EXPECT_EQ('a', area[2]);
  EXPECT_EQ('b', area[3]);
  // The end of the put area is position 8, where no byte is left to write to.
  s.seekp(0, std::ios_base::end);
  s << 'x';
  EXPECT_TRUE(s.bad() || s.fail());  // nothing grows
  s.clear();
  s.seekg(9);
  EXPECT_TRUE(s.fail());
  s.clear();
  s.seekg(8);
  EXPECT_EQ(std::char_traits<char>::eof(), s.get());
}

TEST(SdkConcurrentStreamBuf, ProducerConsumerWithSetEof) {
  // Sixteen bytes against 5000 means the producer has to wait for the reader many times over.
  ConcurrentStreamBuf buf(16);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += static_cast<char>('A' + i % 23);
  std::thread producer([&] {
    std::ostream out(&buf);
    // Chunks of 7 do not divide 16, so writes fall across the buffer's edge, and 5000 is 714
    // chunks plus 2 bytes, which makes the last write a short one.
    for (size_t i = 0; i < expected.size(); i += 7) {
      out.write(expected.data() + i, static_cast<std::streamsize>(std::min<size_t>(7, expected.size() - i)));
    }
    // Hands over the bytes still in the put area; this has to precede SetEof, after which the
    // buffer refuses more data.
    out.flush();
    buf.SetEof();
  });
  std::istream in(&buf);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  producer.join();
  EXPECT_EQ(expected, got);
  std::ostream late(&buf);
  late << std::string(40, 'm');  // beyond the put area: refused after SetEof
  EXPECT_FALSE(late.good());
}

TEST(SdkConcurrentStreamBuf, WaitingReaderSeesEofAndBufferedBytesSurvive) {
  {
    ConcurrentStreamBuf buf(8);
    // The reader may begin waiting before SetEof or arrive after it. Both orders must end in end
    // of file and neither may hang.
    std::thread reader([&] {
      std::istream in(&buf);
      EXPECT_EQ(std::char_traits<char>::eof(), in.get());
    });
    buf.SetEof();
    reader.join();
  }
  ConcurrentStreamBuf buf(8);
  std::ostream out(&buf);
  out << "abc";
  out.flush();
  sdk_test::ScopedCapture capture;
  // Asking for the available count also logs it, which the capture installed just above picks up.
  EXPECT_EQ(3, buf.in_avail());
  EXPECT_EQ(1u, capture.log->Count("Stream characters in buffer: 3"));
  // The three flushed bytes are still waiting here, and end of file must not discard them.
  buf.SetEof();
  std::istream in(&buf);
  std::string got;
  in >> got;
  EXPECT_EQ("abc", got);
  // This buffer cannot seek, and -1 is the standard stream library's failure position.
  EXPECT_EQ(-1, static_cast<std::streamoff>(in.rdbuf()->pubseekpos(0)));
}

TEST(SdkResponseStream, OwnsMovesAndReleases) {
  ResponseStream empty;
  EXPECT_EQ(nullptr, empty.GetUnderlyingStream());
  ResponseStream a(&Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod);
  ASSERT_NE(nullptr, a.GetUnderlyingStream());
  *a.GetUnderlyingStream() << "body";
  ResponseStream b(std::move(a));
  EXPECT_EQ(nullptr, a.GetUnderlyingStream());
  std::string text;
  *b.GetUnderlyingStream() >> text;
  EXPECT_EQ("body", text);
  // A stream can be handed over directly, as here, or made by a factory function passed to the
  // constructor, as for a above.
  ResponseStream c(Zyl::Utils::Stream::DefaultResponseStreamFactoryMethod());
  c = std::move(b);  // c's own stream is released, b's taken over
  EXPECT_EQ(nullptr, b.GetUnderlyingStream());
  ASSERT_NE(nullptr, c.GetUnderlyingStream());
  ResponseStream& self = c;  // a self-move through another name, as a container makes it
  // Releasing the target's stream before taking the source's would destroy the only stream when
  // both are the same object.
  c = std::move(self);
  EXPECT_NE(nullptr, c.GetUnderlyingStream());
  // The stream takes ownership of the buffer given to it, so the test keeps no pointer and reaches
  // the buffer through rdbuf.
  Zyl::Utils::Stream::DefaultUnderlyingStream own(
      Zyl::UniquePtr<std::streambuf>(Zyl::NewObject<SimpleStreamBuf>("t")));
  own << "x";
  EXPECT_EQ("x", static_cast<SimpleStreamBuf*>(own.rdbuf())->str());
}

}  // namespace
