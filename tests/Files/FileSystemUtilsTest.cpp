/*
 * Checks the FileSystemUtils functions for splitting paths, making directories, removing and
 * renaming files, and listing subdirectories. The splitting tests work on text alone, while those
 * that change the disk do so below a temporary root and look at the result with plain POSIX calls.
 * Failures come back in two ways: creating and listing directories throw an error whose key and
 * parameters are checked through CatchError, while RemoveFile and RenameFile return -1. The last
 * test changes the working directory of the process and has to restore it.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include <gtest/gtest.h>

#include "FileSystemUtils.h"
#include "FileTestUtil.h"
#include "TestEnv.h"

using Talvik::Support::FileSystemUtils;
using Talvik::Support::talvik_wstring;
using namespace filetest;

namespace {

// False for a missing path as well as for a file. stat follows symbolic links, so a link to a
// directory counts as one.
bool IsDir(const std::string& in_path)
{
    struct stat st;
    return stat(in_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Touch(const std::string& in_path)
{
    std::ofstream(in_path) << "x";
}

}  // namespace

TEST(FileSystemUtils, SplitPath)
{
    struct Case { const char* path; const char* dir; const char* file; };
    // The directory part keeps its trailing separator, so directory and file joined give back the
    // path in each case.
    const Case cases[] = {
        {"driver.log", "", "driver.log"},
        {"/var/log/", "/var/log/", ""},
        {"/", "/", ""},
        {"/var/log/driver.log", "/var/log/", "driver.log"},
        {"a\\b", "", "a\\b"},  // a backslash is no separator
        {"", "", ""},
    };
    for (const Case& c : cases) {
        talvik_wstring dir, file;
        FileSystemUtils::SplitPath(W(c.path), dir, file);
        EXPECT_EQ(c.dir, Utf8(dir)) << c.path;
        EXPECT_EQ(c.file, Utf8(file)) << c.path;
        // A path without a directory part must give an empty string, not a null one; the two are
        // distinct states of talvik_wstring.
        EXPECT_FALSE(dir.IsNull()) << c.path;
    }
}

TEST(FileSystemUtils, SplitFilenameExt)
{
    struct Case { const char* name; const char* base; const char* ext; };
    // The last dot starts the extension and belongs to it, but not when it is at index 0 or 1. The
    // restart test of FileHandler shows the effect: x.log is numbered x.log.1, not x.1.log.
    const Case cases[] = {
        {"driver.log", "driver", ".log"},
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"a.log", "a.log", ""},       // dot at index 1
        {".profile", ".profile", ""},  // dot at index 0
        {"driver", "driver", ""},
        {"driver.", "driver", "."},
        {"driver.3", "driver", ".3"},
    };
    for (const Case& c : cases) {
        talvik_wstring base, ext;
        FileSystemUtils::SplitFilenameExt(W(c.name), base, ext);
        EXPECT_EQ(c.base, Utf8(base)) << c.name;
        EXPECT_EQ(c.ext, Utf8(ext)) << c.name;
    }
}

TEST(FileSystemUtils, Separator)
{
    EXPECT_EQ("/", Utf8(FileSystemUtils::GetFileSeparator()));
    EXPECT_TRUE(FileSystemUtils::IsFileSeparator(u'/'));
    EXPECT_FALSE(FileSystemUtils::IsFileSeparator(u'\\'));
}

TEST(FileSystemUtils, CreateDirectoryMakesOneLevelAndTellsWhetherNew)
{
    const std::string root = plenth_test::MakeTempDir("mkdir");
    const std::string dir = root + "/a";
    EXPECT_TRUE(FileSystemUtils::CreateDirectory(W(dir)));
    EXPECT_TRUE(IsDir(dir));
    // False means that the directory was already there, which is not an error. A trailing
    // separator makes no difference.
    EXPECT_FALSE(FileSystemUtils::CreateDirectory(W(dir)));
    EXPECT_FALSE(FileSystemUtils::CreateDirectory(W(dir + "/")));
    EXPECT_TRUE(FileSystemUtils::CreateDirectory(W(root + "/a/d/")));

    // An existing regular file counts as existing.
    Touch(root + "/file");
    EXPECT_FALSE(FileSystemUtils::CreateDirectory(W(root + "/file")));

    // Missing parents are not made: ENOENT, and nothing of the chain appears.
    // Below a regular file: ENOTDIR. The errno digits are the parameter.
    const struct {
        std::string path;
        int err;
    } failures[] = {{root + "/b/c", ENOENT}, {root + "/b/c/d/", ENOENT}, {root + "/file/sub", ENOTDIR}};
    for (const auto& f : failures) {
        Caught c = CatchError([&] { FileSystemUtils::CreateDirectory(W(f.path)); });
        ASSERT_TRUE(c.thrown) << f.path;
        EXPECT_EQ("CannotOpenFile", c.key);
        ASSERT_EQ(2u, c.params.size());
        // The path is reported as it was passed in, including the trailing separator of the second
        // case.
        EXPECT_EQ(f.path, c.params[0]);
        EXPECT_EQ(std::to_string(f.err), c.params[1]);
        EXPECT_EQ(Talvik::Support::SUPPORT_ERROR, c.component);
    }
    // Two of the failing calls were aimed below this folder, and neither may leave it behind.
    EXPECT_FALSE(IsDir(root + "/b"));
}

// For the callers whose folder may lie below missing ones: the chain is made
// from the root down; the answer is the directory's own, also when the path
// ends in several separators.
TEST(FileSystemUtils, CreateDirectoryWithParentsMakesTheChain)
{
    const std::string root = plenth_test::MakeTempDir("mkdirp");
    // Doubled separators inside the path and at its end must not count as empty levels. If they
    // did, the last level would seem to exist already and the answer would be false.
    EXPECT_TRUE(FileSystemUtils::CreateDirectoryWithParents(W(root + "/a//b/c//")));
    EXPECT_TRUE(IsDir(root + "/a/b/c"));
    EXPECT_FALSE(FileSystemUtils::CreateDirectoryWithParents(W(root + "/a/b/c")));
    // The parent exists already, but the answer is about the last level only, and that one is new.
    EXPECT_TRUE(FileSystemUtils::CreateDirectoryWithParents(W(root + "/a/d")));
    Touch(root + "/file");
    Caught c = CatchError([&] { FileSystemUtils::CreateDirectoryWithParents(W(root + "/file/sub/x")); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("CannotOpenFile", c.key);
    ASSERT_EQ(2u, c.params.size());
    // The error names the level that could not be made, not the whole path asked for. The regular
    // file above it counts as existing, so the walk gets past it and fails one level further down.
    EXPECT_EQ(root + "/file/sub", c.params[0]);
    EXPECT_EQ(std::to_string(ENOTDIR), c.params[1]);
}

TEST(FileSystemUtils, CreateFileDirectory)
{
    const std::string root = plenth_test::MakeTempDir("mkfiledir");
    FileSystemUtils::CreateFileDirectory(W("bare-name.log"));  // nothing to make
    EXPECT_FALSE(IsDir("bare-name.log"));
    FileSystemUtils::CreateFileDirectory(W(root + "/x/y.log"));
    EXPECT_TRUE(IsDir(root + "/x"));
    // Only the part before the last separator becomes a directory; the file name itself is not
    // created as one.
    EXPECT_FALSE(IsDir(root + "/x/y.log"));
    FileSystemUtils::CreateFileDirectory(W(root + "/x/y.log"));  // already there: fine
    // One level only: a file two missing folders down fails.
    Caught c = CatchError([&] { FileSystemUtils::CreateFileDirectory(W(root + "/p/q/z.log")); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("CannotOpenFile", c.key);
    EXPECT_FALSE(IsDir(root + "/p"));
}

TEST(FileSystemUtils, RemoveAndRenameReportThroughResult)
{
    const std::string root = plenth_test::MakeTempDir("rmren");
    Touch(root + "/a");
    EXPECT_EQ(0, FileSystemUtils::RenameFile(W(root + "/a"), W(root + "/b")));
    EXPECT_EQ(0, access((root + "/b").c_str(), F_OK));
    EXPECT_EQ(0, FileSystemUtils::RemoveFile(W(root + "/b")));
    // Cleared so that the ENOENT checked below has to come from this failing call and not from an
    // earlier one.
    errno = 0;
    EXPECT_EQ(-1, FileSystemUtils::RemoveFile(W(root + "/b")));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, FileSystemUtils::RenameFile(W(root + "/none"), W(root + "/c")));
}

TEST(FileSystemUtils, GetSubdirectories)
{
    const std::string root = plenth_test::MakeTempDir("subdirs");
    // The vector starts with an entry to show that results are appended. The two failing calls
    // return false and leave it as it was.
    std::vector<talvik_wstring> names{W("kept")};
    EXPECT_FALSE(FileSystemUtils::GetSubdirectories(W(root + "/missing"), names));
    Touch(root + "/plain");
    EXPECT_FALSE(FileSystemUtils::GetSubdirectories(W(root + "/plain"), names));
    ASSERT_EQ(1u, names.size());

    ASSERT_EQ(0, mkdir((root + "/d1").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/target").c_str(), 0755));
    // A link to a directory is listed like a directory, under the link's own name; a link to a
    // file is left out.
    ASSERT_EQ(0, symlink((root + "/target").c_str(), (root + "/link").c_str()));
    ASSERT_EQ(0, symlink((root + "/plain").c_str(), (root + "/filelink").c_str()));
    EXPECT_TRUE(FileSystemUtils::GetSubdirectories(W(root), names));
    std::vector<std::string> got;
    for (const auto& n : names)
        got.push_back(Utf8(n));
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ("kept", got[0]);
    // The order of directory entries is unspecified, so the new names are sorted before comparing.
    // The sort starts after "kept", whose first place is itself part of the check.
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ((std::vector<std::string>{"kept", "d1", "link", "target"}), got);

    // A dangling link cannot be classified.
    ASSERT_EQ(0, symlink((root + "/gone").c_str(), (root + "/dangling").c_str()));
    std::vector<talvik_wstring> more;
    Caught c = CatchError([&] { FileSystemUtils::GetSubdirectories(W(root), more); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ("GetSubdirectoriesErr", c.key);
    ASSERT_EQ(2u, c.params.size());
    EXPECT_EQ(root + "/dangling", c.params[0]);
    EXPECT_EQ(strerror(ENOENT), c.params[1]);
    // The call is all or nothing: d1, link and target are valid results, but none is handed over
    // when an entry fails.
    EXPECT_TRUE(more.empty());
}

TEST(FileSystemUtils, LongWorkingDirectoryIsReturnedWhole)
{
    std::string path = plenth_test::MakeTempDir("cwd");
    const std::string segment(200, 'd');
    // Each level adds 201 characters, so the path ends between 3000 and 3200. That is long enough
    // to show up a short buffer and still below the 4096 that Linux accepts for a path in one
    // call.
    while (path.size() < 3000) {
        path += "/" + segment;
        ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    }
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
    ASSERT_EQ(0, chdir(path.c_str()));
    std::string got = Utf8(FileSystemUtils::GetCurrentWorkingDirectory());
    // Going back comes before the comparison, so a wrong result does not leave later tests in the
    // deep directory.
    ASSERT_EQ(0, chdir(saved));
    char real[8192];
    // getcwd reports a path without symbolic links, so the expected path is resolved too in case
    // the temporary root is reached through one.
    ASSERT_NE(nullptr, realpath(path.c_str(), real));
    EXPECT_EQ(std::string(real), got);
}
