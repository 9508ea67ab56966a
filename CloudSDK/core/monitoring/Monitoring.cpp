#include <cstdlib>
#include <memory>
#include <vector>

#include "core/config/ConfigAndCredentialsCacheManager.h"
#include "core/http/HttpRequest.h"
#include "core/http/HttpResponse.h"
#include "core/json/JsonSerializer.h"
#include "core/monitoring/DefaultMonitoring.h"
#include "core/monitoring/MonitoringManager.h"
#include "core/platform/FileSystem.h"
#include "core/utils/DateTime.h"
#include "core/utils/HashingUtils.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Monitoring {

const bool DEFAULT_MONITORING_ENABLE = false;
const uint16_t DEFAULT_MONITORING_PORT = 31000;

namespace {

const char TAG[] = "DefaultMonitoringAllocTag";
const char* const kMetricNames[] = {"DestinationIp", "AcquireConnectionLatency", "ConnectionReused",
                                    "ConnectLatency", "RequestLatency", "DnsLatency",
                                    "TcpLatency", "SslLatency", "Unknown"};

std::vector<std::unique_ptr<MonitoringInterface>>* s_monitors = nullptr;

struct MonitoringCallContext {
  Utils::DateTime apiCallStartTime;
  Utils::DateTime attemptStartTime;
  int32_t retryCount = 0;
  bool lastAttemptSucceeded = false;
  bool lastErrorRetryable = false;
  // The outcome reported last: the request loop's own, which it keeps alive
  // until OnFinish. Null until the first report.
  const Client::HttpReplyOutcome* lastOutcome = nullptr;
};

struct ContextDelete {
  void operator()(MonitoringCallContext* context) const { Delete(context); }
};

// The reply's status on success, the error's response code on failure (-1
// when no request was made).
int StatusCode(const Client::HttpReplyOutcome& outcome) {
  if (outcome.Succeeded())
    return outcome.GetResultRef() ? static_cast<int>(outcome.GetResultRef()->GetResponseCode()) : -1;
  return static_cast<int>(outcome.GetErrorRef().GetResponseCode());
}

std::string Cut(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, n) : text; }

std::string RequestHeader(const Http::HttpRequest& request, const char* name) {
  return request.HasHeader(name) ? request.GetHeaderValue(name) : std::string();
}

}  // namespace

const char* GetHttpClientMetricNameByType(HttpClientMetricsType type) {
  const int index = static_cast<int>(type);
  if (index < 0 || index > static_cast<int>(HttpClientMetricsType::Unknown)) return "Unknown";
  return kMetricNames[index];
}

HttpClientMetricsType GetHttpClientMetricTypeByName(const std::string& name) {
  static const std::map<int, HttpClientMetricsType> byHash = [] {
    std::map<int, HttpClientMetricsType> table;
    for (int i = 0; i < static_cast<int>(HttpClientMetricsType::Unknown); ++i) {
      table.emplace(Utils::HashingUtils::HashString(kMetricNames[i]), static_cast<HttpClientMetricsType>(i));
    }
    return table;
  }();
  auto found = byHash.find(Utils::HashingUtils::HashString(name.c_str()));
  return found == byHash.end() ? HttpClientMetricsType::Unknown : found->second;
}

void InitMonitoring(const std::vector<MonitoringFactoryCreateFunction>& monitoringFactoryCreateFunctions) {
  if (s_monitors) return;
  // The list, the factories and the monitors are owned through
  // std::unique_ptr, as the factories' interface hands them over; no custom
  // memory system is ever active (ZylMemory.h), so the SDK's allocation under
  // "MonitoringAllocTag" would be the same heap block.
  auto* monitors = new std::vector<std::unique_ptr<MonitoringInterface>>();
  for (const auto& create : monitoringFactoryCreateFunctions) {
    std::unique_ptr<MonitoringFactory> factory = create ? create() : nullptr;
    if (!factory) continue;
    std::unique_ptr<MonitoringInterface> monitor = factory->CreateMonitoringInstance();
    if (monitor) monitors->push_back(std::move(monitor));
  }
  std::unique_ptr<MonitoringInterface> defaultMonitor = DefaultMonitoringFactory().CreateMonitoringInstance();
  if (defaultMonitor) monitors->push_back(std::move(defaultMonitor));
  s_monitors = monitors;
}

void CleanupMonitoring() {
  if (!s_monitors) return;
  auto* monitors = s_monitors;
  s_monitors = nullptr;
  delete monitors;
}

std::vector<void*> OnRequestStarted(const std::string& serviceName, const std::string& requestName,
                                    const std::shared_ptr<const Http::HttpRequest>& request) {
  std::vector<void*> contexts;
  if (!s_monitors) return contexts;
  for (const auto& monitor : *s_monitors) contexts.push_back(monitor->OnRequestStarted(serviceName, requestName, request));
  return contexts;
}

void OnRequestSucceeded(const std::string& serviceName, const std::string& requestName,
                        const std::shared_ptr<const Http::HttpRequest>& request,
                        const Client::HttpReplyOutcome& outcome, const CoreMetricsCollection& metrics,
                        const std::vector<void*>& contexts) {
  if (!s_monitors) return;
  for (size_t i = 0; i < s_monitors->size() && i < contexts.size(); ++i)
    (*s_monitors)[i]->OnRequestSucceeded(serviceName, requestName, request, outcome, metrics, contexts[i]);
}

void OnRequestFailed(const std::string& serviceName, const std::string& requestName,
                     const std::shared_ptr<const Http::HttpRequest>& request, const Client::HttpReplyOutcome& outcome,
                     const CoreMetricsCollection& metrics, const std::vector<void*>& contexts) {
  if (!s_monitors) return;
  for (size_t i = 0; i < s_monitors->size() && i < contexts.size(); ++i)
    (*s_monitors)[i]->OnRequestFailed(serviceName, requestName, request, outcome, metrics, contexts[i]);
}

void OnRequestRetry(const std::string& serviceName, const std::string& requestName,
                    const std::shared_ptr<const Http::HttpRequest>& request, const std::vector<void*>& contexts) {
  if (!s_monitors) return;
  for (size_t i = 0; i < s_monitors->size() && i < contexts.size(); ++i)
    (*s_monitors)[i]->OnRequestRetry(serviceName, requestName, request, contexts[i]);
}

void OnFinish(const std::string& serviceName, const std::string& requestName,
              const std::shared_ptr<const Http::HttpRequest>& request, const std::vector<void*>& contexts) {
  if (!s_monitors) return;
  for (size_t i = 0; i < s_monitors->size() && i < contexts.size(); ++i)
    (*s_monitors)[i]->OnFinish(serviceName, requestName, request, contexts[i]);
}

std::unique_ptr<MonitoringInterface> DefaultMonitoringFactory::CreateMonitoringInstance() const {
  bool enabled = DEFAULT_MONITORING_ENABLE;
  std::string clientId;
  std::string host = "127.0.0.1";
  uint16_t port = DEFAULT_MONITORING_PORT;
  auto take = [&](const char* key, const std::string& value, const char* source) {
    if (value.empty()) return;
    ZYL_LOGSTREAM_DEBUG(TAG, "Resolved " << key << " from " << source << ": " << value);
    const std::string k = key;
    if (k.find("enabled") != std::string::npos || k.find("ENABLED") != std::string::npos) {
      enabled = Utils::StringUtils::CaselessCompare(value.c_str(), "true");
    } else if (k.find("client_id") != std::string::npos || k.find("CLIENT_ID") != std::string::npos) {
      clientId = value;
    } else if (k.find("host") != std::string::npos || k.find("HOST") != std::string::npos) {
      host = value;
    } else {
      port = static_cast<uint16_t>(Utils::StringUtils::ConvertToInt32(value.c_str()));
    }
  };
  for (const char* key : {"csm_enabled", "csm_client_id", "csm_host", "csm_port"})
    take(key, Config::GetCachedConfigValue(key), "profile config");
  for (const char* key : {"ZYL_CSM_ENABLED", "ZYL_CSM_CLIENT_ID", "ZYL_CSM_HOST", "ZYL_CSM_PORT"})
    take(key, Environment::GetEnv(key), "environment");
  if (!enabled) return nullptr;
  return std::unique_ptr<MonitoringInterface>(new DefaultMonitoring(clientId, host, port));
}

DefaultMonitoring::DefaultMonitoring(const std::string& clientId, const std::string& host, uint16_t port)
    : m_udp(host.c_str(), port, 8192, 8192, true), m_clientId(clientId) {}

void DefaultMonitoring::Send(const std::string& datagram) const {
  std::lock_guard<std::mutex> lock(m_sendLock);
  m_udp.SendData(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
}

void* DefaultMonitoring::OnRequestStarted(const std::string& serviceName, const std::string& requestName,
                                          const std::shared_ptr<const Http::HttpRequest>&) const {
  ZYL_LOGSTREAM_DEBUG(TAG, "OnRequestStart, service: " << serviceName << ", request: " << requestName);
  auto* context = NewObject<MonitoringCallContext>(TAG);
  if (context == nullptr) return nullptr;
  context->apiCallStartTime = Utils::DateTime::Now();
  context->attemptStartTime = context->apiCallStartTime;
  return context;
}

void DefaultMonitoring::OnRequestRetry(const std::string& serviceName, const std::string& requestName,
                                       const std::shared_ptr<const Http::HttpRequest>&, void* context) const {
  ZYL_LOGSTREAM_DEBUG(TAG, "OnRequestRetry, service: " << serviceName << ", request: " << requestName);
  auto* call = static_cast<MonitoringCallContext*>(context);
  if (call == nullptr) return;
  call->retryCount++;
  call->attemptStartTime = Utils::DateTime::Now();
}

void DefaultMonitoring::OnRequestSucceeded(const std::string& serviceName, const std::string& requestName,
                                           const std::shared_ptr<const Http::HttpRequest>& request,
                                           const Client::HttpReplyOutcome& outcome,
                                           const CoreMetricsCollection& metrics, void* context) const {
  ZYL_LOGSTREAM_DEBUG(TAG, "OnRequestSucceeded, service: " << serviceName << ", request: " << requestName);
  CollectAndSendAttemptData(serviceName, requestName, request, outcome, metrics, context);
}

void DefaultMonitoring::OnRequestFailed(const std::string& serviceName, const std::string& requestName,
                                        const std::shared_ptr<const Http::HttpRequest>& request,
                                        const Client::HttpReplyOutcome& outcome,
                                        const CoreMetricsCollection& metrics, void* context) const {
  ZYL_LOGSTREAM_DEBUG(TAG, "OnRequestFailed, service: " << serviceName << ", request: " << requestName);
  CollectAndSendAttemptData(serviceName, requestName, request, outcome, metrics, context);
}

void DefaultMonitoring::CollectAndSendAttemptData(const std::string& serviceName, const std::string& requestName,
                                                  const std::shared_ptr<const Http::HttpRequest>& request,
                                                  const Client::HttpReplyOutcome& outcome,
                                                  const CoreMetricsCollection& metrics, void* context) const {
  auto* call = static_cast<MonitoringCallContext*>(context);
  if (call == nullptr) return;
  call->lastOutcome = &outcome;
  call->lastAttemptSucceeded = outcome.Succeeded();
  call->lastErrorRetryable = !outcome.Succeeded() && outcome.GetErrorRef().ShouldRetry();
  const Http::HeaderValueCollection replyHeaders = outcome.Succeeded() && outcome.GetResultRef()
                                                       ? outcome.GetResultRef()->GetHeaders()
                                                       : outcome.GetErrorRef().GetResponseHeaders();

  const int64_t now = Utils::DateTime::Now().Millis();
  Utils::Json::JsonValue json;
  json.WithString("Type", "ApiCallAttempt")
      .WithString("Service", serviceName)
      .WithString("Api", requestName)
      .WithString("ClientId", Cut(m_clientId, 256))
      .WithInt64("Timestamp", call->attemptStartTime.Millis())
      .WithInteger("Version", 1)
      .WithString("UserAgent", Cut(RequestHeader(*request, "user-agent"), 256))
      .WithString("Fqdn", request->GetUri().GetAuthority())
      .WithInt64("AttemptLatency", now - call->attemptStartTime.Millis());
  // The session token stays out of the datagram: it travels in clear.
  if (!request->GetSigningRegion().empty()) json.WithString("Region", request->GetSigningRegion());
  if (!request->GetSigningAccessKey().empty()) json.WithString("AccessKey", request->GetSigningAccessKey());
  for (const auto& pair : {std::make_pair("XVrznRequestId", "x-vrzn-requestid"),
                           std::make_pair("XVrzRequestId", "x-vrz-request-id"),
                           std::make_pair("XVrzId2", "x-vrz-id-2")}) {
    auto found = replyHeaders.find(pair.second);
    if (found != replyHeaders.end()) json.WithString(pair.first, found->second);
  }
  if (!outcome.Succeeded()) {
    const Client::CoreError& error = outcome.GetErrorRef();
    if (!error.GetExceptionName().empty()) {
      json.WithString("ZylException", error.GetExceptionName());
      json.WithString("ZylExceptionMessage", Cut(error.GetMessage(), 512));
    } else {
      json.WithString("SdkExceptionMessage", Cut(error.GetMessage(), 512));
    }
  }
  json.WithInteger("HttpStatusCode", StatusCode(outcome));
  for (const char* name : {"AcquireConnectionLatency", "ConnectionReused", "ConnectLatency", "DestinationIp",
                           "DnsLatency", "RequestLatency", "SslLatency", "TcpLatency"}) {
    auto found = metrics.httpClientMetrics.find(name);
    if (found != metrics.httpClientMetrics.end()) json.WithInt64(name, found->second);
  }
  ZYL_LOGSTREAM_DEBUG(TAG, "Send Attempt Metrics: \n" << json.View().WriteReadable());
  Send(json.View().WriteCompact());
}

void DefaultMonitoring::OnFinish(const std::string& serviceName, const std::string& requestName,
                                 const std::shared_ptr<const Http::HttpRequest>& request, void* context) const {
  ZYL_LOGSTREAM_DEBUG(TAG, "OnRequestFinish, service: " << serviceName << ", request: " << requestName);
  auto* call = static_cast<MonitoringCallContext*>(context);
  if (call == nullptr) return;
  // Freed through the SDK memory system once the datagram is out, also when
  // sending throws.
  const std::unique_ptr<MonitoringCallContext, ContextDelete> owned(call);
  const Client::HttpReplyOutcome* last = call->lastOutcome;
  Utils::Json::JsonValue json;
  json.WithString("Type", "ApiCall")
      .WithString("Service", serviceName)
      .WithString("Api", requestName)
      .WithString("ClientId", Cut(m_clientId, 256))
      .WithInt64("Timestamp", call->apiCallStartTime.Millis())
      .WithInteger("Version", 1)
      .WithString("UserAgent", Cut(RequestHeader(*request, "user-agent"), 256))
      .WithInteger("AttemptCount", call->retryCount + 1)
      .WithInt64("Latency", Utils::DateTime::Now().Millis() - call->apiCallStartTime.Millis())
      .WithInteger("MaxRetriesExceeded", last && !call->lastAttemptSucceeded && call->lastErrorRetryable);
  if (!request->GetSigningRegion().empty()) json.WithString("Region", request->GetSigningRegion());
  if (last && !call->lastAttemptSucceeded) {
    const Client::CoreError& error = last->GetErrorRef();
    if (!error.GetExceptionName().empty()) {
      json.WithString("FinalZylException", error.GetExceptionName());
      json.WithString("FinalZylExceptionMessage", Cut(error.GetMessage(), 512));
    } else {
      json.WithString("FinalSdkExceptionMessage", Cut(error.GetMessage(), 512));
    }
  }
  json.WithInteger("FinalHttpStatusCode", last ? StatusCode(*last) : -1);
  const std::string datagram = json.View().WriteCompact();
  Send(datagram);
  ZYL_LOGSTREAM_DEBUG(TAG, "Send API Metrics: \n" << json.View().WriteReadable());
}

}  // namespace Monitoring
}  // namespace Zyl
