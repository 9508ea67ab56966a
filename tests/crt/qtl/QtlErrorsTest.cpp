/*
 * Checks the library's error reporting in three parts: the table of codes, the error state of each
 * thread, and stack traces. The table tests compute or quote codes and compare their type, name
 * and text without raising anything. The other tests raise errors through QTL_BAIL, QTL_RAISE or a
 * failing library call and then read back qtl_errno, the location text or the trace. A successful
 * call does not reset that state, so the order of raises and checks within a test matters.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QtlTestSupport.h"
#include "utils/qtl_result.h"

namespace {

// QTL_BAIL records the error with this line as its location and also returns -1, so the body needs
// no return statement.
int RaiseSafety() { QTL_BAIL(QTL_ERR_SAFETY); }

// Every code of the table has its type, its own name and a text; the code one
// past each block is no error.
TEST(QtlErrors, EveryCodeHasTypeNameAndText) {
  // One row for each error type. A type's codes begin at the type number shifted left by 26 bits,
  // so type 5 starts at 0x14000000, and count says how many codes follow without a gap.
  struct Block {
    int type;
    int32_t first;
    int32_t end;
    int count;
  } blocks[] = {
      {0, QTL_ERR_OK, QTL_ERR_T_IO_BASE_ + 1, 1},
      {1, QTL_ERR_IO, QTL_ERR_T_CLOSED_BASE_ + 1, 1},
      {2, QTL_ERR_CLOSED, QTL_ERR_T_BLOCKED_BASE_ + 1, 1},
      {3, QTL_ERR_IO_BLOCKED, QTL_ERR_T_ALERT_BASE_ + 1, 3},
      {4, QTL_ERR_ALERT, QTL_ERR_T_PROTO_BASE_ + 1, 1},
      {5, QTL_ERR_ENCRYPT, QTL_ERR_T_INTERNAL_BASE_ + 1, 58},
      {6, QTL_ERR_MADVISE, QTL_ERR_T_USAGE_BASE_ + 1, 79},
      {7, QTL_ERR_NO_ALERT, QTL_ERR_T_USAGE_END_, 73},
  };
  int total = 0;
  for (const Block& b : blocks) {
    EXPECT_EQ(b.first, b.type << 26);
    int n = 0;
    // The walk has no list of codes to follow: it goes up from the first code until the fallback
    // name appears. A hole in a block would end it early and show as a count that is too small.
    // The upper bound keeps it inside the type's own 2^26 values.
    for (int32_t code = b.first; code < b.first + (1 << 26) && std::strcmp(qtl_strerror_name(code), "Internal qtl error") != 0; ++code) {
      EXPECT_EQ(qtl_error_get_type(code), b.type);
      // Searching backwards from position 0 can match at the start alone, which makes this a
      // prefix test. The prefix is the short QTL_ because code 0x1c000031 is named without ERR.
      EXPECT_EQ(std::string(qtl_strerror_name(code)).rfind("QTL_", 0), 0u);
      EXPECT_STRNE(qtl_strerror(code, "EN"), "Internal qtl error");
      ++n;
    }
    EXPECT_EQ(n, b.count) << "type " << b.type;
    int32_t past = b.first + n;
    EXPECT_STREQ(qtl_strerror(past, "EN"), "Internal qtl error");
    EXPECT_STREQ(qtl_strerror_name(past), "Internal qtl error");
    total += n;
  }
  EXPECT_EQ(total, 217);
  // Type 8 is one past the last type, and -1 is negative; both must give the fallback text instead
  // of indexing outside the table. The null language selects English.
  EXPECT_STREQ(qtl_strerror(8 << 26, nullptr), "Internal qtl error");
  EXPECT_STREQ(qtl_strerror(-1, nullptr), "Internal qtl error");
}

TEST(QtlErrors, QuotedTexts) {
  struct Row {
    // The numbers are spelled out on purpose: inserting a code in the middle of the table moves
    // those behind it and fails here. The values stay below 0x20000000, so the later cast to
    // int32_t keeps them unchanged.
    uint32_t code;
    const char* name;
    const char* text;
  } rows[] = {
      {0x00000000, "QTL_ERR_OK", "no error"},
      {0x04000000, "QTL_ERR_IO", "underlying I/O operation failed, check system errno"},
      {0x08000000, "QTL_ERR_CLOSED", "connection is closed"},
      {0x0c000000, "QTL_ERR_IO_BLOCKED", "underlying I/O operation would block"},
      {0x0c000001, "QTL_ERR_ASYNC_BLOCKED", "blocked on external async function invocation"},
      {0x0c000002, "QTL_ERR_EARLY_DATA_BLOCKED", "Blocked on early data"},
      {0x10000000, "QTL_ERR_ALERT", "TLS alert received"},
      {0x14000024, "QTL_ERR_SHUTDOWN_RECORD_TYPE", "Non alert record received during qtl_shutdown()"},
      {0x14000025, "QTL_ERR_SHUTDOWN_CLOSED", "Peer closed before sending their close_notify"},
      {0x14000028, "QTL_ERR_CERT_UNTRUSTED", "Certificate is untrusted"},
      {0x1400002c, "QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED", "TLS protocol version is not supported by configuration"},
      {0x18000002, "QTL_ERR_MLOCK", "error calling mlock (Did you run prlimit?)"},
      {0x18000009, "QTL_ERR_NULL", "NULL pointer encountered"},
      {0x1800000a, "QTL_ERR_SAFETY", "a safety check failed"},
      {0x1800000b, "QTL_ERR_INITIALIZED", "qtl is initialized"},
      {0x1800000c, "QTL_ERR_NOT_INITIALIZED", "qtl not initialized"},
      {0x1800000d, "QTL_ERR_RANDOM_UNINITIALIZED", "qtl entropy not initialized"},
      {0x18000021, "QTL_ERR_SHUTDOWN_PAUSED", "qtl_shutdown() called while paused"},
      {0x1800002b, "QTL_ERR_INITIAL_HMAC", "error calling EVP_CIPHER_CTX_ctrl for composite cbc cipher"},
      {0x18000034, "QTL_ERR_X509_TRUST_STORE", "Error initializing trust store"},
      {0x1800004d, "QTL_ERR_INVALID_CERT_STATE", "Certificate validation entered an invalid state and is not able to continue"},
      {0x1c000000, "QTL_ERR_NO_ALERT", "No Alert present"},
      {0x1c000003, "QTL_ERR_CLIENT_MODE_DISABLED", "client connections not allowed"},
      {0x1c000004, "QTL_ERR_TOO_MANY_CERTIFICATES", "only 1 certificate is supported in client mode"},
      {0x1c000005, "QTL_ERR_TOO_MANY_SIGNATURE_SCHEMES", "Max supported length of SignatureAlgorithms/SignatureSchemes list is 32"},
      {0x1c00000f, "QTL_ERR_SERVER_NAME_TOO_LONG", "server name is too long"},
      {0x1c000010, "QTL_ERR_NUM_DEFAULT_CERTIFICATES", "exceeded max default certificates or provided no default"},
      {0x1c000012, "QTL_ERR_INVALID_CIPHER_PREFERENCES", "Invalid Cipher Preferences version"},
      {0x1c000015, "QTL_ERR_SEND_SIZE", "Retried qtl_send() size is invalid"},
      {0x1c000016, "QTL_ERR_CORK_SET_ON_UNMANAGED", "Attempt to set connection cork management on unmanaged IO"},
      {0x1c000022, "QTL_ERR_TICKET_KEY_LIMIT", "Limit reached for unexpired session ticket keys"},
      {0x1c000028, "QTL_ERR_INVALID_ARGUMENT", "invalid argument provided into a function call"},
      {0x1c00002a, "QTL_ERR_NOT_IN_TEST", "Illegal configuration, can only be used during unit or integration tests"},
      {0x1c00002f, "QTL_ERR_OCSP_NOT_SUPPORTED", "OCSP stapling was requested, but is not supported"},
      {0x1c000033, "QTL_ERR_INVALID_SECURITY_POLICY", "Invalid security policy"},
      {0x1c00003f, "QTL_ERR_INVALID_STATE", "Invalid state, this is the result of invalid use of an API. Check the API documentation for the function that raised this error for more info"},
      {0x1c000042, "QTL_ERR_CERT_NOT_VALIDATED", "Certificate not validated"},
      {0x1c000048, "QTL_ERR_KEYING_MATERIAL_EXPIRED", "The lifetime of the connection keying material has exceeded the limit. Perform a new full handshake."},
  };
  for (const Row& r : rows) {
    int32_t code = static_cast<int32_t>(r.code);
    EXPECT_STREQ(qtl_strerror_name(code), r.name);
    EXPECT_STREQ(qtl_strerror(code, "EN"), r.text);
  }
  EXPECT_STREQ(qtl_strerror_name(0x1c000031), "QTL_RSA_PSS_NOT_SUPPORTED");
}

TEST(QtlErrors, TypesLanguagesAndDebugText) {
  EXPECT_EQ(qtl_error_get_type(0x1c000028), 7);
  EXPECT_EQ(qtl_error_get_type(0), 0);
  // The language name is matched without regard to case, and an unknown language comes back as a
  // text, not as a null pointer.
  EXPECT_STREQ(qtl_strerror(QTL_ERR_NULL, "en"), "NULL pointer encountered");
  EXPECT_STREQ(qtl_strerror(QTL_ERR_NULL, "DE"), "Language is not supported for error translation");
  EXPECT_STREQ(qtl_strerror_debug(QTL_ERR_NULL, "de"), "Language is not supported for error translation");
  EXPECT_STREQ(qtl_strerror_debug(0, nullptr), "no error");

  // The lambda has to stay on the line directly below, because its line number is part of the
  // expected location. Put nothing between the two.
  int line = __LINE__ + 1;
  auto raise_here = []() -> int { QTL_BAIL(QTL_ERR_INVALID_HEX); };
  EXPECT_EQ(raise_here(), -1);
  EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_HEX);
  EXPECT_EQ(*qtl_errno_location(), QTL_ERR_INVALID_HEX);
  std::string expected = "Error encountered in tests/crt/qtl/QtlErrorsTest.cpp:" + std::to_string(line);
  // Another code passed in still yields the thread's last location.
  EXPECT_EQ(expected, qtl_strerror_debug(QTL_ERR_SAFETY, nullptr));

  // The library's own sites name repository-relative paths.
  qtl_blob b{};
  // A null pointer with a size of 3 is refused with QTL_ERR_SAFETY, while null with size 0 is a
  // valid empty blob. The last check of this test relies on that code still being set.
  EXPECT_EQ(qtl_blob_init(&b, nullptr, 3), -1);
  EXPECT_EQ(std::string(qtl_strerror_debug(qtl_errno, "EN")).rfind("Error encountered in crt/qtl/utils/qtl_blob.cpp:", 0), 0u)
      << qtl_strerror_debug(qtl_errno, "EN");
  // Success does not reset the error number.
  EXPECT_EQ(qtl_blob_init(&b, nullptr, 0), 0);
  EXPECT_EQ(qtl_errno, QTL_ERR_SAFETY);
}

TEST(QtlErrors, ErrorsStayOnTheirThread) {
  const int32_t codes[8] = {QTL_ERR_IO, QTL_ERR_CLOSED, QTL_ERR_IO_BLOCKED, QTL_ERR_ALERT,
                            QTL_ERR_DECRYPT, QTL_ERR_NULL, QTL_ERR_SAFETY, QTL_ERR_INVALID_HEX};
  pthread_barrier_t barrier;
  // The count must equal the number of threads started below; with fewer threads, the waiting ones
  // would never be released.
  pthread_barrier_init(&barrier, nullptr, 8);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (qtl_errno != 0) ++mismatches;
      QTL_RAISE(codes[i]);
      // QTL_RAISE, unlike QTL_BAIL, lets the function go on. The location pointer is kept so that,
      // after the other threads have raised too, a shared variable would show up as a changed
      // pointer.
      const char* mine = qtl_debug_str;
      pthread_barrier_wait(&barrier);  // every thread has raised its own error
      if (qtl_errno != codes[i] || qtl_debug_str != mine) ++mismatches;
    });
  }
  for (auto& t : threads) t.join();
  pthread_barrier_destroy(&barrier);
  EXPECT_EQ(mismatches.load(), 0);
}

std::string Printed() {
  char* buf = nullptr;
  size_t len = 0;
  // The stream sets buf and len when it is flushed or closed, so it must be closed before they are
  // read. The buffer then belongs to this function, which frees it after copying.
  FILE* f = open_memstream(&buf, &len);
  qtl_print_stacktrace(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(QtlErrors, StackTraces) {
  ASSERT_FALSE(qtl_stack_traces_enabled());
  // With traces off, the error is still raised but no backtrace is stored, and printing yields
  // just the hint.
  RaiseSafety();
  qtl_stacktrace st{};
  EXPECT_EQ(qtl_get_stacktrace(&st), 0);
  EXPECT_EQ(st.trace, nullptr);
  EXPECT_EQ(st.trace_size, 0);
  EXPECT_EQ(Printed().rfind("NOTE: Some details are omitted, run with QTL_PRINT_STACKTRACE=1 for a verbose backtrace.\n", 0), 0u);

  qtl_stack_traces_enabled_set(true);
  errno = ENOENT;
  RaiseSafety();
  EXPECT_EQ(errno, ENOENT);  // raising keeps the C library's errno readable
  qtl_get_stacktrace(&st);
  EXPECT_GT(st.trace_size, 0);
  EXPECT_LE(st.trace_size, 20);
  // This one is an ASSERT because the first frame is dereferenced below.
  ASSERT_NE(st.trace, nullptr);
  std::string out = Printed();
  EXPECT_EQ(out.rfind("\nStacktrace is:\n", 0), 0u);
  EXPECT_NE(out.find(st.trace[0]), std::string::npos);
  EXPECT_EQ(qtl_free_stacktrace(), 0);
  // The trace is fetched again because the library has just released what it held; the strings of
  // the earlier result must not be read any more.
  qtl_get_stacktrace(&st);
  EXPECT_EQ(st.trace, nullptr);
  // A backtrace left on an ending thread is freed with the thread.
  std::thread([] { RaiseSafety(); }).join();
  qtl_stack_traces_enabled_set(false);
}

}  // namespace
