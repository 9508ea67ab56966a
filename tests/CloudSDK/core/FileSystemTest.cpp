/*
 * Exercises the path, environment, directory and tree-walking helpers against real files in
 * scratch directories. Most tests build a small tree, call the helper and then look at the disk
 * through lstat-based checks that do not follow links. Changes to HOME are scoped, so the variable
 * gets its earlier state back. Expected values that depend on the machine come from uname, /proc
 * and the password database rather than from constants.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "CapturingLog.h"
#include "TestEnv.h"
#include "core/platform/DirectoryTree.h"
#include "core/platform/FileSystem.h"

namespace {

using namespace Zyl::FileSystem;

// lstat looks at the entry itself, so a symbolic link to a directory is not a directory here.
bool IsDir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// A link counts as existing even when its target is gone, which the symlink test needs to see that
// the link itself remained.
bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}
// The temporary stream closes at the end of the statement, so the content is on disk before the
// next line runs. It creates no directories; the parent must exist.
void WriteFile(const std::string& p, const std::string& content) { std::ofstream(p) << content; }

// root/a.txt, root/sub/b.txt, root/sub/deep/c.txt
std::string MakeTree(const std::string& name) {
  const std::string root = plenth_test::MakeTempDir(name);
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns a string.
  EXPECT_TRUE(CreateDirectoryIfNotExists((root + "/sub/deep").c_str(), true));
  WriteFile(root + "/a.txt", "aaa");
  WriteFile(root + "/sub/b.txt", "");
  WriteFile(root + "/sub/deep/c.txt", "c");
  return root;
}

struct ScopedEnv {
  // A null value removes the variable for the scope, which lets a test tell unset from empty. The
  // old value is copied before setenv can invalidate the pointer.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
    else unsetenv(m_name.c_str());
  }
  std::string m_name, m_old;
  bool m_had;
};

TEST(SdkFileSystem, JoinAndPlatformTexts) {
  EXPECT_EQ("a/b", Join('/', "a/", "/b"));
  EXPECT_EQ("/b", Join("", "b"));
  EXPECT_EQ("a/", Join("a", ""));
  EXPECT_EQ("a///b", Join("a//", "//b"));  // one delimiter off each side only
  EXPECT_EQ("a\\b", Join('\\', "a\\", "b"));

  // The kernel's name, release and machine as the uname command reports them.
  std::string kernel;
  ASSERT_EQ(0, plenth_test::RunCommand(
                   "printf '%s/%s %s' \"$(uname -s)\" \"$(uname -r)\" \"$(uname -m)\"", &kernel));
  EXPECT_EQ(0u, kernel.find("Linux/"));
  EXPECT_EQ(kernel, Zyl::OSVersionInfo::ComputeOSVersionString());
  // White space is trimmed at both ends of the command's output, while the space between the words
  // stays.
  EXPECT_EQ("hello world", Zyl::OSVersionInfo::GetSysCommandOutput("printf '  hello world \\n\\n'"));
  EXPECT_EQ("", Zyl::OSVersionInfo::GetSysCommandOutput("true"));

  char self[4096] = {0};
  // readlink writes no terminator. The zeroed array and the one byte held back make sure the text
  // ends.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  std::string dir = self;
  // The result has no trailing slash, unlike that of GetHomeDirectory.
  EXPECT_EQ(dir.substr(0, dir.rfind('/')), GetExecutableDirectory());

  unsigned char secret[16];
  std::fill(secret, secret + 16, 0x5A);
  Zyl::Security::SecureMemClear(secret, 16);
  EXPECT_TRUE(std::all_of(secret, secret + 16, [](unsigned char c) { return c == 0; }));
}

TEST(SdkFileSystem, HomeDirectoryFromEnvironmentOrPasswordDatabase) {
  {
    ScopedEnv home("HOME", " /home/u ");
    // The home directory is trimmed and given exactly one trailing slash; GetEnv returns the same
    // variable untouched.
    EXPECT_EQ("/home/u/", GetHomeDirectory());
    EXPECT_EQ(" /home/u ", Zyl::Environment::GetEnv("HOME"));
  }
  {
    ScopedEnv home("HOME", "/home/v/");
    EXPECT_EQ("/home/v/", GetHomeDirectory());
  }
  std::string expected = getpwuid(getuid())->pw_dir;
  if (!expected.empty() && expected.back() != '/') expected += '/';
  // Unset and empty are treated alike: both fall back to the password database and log it once.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv home("HOME", value);
    sdk_test::ScopedCapture capture;
    EXPECT_EQ(expected, GetHomeDirectory());
    EXPECT_EQ(1u, capture.log->Count("Home dir not stored in environment"));
  }
  EXPECT_EQ("", Zyl::Environment::GetEnv("ZYL_SURELY_UNSET_VARIABLE"));
}

TEST(SdkFileSystem, CreateRemoveAndRelocate) {
  const std::string base = plenth_test::MakeTempDir("fs");
  const std::string deep = base + "/x/y/z";
  // Without the second argument only the last component may be created, so a missing parent is an
  // error and nothing is left behind.
  EXPECT_FALSE(CreateDirectoryIfNotExists(deep.c_str()));
  EXPECT_FALSE(Exists(base + "/x"));
  EXPECT_TRUE(CreateDirectoryIfNotExists(deep.c_str(), true));
  EXPECT_TRUE(IsDir(deep));
  EXPECT_TRUE(CreateDirectoryIfNotExists(deep.c_str()));  // already there
  EXPECT_TRUE(CreateDirectoryIfNotExists((base + "/x/w/").c_str()));
  EXPECT_TRUE(IsDir(base + "/x/w"));
  EXPECT_TRUE(CreateDirectoryIfNotExists("/"));

  const std::string file = base + "/f.txt";
  WriteFile(file, "data");
  EXPECT_FALSE(CreateDirectoryIfNotExists((file + "/sub").c_str()));
  // A path below a regular file cannot exist, so the aim of the removal is already met.
  EXPECT_TRUE(RemoveDirectoryIfExists((file + "/sub").c_str()));  // ENOTDIR
  EXPECT_TRUE(RelocateFileOrDirectory(file.c_str(), (base + "/g.txt").c_str()));
  // The first move took the source away. A missing source is an error for a move, whereas the
  // removals below succeed when their target is already gone.
  EXPECT_FALSE(RelocateFileOrDirectory(file.c_str(), (base + "/h.txt").c_str()));
  EXPECT_TRUE(RemoveFileIfExists((base + "/g.txt").c_str()));
  EXPECT_FALSE(Exists(base + "/g.txt"));
  EXPECT_TRUE(RemoveFileIfExists((base + "/g.txt").c_str()));
  EXPECT_FALSE(RemoveDirectoryIfExists((base + "/x").c_str()));  // not empty
  EXPECT_TRUE(RemoveDirectoryIfExists(deep.c_str()));
  EXPECT_TRUE(RemoveDirectoryIfExists(deep.c_str()));

  if (geteuid() != 0) {  // root ignores directory permissions
    const std::string locked = base + "/locked";
    ASSERT_TRUE(CreateDirectoryIfNotExists(locked.c_str()));
    WriteFile(locked + "/k", "k");
    // Deleting a file needs write permission on its directory, not on the file, so taking it from
    // the directory makes the removal fail. It is given back afterwards so that the scratch tree
    // can be cleaned up.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(RemoveFileIfExists((locked + "/k").c_str()));
    chmod(locked.c_str(), 0755);
  }
}

TEST(SdkDirectoryTree, WalksInOrderWithRelativePaths) {
  const std::string root = MakeTree("tree");
  std::vector<std::string> pre, post;
  DirectoryTree tree(root);
  ASSERT_TRUE(static_cast<bool>(tree));
  EXPECT_TRUE(tree.TraverseDepthFirst([&](const DirectoryTree*, const DirectoryEntry& e) {
    pre.push_back(e.relativePath);
    EXPECT_EQ(Join(root, e.relativePath), e.path);
    return true;
  }));
  // The final true asks for children before their parent, the order a recursive delete needs.
  EXPECT_TRUE(tree.TraverseDepthFirst(
      [&](const DirectoryTree*, const DirectoryEntry& e) {
        post.push_back(e.relativePath);
        return true;
      },
      true));
  // The five entries are a.txt, sub, sub/b.txt, sub/deep and sub/deep/c.txt; the root itself is
  // not visited.
  ASSERT_EQ(5u, pre.size());
  ASSERT_EQ(5u, post.size());
  auto at = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) - v.begin();
  };
  for (const std::string& p : pre) EXPECT_NE('/', p[0]) << p;
  // Only parent and child are compared, because readdir promises no order among siblings.
  EXPECT_LT(at(pre, "sub"), at(pre, "sub/deep"));
  EXPECT_LT(at(pre, "sub/deep"), at(pre, "sub/deep/c.txt"));
  EXPECT_GT(at(post, "sub"), at(post, "sub/deep"));
  EXPECT_GT(at(post, "sub/deep"), at(post, "sub/deep/c.txt"));
  // A visitor's false ends the walk.
  int seen = 0;
  // The first visit gives 1 < 2 and goes on, the second gives 2 < 2 and stops, so exactly two
  // entries are seen and the walk returns false.
  EXPECT_FALSE(tree.TraverseDepthFirst([&](const DirectoryTree*, const DirectoryEntry&) { return ++seen < 2; }));
  EXPECT_EQ(2, seen);

  std::vector<std::string> files = Directory::GetAllFilePathsInDirectory(root);
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ(root + "/a.txt", files[0]);  // breadth-first: the top level first
  EXPECT_EQ(root + "/sub/deep/c.txt", files[2]);
}

TEST(SdkDirectoryTree, MissingRootDoesNothing) {
  const std::string missing = plenth_test::ScratchDir() + "/no/such/dir";
  DirectoryTree tree(missing);
  EXPECT_FALSE(static_cast<bool>(tree));
  int visits = 0;
  // A walk over nothing still returns true, since no visitor asked it to stop.
  EXPECT_TRUE(tree.TraverseDepthFirst([&](const DirectoryTree*, const DirectoryEntry&) { return ++visits > 0; }));
  tree.TraverseBreadthFirst([&](const DirectoryTree*, const DirectoryEntry&) { return ++visits > 0; });
  EXPECT_EQ(0, visits);
  EXPECT_FALSE(DeepCopyDirectory(missing.c_str(), (plenth_test::ScratchDir() + "/copy-missing").c_str()));
  // Deep copy and deep delete report a missing source as failure, unlike RemoveDirectoryIfExists.
  EXPECT_FALSE(DeepDeleteDirectory(missing.c_str()));
  EXPECT_TRUE(Directory::GetAllFilePathsInDirectory(missing).empty());
  // A regular file is no directory either.
  const std::string file = plenth_test::MakeTempDir("f") + "/plain";
  WriteFile(file, "x");
  EXPECT_FALSE(static_cast<bool>(DirectoryTree(file)));
}

TEST(SdkDirectoryTree, CopyCompareAndDelete) {
  const std::string root = MakeTree("src");
  const std::string copy = plenth_test::ScratchDir() + "/copy-of-src";
  ASSERT_TRUE(DeepCopyDirectory(root.c_str(), copy.c_str()));
  std::ifstream in(copy + "/sub/deep/c.txt");
  std::string c;
  in >> c;
  EXPECT_EQ("c", c);
  DirectoryTree a(root), b(copy);
  EXPECT_TRUE(a == b);
  WriteFile(copy + "/a.txt", "different content");
  // The sizes differ too, 3 bytes against 17, and the trees still compare equal.
  EXPECT_TRUE(a == b);  // contents are not compared
  WriteFile(copy + "/sub/extra", "e");
  // The entry exists only in the right-hand tree, so the difference covers that side as well. Its
  // key is the path relative to the root.
  const std::map<std::string, DirectoryEntry> diff = a.Diff(b);
  ASSERT_EQ(1u, diff.size());
  EXPECT_EQ("sub/extra", diff.begin()->first);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a == copy + "/missing");

  EXPECT_TRUE(DeepDeleteDirectory(copy.c_str()));
  EXPECT_FALSE(Exists(copy));
  const std::string empty = plenth_test::MakeTempDir("empty");
  EXPECT_TRUE(DeepDeleteDirectory(empty.c_str()));
  EXPECT_FALSE(Exists(empty));
}

TEST(SdkDirectoryTree, SymlinksAreNeitherFollowedNorDeleted) {
  const std::string outside = MakeTree("outside");
  const std::string root = MakeTree("linked");
  ASSERT_EQ(0, symlink(outside.c_str(), (root + "/link").c_str()));
  std::vector<EntryKind> kinds;
  DirectoryTree tree(root);
  tree.TraverseDepthFirst([&](const DirectoryTree*, const DirectoryEntry& e) {
    if (e.relativePath == "link") kinds.push_back(e.fileType);
    // The link is reported as an entry, but nothing below it may appear, or a walk could leave the
    // tree or run in a circle.
    EXPECT_EQ(std::string::npos, e.relativePath.find("link/"));
    return true;
  });
  ASSERT_EQ(1u, kinds.size());
  EXPECT_EQ(EntryKind::KIND_SYMLINK, kinds[0]);
  // The link is handed to the directory removal (ENOTDIR counts as success),
  // so it stays and the root cannot go.
  EXPECT_FALSE(DeepDeleteDirectory(root.c_str()));
  EXPECT_TRUE(Exists(root + "/link"));
  // A failed deep delete is not undone: entries it could remove are gone even though the root
  // remains.
  EXPECT_FALSE(Exists(root + "/a.txt"));
  // The link's target keeps its files, which following the link would have deleted.
  EXPECT_TRUE(Exists(outside + "/sub/deep/c.txt"));
}

}  // namespace
