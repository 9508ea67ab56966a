// Runs a reference script of tests/peers/cloud over a JSON description and
// reads its JSON answer.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "TestEnv.h"
#include "core/json/JsonSerializer.h"

namespace sdk_test {

inline Zyl::Utils::Json::JsonValue RunPeerScript(const std::string& script, const Zyl::Utils::Json::JsonValue& desc) {
  const std::string dir = plenth_test::MakeTempDir("peer");
  { std::ofstream(dir + "/in.json") << desc.View().WriteCompact(); }
  const std::string cmd = "python3 " PLENTH_PEERS_DIR "/cloud/" + script + " < " + dir + "/in.json";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return Zyl::Utils::Json::JsonValue();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return Zyl::Utils::Json::JsonValue(out);
}

}  // namespace sdk_test
