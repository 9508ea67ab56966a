// Arbitrary bytes into the readers of credential documents: the first byte
// chooses the instance, container, process, token-cache, web-identity or
// portal reader, the zone-to-region rule or the secret mask.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/auth/InstanceCredentialsProviders.h"
#include "core/auth/ProcessCredentialsProvider.h"
#include "core/auth/TokenCredentialsProviders.h"
#include "core/internal/CredentialsClients.h"
#include "core/internal/MaskSecrets.h"
#include "core/internal/ZYLHttpResourceClient.h"

namespace {

// The process id in the name keeps fuzzing processes that run side by side from overwriting each
// other's file.
std::string TokenCachePath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/sdk_token_cache_fuzz." + std::to_string(getpid()) + ".json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Zyl::Auth::ZYLCredentials credentials;
  // The remainder runs from 0 to 7 and 7 has no label of its own, so a first byte of 15 goes to
  // the secret mask and one of 11 to the token cache.
  switch (data[0] % 8) {
    case 0: Zyl::Config::NodexInstanceProfileConfigLoader::ParseDocument(text, &credentials); break;
    case 1: Zyl::Auth::TaskRoleCredentialsProvider::ParseDocument(text, &credentials); break;
    case 2: Zyl::Auth::ParseProcessCredentials("fuzz", text); break;
    case 3: {
      // Path and provider are built once per process, on the first input that gets here. Only the
      // file changes: "wb" truncates it, so a short input never keeps the tail of a longer one.
      static const std::string path = TokenCachePath();
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) return 0;
      std::fwrite(text.data(), 1, text.size(), f);
      // Closing flushes the buffered bytes; the reader opens the file by path and could otherwise
      // see it incomplete.
      std::fclose(f);
      static Zyl::Auth::SSOCredentialsProvider provider("fuzz");
      provider.LoadAccessTokenFile(path);
      break;
    }
    case 4: Zyl::Internal::STSCredentialsClient::ParseReply(text); break;
    case 5: Zyl::Internal::SSOCredentialsClient::ParseReply(text); break;
    case 6: {
      const std::string region = Zyl::Internal::RegionFromAvailabilityZone(text);
      // Besides not crashing, the zone rule must return a prefix of its input: "us-west-2" passes
      // for "us-west-2a", and so does an empty region.
      if (region.size() > text.size() || text.compare(0, region.size(), region) != 0) std::abort();
      break;
    }
    default: Zyl::Internal::MaskSecretValues(text); break;
  }
  return 0;
}
