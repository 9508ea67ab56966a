// IFile for line-oriented text over a BinaryFile, with an advisory whole-file
// lock shared with other processes.
#pragma once

#include <cstdarg>
#include <string>

#include "BinaryFile.h"

namespace Talvik {
namespace Support {

class TextFile : public IFile {
public:
    TextFile(const talvik_wstring& in_filename, FileOpenMode in_openMode, ILogger* in_logger,
             bool in_throwOnOpenFailure);
    // Wraps a stream opened elsewhere, which stays the caller's.
    TextFile(const talvik_wstring& in_filename, FILE* in_handle, ILogger* in_logger);
    ~TextFile() override;

    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Forwarded to the binary file.
    bool IsOpen() override;
    void Flush() override;
    ErrorMode GetErrorMode() const override;
    const talvik_wstring& GetName() const override;
    int64_t GetPosition() override;
    int64_t Read(void* io_buffer, int64_t in_size) override;
    bool ReOpen(FileOpenMode in_openMode) override;
    // DIRECTION_FROM_END takes the end of the file plus in_position.
    int64_t Seek(int64_t in_position, SeekDirection in_direction) override;
    void SetErrorMode(ErrorMode in_mode) override;
    int64_t Write(const void* in_buffer, int64_t in_size) override;
    void Clear() override;
    void Truncate();
    size_t GetSize();
    void TruncateAtCurrent();

    // A text file is never lengthened: always -1, the file unchanged.
    int64_t Extend(int64_t in_size) override;
    // Releases the lock if held, then closes.
    void Close() override;

    // Reads the next line of any length without its final "\n" ("\r" stays).
    // False at the end of the file with nothing read. A read error throws
    // "IOErrorWContext" in both error modes.
    bool ReadLine(std::string& out_line);

    // String writes throw on any failure, whatever the error mode.
    void WriteString(const char* in_bytes, unsigned int in_length);
    void WriteString(const char* in_text);
    void WriteString(const std::string& in_text);
    void WriteString(const talvik_wstring& in_text);
    void WriteLine();
    void WriteLine(const char* in_bytes, unsigned int in_length);
    void WriteLine(const char* in_text);
    void WriteLine(const std::string& in_text);
    void WriteLine(const talvik_wstring& in_text);

    // printf-style write straight onto the stream; a failure throws
    // "VFPrintFError" in both error modes. The argument list is taken by
    // reference, so that a literal or an array after the format always picks
    // the variadic form; where va_list is char* (i386), pass a char* variable
    // to the variadic form as const char*.
    void WriteFormattedString(const char* in_format, va_list& io_args)
        __attribute__((format(printf, 2, 0)));
    void WriteFormattedString(const std::string& in_format, va_list& io_args);
    void WriteFormattedString(const char* in_format, ...) __attribute__((format(printf, 2, 3)));

    // Whole-file fcntl record lock, waiting as long as needed: a write lock when
    // the file was opened for writing, else a read lock. Locks belong to the
    // process: they exclude other processes, not other objects of this one.
    void LockFile();
    void UnlockFile();

    // The binary file underneath.
    BinaryFile& GetBinaryFile() { return m_file; }

private:
    void DoUnlockFile(bool in_fromEnsure);
    void EnsureFileUnlocked();
    void LockWithFCNTL(short in_type);

    BinaryFile m_file;
    bool m_isLocked;
};

}  // namespace Support
}  // namespace Talvik
