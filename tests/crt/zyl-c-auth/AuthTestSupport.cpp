/*
 * Hands a JSON document to the Python signer through a temporary file and parses what it prints,
 * so that tests can compare signatures with an independent answer.
 */
#include "AuthTestSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace auth_test {

cJSON* RunReference(const std::string& input_json) {
  const char* tmp = getenv("TMPDIR");
  std::string dir = tmp != nullptr ? tmp : "/tmp";
  std::string in_path = dir + "/sigv4_case_" + std::to_string(getpid()) + ".json";
  {
    // The inner scope closes the stream, which flushes the file before the shell command reads it.
    std::ofstream out(in_path);
    out << input_json;
  }
  std::string command = std::string("python3 ") + PLENTH_PEERS_DIR + "/sigv4_ref.py < " + in_path;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return nullptr;
  }
  std::string output;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
    output.append(chunk, n);
  }
  int status = pclose(pipe);
  unlink(in_path.c_str());
  // Any non-zero status, from a failing script or a killed one, gives null rather than a parse of
  // partial output.
  if (status != 0) {
    return nullptr;
  }
  return cJSON_Parse(output.c_str());
}

cJSON* RunReference(const cJSON* input) {
  char* text = cJSON_PrintUnformatted(input);
  std::string json = text != nullptr ? text : "";
  cJSON_free(text);
  return RunReference(json);
}

std::string JsonString(const cJSON* object, const char* key) {
  // A missing key and a value that isn't a string both give an empty string.
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

}  // namespace auth_test
