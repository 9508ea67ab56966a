// The file interface shared by binary, text, swap and encrypted files.
#pragma once

#include <cstdint>
#include <string>

#include "SharedObjects.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Open modes and their stdio mode strings (FileUtils::GetModeString).
enum FileOpenMode : int32_t {
    OPENMODE_READONLY = 1,       // "rb"
    OPENMODE_WRITE_NEW = 2,      // "wb"
    OPENMODE_APPEND = 3,         // "ab"
    OPENMODE_READWRITE = 4,      // "r+b"
    OPENMODE_READWRITE_NEW = 5,  // "w+b"
    OPENMODE_READAPPEND = 6,     // "a+b"
    OPENMODE_SWAP = 7            // "w+b", unlinked right after opening
};

// The enumerator's name ("OPENMODE_READONLY" ...); other values end the process.
const char* ToString(FileOpenMode in_mode);

namespace FileUtils {
// Writes the mode string and a NUL into a buffer of at least four bytes.
// Throws ProductException "UnrecognizedOpenMode" for any other value.
void GetModeString(FileOpenMode in_mode, char* out_modeString);
}  // namespace FileUtils

// One thread at a time uses a file object; its reference count is not atomic.
class IFile : public UnsafeSharedObject {
public:
    enum ErrorMode : int32_t {
        ERRORMODE_RETURN_CODE = 0,  // report, then return -1 (false for ReOpen)
        ERRORMODE_THROW = 1         // throw an ErrorException
    };

    enum SeekDirection : int32_t {
        DIRECTION_FORWARD = 1,     // current position plus the argument
        DIRECTION_BACKWARD = 2,    // current position minus the argument
        DIRECTION_FROM_START = 3,  // the argument from the start
        // Counted from the end, and the classes disagree on the sign:
        // BinaryFile and the files built on it take end + argument (as SEEK_END);
        // EncryptedRandomAccessFile and MemoryFile take end - argument.
        // An argument of 0 gives the end of the file for every class.
        DIRECTION_FROM_END = 4
    };

    // Switches a file to ERRORMODE_THROW for the length of a scope and puts the
    // caller's mode back afterwards; a file already throwing is never touched.
    class ExceptionEnabler {
    public:
        explicit ExceptionEnabler(IFile& in_file);
        ~ExceptionEnabler();
        ExceptionEnabler(const ExceptionEnabler&) = delete;
        ExceptionEnabler& operator=(const ExceptionEnabler&) = delete;

    private:
        IFile& m_file;
        ErrorMode m_previous;
    };

    virtual ~IFile();

    virtual bool IsOpen() = 0;
    virtual void Flush() = 0;
    virtual ErrorMode GetErrorMode() const;
    virtual const talvik_wstring& GetName() const = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t Read(void* io_buffer, int64_t in_size) = 0;
    // Reads exactly in_size bytes or throws "ReadFullyEOF", whatever the mode.
    virtual void ReadFully(void* io_buffer, int64_t in_size);
    virtual bool ReOpen(FileOpenMode in_mode) = 0;
    virtual int64_t Seek(int64_t in_position, SeekDirection in_direction) = 0;
    // Default: ERRORMODE_RETURN_CODE only; anything else throws InvalidArgumentException.
    virtual void SetErrorMode(ErrorMode in_mode);
    virtual int64_t Write(const void* in_buffer, int64_t in_size) = 0;
    virtual int64_t Extend(int64_t in_size) = 0;
    virtual void Clear() = 0;
    virtual void Close() = 0;
};

}  // namespace Support
}  // namespace Talvik
