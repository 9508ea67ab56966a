// Running Python's standard library as the reference for the codecs.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace crt_peer {

std::string ToHex(const uint8_t* bytes, size_t len);
inline std::string ToHex(const std::string& s) { return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
std::string FromHex(const std::string& hex);

// Random byte strings of the given lengths from a fixed seed.
std::vector<std::string> RandomInputs(const std::vector<size_t>& lengths, uint32_t seed);

// Runs a Python program that reads one hex-encoded input per line on its
// standard input (the variable `data` holds the bytes) and prints one result
// line per input through `emit(text)`; returns the result lines.
std::vector<std::string> PythonPerLine(const std::string& body, const std::vector<std::string>& inputs);

}  // namespace crt_peer
