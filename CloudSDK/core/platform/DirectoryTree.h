// Directory iteration and trees walked depth-first or breadth-first, with
// hierarchy comparison, deep copy, deep delete and file listing.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace FileSystem {

enum class EntryKind { KIND_NONE = 0, KIND_FILE = 1, KIND_SYMLINK = 2, KIND_DIRECTORY = 3 };

struct DirectoryEntry {
  std::string path;
  std::string relativePath;
  EntryKind fileType = EntryKind::KIND_NONE;
  int64_t fileSize = 0;
  explicit operator bool() const { return !path.empty() && fileType != EntryKind::KIND_NONE; }
};

class Directory {
 public:
  Directory(const std::string& path, const std::string& relativePath);
  virtual ~Directory() = default;
  virtual explicit operator bool() const { return static_cast<bool>(m_directoryEntry); }
  // The next entry; an invalid one at the end.
  virtual DirectoryEntry Next() = 0;
  const DirectoryEntry& GetDirectoryEntry() const { return m_directoryEntry; }
  const std::string& GetPath() const { return m_directoryEntry.path; }
  Zyl::UniquePtr<Directory> Descend(const DirectoryEntry& directoryEntry);
  // Every regular file below path, breadth-first.
  static std::vector<std::string> GetAllFilePathsInDirectory(const std::string& path);

 protected:
  DirectoryEntry m_directoryEntry;
};

class PosixDirectory : public Directory {
 public:
  PosixDirectory(const std::string& path, const std::string& relativePath);
  ~PosixDirectory() override;
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;
  explicit operator bool() const override { return Directory::operator bool() && m_dir != nullptr; }
  DirectoryEntry Next() override;

 private:
  DirectoryEntry ParseFileInfo(dirent* dirEnt, bool computePath);

  DIR* m_dir;
};

Zyl::UniquePtr<Directory> OpenDirectory(const std::string& path, const std::string& relativePath = "");

class DirectoryTree;
// False stops the walk.
typedef std::function<bool(const DirectoryTree*, const DirectoryEntry&)> DirectoryEntryVisitor;

class DirectoryTree {
 public:
  explicit DirectoryTree(const std::string& path);
  explicit operator bool() const { return m_dir != nullptr && static_cast<bool>(*m_dir); }
  bool operator==(DirectoryTree& other);
  // Compares only whether both open.
  bool operator==(const std::string& path);
  // Relative paths present in only one of the trees.
  std::map<std::string, DirectoryEntry> Diff(DirectoryTree& other);
  bool TraverseDepthFirst(const DirectoryEntryVisitor& visitor, bool postOrderTraversal = false);
  void TraverseBreadthFirst(const DirectoryEntryVisitor& visitor);

 private:
  bool TraverseDepthFirst(Directory& dir, const DirectoryEntryVisitor& visitor, bool postOrder);
  void Reopen();

  Zyl::UniquePtr<Directory> m_dir;
};

bool DeepCopyDirectory(const char* from, const char* to);
bool DeepDeleteDirectory(const char* toDelete);

}  // namespace FileSystem
}  // namespace Zyl
