// IFile over a C stdio stream with 64-bit offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "IFile.h"

namespace Talvik {
namespace Support {

class ILogger;
class TextFile;

class BinaryFile : public IFile {
public:
    // Opens by name. Any mode but OPENMODE_READONLY creates the file's directory
    // first. An empty name throws "InvalidFileName" whatever the flag; with the
    // flag clear any other failed open leaves a closed object.
    BinaryFile(const talvik_wstring& in_filename, FileOpenMode in_openMode, ILogger* in_logger,
               bool in_throwOnOpenFailure);

    // Wraps a stream opened elsewhere; the stream stays the caller's.
    BinaryFile(const talvik_wstring& in_filename, FILE* in_handle, ILogger* in_logger);

    // Takes over an opened and already unlinked stream, which becomes this object's.
    BinaryFile(const std::pair<talvik_wstring, FILE*>& in_fileNameAndHandle, ILogger* in_logger);

    ~BinaryFile() override;

    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens as the named constructor and hands the stream to the caller; null
    // when the file was not opened.
    static FILE* Open(const talvik_wstring& in_filename, FileOpenMode in_openMode,
                      ILogger* in_logger, bool in_throwOnOpenFailure);

    // False for OPENMODE_READONLY, true for the other modes.
    static bool IsOpenedForWrite(FileOpenMode in_openMode);

    bool IsOpen() override;
    void Flush() override;
    ErrorMode GetErrorMode() const override;
    const talvik_wstring& GetName() const override;
    int64_t GetPosition() override;
    int64_t Read(void* io_buffer, int64_t in_size) override;
    bool ReOpen(FileOpenMode in_openMode) override;
    // DIRECTION_FROM_END takes the end of the file plus in_position (SEEK_END).
    int64_t Seek(int64_t in_position, SeekDirection in_direction) override;
    void SetErrorMode(ErrorMode in_mode) override;
    int64_t Write(const void* in_buffer, int64_t in_size) override;
    // Grows the file with zero bytes; afterwards the position is at the start.
    int64_t Extend(int64_t in_size) override;
    void Clear() override;
    void Close() override;
    // Unlinks the name (unless already unlinked at opening), then closes.
    virtual void Delete();

    // Size from the descriptor's status; unflushed writes are not counted.
    size_t GetSize();
    int GetFD() const;
    void TruncateAtCurrent();
    bool DoTruncate(int64_t in_size, const char* in_callingMethod);
    bool PositionAtEndOfFile();
    // Silences the routine lines of reads and writes for the object's life.
    void SuppressRoutineLogging();

    // The check that every read and write runs first; true means go ahead.
    static bool DoRWParamChecks(IFile& in_file, ILogger* in_logger, const void* in_buffer,
                                int64_t in_size, bool in_isForRead, bool in_suppressRoutineLogging,
                                const char* in_nameSpace, const char* in_className);
    bool DoRWParamChecks(const void* in_buffer, int64_t in_size, bool in_isForRead,
                         const char* in_nameSpace, const char* in_className);

protected:
    ILogger* GetLogger() const { return m_logger; }

private:
    friend class TextFile;

    // Write state of the stream.
    enum WriteState : int32_t { WRITE_STATE_READ_ONLY = 0, WRITE_STATE_WRITABLE = 1, WRITE_STATE_UNKNOWN = 2 };

    void OpenByName(FileOpenMode in_openMode, bool in_throwOnOpenFailure);
    FILE* ReleaseStream();

    WriteState m_openedForWrite;
    talvik_wstring m_fileName;
    bool m_ownsFile;
    FILE* m_file;
    ILogger* m_logger;
    ErrorMode m_errorMode;
    bool m_shouldDeleteOnClose;
    bool m_suppressRoutineLogging;
};

}  // namespace Support
}  // namespace Talvik
