// Input streams, whole-file reads, path helpers and PEM sanitising.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "IoTestSupport.h"
#include "zyl/common/string.h"
#include "zyl/io/file_utils.h"
#include "zyl/io/io.h"
#include "zyl/io/stream.h"

namespace {

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override { zyl_io_library_init(zyl_default_allocator()); }
  void TearDown() override { zyl_io_library_clean_up(); }
  static std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = io_test::TempDir() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
};

TEST_F(StreamTest, CursorStreamSeeksWithinItsBounds) {
  const char data[] = "0123456789";
  zyl_byte_cursor cursor = zyl_byte_cursor_from_array(data, 10);
  zyl_input_stream* stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
  ASSERT_NE(nullptr, stream);
  int64_t length = 0;
  ASSERT_EQ(0, zyl_input_stream_get_length(stream, &length));
  EXPECT_EQ(10, length);

  const struct {
    int64_t offset;
    zyl_stream_seek_basis basis;
    int error;  // 0: succeeds
    std::string rest;
  } cases[] = {
      {0, ZYL_SSB_BEGIN, 0, "0123456789"},
      {10, ZYL_SSB_BEGIN, 0, ""},
      {-10, ZYL_SSB_END, 0, "0123456789"},
      {-3, ZYL_SSB_END, 0, "789"},
      {0, ZYL_SSB_END, 0, ""},
      {4, ZYL_SSB_BEGIN, 0, "456789"},
      {11, ZYL_SSB_BEGIN, ZYL_IO_STREAM_INVALID_SEEK_POSITION, ""},
      {-1, ZYL_SSB_BEGIN, ZYL_IO_STREAM_INVALID_SEEK_POSITION, ""},
      {-11, ZYL_SSB_END, ZYL_IO_STREAM_INVALID_SEEK_POSITION, ""},
      {1, ZYL_SSB_END, ZYL_IO_STREAM_INVALID_SEEK_POSITION, ""},
      {INT64_MIN, ZYL_SSB_END, ZYL_IO_STREAM_INVALID_SEEK_POSITION, ""},
      {0, static_cast<zyl_stream_seek_basis>(1), ZYL_ERROR_INVALID_ARGUMENT, ""},
  };
  for (const auto& c : cases) {
    const int rc = zyl_input_stream_seek(stream, c.offset, c.basis);
    if (c.error != 0) {
      EXPECT_EQ(-1, rc) << c.offset;
      EXPECT_EQ(c.error, zyl_last_error()) << c.offset;
      continue;
    }
    ASSERT_EQ(0, rc) << c.offset;
    zyl_stream_status status;
    ASSERT_EQ(0, zyl_input_stream_get_status(stream, &status));
    EXPECT_EQ(c.rest.empty(), status.is_end_of_stream) << c.offset;
    EXPECT_TRUE(status.is_valid);
    uint8_t storage[16];
    zyl_byte_buf dest = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
    ASSERT_EQ(0, zyl_input_stream_read(stream, &dest));
    EXPECT_EQ(c.rest, std::string(reinterpret_cast<char*>(storage), dest.len)) << c.offset;
  }
  zyl_input_stream_destroy(stream);
  zyl_input_stream_destroy(nullptr);
}

TEST_F(StreamTest, ReadsAppendToFreeSpaceOnly) {
  const char data[] = "abcdef";
  zyl_byte_cursor cursor = zyl_byte_cursor_from_array(data, 6);
  zyl_input_stream* stream = zyl_input_stream_new_from_cursor(zyl_default_allocator(), &cursor);
  uint8_t storage[4] = {'x', 'y', 0, 0};
  zyl_byte_buf dest = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  dest.len = 2;
  ASSERT_EQ(0, zyl_input_stream_read(stream, &dest));
  EXPECT_EQ("xyab", std::string(reinterpret_cast<char*>(storage), dest.len));
  // A full buffer reads nothing and succeeds.
  ASSERT_EQ(0, zyl_input_stream_read(stream, &dest));
  EXPECT_EQ(4u, dest.len);
  dest.len = 0;
  ASSERT_EQ(0, zyl_input_stream_read(stream, &dest));
  EXPECT_EQ("cdef", std::string(reinterpret_cast<char*>(storage), dest.len));
  zyl_input_stream_destroy(stream);
}

TEST_F(StreamTest, FileStreamsOwnOrBorrowTheirHandle) {
  const std::string path = WriteFile("data.bin", "hello file");
  zyl_input_stream* stream = zyl_input_stream_new_from_file(zyl_default_allocator(), path.c_str());
  ASSERT_NE(nullptr, stream);
  int64_t length = 0;
  ASSERT_EQ(0, zyl_input_stream_get_length(stream, &length));
  EXPECT_EQ(10, length);
  ASSERT_EQ(0, zyl_input_stream_seek(stream, -4, ZYL_SSB_END));
  uint8_t storage[32];
  zyl_byte_buf dest = zyl_byte_buf_from_empty_array(storage, sizeof(storage));
  ASSERT_EQ(0, zyl_input_stream_read(stream, &dest));
  EXPECT_EQ("file", std::string(reinterpret_cast<char*>(storage), dest.len));
  zyl_stream_status status;
  ASSERT_EQ(0, zyl_input_stream_get_status(stream, &status));
  EXPECT_TRUE(status.is_end_of_stream);
  EXPECT_TRUE(status.is_valid);
  zyl_input_stream_destroy(stream);

  EXPECT_EQ(nullptr, zyl_input_stream_new_from_file(zyl_default_allocator(), (path + ".missing").c_str()));
  EXPECT_EQ(ZYL_ERROR_FILE_INVALID_PATH, zyl_last_error());

  FILE* f = fopen(path.c_str(), "rb");
  stream = zyl_input_stream_new_from_open_file(zyl_default_allocator(), f);
  ASSERT_NE(nullptr, stream);
  zyl_input_stream_destroy(stream);
  EXPECT_EQ(0, fseek(f, 0, SEEK_SET));  // still open: the caller owns it
  fclose(f);
}

TEST_F(StreamTest, WholeFileReadsAreTerminated) {
  zyl_byte_buf buf;
  ASSERT_EQ(0, zyl_byte_buf_init_from_file(&buf, zyl_default_allocator(), WriteFile("empty", "").c_str()));
  EXPECT_EQ(0u, buf.len);
  ASSERT_GE(buf.capacity, 1u);
  EXPECT_EQ(0, buf.buffer[0]);
  zyl_byte_buf_clean_up(&buf);
  ASSERT_EQ(0, zyl_byte_buf_init_from_file(&buf, zyl_default_allocator(), WriteFile("abc", "abc").c_str()));
  EXPECT_EQ(3u, buf.len);
  EXPECT_STREQ("abc", reinterpret_cast<char*>(buf.buffer));
  zyl_byte_buf_clean_up(&buf);
  EXPECT_EQ(-1, zyl_byte_buf_init_from_file(&buf, zyl_default_allocator(), "/nonexistent/file"));
  EXPECT_EQ(ZYL_ERROR_FILE_INVALID_PATH, zyl_last_error());
  EXPECT_EQ(nullptr, buf.buffer);
}

TEST_F(StreamTest, PathHelpers) {
  EXPECT_TRUE(zyl_is_any_directory_separator('/'));
  EXPECT_TRUE(zyl_is_any_directory_separator('\\'));
  EXPECT_FALSE(zyl_is_any_directory_separator(':'));
  EXPECT_EQ('/', zyl_get_platform_directory_separator());
  EXPECT_TRUE(zyl_path_exists(io_test::TempDir().c_str()));
  EXPECT_FALSE(zyl_path_exists("/nonexistent/path"));
  const char* home = getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  setenv("HOME", "/home/tester", 1);
  zyl_string* dir = zyl_get_home_directory(zyl_default_allocator());
  ASSERT_NE(nullptr, dir);
  EXPECT_STREQ("/home/tester", zyl_string_c_str(dir));
  zyl_string_destroy(dir);
  unsetenv("HOME");
  EXPECT_EQ(nullptr, zyl_get_home_directory(zyl_default_allocator()));
  if (home != nullptr) setenv("HOME", saved.c_str(), 1);
  FILE* f = fopen(WriteFile("len", "12345").c_str(), "rb");
  int64_t length = 0;
  ASSERT_EQ(0, zyl_file_get_length(f, &length));
  EXPECT_EQ(5, length);
  EXPECT_EQ(-1, zyl_fseek(f, -10, SEEK_SET));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
  fclose(f);
}

TEST_F(StreamTest, SanitisePemKeepsOnlyBlocks) {
  const std::string a = "-----BEGIN CERTIFICATE-----\r\nQUJD\r\n-----END CERTIFICATE-----";
  const std::string b = "-----BEGIN PRIVATE KEY-----\nREVG\n-----END PRIVATE KEY-----";
  const struct {
    std::string in;
    std::string out;  // empty: refused with ZYL_ERROR_INVALID_ARGUMENT
  } cases[] = {
      {a + "\n", a + "\n"},
      {"Bag Attributes\n  friendlyName: x\n" + a + "\r\n\r\ntrailer", a + "\n"},
      {a + "\n\n\n" + b + "\n", a + "\n" + b + "\n"},
      {a + b, a + "\n" + b + "\n"},
      {"-----BEGIN-----END-----", "-----BEGIN-----END-----\n"},  // grows by its line feed
      {"no blocks at all", ""},
      {"text -----BEGI", ""},  // a header cut off by the end is not one
      {"", ""},
  };
  for (const auto& c : cases) {
    zyl_byte_buf buf;
    zyl_byte_cursor in = zyl_byte_cursor_from_array(c.in.data(), c.in.size());
    ASSERT_EQ(0, zyl_byte_buf_init_copy_from_cursor(&buf, zyl_default_allocator(), in));
    const int rc = zyl_sanitize_pem(&buf, zyl_default_allocator());
    if (c.out.empty()) {
      EXPECT_EQ(-1, rc) << c.in;
      EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, zyl_last_error());
    } else {
      ASSERT_EQ(0, rc) << c.in;
      EXPECT_EQ(c.out, std::string(reinterpret_cast<char*>(buf.buffer), buf.len));
    }
    zyl_byte_buf_clean_up(&buf);
  }
}

}  // namespace
