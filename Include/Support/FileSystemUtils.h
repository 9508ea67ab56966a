// Static path and directory operations shared by the file classes and the
// rotating log file. Paths reach the operating system as narrow text in the
// application's narrow encoding.
#pragma once

#include <vector>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class FileSystemUtils {
public:
    // The separator "/".
    static const talvik_wstring& GetFileSeparator();
    // True for "/" only; a backslash is an ordinary character.
    static bool IsFileSeparator(char16_t in_char);

    // C remove() and rename(): 0 on success, -1 with errno set. Never throw.
    static int RemoveFile(const talvik_wstring& in_path);
    static int RenameFile(const talvik_wstring& in_source, const talvik_wstring& in_target);

    // Directory part: up to and including the last separator; file part: the rest.
    static void SplitPath(const talvik_wstring& in_path, talvik_wstring& out_directory,
                          talvik_wstring& out_file);
    // Extension: from the last "." (not at index 0 or 1) to the end, dot included.
    // The name must not contain a separator.
    static void SplitFilenameExt(const talvik_wstring& in_name, talvik_wstring& out_base,
                                 talvik_wstring& out_extension);

    // Creates one directory (mode 0755); missing parents are not made. True when
    // this call made the directory, false when an entry of that name already
    // existed; any other failure, a missing parent (ENOENT) included, throws
    // ProductException "CannotOpenFile" (path, errno digits).
    static bool CreateDirectory(const talvik_wstring& in_path);
    // CreateDirectory of each missing ancestor from the root down, then of the
    // directory itself, whose answer this is; for the callers whose folder may
    // lie below folders not made yet (a file opened for writing, the swap folder).
    static bool CreateDirectoryWithParents(const talvik_wstring& in_path);
    // Creates the directory part of a file path, if it has one (one level).
    static void CreateFileDirectory(const talvik_wstring& in_filePath);

    // Appends the names of the subdirectories (symbolic links followed); false,
    // appending nothing, when the path is missing or not a directory.
    static bool GetSubdirectories(const talvik_wstring& in_root,
                                  std::vector<talvik_wstring>& io_names);

    static talvik_wstring GetCurrentWorkingDirectory();
};

}  // namespace Support
}  // namespace Talvik
