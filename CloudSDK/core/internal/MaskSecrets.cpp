#include "core/internal/MaskSecrets.h"

namespace Zyl {
namespace Internal {

namespace {

const char* const SECRET_KEYS[] = {"SecretAccessKey", "SessionToken", "secretAccessKey", "sessionToken",
                                   "accessToken"};
const char MASK[] = "*****";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Masks the value whose key ends just before pos; returns where to go on.
size_t MaskValueAfter(std::string& text, size_t pos) {
  if (pos < text.size() && text[pos] == '"') ++pos;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos >= text.size() || (text[pos] != ':' && text[pos] != '=')) return pos;
  ++pos;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size()) return pos;
  size_t begin = pos;
  size_t end = pos;
  if (text[pos] == '"') {
    begin = ++end;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
    if (end > text.size()) end = text.size();
  } else {
    while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != '\n' && text[end] != '\r') ++end;
  }
  text.replace(begin, end - begin, MASK);
  return begin + sizeof(MASK) - 1;
}

}  // namespace

std::string MaskSecretValues(const std::string& text) {
  std::string masked = text;
  for (const char* key : SECRET_KEYS) {
    const std::string name(key);
    size_t pos = 0;
    while ((pos = masked.find(name, pos)) != std::string::npos) {
      pos = MaskValueAfter(masked, pos + name.size());
    }
  }
  return masked;
}

}  // namespace Internal
}  // namespace Zyl
