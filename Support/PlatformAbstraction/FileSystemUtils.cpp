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

// Strips trailing separators, keeping a lone "/".
std::string WithoutTrailingSeparators(std::string in_path)
{
    while (in_path.size() > 1 && in_path.back() == '/')
        in_path.pop_back();
    return in_path;
}

// Creates one directory after its parents; in_display is the name that
// messages carry for this level. Missing parents are made too, because a file
// opened for writing (a log or swap file in a folder not made yet) must find
// its whole directory chain, not fail one level below a missing folder.
bool MakeDirectory(const std::string& in_path, const talvik_wstring& in_display)
{
    if (mkdir(in_path.c_str(), 0755) == 0)
        return true;
    int err = errno;
    if (err == EEXIST)
        return false;
    if (err == ENOENT) {
        std::string::size_type slash = in_path.find_last_of('/');
        if (slash != std::string::npos && slash != 0) {
            std::string parent = WithoutTrailingSeparators(in_path.substr(0, slash));
            MakeDirectory(parent, FromAppChars(parent));
            if (mkdir(in_path.c_str(), 0755) == 0)
                return true;
            err = errno;
            if (err == EEXIST)
                return false;
        }
    }
    FILE_THROW("CannotOpenFile", in_display, NumberText(err));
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

int FileSystemUtils::RemoveFile(const talvik_wstring& in_path)
{
    return remove(ToAppChars(in_path).c_str());
}

int FileSystemUtils::RenameFile(const talvik_wstring& in_source, const talvik_wstring& in_target)
{
    return rename(ToAppChars(in_source).c_str(), ToAppChars(in_target).c_str());
}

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
    std::u16string::size_type dot = units.find_last_of(u'.');
    if (dot == std::u16string::npos || dot <= 1) {
        out_base = FromUnits(units);
        out_extension = FromUnits(std::u16string());
        return;
    }
    out_base = FromUnits(units.substr(0, dot));
    out_extension = FromUnits(units.substr(dot));
}

bool FileSystemUtils::CreateDirectory(const talvik_wstring& in_path)
{
    return MakeDirectory(WithoutTrailingSeparators(ToAppChars(in_path)), in_path);
}

void FileSystemUtils::CreateFileDirectory(const talvik_wstring& in_filePath)
{
    talvik_wstring directory;
    talvik_wstring file;
    SplitPath(in_filePath, directory, file);
    if (directory.GetLength() != 0)
        (void)CreateDirectory(directory);
}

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
    int err = VisitDirectory(dir, [&](const struct dirent& in_entry) {
        if (strcmp(in_entry.d_name, ".") == 0 || strcmp(in_entry.d_name, "..") == 0)
            return;
        bool isDirectory;
        if (in_entry.d_type != DT_UNKNOWN && in_entry.d_type != DT_LNK) {
            isDirectory = in_entry.d_type == DT_DIR;
        } else {
            std::string full = root + "/" + in_entry.d_name;
            struct stat64 st;
            if (stat64(full.c_str(), &st) != 0) {
                int statErr = errno;
                FILE_THROW("GetSubdirectoriesErr", FromAppChars(full), ErrorText(statErr));
            }
            isDirectory = S_ISDIR(st.st_mode);
        }
        if (isDirectory)
            found.push_back(FromAppChars(in_entry.d_name));
    });
    if (err != 0)
        FILE_THROW("GetSubdirectoriesErr", in_root, ErrorText(err));
    io_names.insert(io_names.end(), found.begin(), found.end());
    return true;
}

talvik_wstring FileSystemUtils::GetCurrentWorkingDirectory()
{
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
