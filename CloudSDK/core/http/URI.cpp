/*
 * Parses an address text into scheme, authority, port, path segments and query, and builds text
 * from those parts again. The text constructors and assignments all run ParseURIParts, whose steps
 * each search the full text on their own. The scheme step must come before the port step: it puts
 * the scheme's default port in place, and a port written in the text then overrides it. The path
 * is held as a segment list plus a trailing-slash flag and is encoded only when rendered. The
 * query is held as raw text that is either empty or starts with "?", and the query methods rely on
 * that.
 */
#include "core/http/URI.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace Http {

const char SEPARATOR[] = "://";

namespace {

const char URI_LOG_TAG[] = "Uri";
const char kHex[] = "0123456789ABCDEF";

// The slash is absent from the set because the text is already split at slashes; one inside a
// segment becomes "%2F".
bool IsRfc3986PathByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '$' || c == '&' || c == ',' || c == ':' || c == '=' || c == '@';
}

std::string EncodeRfc3986Segment(const std::string& segment) {
  std::string out;
  out.reserve(segment.size());
  // The unsigned type matters: byte 0xC3 gives indexes 12 and 3 and so "%C3", while a negative
  // char would index outside the table.
  for (unsigned char c : segment) {
    if (IsRfc3986PathByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Adapts URLEncode to the string-in, string-out shape that RenderPath and EncodePathText call.
std::string EncodeSdkSegment(const std::string& segment) { return Utils::StringUtils::URLEncode(segment.c_str()); }

// Where the authority begins: just past the first "://", or 0.
size_t AuthorityStart(const std::string& uri) {
  const size_t sep = uri.find(SEPARATOR);
  // sizeof counts the closing null, hence the minus one: with "http" in front the separator is
  // found at 4 and the authority starts at 4 + 3 = 7.
  return sep == std::string::npos ? 0 : sep + sizeof(SEPARATOR) - 1;
}

void LogMalformed(const std::string& uri) { ZYL_LOGSTREAM_ERROR(URI_LOG_TAG, "Malformed uri: " << uri); }

template <typename Encode>
std::string EncodePathText(const std::string& path, Encode encode) {
  std::string out;
  for (const std::string& piece : Utils::StringUtils::Split(path, '/')) out += "/" + encode(piece);
  // A closing slash is taken from the original text, not from the pieces.
  if (!path.empty() && path.back() == '/') out += '/';
  return out;
}

uint16_t ReadPortDigits(const std::string& uri, size_t from) {
  // Saturates at the 32-bit limit as the standard conversion does, then keeps
  // the low 16 bits.
  unsigned long long value = 0;
  // Stops at the first non-digit, so "8080/x" reads 8080, and no digits at all gives 0. The text
  // 70000 gives 70000 - 65536 = 4464.
  for (size_t i = from; i < uri.size() && uri[i] >= '0' && uri[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(uri[i] - '0');
    // Clamping in each round also keeps the 64-bit product from overflowing, however many digits
    // follow. A clamped number ends as 65535, the low 16 bits of INT32_MAX.
    if (value > static_cast<unsigned long long>(INT32_MAX)) value = INT32_MAX;
  }
  return static_cast<uint16_t>(value & 0xFFFFu);
}

}  // namespace

// Keeps the values of one key sorted, which a plain insert would not: it would append after the
// equal keys. With "a" and "c" stored, "b" goes between them, and an equal value goes after the
// one already there.
void InsertValueOrderedParameter(QueryStringParameterCollection& queryParams, const std::string& key,
                                 const std::string& value) {
  auto range = queryParams.equal_range(key);
  auto it = range.first;
  while (it != range.second && !(value < it->second)) ++it;
  // The hint is what fixes the position among equal keys, since the container places the new entry
  // as close before it as it can.
  queryParams.emplace_hint(it, key, value);
}

URI::URI() = default;

URI::URI(const std::string& uri) { ParseURIParts(uri); }

URI::URI(const char* uri) {
  // Untraced: the SDK uses none of the driver's code, its trace included.
  if (uri == nullptr) throw std::logic_error("URI from a null text");
  ParseURIParts(uri);
}

URI& URI::operator=(const std::string& uri) {
  ParseURIParts(uri);
  return *this;
}

URI& URI::operator=(const char* uri) {
  // Untraced: as in the constructor.
  if (uri == nullptr) throw std::logic_error("URI from a null text");
  ParseURIParts(uri);
  return *this;
}

bool URI::operator==(const URI& other) const { return CompareURIParts(other); }
// The text is parsed first, so "h" equals an HTTP address with authority "h" and path "/". A text
// the constructor throws on makes the comparison throw too.
bool URI::operator==(const std::string& other) const { return CompareURIParts(URI(other)); }
bool URI::operator==(const char* other) const { return CompareURIParts(URI(other)); }
bool URI::operator!=(const URI& other) const { return !(*this == other); }
bool URI::operator!=(const std::string& other) const { return !(*this == other); }
bool URI::operator!=(const char* other) const { return !(*this == other); }

// The port follows the scheme only when it is unset or the other scheme's default: 443 becomes 80
// on a change to HTTP, while 8080 stays. A value outside the enumeration changes nothing.
void URI::SetScheme(Scheme value) {
  if (value == Scheme::HTTP) {
    if (m_port == 443 || m_port == 0) m_port = 80;
  } else if (value == Scheme::HTTPS) {
    if (m_port == 80 || m_port == 0) m_port = 443;
  } else {
    return;
  }
  m_scheme = value;
}

std::string URI::GetPath() const {
  return RenderPath([](const std::string& segment) { return segment; });
}

std::string URI::GetURLEncodedPath() const { return RenderPath(EncodeSdkSegment); }

std::string URI::GetURLEncodedPathRFC3986() const { return RenderPath(EncodeRfc3986Segment); }

// Shared by the three path getters, which differ only in the encoder. Segments "a" and "b" with
// the flag set give "/a/b/"; an empty list gives "/" whatever the flag says.
template <typename Encode>
std::string URI::RenderPath(Encode encode) const {
  if (m_pathSegments.empty()) return "/";
  std::string path;
  for (const std::string& segment : m_pathSegments) path += "/" + encode(segment);
  if (m_pathHasTrailingSlash) path += '/';
  return path;
}

void URI::SetPath(const std::string& value) {
  // Only the segments need clearing, because AddPathSegments sets the trailing-slash flag anew.
  m_pathSegments.clear();
  AddPathSegments(value);
}

void URI::AddPathSegments(const std::string& pathSegments) {
  for (std::string& piece : Utils::StringUtils::Split(pathSegments, '/')) m_pathSegments.push_back(std::move(piece));
  // The flag describes the text added last: "a/" and then "b" renders as "/a/b", and adding an
  // empty text clears it.
  m_pathHasTrailingSlash = !pathSegments.empty() && pathSegments.back() == '/';
}

std::string URI::URLEncodePath(const std::string& path) {
  std::string out = EncodePathText(path, EncodeSdkSegment);
  // EncodePathText puts a slash before each piece, so the first one is removed for a relative
  // path: "a/b" stays "a/b".
  if (!path.empty() && path.front() != '/' && !out.empty()) out.erase(0, 1);
  return out;
}

// Unlike URLEncodePath, a relative path gains a leading slash here: "a/b" becomes "/a/b". An empty
// path stays empty.
std::string URI::URLEncodePathRFC3986(const std::string& path) {
  if (path.empty()) return "";
  std::string out = EncodePathText(path, EncodeRfc3986Segment);
  return out.empty() ? "/" : out;
}

// Accepts the query with or without its "?" and stores it with one, so "a=1" and "?a=1" give the
// same result. The text is not encoded; the caller must have done that.
void URI::SetQueryString(const std::string& str) {
  if (str.empty()) {
    m_queryString.clear();
  } else if (str.front() == '?') {
    m_queryString = str;
  } else {
    m_queryString = "?" + str;
  }
}

// Dropping the first character is correct because a non-empty query starts with "?".
std::string URI::GetFormParameters() const { return m_queryString.empty() ? "" : m_queryString.substr(1); }

// Key and value are encoded here, so callers pass them raw; already encoded text would be encoded
// twice. Adding a=1 and then b=2 to an empty query gives "?a=1&b=2".
void URI::AddQueryStringParameter(const char* key, const std::string& value) {
  m_queryString += m_queryString.empty() ? "?" : "&";
  m_queryString += Utils::StringUtils::URLEncode(key) + "=" + Utils::StringUtils::URLEncode(value.c_str());
}

void URI::AddQueryStringParameter(const std::map<std::string, std::string>& queryStringPairs) {
  for (const auto& pair : queryStringPairs) AddQueryStringParameter(pair.first.c_str(), pair.second);
}

QueryStringParameterCollection URI::GetQueryStringParameters(bool decode) const {
  QueryStringParameterCollection params;
  // Covers both the empty query and a lone "?".
  if (m_queryString.size() < 2) return params;
  size_t pos = 1;
  while (pos < m_queryString.size()) {
    size_t end = m_queryString.find('&', pos);
    if (end == std::string::npos) end = m_queryString.size();
    const std::string pair = m_queryString.substr(pos, end - pos);
    // Only the first "=" separates, so "a=b=c" gives name "a" and value "b=c". A piece without one
    // becomes a name with an empty value.
    const size_t eq = pair.find('=');
    std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    // Decoding has to follow the splitting, or an encoded "&" or "=" inside a value would be taken
    // for a separator.
    if (decode) {
      name = Utils::StringUtils::URLDecode(name.c_str());
      value = Utils::StringUtils::URLDecode(value.c_str());
    }
    InsertValueOrderedParameter(params, name, value);
    pos = end + 1;
  }
  return params;
}

// Sorts the parameters by name and then by value: "?b=2&a=1&a=0" becomes "?a=0&a=1&b=2". A query
// without any "=" is left as it is.
void URI::CanonicalizeQueryString() {
  if (m_queryString.find('=') == std::string::npos) return;
  std::string canonical = "?";
  bool first = true;
  // Taken undecoded, so the encoding already in the query is written back unchanged. A bare name
  // gains an "=": "?b=1&a" becomes "?a=&b=1".
  for (const auto& param : GetQueryStringParameters(false)) {
    if (!first) canonical += '&';
    first = false;
    canonical += param.first.c_str();
    canonical += '=';
    canonical += param.second.c_str();
  }
  m_queryString = canonical;
}

std::string URI::GetURIString(bool includeQueryString) const {
  std::string uri = SchemeMapper::ToString(m_scheme);
  uri += SEPARATOR;
  uri += m_authority;
  const bool defaultPort = (m_scheme == Scheme::HTTP && m_port == 80) || (m_scheme == Scheme::HTTPS && m_port == 443);
  if (!defaultPort) uri += ":" + std::to_string(m_port);
  // An empty segment list adds nothing, although the getter itself would return "/".
  if (!m_pathSegments.empty()) uri += GetURLEncodedPathRFC3986();
  if (includeQueryString) uri += m_queryString;
  return uri;
}

// Paths are compared in their unencoded rendering, so "/a" and "/a/" differ. The query is compared
// as text, so the same parameters in another order are unequal unless both sides were
// canonicalized.
bool URI::CompareURIParts(const URI& other) const {
  return m_scheme == other.m_scheme && m_authority == other.m_authority && GetPath() == other.GetPath() &&
         m_queryString == other.m_queryString;
}

void URI::ParseURIParts(const std::string& uri) {
  ExtractAndSetScheme(uri);
  ExtractAndSetAuthority(uri);
  ExtractAndSetPort(uri);
  ExtractAndSetPath(uri);
  ExtractAndSetQueryString(uri);
}

void URI::ExtractAndSetScheme(const std::string& uri) {
  const size_t sep = uri.find(SEPARATOR);
  if (sep == std::string::npos) {
    // A text without a separator is taken as HTTP, whereas an unknown scheme name before a
    // separator becomes HTTPS through FromString.
    SetScheme(Scheme::HTTP);
  } else {
    SetScheme(SchemeMapper::FromString(uri.substr(0, sep).c_str()));
  }
}

void URI::ExtractAndSetAuthority(const std::string& uri) {
  const size_t start = AuthorityStart(uri);
  // A bracketed IPv6 address contains colons, so it ends at "]" and not at the first colon; the
  // brackets stay in the authority. at() throws std::out_of_range when the text ends where the
  // authority should begin.
  if (uri.at(start) == '[') {
    const size_t close = uri.find(']', start);
    if (close == std::string::npos) {
      LogMalformed(uri);
      m_authority = uri.substr(start);
    } else {
      m_authority = uri.substr(start, close - start + 1);
    }
    return;
  }
  const size_t end = uri.find_first_of(":/?", start);
  m_authority = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void URI::ExtractAndSetPort(const std::string& uri) {
  const size_t start = AuthorityStart(uri);
  size_t search = start;
  // Starting the search at the closing bracket skips the colons inside an IPv6 address: for
  // "[::1]:8080" the colon found is the one before 8080.
  if (uri.at(start) == '[') {
    const size_t close = uri.find(']', start);
    if (close == std::string::npos) {
      LogMalformed(uri);
    } else {
      search = close;
    }
  }
  const size_t colon = uri.find(':', search);
  // With no port in the text, the one SetScheme left in place stands.
  if (colon == std::string::npos) return;
  const size_t slash = uri.find('/', search);
  const size_t question = uri.find('?', search);
  // A colon after the first slash or question mark belongs to the path or query, as in "h/a:b",
  // and is not a port.
  if ((slash != std::string::npos && slash < colon) || (question != std::string::npos && question < colon)) return;
  m_port = ReadPortDigits(uri, colon + 1);
}

void URI::ExtractAndSetPath(const std::string& uri) {
  const size_t start = AuthorityStart(uri);
  size_t end = uri.find('?');
  if (end == std::string::npos) end = uri.size();
  std::string path = "/";
  if (end > start) {
    const size_t slash = uri.find('/', start);
    // A slash inside the query is not a path: "h?x=/a" keeps the default "/". The segments are
    // stored as written, without decoding.
    if (slash != std::string::npos && slash < end) path = uri.substr(slash, end - slash);
  }
  SetPath(path);
}

void URI::ExtractAndSetQueryString(const std::string& uri) {
  const size_t question = uri.find('?');
  // The "?" is included in the copy, as the other query methods expect.
  if (question != std::string::npos) m_queryString = uri.substr(question);
}

}  // namespace Http
}  // namespace Zyl
