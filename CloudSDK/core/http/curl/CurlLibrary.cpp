// libcurl, opened the first time one of its functions is called.
//
// Only federated logins make HTTP requests, yet linking libcurl makes every
// process that loads the driver map and relocate it and the two dozen
// libraries it needs, a large share of a short process's start. The
// functions the SDK and the identity-provider client call are defined here
// under libcurl's own names (hidden: the driver exports only its ODBC entry
// points), so the callers keep libcurl's interface, and each forwards to the
// library that the first call opens. It stays open for the process's life:
// libcurl's global clean-up is the SDK's business, and unloading under
// handles or TLS state another thread may still hold is not safe.
//
// Without the library every call fails the way libcurl itself reports a
// failure: no handle, CURLE_FAILED_INIT, and a message that names the cause.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <type_traits>
#include <string>

#ifdef curl_easy_setopt
#undef curl_easy_setopt
#endif
#ifdef curl_easy_getinfo
#undef curl_easy_getinfo
#endif

namespace {

// The soname this build's headers belong to: libcurl has kept it since 7.16.
const char CURL_LIBRARY[] = "libcurl.so.4";

struct CurlLibrary {
  CURL* (*easy_init)(void) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  CURLcode (*easy_pause)(CURL*, int) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  CURLcode (*global_init)(long) = nullptr;
  void (*global_cleanup)(void) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  curl_version_info_data* (*version_info)(CURLversion) = nullptr;
  bool loaded = false;
  std::string failure;  // why it is not loaded
  curl_version_info_data missing{};

  CurlLibrary() {
    void* handle = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      Fail(why != nullptr ? why : CURL_LIBRARY);
      return;
    }
    const char* absent = nullptr;
    auto take = [&](auto& out_function, const char* in_name) {
      void* symbol = dlsym(handle, in_name);
      if (symbol == nullptr && absent == nullptr) absent = in_name;
      out_function = reinterpret_cast<std::remove_reference_t<decltype(out_function)>>(symbol);
    };
    take(easy_init, "curl_easy_init");
    take(easy_setopt, "curl_easy_setopt");
    take(easy_perform, "curl_easy_perform");
    take(easy_cleanup, "curl_easy_cleanup");
    take(easy_getinfo, "curl_easy_getinfo");
    take(easy_reset, "curl_easy_reset");
    take(easy_pause, "curl_easy_pause");
    take(easy_strerror, "curl_easy_strerror");
    take(global_init, "curl_global_init");
    take(global_cleanup, "curl_global_cleanup");
    take(slist_append, "curl_slist_append");
    take(slist_free_all, "curl_slist_free_all");
    take(version_info, "curl_version_info");
    if (absent != nullptr) {
      dlclose(handle);
      Fail(std::string(CURL_LIBRARY) + " has no " + absent);
      return;
    }
    loaded = true;
  }

  void Fail(const std::string& in_why) {
    failure = "libcurl could not be loaded: " + in_why;
    missing.age = CURLVERSION_NOW;
    missing.version = failure.c_str();
  }
};

const CurlLibrary& Curl() {
  static const CurlLibrary library;
  return library;
}

}  // namespace

extern "C" {

CURL* curl_easy_init(void) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.easy_init() : nullptr;
}

// libcurl reads the argument by the option's number range; so does this, to
// pass it on with the same type (curl_off_t is wider than long on 32 bits).
CURLcode curl_easy_setopt(CURL* in_handle, CURLoption in_option, ...) {
  const CurlLibrary& curl = Curl();
  if (!curl.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, in_option);
  CURLcode result;
  if (in_option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl.easy_setopt(in_handle, in_option, va_arg(args, long));
  } else if (in_option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = curl.easy_setopt(in_handle, in_option, va_arg(args, void*));
  } else if (in_option < CURLOPTTYPE_OFF_T) {
    result = curl.easy_setopt(in_handle, in_option, va_arg(args, void (*)(void)));
  } else if (in_option < CURLOPTTYPE_BLOB) {
    result = curl.easy_setopt(in_handle, in_option, va_arg(args, curl_off_t));
  } else {
    result = curl.easy_setopt(in_handle, in_option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every information item is written through a pointer.
CURLcode curl_easy_getinfo(CURL* in_handle, CURLINFO in_info, ...) {
  const CurlLibrary& curl = Curl();
  if (!curl.loaded) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, in_info);
  void* target = va_arg(args, void*);
  va_end(args);
  return curl.easy_getinfo(in_handle, in_info, target);
}

CURLcode curl_easy_perform(CURL* in_handle) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.easy_perform(in_handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* in_handle) {
  const CurlLibrary& curl = Curl();
  if (curl.loaded) curl.easy_cleanup(in_handle);
}

void curl_easy_reset(CURL* in_handle) {
  const CurlLibrary& curl = Curl();
  if (curl.loaded) curl.easy_reset(in_handle);
}

CURLcode curl_easy_pause(CURL* in_handle, int in_bitmask) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.easy_pause(in_handle, in_bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode in_code) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.easy_strerror(in_code) : curl.failure.c_str();
}

CURLcode curl_global_init(long in_flags) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.global_init(in_flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void) {
  const CurlLibrary& curl = Curl();
  if (curl.loaded) curl.global_cleanup();
}

curl_slist* curl_slist_append(curl_slist* io_list, const char* in_text) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.slist_append(io_list, in_text) : nullptr;
}

void curl_slist_free_all(curl_slist* io_list) {
  const CurlLibrary& curl = Curl();
  if (curl.loaded) curl.slist_free_all(io_list);
}

curl_version_info_data* curl_version_info(CURLversion in_which) {
  const CurlLibrary& curl = Curl();
  return curl.loaded ? curl.version_info(in_which) : const_cast<curl_version_info_data*>(&curl.missing);
}

}  // extern "C"
