// The monitor this SDK brings: one JSON datagram per attempt and per call over
// UDP to a local agent, when switched on by "csm_*" profile keys or the
// "ZYL_CSM_*" variables.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/monitoring/MonitoringInterface.h"
#include "core/net/SimpleUDP.h"

namespace Zyl {
namespace Monitoring {

extern const bool DEFAULT_MONITORING_ENABLE;
extern const uint16_t DEFAULT_MONITORING_PORT;

class DefaultMonitoring : public MonitoringInterface {
 public:
  DefaultMonitoring(const std::string& clientId, const std::string& host, uint16_t port);

  void* OnRequestStarted(const std::string& serviceName, const std::string& requestName,
                         const std::shared_ptr<const Http::HttpRequest>& request) const override;
  void OnRequestSucceeded(const std::string& serviceName, const std::string& requestName,
                          const std::shared_ptr<const Http::HttpRequest>& request,
                          const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                          void* context) const override;
  void OnRequestFailed(const std::string& serviceName, const std::string& requestName,
                       const std::shared_ptr<const Http::HttpRequest>& request,
                       const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                       void* context) const override;
  void OnRequestRetry(const std::string& serviceName, const std::string& requestName,
                      const std::shared_ptr<const Http::HttpRequest>& request, void* context) const override;
  void OnFinish(const std::string& serviceName, const std::string& requestName,
                const std::shared_ptr<const Http::HttpRequest>& request, void* context) const override;

 private:
  void CollectAndSendAttemptData(const std::string& serviceName, const std::string& requestName,
                                 const std::shared_ptr<const Http::HttpRequest>& request,
                                 const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                                 void* context) const;
  void Send(const std::string& datagram) const;

  mutable std::mutex m_sendLock;  // the socket connects on its first send
  mutable Net::SimpleUDP m_udp;
  std::string m_clientId;
};

class DefaultMonitoringFactory : public MonitoringFactory {
 public:
  // None unless switched on.
  std::unique_ptr<MonitoringInterface> CreateMonitoringInstance() const override;
};

}  // namespace Monitoring
}  // namespace Zyl
