#include "core/platform/DirectoryTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <queue>

#include "core/platform/FileSystem.h"
#include "core/utils/StringUtils.h"
#include "core/utils/logging/ZylLogging.h"

namespace Zyl {
namespace FileSystem {

namespace {

const char* const FILE_SYSTEM_UTILS_LOG_TAG = "FileSystemUtils";

std::string TrimmedWithoutTrailingDelimiter(const std::string& text) {
  std::string trimmed = Utils::StringUtils::Trim(text.c_str());
  if (!trimmed.empty() && trimmed.back() == PATH_DELIM) trimmed.pop_back();
  return trimmed;
}

}  // namespace

Directory::Directory(const std::string& path, const std::string& relativePath) {
  m_directoryEntry.path = TrimmedWithoutTrailingDelimiter(path);
  m_directoryEntry.relativePath = TrimmedWithoutTrailingDelimiter(relativePath);
}

Zyl::UniquePtr<Directory> Directory::Descend(const DirectoryEntry& directoryEntry) {
  return OpenDirectory(directoryEntry.path, directoryEntry.relativePath);
}

Zyl::UniquePtr<Directory> OpenDirectory(const std::string& path, const std::string& relativePath) {
  return Zyl::UniquePtr<Directory>(Zyl::NewObject<PosixDirectory>(FILE_SYSTEM_UTILS_LOG_TAG, path, relativePath));
}

PosixDirectory::PosixDirectory(const std::string& path, const std::string& relativePath)
    : Directory(path, relativePath), m_dir(nullptr) {
  m_dir = opendir(m_directoryEntry.path.c_str());
  const int error = errno;
  ZYL_LOGSTREAM_TRACE(FILE_SYSTEM_UTILS_LOG_TAG, "Entering directory " << m_directoryEntry.path);
  if (m_dir != nullptr) {
    ZYL_LOGSTREAM_TRACE(FILE_SYSTEM_UTILS_LOG_TAG, "Successfully opened directory " << m_directoryEntry.path);
    m_directoryEntry.fileType = EntryKind::KIND_DIRECTORY;
  } else {
    ZYL_LOGSTREAM_ERROR(FILE_SYSTEM_UTILS_LOG_TAG,
                        "Could not load directory " << m_directoryEntry.path << " with error code " << error);
  }
}

PosixDirectory::~PosixDirectory() {
  if (m_dir != nullptr) closedir(m_dir);
}

DirectoryEntry PosixDirectory::Next() {
  if (m_dir == nullptr) return DirectoryEntry();
  while (dirent* dirEntry = readdir(m_dir)) {
    if (std::strcmp(dirEntry->d_name, ".") == 0 || std::strcmp(dirEntry->d_name, "..") == 0) {
      ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "skipping . or ..");
      continue;
    }
    return ParseFileInfo(dirEntry, true);
  }
  return DirectoryEntry();
}

DirectoryEntry PosixDirectory::ParseFileInfo(dirent* dirEnt, bool computePath) {
  DirectoryEntry entry;
  if (computePath) {
    entry.path = Join(m_directoryEntry.path, dirEnt->d_name);
    entry.relativePath = m_directoryEntry.relativePath.empty()
                             ? std::string(dirEnt->d_name)
                             : Join(m_directoryEntry.relativePath, dirEnt->d_name);
  } else {
    entry.path = m_directoryEntry.path;
    entry.relativePath = m_directoryEntry.relativePath;
  }
  ZYL_LOGSTREAM_TRACE(FILE_SYSTEM_UTILS_LOG_TAG, "Calling stat on path " << entry.path);
  struct stat dirInfo;
  if (lstat(entry.path.c_str(), &dirInfo) != 0) {
    const int error = errno;
    ZYL_LOGSTREAM_ERROR(FILE_SYSTEM_UTILS_LOG_TAG,
                        "Failed to stat file path " << entry.path << " with error code " << error);
    return entry;
  }
  if (S_ISDIR(dirInfo.st_mode)) {
    ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "type directory detected");
    entry.fileType = EntryKind::KIND_DIRECTORY;
  } else if (S_ISLNK(dirInfo.st_mode)) {
    ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "type symlink detected");
    entry.fileType = EntryKind::KIND_SYMLINK;
  } else if (S_ISREG(dirInfo.st_mode)) {
    ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "type file detected");
    entry.fileType = EntryKind::KIND_FILE;
  }
  entry.fileSize = static_cast<int64_t>(dirInfo.st_size);
  ZYL_LOGSTREAM_DEBUG(FILE_SYSTEM_UTILS_LOG_TAG, "file size detected as " << entry.fileSize);
  return entry;
}

DirectoryTree::DirectoryTree(const std::string& path) : m_dir(OpenDirectory(path)) {}

void DirectoryTree::Reopen() {
  if (m_dir != nullptr) m_dir = OpenDirectory(m_dir->GetPath());
}

bool DirectoryTree::operator==(DirectoryTree& other) { return Diff(other).empty(); }

bool DirectoryTree::operator==(const std::string& path) {
  DirectoryTree other(path);
  return static_cast<bool>(*this) == static_cast<bool>(other);
}

std::map<std::string, DirectoryEntry> DirectoryTree::Diff(DirectoryTree& other) {
  std::map<std::string, DirectoryEntry> thisEntries;
  TraverseDepthFirst([&thisEntries](const DirectoryTree*, const DirectoryEntry& entry) {
    thisEntries[entry.relativePath] = entry;
    return true;
  });
  std::map<std::string, DirectoryEntry> otherEntries;
  other.TraverseDepthFirst([&thisEntries, &otherEntries](const DirectoryTree*, const DirectoryEntry& entry) {
    auto it = thisEntries.find(entry.relativePath);
    if (it != thisEntries.end()) thisEntries.erase(it);
    else otherEntries[entry.relativePath] = entry;
    return true;
  });
  thisEntries.insert(otherEntries.begin(), otherEntries.end());
  return thisEntries;
}

bool DirectoryTree::TraverseDepthFirst(const DirectoryEntryVisitor& visitor, bool postOrderTraversal) {
  if (m_dir == nullptr) return true;
  const bool result = TraverseDepthFirst(*m_dir, visitor, postOrderTraversal);
  Reopen();
  return result;
}

bool DirectoryTree::TraverseDepthFirst(Directory& dir, const DirectoryEntryVisitor& visitor, bool postOrder) {
  if (!dir) return true;
  bool exitTraversal = false;
  DirectoryEntry entry = dir.Next();
  while (entry && !exitTraversal) {
    if (!postOrder && !visitor(this, entry)) return false;
    if (entry.fileType == EntryKind::KIND_DIRECTORY) {
      Zyl::UniquePtr<Directory> subDir = dir.Descend(entry);
      if (subDir != nullptr) exitTraversal = !TraverseDepthFirst(*subDir, visitor, postOrder);
    }
    if (postOrder && !visitor(this, entry)) return false;
    entry = dir.Next();
  }
  return !exitTraversal;
}

void DirectoryTree::TraverseBreadthFirst(const DirectoryEntryVisitor& visitor) {
  if (m_dir == nullptr || !*m_dir) return;
  std::queue<DirectoryEntry> queue;
  for (DirectoryEntry entry = m_dir->Next(); entry; entry = m_dir->Next()) queue.push(std::move(entry));
  while (!queue.empty()) {
    DirectoryEntry entry = std::move(queue.front());
    queue.pop();
    if (!visitor(this, entry)) break;
    if (entry.fileType == EntryKind::KIND_DIRECTORY) {
      Zyl::UniquePtr<Directory> subDir = m_dir->Descend(entry);
      if (subDir != nullptr) {
        for (DirectoryEntry child = subDir->Next(); child; child = subDir->Next()) queue.push(std::move(child));
      }
    }
  }
  Reopen();
}

bool DeepCopyDirectory(const char* from, const char* to) {
  DirectoryTree fromDir(from);
  if (!fromDir) return false;
  CreateDirectoryIfNotExists(to);
  DirectoryTree toDir(to);
  if (!toDir) return false;
  bool success = true;
  const std::string target = to;
  fromDir.TraverseDepthFirst([&target, &success](const DirectoryTree*, const DirectoryEntry& entry) {
    const std::string newPath = Join(target, entry.relativePath);
    if (entry.fileType == EntryKind::KIND_FILE) {
      std::ofstream copyOutput(newPath.c_str(), std::ios::binary | std::ios::trunc);
      std::ifstream originalInput(entry.path.c_str(), std::ios::binary);
      if (!copyOutput.good() || !originalInput.good()) {
        success = false;
        return false;
      }
      if (entry.fileSize > 0) copyOutput << originalInput.rdbuf();
      return true;
    }
    if (entry.fileType == EntryKind::KIND_DIRECTORY) {
      success = CreateDirectoryIfNotExists(newPath.c_str());
      return success;
    }
    return true;
  });
  return success;
}

bool DeepDeleteDirectory(const char* toDelete) {
  bool success = true;
  {
    DirectoryTree delDir(toDelete);
    if (!delDir) return false;
    delDir.TraverseDepthFirst(
        [&success](const DirectoryTree*, const DirectoryEntry& entry) {
          success = entry.fileType == EntryKind::KIND_FILE ? RemoveFileIfExists(entry.path.c_str())
                                                           : RemoveDirectoryIfExists(entry.path.c_str());
          return success;
        },
        true);
  }
  return success && RemoveDirectoryIfExists(toDelete);
}

std::vector<std::string> Directory::GetAllFilePathsInDirectory(const std::string& path) {
  DirectoryTree tree(path);
  std::vector<std::string> filesVector;
  tree.TraverseBreadthFirst([&filesVector](const DirectoryTree*, const DirectoryEntry& entry) {
    if (entry.fileType == EntryKind::KIND_FILE) filesVector.push_back(entry.path);
    return true;
  });
  return filesVector;
}

}  // namespace FileSystem
}  // namespace Zyl
