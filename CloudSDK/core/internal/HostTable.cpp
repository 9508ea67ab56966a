#include "core/internal/HostTable.h"

#include <mutex>

namespace Zyl {
namespace Internal {

namespace {

HostTable BuiltTable() {
  HostTable table;
  table.tokenServiceLabel = PLENTH_SDK_TOKEN_SERVICE_LABEL;
  table.portalLabel = PLENTH_SDK_PORTAL_LABEL;
  table.partitionDomain = PLENTH_SDK_PARTITION_DOMAIN;
  table.furtherDomainLabel = PLENTH_SDK_FURTHER_DOMAIN_LABEL;
  table.metadataIpv4Endpoint = std::string("http://") + PLENTH_SDK_METADATA_IPV4;
  table.metadataIpv6Endpoint = std::string("http://[") + PLENTH_SDK_METADATA_IPV6 + "]";
  table.containerEndpoint = std::string("http://") + PLENTH_SDK_CONTAINER_ADDRESS;
  return table;
}

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

HostTable& Table() {
  static HostTable table = BuiltTable();
  return table;
}

}  // namespace

HostTable GetHostTable() {
  std::lock_guard<std::mutex> guard(TableLock());
  return Table();
}

void SetHostTableForTesting(const HostTable& table) {
  std::lock_guard<std::mutex> guard(TableLock());
  Table() = table;
}

void RestoreHostTable() {
  std::lock_guard<std::mutex> guard(TableLock());
  Table() = BuiltTable();
}

}  // namespace Internal
}  // namespace Zyl
