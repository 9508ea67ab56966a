/*
 * Makes reproducible inputs and gets reference answers for them from Python. Inputs travel as one
 * hex line each in a temporary file whose path is the script's first argument, so bytes such as
 * newlines or zeros survive; the answers come back as lines of the command's output.
 */
#include "PeerTools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "TestEnv.h"

namespace crt_peer {

std::string ToHex(const uint8_t* bytes, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Takes two digits per byte; a last unpaired digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::vector<std::string> RandomInputs(const std::vector<size_t>& lengths, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t len : lengths) {
    std::string s(len, '\0');
    for (char& c : s) {
      c = static_cast<char>(rng() & 0xFF);
    }
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> PythonPerLine(const std::string& body, const std::vector<std::string>& inputs) {
  std::string dir = plenth_test::MakeTempDir("pypeer");
  {
    // The inner block closes both files, and so writes them out, before Python opens them.
    std::ofstream in(dir + "/in.txt");
    for (const std::string& s : inputs) {
      in << ToHex(s) << "\n";
    }
    std::ofstream py(dir + "/peer.py");
    py << "import sys\n"
          "out = []\n"
          "def emit(t):\n"
          "    out.append(str(t))\n"
          "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
          "    data = bytes.fromhex(line)\n";
    std::istringstream lines(body);
    std::string l;
    while (std::getline(lines, l)) {
      // Indents the caller's body into the script's loop, so it runs once per input with data set;
      // relative indentation inside the body is kept.
      py << "    " << l << "\n";
    }
    py << "print('\\n'.join(out))\n";
  }
  std::string out;
  int rc = plenth_test::RunCommand("python3 " + dir + "/peer.py " + dir + "/in.txt", &out);
  EXPECT_EQ(0, rc) << out;
  std::vector<std::string> result;
  std::istringstream lines(out);
  std::string l;
  while (std::getline(lines, l)) {
    result.push_back(l);
  }
  return result;
}

}  // namespace crt_peer
