// Static path and directory operations.
#include "FileSystemUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "FileSupport.h"
#include "TalvikThrow.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char16_t SEPARATOR = u'/';

// Whether a directory entry under in_root is a directory: the stream's type
// when it gives one other than a link, else what stat says, following links.
// A failing stat throws naming the entry's full path.
bool IsDirectory(const std::string& in_root, const struct dirent& in_entry)
{
    // A type given by the stream saves a stat call. DT_UNKNOWN comes from file systems that do not
    // report types.
    if (in_entry.d_type != DT_UNKNOWN && in_entry.d_type != DT_LNK)
        return in_entry.d_type == DT_DIR;
    std::string full = in_root + "/" + in_entry.d_name;
    struct stat64 st;
    if (stat64(full.c_str(), &st) != 0) {
        // Copied at once, because building the message strings may change errno. The other
        // throwing paths here do the same.
        int err = errno;
        FILE_THROW("GetSubdirectoriesErr", FromAppChars(full), ErrorText(err));
    }
    return S_ISDIR(st.st_mode);
}

}  // namespace

const talvik_wstring& FileSystemUtils::GetFileSeparator()
{
    // Made on first use rather than at load: the string converts through ICU,
    // and static initialisation across files has no fixed order.
    static const talvik_wstring FILE_SEPARATOR("/");
    return FILE_SEPARATOR;
}

bool FileSystemUtils::IsFileSeparator(char16_t in_char)
{
    return in_char == SEPARATOR;
}

// Passes on the result of the C call: 0, or -1 on failure. remove also deletes an empty directory.
int FileSystemUtils::RemoveFile(const talvik_wstring& in_path)
{
    return remove(ToAppChars(in_path).c_str());
}

// An existing target file is replaced, as POSIX rename does. Source and target must be on the same
// file system, otherwise the call fails.
int FileSystemUtils::RenameFile(const talvik_wstring& in_source, const talvik_wstring& in_target)
{
    return rename(ToAppChars(in_source).c_str(), ToAppChars(in_target).c_str());
}

// Cuts after the last separator, which stays with the directory, so the two parts joined give the
// path again. "/a/b.txt" gives "/a/" and "b.txt"; "/a/" gives "/a/" and empty text; "b.txt" gives
// empty text and "b.txt".
void FileSystemUtils::SplitPath(const talvik_wstring& in_path, talvik_wstring& out_directory,
                                talvik_wstring& out_file)
{
    std::u16string units = ToUnits(in_path);
    std::u16string::size_type i = units.size();
    while (i > 0 && !IsFileSeparator(units[i - 1]))
        --i;
    if (i == 0) {
        out_directory = FromUnits(std::u16string());
        out_file = FromUnits(units);
        return;
    }
    out_directory = FromUnits(units.substr(0, i));
    out_file = FromUnits(units.substr(i));
}

void FileSystemUtils::SplitFilenameExt(const talvik_wstring& in_name, talvik_wstring& out_base,
                                       talvik_wstring& out_extension)
{
    std::u16string units = ToUnits(in_name);
    // The whole text is searched and separators get no special treatment, so pass a bare name,
    // such as the file part from SplitPath.
    std::u16string::size_type dot = units.find_last_of(u'.');
    if (dot == std::u16string::npos || dot <= 1) {
        out_base = FromUnits(units);
        out_extension = FromUnits(std::u16string());
        return;
    }
    // The dot goes with the extension, and only the last one counts: "data.tar.gz" gives
    // "data.tar" and ".gz".
    out_base = FromUnits(units.substr(0, dot));
    out_extension = FromUnits(units.substr(dot));
}

// Returns true when the directory was made and false when the name was already there; other errors
// throw. The process's umask is applied to the mode.
bool FileSystemUtils::CreateDirectory(const talvik_wstring& in_path)
{
    // A single level: a missing parent fails with ENOENT like any other error.
    if (mkdir(ToAppChars(in_path).c_str(), 0755) == 0)
        return true;
    int err = errno;
    // EEXIST says only that the name is taken, which may be by something other than a directory.
    if (err == EEXIST)
        return false;
    FILE_THROW("CannotOpenFile", in_path, NumberText(err));
}

// Makes each missing level from the left, then the path itself. For "/a//b/" the loop makes "/a"
// and the final call makes "/a//b/". The result speaks for the last level alone, and parents
// already made stay in place when a later level throws.
bool FileSystemUtils::CreateDirectoryWithParents(const talvik_wstring& in_path)
{
    const std::u16string units = ToUnits(in_path);
    // The separators that end the path belong to the directory itself.
    std::u16string::size_type end = units.size();
    // Stops at one character, so that a path of separators alone keeps its first.
    while (end > 1 && IsFileSeparator(units[end - 1]))
        --end;
    // Starting at 1 passes over a leading separator, as the root needs no making. In a run of
    // separators the first alone ends a level, so "/a//b" does not try "/a" twice.
    for (std::u16string::size_type i = 1; i < end; ++i) {
        if (IsFileSeparator(units[i]) && !IsFileSeparator(units[i - 1]))
            (void)CreateDirectory(FromUnits(units.substr(0, i)));
    }
    return CreateDirectory(in_path);
}

// Makes one level only: the directory's own parent must exist, or CreateDirectory throws. A name
// without a separator has an empty directory part and nothing is done.
void FileSystemUtils::CreateFileDirectory(const talvik_wstring& in_filePath)
{
    talvik_wstring directory;
    talvik_wstring file;
    SplitPath(in_filePath, directory, file);
    if (directory.GetLength() != 0)
        (void)CreateDirectory(directory);
}

// Appends bare names, without the root, in the order the directory stream gives them. A root that
// is missing or not a directory returns false and leaves io_names as it was; other failures throw.
bool FileSystemUtils::GetSubdirectories(const talvik_wstring& in_root,
                                        std::vector<talvik_wstring>& io_names)
{
    const std::string root = ToAppChars(in_root);
    DIR* dir = OpenDirectory(in_root);
    if (!dir) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            TALVIK_TRACE(2, "\"%s\" is not a directory", ToUtf8(in_root).c_str());
            return false;
        }
        FILE_THROW("GetSubdirectoriesErr", in_root, ErrorText(err));
    }
    // Collected first, so that a failure part way appends nothing.
    std::vector<talvik_wstring> found;
    // IsDirectory may throw out of the lambda; VisitDirectory still closes the stream then.
    int err = VisitDirectory(dir, [&](const struct dirent& in_entry) {
        if (strcmp(in_entry.d_name, ".") == 0 || strcmp(in_entry.d_name, "..") == 0)
            return;
        if (IsDirectory(root, in_entry))
            found.push_back(FromAppChars(in_entry.d_name));
    });
    if (err != 0)
        FILE_THROW("GetSubdirectoriesErr", in_root, ErrorText(err));
    io_names.insert(io_names.end(), found.begin(), found.end());
    return true;
}

talvik_wstring FileSystemUtils::GetCurrentWorkingDirectory()
{
    // ERANGE means the path did not fit, so the size doubles and the call is repeated: 1024, 2048,
    // 4096 and so on. Any other error ends the loop with an exception.
    size_t size = 1024;
    for (;;) {
        std::unique_ptr<char[]> buffer(new char[size]());
        if (getcwd(buffer.get(), size))
            return FromAppChars(std::string(buffer.get()));
        int err = errno;
        if (err != ERANGE) {
            std::string text = "FileSystemUtils::GetCurrentWorkingDirectory(): getcwd failed: " +
                               talvik_strerror(err);
            TALVIK_THROW(std::runtime_error(text));
        }
        size *= 2;
    }
}
