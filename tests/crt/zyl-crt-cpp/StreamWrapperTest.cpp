// The wrapper's input streams, read through the runtime stream calls.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "zyl/common/error.h"
#include "zyl/crt/io/Stream.h"
#include "zyl/io/io.h"

using namespace Zyl::Crt;
using namespace Zyl::Crt::Io;

namespace {

// Opens the protected read for the full-buffer case.
class ExposedStream : public StdIOStreamInputStream {
 public:
  using StdIOStreamInputStream::ReadImpl;
  using StdIOStreamInputStream::StdIOStreamInputStream;
};

// The stream is shared, so a test that keeps the pointer can move its position or set its state
// bits behind the wrapper's back.
std::shared_ptr<std::istream> Text(const std::string& text) { return std::make_shared<std::istringstream>(text); }

TEST(StreamWrapperTest, ReadsAppendToFreeSpaceUntilTheEnd) {
  ExposedStream wrapper(Text("hello world"));
  zyl_input_stream* stream = wrapper.GetUnderlyingStream();
  EXPECT_EQ(&wrapper, stream->impl);

  uint8_t storage[8] = {'>', 0};
  ByteBuf buf = ByteBufFromEmptyArray(storage, sizeof(storage));
  // Marks the first byte as used. The read must start at index 1 and has 7 bytes of room, so it
  // takes "hello w" and leaves the '>' alone.
  buf.len = 1;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ(8u, buf.len);
  EXPECT_EQ(">hello w", std::string(reinterpret_cast<char*>(storage), 8));

  zyl_stream_status status = {};
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_get_status(stream, &status));
  // The read got all 7 characters it asked for, so the stream has not yet run into its end,
  // although just "orld" is left.
  EXPECT_FALSE(status.is_end_of_stream);
  EXPECT_TRUE(status.is_valid);

  // A full buffer reads nothing and is still a success, in the runtime call
  // and in the wrapper's own read.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ(8u, buf.len);
  EXPECT_TRUE(wrapper.ReadImpl(buf));
  EXPECT_EQ(8u, buf.len);

  // Frees the whole buffer: 8 bytes are asked for, 4 are left, and the short read is still a
  // success.
  buf.len = 0;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ("orld", std::string(reinterpret_cast<char*>(storage), buf.len));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_get_status(stream, &status));
  EXPECT_TRUE(status.is_end_of_stream);
  // The short read set the fail bit too, so the stream now reads invalid.
  EXPECT_FALSE(status.is_valid);
  buf.len = 0;
  // Reading on past the end adds nothing and reports no error, so callers must ask for the status
  // to know when to stop.
  EXPECT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ(0u, buf.len);

  // End of file alone is still valid.
  auto at_end = Text("");
  ExposedStream ended(at_end);
  // Set by hand, since a short read would set the fail bit along with it and the two could not be
  // told apart.
  at_end->setstate(std::ios_base::eofbit);
  EXPECT_TRUE(static_cast<bool>(ended));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_get_status(ended.GetUnderlyingStream(), &status));
  EXPECT_TRUE(status.is_end_of_stream);
  EXPECT_TRUE(status.is_valid);
}

TEST(StreamWrapperTest, LengthKeepsThePositionAndFailsOnAFailedStream) {
  auto text = Text("0123456789");
  StdIOStreamInputStream wrapper(text);
  zyl_input_stream* stream = wrapper.GetUnderlyingStream();
  char first[3];
  // Moves the position to 3. The length must still be the full 10, not the 7 that remain, and must
  // leave the position where it was.
  text->read(first, 3);
  int64_t length = 0;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_get_length(stream, &length));
  EXPECT_EQ(10, length);
  EXPECT_EQ(3, static_cast<int64_t>(text->tellg()));

  text->setstate(std::ios_base::failbit);
  EXPECT_FALSE(static_cast<bool>(wrapper));
  zyl_reset_error();
  // A marker value: the failed call below must leave the output as it found it.
  length = 77;
  EXPECT_EQ(ZYL_OP_ERR, zyl_input_stream_get_length(stream, &length));
  EXPECT_EQ(ZYL_IO_STREAM_READ_FAILED, zyl_last_error());
  EXPECT_EQ(77, length);
}

TEST(StreamWrapperTest, SeeksClearTheStateAndRefuseTheCurrentPositionBasis) {
  auto text = Text("abcdef");
  StdIOStreamInputStream wrapper(text);
  zyl_input_stream* stream = wrapper.GetUnderlyingStream();
  text->setstate(std::ios_base::failbit);
  // The seek has to clear the fail bit, as a failed standard stream refuses to move. Two back from
  // the end of six characters is position 4, which leaves "ef".
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_seek(stream, -2, ZYL_SSB_END));
  EXPECT_TRUE(static_cast<bool>(wrapper));
  uint8_t storage[8];
  ByteBuf buf = ByteBufFromEmptyArray(storage, sizeof(storage));
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ("ef", std::string(reinterpret_cast<char*>(storage), buf.len));

  // The read above ran into the end and set the state bits again, so this seek must clear them
  // too. From position 1 there are five characters left.
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_seek(stream, 1, ZYL_SSB_BEGIN));
  // Reads append, so without this the new text would follow the old "ef".
  buf.len = 0;
  ASSERT_EQ(ZYL_OP_SUCCESS, zyl_input_stream_read(stream, &buf));
  EXPECT_EQ("bcdef", std::string(reinterpret_cast<char*>(storage), buf.len));

  zyl_reset_error();
  // An offset of 0 asks for no movement, so the refusal concerns the basis alone.
  EXPECT_EQ(ZYL_OP_ERR, zyl_input_stream_seek(stream, 0, static_cast<zyl_stream_seek_basis>(1)));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
}

TEST(StreamWrapperTest, RuntimeDestroyLeavesTheObjectToItsOwners) {
  auto wrapper = std::make_shared<StdIOStreamInputStream>(Text("x"));
  // Must not delete the object: the shared pointer still owns it and would free it a second time
  // at the end of the test. The count of 1 shows that the runtime side holds no share.
  zyl_input_stream_destroy(wrapper->GetUnderlyingStream());
  EXPECT_TRUE(static_cast<bool>(*wrapper));
  EXPECT_EQ(1, wrapper.use_count());
}

}  // namespace
