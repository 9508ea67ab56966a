// The process-wide monitors, made at SDK start-up, and the notifications the
// request loop sends to all of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/monitoring/MonitoringInterface.h"

namespace Zyl {
namespace Monitoring {

using MonitoringFactoryCreateFunction = std::function<std::unique_ptr<MonitoringFactory>()>;

// The given factories' monitors in order, then the default monitor when it is
// switched on. A second call while monitors exist does nothing.
void InitMonitoring(const std::vector<MonitoringFactoryCreateFunction>& monitoringFactoryCreateFunctions);
void CleanupMonitoring();

// One context per monitor, in monitor order; empty without monitors.
std::vector<void*> OnRequestStarted(const std::string& serviceName, const std::string& requestName,
                                    const std::shared_ptr<const Http::HttpRequest>& request);
void OnRequestSucceeded(const std::string& serviceName, const std::string& requestName,
                        const std::shared_ptr<const Http::HttpRequest>& request,
                        const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                        const std::vector<void*>& contexts);
void OnRequestFailed(const std::string& serviceName, const std::string& requestName,
                     const std::shared_ptr<const Http::HttpRequest>& request, const Client::HttpReplyOutcome& outcome,
                     const CoreMetricsCollection& metrics, const std::vector<void*>& contexts);
void OnRequestRetry(const std::string& serviceName, const std::string& requestName,
                    const std::shared_ptr<const Http::HttpRequest>& request, const std::vector<void*>& contexts);
void OnFinish(const std::string& serviceName, const std::string& requestName,
              const std::shared_ptr<const Http::HttpRequest>& request, const std::vector<void*>& contexts);

}  // namespace Monitoring
}  // namespace Zyl
