// The SDK's contact with the operating system: environment, home and
// executable directories, files and directories, paths, the operating-system
// text, shell commands and wiping secrets. The path delimiter is '/'.
#pragma once

#include <cstdint>
#include <string>

namespace Zyl {
namespace Environment {
// Empty when the variable is not set.
std::string GetEnv(const char* name);
}  // namespace Environment

namespace FileSystem {
static const char PATH_DELIM = '/';

// HOME (or the password database's entry), trimmed, with a final '/'.
std::string GetHomeDirectory();
// The directory of /proc/self/exe, or "./".
std::string GetExecutableDirectory();
// Without createParentDirs only the last component is created.
bool CreateDirectoryIfNotExists(const char* path, bool createParentDirs = false);
// "<UTC %Y%m%dT%H%M%S><epoch milliseconds><random UUID>", no directory part.
std::string CreateTempFilePath();
// True when removed or already absent.
bool RemoveFileIfExists(const char* fileName);
// True when removed, absent, or a path component is not a directory.
bool RemoveDirectoryIfExists(const char* path);
bool RelocateFileOrDirectory(const char* from, const char* to);
std::string Join(char delimiter, const std::string& leftSegment, const std::string& rightSegment);
std::string Join(const std::string& leftSegment, const std::string& rightSegment);
}  // namespace FileSystem

namespace OSVersionInfo {
// "<sysname>/<release> <machine>", or "non-windows/unknown".
std::string ComputeOSVersionString();
// The command's standard output, trimmed; empty when it cannot be run.
std::string GetSysCommandOutput(const char* command);
}  // namespace OSVersionInfo

namespace Security {
// Zeroes the bytes; the write survives even when the memory is freed next.
void SecureMemClear(unsigned char* data, uint32_t length);
}  // namespace Security
}  // namespace Zyl
