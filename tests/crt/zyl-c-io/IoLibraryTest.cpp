// Start-up and clean-up of the I/O library over the qtl double.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "QtlDouble.h"
#include "zyl/common/allocator.h"
#include "zyl/io/io.h"
#include "zyl/io/tls_channel_handler.h"

namespace {

// The lookups made while the library is up show that the error and log subject tables are
// registered, and the one after clean-up shows that they are gone. Calling init and clean-up twice
// with a count of 1 each shows that the repeated call does not reach qtl.
TEST(IoLibrary, InitAndCleanUpTwiceRegisterOnceAndUnregister) {
  qtl_double::Reset();
  // Both variables are removed first, so that the later "1" can only come from init and not from
  // the environment the test was started in.
  unsetenv("QTL_ENABLE_CLIENT_MODE");
  unsetenv("QTL_DONT_MLOCK");
  zyl_io_library_init(zyl_default_allocator());
  zyl_io_library_init(zyl_default_allocator());
  EXPECT_EQ(1, qtl_double::InitCalls());
  EXPECT_STREQ("1", getenv("QTL_ENABLE_CLIENT_MODE"));
  EXPECT_STREQ("1", getenv("QTL_DONT_MLOCK"));
  EXPECT_STREQ("The entries for host name were removed from the local dns cache.",
               zyl_error_str(ZYL_IO_DNS_HOST_REMOVED_FROM_CACHE));
  // The number is checked apart from the name, because a code inserted or moved in the enum would
  // shift the ones after it.
  EXPECT_EQ(0x425, ZYL_IO_DNS_HOST_REMOVED_FROM_CACHE);
  EXPECT_STREQ("ZYL_IO_RETRY_PERMISSION_DENIED", zyl_error_name(0x42E));
  EXPECT_STREQ("zyl-c-io", zyl_error_lib_name(ZYL_IO_TLS_CTX_ERROR));
  EXPECT_STREQ("zyl-c-io: ZYL_IO_TLS_CTX_ERROR, Failed to create tls context", zyl_error_debug_str(0x409));
  EXPECT_STREQ("tls-handler", zyl_log_subject_name(ZYL_LS_IO_TLS));
  EXPECT_STREQ("standard-retry-strategy", zyl_log_subject_name(0x40D));

  zyl_io_library_clean_up();
  zyl_io_library_clean_up();
  EXPECT_EQ(1, qtl_double::CleanupCalls());
  // With the table unregistered, the lookup falls back to its generic text.
  EXPECT_STREQ("Unknown Error Code", zyl_error_str(ZYL_IO_DNS_HOST_REMOVED_FROM_CACHE));

  // Initialisable again.
  zyl_io_library_init(zyl_default_allocator());
  // The count is 2 because nothing resets the double between the rounds: one call from the first
  // round and one from this one.
  EXPECT_EQ(2, qtl_double::InitCalls());
  EXPECT_STREQ("socket is closed.", zyl_error_str(ZYL_IO_SOCKET_CLOSED));
  zyl_io_library_clean_up();
}

// The texts whose spacing and case the table must keep exactly.
TEST(IoLibrary, ErrorTextsKeepTheirExactForm) {
  zyl_io_library_init(zyl_default_allocator());
  const struct {
    int code;
    const char* name;
    const char* text;
  } cases[] = {
      {0x400, "ZYL_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT", "Channel cannot accept input"},
      {0x40A, "ZYL_IO_TLS_VERSION_UNSUPPORTED",
       "A TLS version was specified that is currently not supported. Consider using ZYL_IO_TLS_VER_SYS_DEFAULTS,  "
       "and when this lib or the operating system is updated, it will automatically be used."},
      {0x40B, "ZYL_IO_TLS_CIPHER_PREF_UNSUPPORTED",
       "A TLS Cipher Preference was specified that is currently not supported by the current platform. Consider  "
       "using ZYL_IO_TLS_CIPHER_SYSTEM_DEFAULT, and when this lib or the operating system is updated, it will "
       "automatically be used."},
      {0x417, "ZYL_IO_SOCKET_CONNECTION_REFUSED", "socket connection refused."},
      {0x42B, "ZYL_IO_TLS_NEGOTIATION_TIMEOUT", "Channel shutdown due to tls negotiation timeout"},
  };
  // Each row is looked up by its number, so a name or text that sits in the wrong slot of the
  // table fails as well as a misspelt one.
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name, zyl_error_name(c.code));
    EXPECT_STREQ(c.text, zyl_error_str(c.code));
  }
  zyl_io_library_clean_up();
}

// Runs in the child process of the death test. The logger writes to stderr because EXPECT_DEATH
// matches its pattern against what the child prints there.
void MakeContextWithoutInit() {
  zyl_logger logger;
  zyl_logger_standard_options options = {ZYL_LL_FATAL, nullptr, stderr};
  zyl_logger_init_noalloc(&logger, zyl_default_allocator(), &options);
  zyl_logger_set(&logger);
  zyl_tls_ctx_options ctx_options;
  zyl_tls_ctx_options_init_default_client(&ctx_options, zyl_default_allocator());
  zyl_tls_client_ctx_new(zyl_default_allocator(), &ctx_options);
}

// The pattern wants the message first and the name of the flag somewhere after it, with other text
// or lines allowed between. It holds only while the library is not initialised, which is why the
// tests above end with a clean-up.
TEST(IoLibraryDeathTest, ContextBeforeInitStopsTheProcess) {
  EXPECT_DEATH(MakeContextWithoutInit(),
               "zyl_io_library_init\\(\\) must be called before using any functionality in zyl-c-io\\.(.|\n)*"
               "s_io_library_initialized");
}

}  // namespace
