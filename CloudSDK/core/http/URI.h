// The parsed form of a request address, and the canonical path and query
// forms that request signing hashes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/http/HttpTypes.h"

namespace Zyl {
namespace Http {

extern const char SEPARATOR[];

using QueryStringParameterCollection = std::multimap<std::string, std::string>;

// Values under one name stay in ascending byte order; an equal value goes
// after its equals.
void InsertValueOrderedParameter(QueryStringParameterCollection& queryParams, const std::string& key,
                                 const std::string& value);

class URI {
 public:
  URI();
  // An empty text, or nothing after "://", throws std::out_of_range; a null
  // C string throws std::logic_error.
  URI(const std::string&);
  URI(const char*);

  // Parses over the existing fields: a query string or an explicit port the
  // text does not give survives.
  URI& operator=(const std::string&);
  URI& operator=(const char*);

  bool operator==(const URI&) const;
  bool operator==(const std::string&) const;
  bool operator==(const char*) const;
  bool operator!=(const URI&) const;
  bool operator!=(const std::string&) const;
  bool operator!=(const char*) const;

  Scheme GetScheme() const { return m_scheme; }
  // Moves a default port (0, 80, 443) to the new scheme's default.
  void SetScheme(Scheme value);
  const std::string& GetAuthority() const { return m_authority; }
  void SetAuthority(const std::string& value) { m_authority = value; }
  uint16_t GetPort() const { return m_port; }
  void SetPort(uint16_t value) { m_port = value; }

  std::string GetPath() const;
  std::string GetURLEncodedPath() const;
  std::string GetURLEncodedPathRFC3986() const;
  void SetPath(const std::string& value);
  const std::vector<std::string>& GetPathSegments() const { return m_pathSegments; }
  // Appends the text's non-empty pieces; the trailing-slash flag follows the
  // text's last character.
  void AddPathSegments(const std::string& pathSegments);

  const std::string& GetQueryString() const { return m_queryString; }
  void SetQueryString(const std::string& str);
  std::string GetFormParameters() const;
  // Sorted by name, then by value, both in byte order; left alone when it
  // holds no '='.
  void CanonicalizeQueryString();
  QueryStringParameterCollection GetQueryStringParameters(bool decode = true) const;
  void AddQueryStringParameter(const char* key, const std::string& value);
  void AddQueryStringParameter(const std::map<std::string, std::string>& queryStringPairs);

  std::string GetURIString(bool includeQueryString = true) const;
  // Scheme, authority, path and query; the port takes no part.
  bool CompareURIParts(const URI& other) const;

  // Each piece between slashes encoded; a relative path stays relative.
  static std::string URLEncodePath(const std::string& path);
  // Like URLEncodePath, but keeps "$&,:=@" and always begins with '/'.
  static std::string URLEncodePathRFC3986(const std::string& path);

 private:
  template <typename Encode>
  std::string RenderPath(Encode encode) const;
  void ParseURIParts(const std::string& uri);
  void ExtractAndSetScheme(const std::string& uri);
  void ExtractAndSetAuthority(const std::string& uri);
  void ExtractAndSetPort(const std::string& uri);
  void ExtractAndSetPath(const std::string& uri);
  void ExtractAndSetQueryString(const std::string& uri);

  Scheme m_scheme = Scheme::HTTP;
  std::string m_authority;
  uint16_t m_port = 80;
  std::vector<std::string> m_pathSegments;
  bool m_pathHasTrailingSlash = false;
  std::string m_queryString;
};

}  // namespace Http
}  // namespace Zyl
