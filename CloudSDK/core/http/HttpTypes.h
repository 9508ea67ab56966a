// Methods, schemes and header names of the SDK's HTTP layer.
#pragma once

#include <cstdint>

namespace Zyl {
namespace Http {

enum class HttpMethod : int32_t { GET = 0, POST = 1, DELETE = 2, PUT = 3, HEAD = 4, PATCH = 5 };

namespace HttpMethodMapper {
// "GET" for a value outside the enumeration.
const char* GetNameForHttpMethod(HttpMethod httpMethod);
}  // namespace HttpMethodMapper

enum class Scheme : int32_t { HTTP = 0, HTTPS = 1 };

namespace SchemeMapper {
// "https" for HTTPS, "http" for every other value.
const char* ToString(Scheme scheme);
// Trimmed and lower-cased; "http" is HTTP, every other text HTTPS.
Scheme FromString(const char* name);
}  // namespace SchemeMapper

extern const char DATE_HEADER[];
extern const char ZYL_DATE_HEADER[];
extern const char ZYL_SECURITY_TOKEN[];
extern const char ACCEPT_HEADER[];
extern const char ACCEPT_CHAR_SET_HEADER[];
extern const char ACCEPT_ENCODING_HEADER[];
extern const char AUTHORIZATION_HEADER[];
extern const char ZYL_AUTHORIZATION_HEADER[];
extern const char COOKIE_HEADER[];
extern const char CONTENT_LENGTH_HEADER[];
extern const char CONTENT_TYPE_HEADER[];
extern const char TRANSFER_ENCODING_HEADER[];
extern const char USER_AGENT_HEADER[];
extern const char VIA_HEADER[];
extern const char HOST_HEADER[];
extern const char VRZ_TARGET_HEADER[];
extern const char X_VRZ_EXPIRES_HEADER[];
extern const char CONTENT_MD5_HEADER[];
extern const char API_VERSION_HEADER[];
extern const char SDK_INVOCATION_ID_HEADER[];
extern const char SDK_REQUEST_HEADER[];
// A header value, not a name.
extern const char CHUNKED_VALUE[];

}  // namespace Http
}  // namespace Zyl
