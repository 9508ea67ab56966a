#include "core/internal/HostTable.h"

#include <mutex>

#include "core/utils/HashingUtils.h"

namespace Zyl {
namespace Internal {

namespace {

HostTable BuiltTable() {
  HostTable table;
  table.tokenServiceLabel = PLENTH_SDK_TOKEN_SERVICE_LABEL;
  table.portalLabel = PLENTH_SDK_PORTAL_LABEL;
  table.partitionDomain = PLENTH_SDK_PARTITION_DOMAIN;
  table.furtherDomainLabel = PLENTH_SDK_FURTHER_DOMAIN_LABEL;
  table.serverlessServiceLabel = PLENTH_SDK_SERVERLESS_SERVICE_LABEL;
  table.dualStackLabel = PLENTH_SDK_DUAL_STACK_LABEL;
  table.isoPartitionDomain = PLENTH_SDK_ISO_PARTITION_DOMAIN;
  table.isobPartitionDomain = PLENTH_SDK_ISOB_PARTITION_DOMAIN;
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

std::string ComposeRegionalHost(const std::string& serviceLabel, const std::string& region) {
  static const int CN_NORTH_1_HASH = Utils::HashingUtils::HashString("cn-north-1");
  static const int CN_NORTHWEST_1_HASH = Utils::HashingUtils::HashString("cn-northwest-1");
  const HostTable table = GetHostTable();
  if (!table.regionalAuthorityForTesting.empty()) return table.regionalAuthorityForTesting;
  std::string host = serviceLabel + "." + region + "." + table.partitionDomain;
  const int hash = Utils::HashingUtils::HashString(region.c_str());
  if (hash == CN_NORTH_1_HASH || hash == CN_NORTHWEST_1_HASH) host += "." + table.furtherDomainLabel;
  return host;
}

}  // namespace Internal
}  // namespace Zyl
