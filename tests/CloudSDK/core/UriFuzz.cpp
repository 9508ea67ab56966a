// Any text as a URI: parsing may only throw the out-of-range error of an
// empty authority; rendering, both path rules and the canonical query never
// fail, and canonicalising twice changes nothing more (a zero byte cuts names
// and values, which may reorder them, so such texts are left out of that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/http/URI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Zyl::Http::URI uri;
  try {
    uri = Zyl::Http::URI(text);
  } catch (const std::out_of_range&) {
    return 0;
  }
  (void)uri.GetURIString(true);
  (void)uri.GetURLEncodedPath();
  (void)uri.GetURLEncodedPathRFC3986();
  (void)Zyl::Http::URI::URLEncodePath(text);
  (void)Zyl::Http::URI::URLEncodePathRFC3986(text);
  (void)uri.GetQueryStringParameters(true);
  const bool hasZeroByte = uri.GetQueryString().find('\0') != std::string::npos;
  uri.CanonicalizeQueryString();
  const std::string once = uri.GetQueryString();
  uri.CanonicalizeQueryString();
  if (!hasZeroByte && uri.GetQueryString() != once) std::abort();
  return 0;
}
