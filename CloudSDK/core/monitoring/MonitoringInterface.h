// Client-side monitoring: the monitor and factory interfaces, the metrics a
// call hands them, and the HTTP client's metric names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/client/RetryStrategy.h"

namespace Zyl {
namespace Http {
class HttpRequest;
}  // namespace Http

namespace Monitoring {

enum class HttpClientMetricsType {
  DestinationIp = 0,
  AcquireConnectionLatency,
  ConnectionReused,
  ConnectLatency,
  RequestLatency,
  DnsLatency,
  TcpLatency,
  SslLatency,
  Unknown
};

struct CoreMetricsCollection {
  std::map<std::string, int64_t> httpClientMetrics;
};

class MonitoringInterface {
 public:
  virtual ~MonitoringInterface() = default;
  // The returned context comes back in every later notification of the call.
  virtual void* OnRequestStarted(const std::string& serviceName, const std::string& requestName,
                                 const std::shared_ptr<const Http::HttpRequest>& request) const = 0;
  virtual void OnRequestSucceeded(const std::string& serviceName, const std::string& requestName,
                                  const std::shared_ptr<const Http::HttpRequest>& request,
                                  const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                                  void* context) const = 0;
  virtual void OnRequestFailed(const std::string& serviceName, const std::string& requestName,
                               const std::shared_ptr<const Http::HttpRequest>& request,
                               const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                               void* context) const = 0;
  virtual void OnRequestRetry(const std::string& serviceName, const std::string& requestName,
                              const std::shared_ptr<const Http::HttpRequest>& request, void* context) const = 0;
  virtual void OnFinish(const std::string& serviceName, const std::string& requestName,
                        const std::shared_ptr<const Http::HttpRequest>& request, void* context) const = 0;
};

class MonitoringFactory {
 public:
  virtual ~MonitoringFactory() = default;
  virtual std::unique_ptr<MonitoringInterface> CreateMonitoringInstance() const = 0;
};

const char* GetHttpClientMetricNameByType(HttpClientMetricsType type);
HttpClientMetricsType GetHttpClientMetricTypeByName(const std::string& name);

}  // namespace Monitoring
}  // namespace Zyl
