// The wrapper's process-wide error functions and its TLS wrappers, over the
// qtl double.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QtlDouble.h"
#include "zyl/common/string.h"
#include "zyl/crt/Api.h"
#include "zyl/crt/io/TlsOptions.h"
#include "zyl/io/io.h"

using namespace Zyl::Crt;

namespace {

// A logger that keeps every line it is given.
struct RecordingLogger {
  // Handed to the runtime, whose calls find their way back to this object through p_impl.
  zyl_logger base;
  std::vector<std::string> lines;
};

// Formats into a fixed buffer, so a line is cut after 511 characters. The variadic arguments can
// be walked once and must be closed with va_end before the function returns.
int RecordLog(zyl_logger* logger, zyl_log_level, zyl_log_subject_t, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  static_cast<RecordingLogger*>(logger->p_impl)->lines.push_back(text);
  return 0;
}

// The logger reports the error level, and its clean-up does nothing because the object is a local
// of the test that installs it.
const zyl_logger_vtable s_recording_vtable = {
    RecordLog, [](zyl_logger*, zyl_log_subject_t) { return ZYL_LL_ERROR; }, [](zyl_logger*) {}, nullptr};

class TlsOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtl_double::Reset();
    zyl_io_library_init(zyl_default_allocator());
  }
  void TearDown() override {
    zyl_io_library_clean_up();
    // The wrappers of the test body are gone by now, so a config still alive means that a
    // reference to a context was not given back.
    EXPECT_EQ(0, qtl_double::ConfigsAlive());
  }
};

TEST_F(TlsOptionsTest, ErrorFunctionsNeverRecordZero) {
  EXPECT_EQ(g_allocator, DefaultAllocator());
  zyl_reset_error();
  EXPECT_EQ(0, LastError());
  // Nothing is recorded at this point, yet the result is 3 and not 0, so code that reports a
  // failure through this function cannot pass on a success by mistake.
  EXPECT_EQ(3, LastErrorOrUnknown());
  zyl_raise_error(ZYL_IO_TLS_CTX_ERROR);
  EXPECT_EQ(ZYL_IO_TLS_CTX_ERROR, LastErrorOrUnknown());
  EXPECT_STREQ("zyl-c-io: ZYL_IO_TLS_CTX_ERROR, Failed to create tls context", ErrorDebugString(ZYL_IO_TLS_CTX_ERROR));
}

TEST_F(TlsOptionsTest, StartUpPathKeepsTheContextAliveThroughConnectionOptions) {
  // Declared outside the block so that it outlives both the context and the context options it
  // comes from.
  Io::TlsConnectionOptions kept;
  {
    Io::TlsContextOptions options = Io::TlsContextOptions::InitDefaultClient();
    ASSERT_TRUE(options);
    EXPECT_TRUE(Io::TlsContextOptions::IsAlpnSupported());
    Io::TlsContext context(options, Io::TlsMode::CLIENT);
    ASSERT_TRUE(context);
    kept = context.NewConnectionOptions();  // moved in
  }
  ASSERT_TRUE(kept);
  // The context wrapper has been destroyed, so the one config left is held by the connection
  // options alone.
  EXPECT_EQ(1, qtl_double::ConfigsAlive());
  EXPECT_EQ(10000u, kept.GetUnderlyingHandle()->timeout_ms);

  zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
  ASSERT_TRUE(kept.SetServerName(name));
  ASSERT_TRUE(kept.SetAlpnList("h2"));
  auto* copy = new Io::TlsConnectionOptions(kept);
  ASSERT_TRUE(*copy);
  // Different pointers: the copy owns its own server name, so either object can be destroyed
  // without touching the other's string. The context, in contrast, is shared.
  EXPECT_NE(kept.GetUnderlyingHandle()->server_name, copy->GetUnderlyingHandle()->server_name);
  kept = Io::TlsConnectionOptions();  // releases the first reference
  EXPECT_FALSE(kept);
  // The copy still holds its reference, so the config survives the reset of the original.
  EXPECT_EQ(1, qtl_double::ConfigsAlive());
  EXPECT_STREQ("localhost", zyl_string_c_str(copy->GetUnderlyingHandle()->server_name));
  Io::TlsConnectionOptions moved(std::move(*copy));
  // The source is emptied by the move, so deleting it must not release the reference that moved
  // now holds.
  EXPECT_FALSE(*copy);
  delete copy;
  EXPECT_EQ(1, qtl_double::ConfigsAlive());
  // An assignment that released its old handle before copying would here destroy the very options
  // it is about to copy.
  moved = moved;  // self-assignment keeps it
  EXPECT_TRUE(moved);
}

TEST_F(TlsOptionsTest, InvalidContextLogsOnceAndGivesEmptyOptions) {
  RecordingLogger logger;
  // The last field points the logger back at its own object, which RecordLog needs to find the
  // list of lines.
  logger.base = {&s_recording_vtable, zyl_default_allocator(), &logger};
  zyl_logger* previous = zyl_logger_get();
  zyl_logger_set(&logger.base);
  Io::TlsContext empty;
  EXPECT_FALSE(empty);
  Io::TlsConnectionOptions options = empty.NewConnectionOptions();
  // Restored before the checks, because the recording logger is a local and must not stay
  // installed after this test.
  zyl_logger_set(previous);
  EXPECT_FALSE(options);
  EXPECT_EQ(std::vector<std::string>{"Trying to call TlsContext::NewConnectionOptions from an invalid TlsContext."},
            logger.lines);

  zyl_byte_cursor name = zyl_byte_cursor_from_c_str("localhost");
  zyl_reset_error();
  EXPECT_FALSE(options.SetServerName(name));
  // There are no options to set a name on, and the refusal still gives a non-zero error.
  EXPECT_EQ(ZYL_ERROR_UNKNOWN, options.LastError());
  EXPECT_FALSE(options.SetAlpnList("h2"));
  Io::TlsConnectionOptions copy(options);  // nothing to copy
  EXPECT_FALSE(copy);

  Io::TlsContextOptions ctx_options = Io::TlsContextOptions::InitDefaultClient();
  // Scripted before the library is started again, so the second start meets the failure. Clean-up
  // and init stay paired, as TearDown cleans up after this second one.
  qtl_double::TheScript().init_fails = true;
  zyl_io_library_clean_up();
  zyl_io_library_init(zyl_default_allocator());
  Io::TlsContext failed(ctx_options, Io::TlsMode::SERVER);
  EXPECT_FALSE(failed);
  // The failed context keeps its error, so the caller can ask for the cause after construction.
  EXPECT_EQ(ZYL_IO_TLS_CTX_ERROR, failed.GetInitializationError());
}

TEST_F(TlsOptionsTest, ContextOptionsMoveOwnershipOnce) {
  Io::TlsContextOptions target;
  EXPECT_FALSE(target);
  {
    Io::TlsContextOptions temporary = Io::TlsContextOptions::InitDefaultClient();
    ASSERT_TRUE(temporary.SetAlpnList("h2;http/1.1"));
    // Ownership goes to target, ALPN string included. The temporary must read as empty, or both
    // destructors would clean up the same options.
    target = std::move(temporary);
    EXPECT_FALSE(temporary);
  }  // the temporary's destructor has nothing left to clean up
  ASSERT_TRUE(target);
  EXPECT_STREQ("h2;http/1.1", zyl_string_c_str(target.GetUnderlyingHandle()->alpn_list));
  // This setting and the minimum version show up further down, in the config the double recorded:
  // x509 checks disabled and the policy for TLS 1.2.
  target.SetVerifyPeer(false);
  target.SetMinimumTlsVersion(ZYL_IO_TLSv1_2);
  zyl_byte_cursor junk = zyl_byte_cursor_from_c_str("no pem");
  // A refused trust store must not spoil the options, as the same target still yields a valid
  // context below.
  EXPECT_FALSE(target.OverrideDefaultTrustStore(junk));
  EXPECT_EQ(ZYL_ERROR_INVALID_ARGUMENT, target.LastError());
  Io::TlsContext context(target, Io::TlsMode::CLIENT);
  ASSERT_TRUE(context);
  EXPECT_EQ(std::vector<std::string>{"ZYL-CRT-SDK-TLSv1.2"}, qtl_double::LastConfig().policies);
  EXPECT_TRUE(qtl_double::LastConfig().x509_disabled);

  // Text that is not PEM and files that do not exist both end in invalid options, so callers must
  // test the result before they build a context.
  Io::TlsContextOptions bad = Io::TlsContextOptions::InitClientWithMtls(junk, junk);
  EXPECT_FALSE(bad);
  Io::TlsContextOptions missing = Io::TlsContextOptions::InitClientWithMtls("/nonexistent/c.pem", "/nonexistent/k");
  EXPECT_FALSE(missing);
}

}  // namespace
