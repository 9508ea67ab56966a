// The thread-safe rotating log file behind the file loggers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "AutoPtr.h"
#include "CriticalSection.h"
#include "IFile.h"
#include "SharedObjects.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class TextFile;

// Writes one line at a time (followed by "\n" and a flush) to a file opened
// lazily for appending. When the file reaches its size limit the live file
// becomes number 1, older numbers move up by one, the oldest beyond the count
// is removed and an empty live file is started. For /var/log/driver.log the
// set is driver.log, driver.1.log ... driver.<count-1>.log; a name without an
// extension gets the number at the end (driver.3).
class FileHandler : public ThreadSafeSharedObject {
public:
    // A maximum size of 0 never rotates; a count of 0 throws
    // InvalidArgumentException (the count includes the live file).
    FileHandler(const talvik_wstring& in_filePath, uint32_t in_maxFileSize, uint32_t in_maxFileCount);
    ~FileHandler() override;

    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // Opens the file for appending if no file was opened yet; returns IsOpen().
    bool CanWrite();

    // Writes one formatted line, then rotates when the size limit is reached.
    // False when no file can be written; the text file's failures throw.
    bool WriteFormattedLine(const char* in_format, va_list in_args, bool in_throwOnError)
        __attribute__((format(printf, 2, 0)));

    // Switches to a new path; the next CanWrite or write opens it.
    void SetFilepath(const talvik_wstring& in_filePath);

    bool IsOpen();
    void CloseFile();
    bool OpenFile(FileOpenMode in_mode, bool in_throwOnError);
    // Called with the lock held.
    void RotateLogFiles();
    // Highest number among the rotated files present in in_directory (0 when none).
    uint32_t FindOldestExistingFile(const talvik_wstring& in_prefix,
                                    const talvik_wstring& in_directory);

    // Size text: a number with an optional K, M or G and an optional B.
    static uint32_t ConvertStringToMaxFileSize(const std::string& in_text, uint32_t in_default);
    // Count text: a strict unsigned decimal; 0 or anything unreadable gives the default.
    static uint32_t ConvertStringToMaxFileCount(const std::string& in_text, uint32_t in_default);

private:
    bool m_openCalled;
    uint32_t m_maxFileSize;
    uint32_t m_maxFileCount;
    int64_t m_rotationIndex;
    CriticalSection m_lock;
    talvik_wstring m_filePath;
    AutoPtr<TextFile> m_textFile;
};

}  // namespace Support
}  // namespace Talvik
