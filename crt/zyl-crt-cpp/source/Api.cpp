// Process-wide state of the object wrapper and the runtime handle.
#include "zyl/crt/Api.h"

#include <cjson/cJSON.h>
#include <string.h>

#include "zyl/common/error.h"
#include "zyl/common/thread.h"
#include "zyl/event-stream/event_stream.h"
#include "zyl/io/io.h"
#include "zyl/mqtt/mqtt.h"
#include "zyl/vesk/vesk.h"

namespace Zyl {
namespace Crt {

Allocator* g_allocator = zyl_default_allocator();

namespace {

NewByoHashCallback s_BYOCryptoNewMD5Callback;
NewByoHashCallback s_BYOCryptoNewSHA256Callback;
NewByoHmacCallback s_BYOCryptoNewSHA256HMACCallback;
NewClientTlsHandlerCallback s_BYOCryptoNewClientTlsHandlerCallback;
NewTlsContextImplCallback s_BYOCryptoNewTlsContextImplCallback;
DeleteTlsContextImplCallback s_BYOCryptoDeleteTlsContextImplCallback;
IsTlsAlpnSupportedCallback s_BYOCryptoIsTlsAlpnSupportedCallback;

void* s_cJSONAlloc(size_t size) { return zyl_mem_acquire(g_allocator, size); }
void s_cJSONFree(void* ptr) { zyl_mem_release(g_allocator, ptr); }

}  // namespace

ApiHandle::ApiHandle(Allocator* allocator) noexcept
    : m_logger(), m_shutdownBehavior(ApiHandleShutdownBehavior::Blocking) {
  g_allocator = allocator;
  zyl_mqtt_library_init(allocator);
  zyl_vesk_library_init(allocator);
  zyl_event_stream_library_init(allocator);
  cJSON_Hooks hooks = {s_cJSONAlloc, s_cJSONFree};
  cJSON_InitHooks(&hooks);
}

ApiHandle::ApiHandle() noexcept : ApiHandle(DefaultAllocator()) {}

ApiHandle::~ApiHandle() {
  if (m_shutdownBehavior == ApiHandleShutdownBehavior::Blocking) {
    zyl_thread_join_all_managed();
  }
  if (zyl_logger_get() == &m_logger) {
    zyl_logger_set(nullptr);
    zyl_logger_clean_up(&m_logger);
  }
  g_allocator = nullptr;
  zyl_vesk_library_clean_up();
  zyl_mqtt_library_clean_up();
  zyl_event_stream_library_clean_up();
  // cJSON's hooks are process-wide and pointed at g_allocator, now null: put
  // back its own so that the host's later cJSON calls still work.
  cJSON_InitHooks(nullptr);
  s_BYOCryptoNewMD5Callback = nullptr;
  s_BYOCryptoNewSHA256Callback = nullptr;
  s_BYOCryptoNewSHA256HMACCallback = nullptr;
  s_BYOCryptoNewClientTlsHandlerCallback = nullptr;
  s_BYOCryptoNewTlsContextImplCallback = nullptr;
  s_BYOCryptoDeleteTlsContextImplCallback = nullptr;
  s_BYOCryptoIsTlsAlpnSupportedCallback = nullptr;
}

void ApiHandle::InitializeLogging(LogLevel level, const char* filename) {
  zyl_logger_standard_options options = {level, filename, nullptr};
  InitializeLoggingCommon(options);
}

void ApiHandle::InitializeLogging(LogLevel level, FILE* file) {
  zyl_logger_standard_options options = {level, nullptr, file};
  InitializeLoggingCommon(options);
}

void ApiHandle::InitializeLoggingCommon(zyl_logger_standard_options& options) {
  if (zyl_logger_get() == &m_logger) {
    zyl_logger_set(nullptr);
    zyl_logger_clean_up(&m_logger);
    if (options.level == ZYL_LL_NONE) {
      memset(&m_logger, 0, sizeof(m_logger));
      return;
    }
  }
  if (zyl_logger_init_standard(&m_logger, g_allocator, &options) != ZYL_OP_SUCCESS) {
    return;
  }
  zyl_logger_set(&m_logger);
}

void ApiHandle::SetBYOCryptoNewMD5Callback(NewByoHashCallback&&) {
  ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "SetBYOCryptoNewMD5Callback() has no effect unless compiled with BYO_CRYPTO");
}

void ApiHandle::SetBYOCryptoNewSHA256Callback(NewByoHashCallback&&) {
  ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "SetBYOCryptoNewSHA256Callback() has no effect unless compiled with BYO_CRYPTO");
}

void ApiHandle::SetBYOCryptoNewSHA256HMACCallback(NewByoHmacCallback&&) {
  ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "SetBYOCryptoNewSHA256HMACCallback() has no effect unless compiled with BYO_CRYPTO");
}

void ApiHandle::SetBYOCryptoClientTlsCallback(NewClientTlsHandlerCallback&&) {
  ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "SetBYOCryptoClientTlsCallback() has no effect unless compiled with BYO_CRYPTO");
}

void ApiHandle::SetBYOCryptoTlsContextCallbacks(NewTlsContextImplCallback&&, DeleteTlsContextImplCallback&&,
                                                IsTlsAlpnSupportedCallback&&) {
  ZYL_LOGF_WARN(ZYL_LS_IO_TLS, "SetBYOCryptoTlsContextCallbacks() has no effect unless compiled with BYO_CRYPTO");
}

const NewTlsContextImplCallback& ApiHandle::GetBYOCryptoNewTlsContextImplCallback() {
  return s_BYOCryptoNewTlsContextImplCallback;
}

const DeleteTlsContextImplCallback& ApiHandle::GetBYOCryptoDeleteTlsContextImplCallback() {
  return s_BYOCryptoDeleteTlsContextImplCallback;
}

const IsTlsAlpnSupportedCallback& ApiHandle::GetBYOCryptoIsTlsAlpnSupportedCallback() {
  return s_BYOCryptoIsTlsAlpnSupportedCallback;
}

Allocator* DefaultAllocator() noexcept { return zyl_default_allocator(); }

int LastError() noexcept { return zyl_last_error(); }

int LastErrorOrUnknown() noexcept {
  const int last_error = zyl_last_error();
  return last_error != 0 ? last_error : ZYL_ERROR_UNKNOWN;
}

const char* ErrorDebugString(int error) noexcept { return zyl_error_debug_str(error); }

}  // namespace Crt
}  // namespace Zyl
