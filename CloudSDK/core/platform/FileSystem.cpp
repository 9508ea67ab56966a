#include "core/platform/FileSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/utils/DateTime.h"
#include "core/utils/StringUtils.h"
#include "core/utils/UUID.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {

namespace Environment {

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace Environment

namespace FileSystem {

namespace {
const char* const FILE_SYSTEM_UTILS_LOG_TAG = "FileSystemUtils";
}

std::string GetHomeDirectory() {
  static const char* const HOME_DIR_ENV_VAR = "HOME";
  ZYL_LOGSTREAM_TRACE(FILE_SYSTEM_UTILS_LOG_TAG, "Checking " << HOME_DIR_ENV_VAR << " for the home directory.");
  std::string homeDir = Environment::GetEnv(HOME_DIR_ENV_VAR);
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG,
                      "Environment value for variable " << HOME_DIR_ENV_VAR << " is " << homeDir);
  if (!homeDir.empty()) {
    homeDir = Utils::StringUtils::Trim(homeDir.c_str());
  } else {
    ZYL_LOGSTREAM_WARN(FILE_SYSTEM_UTILS_LOG_TAG,
                       "Home dir not stored in environment, trying to fetch manually from the OS.");
    passwd pw;
    passwd* result = nullptr;
    std::vector<char> buffer(4096);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr) {
      homeDir = result->pw_dir;
    }
    ZYL_LOGSTREAM_INFO(FILE_SYSTEM_UTILS_LOG_TAG, "Pulled " << homeDir << " as home directory from the OS.");
    homeDir = Utils::StringUtils::Trim(homeDir.c_str());
  }
  if (!homeDir.empty() && homeDir.back() != PATH_DELIM) {
    ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG,
                        "Home directory is missing the final " << PATH_DELIM << " appending one to normalize");
    homeDir += PATH_DELIM;
  }
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "Final Home Directory is " << homeDir);
  return homeDir;
}

std::string GetExecutableDirectory() {
  char dest[4096];
  std::memset(dest, 0, sizeof(dest));
  if (readlink("/proc/self/exe", dest, sizeof(dest) - 1) > 0) {
    std::string path(dest);
    const size_t last = path.rfind(PATH_DELIM);
    if (last != std::string::npos) return path.substr(0, last);
  }
  return "./";
}

bool CreateDirectoryIfNotExists(const char* path, bool createParentDirs) {
  std::string directoryName = path;
  ZYL_LOGSTREAM_INFO(FILE_SYSTEM_UTILS_LOG_TAG, "Creating directory " << directoryName);
  const size_t length = directoryName.size();
  for (size_t i = createParentDirs ? 0 : (length > 0 ? length - 1 : 0); i < length; ++i) {
    // Position 0 never creates; a '/' cuts a prefix; the last position creates the whole path.
    if (i == 0 || (i != length - 1 && directoryName[i] != PATH_DELIM)) continue;
    const bool atDelimiter = directoryName[i] == PATH_DELIM;
    if (atDelimiter) directoryName[i] = '\0';
    const int result = mkdir(directoryName.c_str(), S_IRWXU | S_IRWXG | S_IRWXO);
    const int error = errno;
    if (result != 0 && error != EEXIST) {
      ZYL_LOGSTREAM_ERROR(FILE_SYSTEM_UTILS_LOG_TAG,
                          "Creation of directory " << directoryName.c_str() << " returned code: " << error);
      return false;
    }
    ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG,
                        "Creation of directory " << directoryName.c_str() << " returned code: " << error);
    if (atDelimiter) directoryName[i] = PATH_DELIM;
  }
  return true;
}

std::string CreateTempFilePath() {
  const Utils::DateTime now = Utils::DateTime::Now();
  std::string path = now.ToGmtString("%Y%m%dT%H%M%S") + std::to_string(now.Millis()) +
                     static_cast<std::string>(Utils::UUID::RandomUUID());
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "CreateTempFilePath generated: " << path);
  return path;
}

bool RemoveFileIfExists(const char* path) {
  ZYL_LOGSTREAM_INFO(FILE_SYSTEM_UTILS_LOG_TAG, "Deleting file: " << path);
  const int result = unlink(path);
  const int error = errno;
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "Deletion of file: " << path << " Returned error code: " << error);
  return result == 0 || error == ENOENT;
}

bool RemoveDirectoryIfExists(const char* path) {
  ZYL_LOGSTREAM_INFO(FILE_SYSTEM_UTILS_LOG_TAG, "Deleting directory: " << path);
  const int result = rmdir(path);
  const int error = errno;
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG,
                      "Deletion of directory: " << path << " Returned error code: " << error);
  return result == 0 || error == ENOENT || error == ENOTDIR;
}

bool RelocateFileOrDirectory(const char* from, const char* to) {
  ZYL_LOGSTREAM_INFO(FILE_SYSTEM_UTILS_LOG_TAG, "Moving file at " << from << " to " << to);
  const int result = rename(from, to);
  const int error = errno;
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "The moving operation of file at "
                                                     << from << " to " << to << " Returned error code of " << error);
  return result == 0;
}

std::string Join(char delimiter, const std::string& leftSegment, const std::string& rightSegment) {
  std::string joined;
  if (!leftSegment.empty() && leftSegment.back() == delimiter) joined.assign(leftSegment, 0, leftSegment.size() - 1);
  else joined = leftSegment;
  joined += delimiter;
  if (!rightSegment.empty() && rightSegment.front() == delimiter) joined.append(rightSegment, 1, std::string::npos);
  else joined += rightSegment;
  return joined;
}

std::string Join(const std::string& leftSegment, const std::string& rightSegment) {
  return Join(PATH_DELIM, leftSegment, rightSegment);
}

}  // namespace FileSystem

namespace OSVersionInfo {

std::string ComputeOSVersionString() {
  utsname name;
  if (uname(&name) < 0) return "non-windows/unknown";
  std::string version = name.sysname;
  version += "/";
  version += name.release;
  version += " ";
  version += name.machine;
  return version;
}

std::string GetSysCommandOutput(const char* command) {
  std::string output;
  FILE* pipe = popen(command, "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (!feof(pipe) && !ferror(pipe)) {
    if (fgets(buffer, sizeof(buffer), pipe) == nullptr) break;
    output += buffer;
  }
  pclose(pipe);
  return Utils::StringUtils::Trim(output.c_str());
}

}  // namespace OSVersionInfo

namespace Security {

void SecureMemClear(unsigned char* data, uint32_t length) {
  if (data == nullptr || length == 0) return;
  std::memset(data, 0, length);
  // The barrier makes the bytes observable, so the zeroing cannot be dropped.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace Security

}  // namespace Zyl
