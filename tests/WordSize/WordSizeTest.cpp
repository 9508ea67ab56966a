// The ODBC length and pointer types follow the build's word size: 4 bytes in
// the i386 build, 8 in the x86_64 build. Fixed-width ODBC types never change.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <sys/types.h>

TEST(WordSize, OdbcLengthAndPointerTypesArePointerSized) {
  constexpr size_t kExpected = PLENTH_EXPECT_POINTER_BYTES;
  EXPECT_EQ(sizeof(void*), kExpected);
  EXPECT_EQ(sizeof(SQLLEN), kExpected);
  EXPECT_EQ(sizeof(SQLULEN), kExpected);
  EXPECT_EQ(sizeof(SQLPOINTER), kExpected);
  EXPECT_EQ(sizeof(SQLHANDLE), kExpected);
  EXPECT_EQ(sizeof(std::intptr_t), kExpected);
  EXPECT_EQ(sizeof(size_t), kExpected);
}

TEST(WordSize, FixedWidthOdbcTypes) {
  EXPECT_EQ(sizeof(SQLSMALLINT), 2u);
  EXPECT_EQ(sizeof(SQLUSMALLINT), 2u);
  EXPECT_EQ(sizeof(SQLINTEGER), 4u);
  EXPECT_EQ(sizeof(SQLUINTEGER), 4u);
  EXPECT_EQ(sizeof(SQLBIGINT), 8u);
  EXPECT_EQ(sizeof(SQLUBIGINT), 8u);
  EXPECT_EQ(sizeof(SQLWCHAR), 2u);  // unixODBC passes wide text as UTF-16
  EXPECT_EQ(sizeof(SQLDOUBLE), 8u);
  EXPECT_EQ(sizeof(long long), 8u);
}

// Floating point goes through SSE2 in both builds, so double arithmetic is not
// carried out in 80-bit x87 registers and rounds the same way everywhere.
TEST(WordSize, DoubleArithmeticRoundsToDouble) {
  volatile double a = 1e16, b = 1.0, c = -1e16;
  EXPECT_EQ((a + b) + c, 0.0);
#if defined(__i386__)
#if !defined(__SSE2_MATH__)
  ADD_FAILURE() << "the i386 build must use SSE2 floating point";
#endif
#endif
  EXPECT_EQ(sizeof(off_t), 8u);
}
