// The functions libcurl calls during one transfer of the curl client, with
// the two context records MakeRequest builds for them. Internal to the HTTP
// layer; the tests drive them directly.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void CURL;

namespace Zyl {
namespace Utils {
namespace RateLimits {
class RateLimiterInterface;
}  // namespace RateLimits
}  // namespace Utils

namespace Http {

class CurlHttpClient;
class HttpRequest;
class HttpResponse;

struct CurlWriteCallbackContext {
  const CurlHttpClient* m_client;
  HttpRequest* m_request;
  HttpResponse* m_response;
  Utils::RateLimits::RateLimiterInterface* m_rateLimiter;
  int64_t m_numBytesResponseReceived;
};

struct CurlReadCallbackContext {
  const CurlHttpClient* m_client;
  CURL* m_curlHandle;
  Utils::RateLimits::RateLimiterInterface* m_rateLimiter;
  HttpRequest* m_request;
};

// The wait bounds of one transfer, checked at each progress call: the request
// time-out counts from the last byte moved either way, the calling thread's
// deadline (core/utils/threading/Deadline.h) from nothing.
struct CurlTransferWatch {
  CurlReadCallbackContext* m_eventStream;  // null unless the body streams events
  int64_t m_stallMs;                       // 0: no stall check
  int64_t m_lastBytes;
  int64_t m_lastChangeMs;
  bool m_stalled;
  bool m_deadlineHit;
};

size_t WriteData(char* ptr, size_t size, size_t nmemb, void* userdata);
size_t WriteHeader(char* ptr, size_t size, size_t nmemb, void* userdata);
size_t ReadBody(char* ptr, size_t size, size_t nmemb, void* userdata);
int SeekBody(void* userdata, int64_t offset, int origin);
int CurlProgressCallback(void* userdata, int64_t, int64_t, int64_t, int64_t);
// userdata is a CurlTransferWatch; non-zero aborts the transfer.
int CurlTransferWatchCallback(void* userdata, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
int CurlDebugCallback(CURL* handle, int type, char* data, size_t size, void* userptr);
const char* CurlInfoTypeToString(int type);

}  // namespace Http
}  // namespace Zyl
