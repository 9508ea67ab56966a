// IFile over a C stdio stream with 64-bit offsets.
#include "BinaryFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSupport.h"
#include "FileSystemUtils.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char* const NS = "Talvik::Support";
const char* const CLS = "BinaryFile";

#define BF_REPORT(kind, fn, ...) FILE_REPORT(kind, m_logger, NS, CLS, fn, __VA_ARGS__)

// Wide text of the smallest int64, the parameter of the backward-seek refusal.
// Made on first use rather than at load: the string converts through ICU,
// and static initialisation across files has no fixed order.
const talvik_wstring& Int64MinStr()
{
    static const talvik_wstring g_int64MinStr("-9223372036854775808");
    return g_int64MinStr;
}

int GetFD(FILE* in_stream, const talvik_wstring& in_name, ILogger* in_logger)
{
    // A closed file has no descriptor: the same failure as a failing fileno().
    int fd = in_stream ? fileno(in_stream) : -1;
    if (fd == -1) {
        int err = in_stream ? errno : EBADF;
        FILE_REPORT(REPORT_ERROR, in_logger, NS, CLS, "GetFD", "fileno() failed on \"%s\": %s",
                    ToUtf8(in_name).c_str(), talvik_strerror(err).c_str());
        FILE_THROW("IOErrorWContext", in_name, talvik_wstring("fileno"), ErrorText(err));
    }
    return fd;
}

bool IsDirectory(FILE* in_stream, const talvik_wstring& in_name, ILogger* in_logger)
{
    int fd = GetFD(in_stream, in_name, in_logger);
    struct stat64 st;
    if (fstat64(fd, &st) != 0) {
        int err = errno;
        FILE_REPORT(REPORT_ERROR, in_logger, "", "", "IsDirectory",
                    "fstat failed on fd %d (file \"%s\"): %s", fd, ToUtf8(in_name).c_str(),
                    talvik_strerror(err).c_str());
        FILE_THROW("CannotOpenFile", in_name,
                   talvik_wstring("fstat() failed: " + talvik_strerror(err)));
    }
    return S_ISDIR(st.st_mode);
}

void DoDelete(const talvik_wstring& in_name, ILogger* in_logger)
{
    try {
        if (unlink(ToAnsi(in_name).c_str()) != 0) {
            int err = errno;
            FILE_REPORT(REPORT_ERROR, in_logger, "", "", "DoDelete", "unlink(\"%s\") failed: %s",
                        ToUtf8(in_name).c_str(), talvik_strerror(err).c_str());
        }
    } catch (...) {
        FILE_REPORT(REPORT_ERROR, in_logger, "", "", "DoDelete", "unlink(\"%s\") failed: %s",
                    "?", "name conversion failed");
    }
}

void LogCWD(ILogger* in_logger)
{
    try {
        std::string cwd = ToUtf8(FileSystemUtils::GetCurrentWorkingDirectory());
        FILE_REPORT(REPORT_ERROR, in_logger, "", "", "LogCWD", "Current working directory: %s",
                    cwd.c_str());
    } catch (...) {
        // Never lets an exception out.
    }
}

const char* OriginName(int in_origin)
{
    switch (in_origin) {
    case SEEK_SET: return "SEEK_SET";
    case SEEK_CUR: return "SEEK_CUR";
    case SEEK_END: return "SEEK_END";
    default:
        SUPPORT_ABORT("Unexpected direction %d", in_origin);
    }
}

bool DoFSeekO(FILE* in_stream, const talvik_wstring& in_name, int64_t in_position, int in_origin,
              ILogger* in_logger, const char* in_callingMethod, IFile::ErrorMode in_errorMode)
{
    const char* originName = OriginName(in_origin);
    if (fseeko64(in_stream, in_position, in_origin) == 0)
        return true;
    int err = errno;
    clearerr(in_stream);
    if (in_errorMode == IFile::ERRORMODE_THROW) {
        FILE_THROW("BinaryFileSeekError", talvik_wstring(in_callingMethod), in_name,
                   NumberText(in_position), talvik_wstring(originName), ErrorText(err));
    }
    FILE_REPORT(REPORT_ERROR, in_logger, NS, CLS, in_callingMethod,
                "fseeko(% lld, %s) on \"%s\" failed: %s", (long long)in_position, originName,
                ToUtf8(in_name).c_str(), talvik_strerror(err).c_str());
    return false;
}

bool IsRelativePath(const talvik_wstring& in_name)
{
    std::string narrow = ToUtf8(in_name);
    return narrow.empty() || narrow[0] != '/';
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and opening

BinaryFile::BinaryFile(const talvik_wstring& in_filename, FileOpenMode in_openMode,
                       ILogger* in_logger, bool in_throwOnOpenFailure)
    : m_openedForWrite(IsOpenedForWrite(in_openMode) ? WRITE_STATE_WRITABLE : WRITE_STATE_READ_ONLY),
      m_fileName(in_filename),
      m_ownsFile(true),
      m_file(nullptr),
      m_logger(in_logger),
      m_errorMode(ERRORMODE_RETURN_CODE),
      m_shouldDeleteOnClose(in_openMode == OPENMODE_SWAP),
      m_suppressRoutineLogging(false)
{
    OpenByName(in_openMode, in_throwOnOpenFailure);
}

void BinaryFile::OpenByName(FileOpenMode in_openMode, bool in_throwOnOpenFailure)
{
    BF_REPORT(REPORT_DEBUG, "BinaryFile", "opening file \"%s\" with openmode=%s",
              ToUtf8(m_fileName).c_str(), ToString(in_openMode));
    if (m_fileName.GetLength() == 0)
        FILE_THROW("InvalidFileName");

    const bool relative = IsRelativePath(m_fileName);
    try {
        char modeString[4];
        FileUtils::GetModeString(in_openMode, modeString);
        if (in_openMode != OPENMODE_READONLY) {
            // The file's folder may lie below folders not made yet (a log in a
            // new tree): its whole chain is made, not only the last level that
            // CreateFileDirectory makes, so that a file two levels below
            // missing folders opens as a writer expects.
            talvik_wstring directory;
            talvik_wstring file;
            FileSystemUtils::SplitPath(m_fileName, directory, file);
            if (directory.GetLength() != 0)
                (void)FileSystemUtils::CreateDirectoryWithParents(directory);
        }

        // "e" opens the descriptor close-on-exec at once, so no child started
        // by another thread in between inherits it.
        std::string cloexecMode = std::string(modeString) + "e";
        FILE* stream = fopen64(ToAnsi(m_fileName).c_str(), cloexecMode.c_str());
        if (!stream) {
            int err = errno;
            if (in_throwOnOpenFailure)
                FILE_THROW("CannotOpenFile", m_fileName, ErrorText(err));
            BF_REPORT(REPORT_ERROR, "BinaryFile", "Failed to open file \"%s\": %s",
                      ToUtf8(m_fileName).c_str(), talvik_strerror(err).c_str());
            if (relative)
                LogCWD(m_logger);
            return;
        }
        m_file = stream;
        try {
            if (IsDirectory(m_file, m_fileName, m_logger))
                FILE_THROW("CannotOpenFileIsDir", m_fileName);
            (void)fcntl(fileno(m_file), F_SETFD, FD_CLOEXEC);
            if (m_shouldDeleteOnClose)
                DoDelete(m_fileName, m_logger);
        } catch (...) {
            fclose(m_file);
            m_file = nullptr;
            if (in_throwOnOpenFailure)
                throw;
            std::string message = ToUtf8(ErrorException::GetCurrentExceptionMessage());
            BF_REPORT(REPORT_ERROR, "BinaryFile", "Failed to open file \"%s\": %s",
                      ToUtf8(m_fileName).c_str(), message.c_str());
            if (relative)
                LogCWD(m_logger);
            return;
        }
    } catch (...) {
        if (relative)
            LogCWD(m_logger);
        throw;
    }
}

BinaryFile::BinaryFile(const talvik_wstring& in_filename, FILE* in_handle, ILogger* in_logger)
    : m_openedForWrite(WRITE_STATE_UNKNOWN),
      m_fileName(in_filename),
      m_ownsFile(false),
      m_file(in_handle),
      m_logger(in_logger),
      m_errorMode(ERRORMODE_RETURN_CODE),
      m_shouldDeleteOnClose(false),
      m_suppressRoutineLogging(false)
{
    BF_REPORT(REPORT_DEBUG, "BinaryFile", "Opening file \"%s\" (from handle)",
              ToUtf8(m_fileName).c_str());
    if (!in_handle)
        FILE_THROW("CannotOpenFile", m_fileName, talvik_wstring("in_handle was NULL."));
    if (IsDirectory(m_file, m_fileName, m_logger))
        FILE_THROW("CannotOpenFileIsDir", m_fileName);
}

BinaryFile::BinaryFile(const std::pair<talvik_wstring, FILE*>& in_fileNameAndHandle,
                       ILogger* in_logger)
    : m_openedForWrite(WRITE_STATE_UNKNOWN),
      m_fileName(in_fileNameAndHandle.first),
      m_ownsFile(true),
      m_file(in_fileNameAndHandle.second),
      m_logger(in_logger),
      m_errorMode(ERRORMODE_RETURN_CODE),
      m_shouldDeleteOnClose(true),
      m_suppressRoutineLogging(false)
{
    if (!m_file) {
        FILE_THROW("CannotOpenFile", m_fileName,
                   talvik_wstring("in_fileNameAndHandle.second was NULL."));
    }
}

BinaryFile::~BinaryFile()
{
    Close();
}

FILE* BinaryFile::Open(const talvik_wstring& in_filename, FileOpenMode in_openMode,
                       ILogger* in_logger, bool in_throwOnOpenFailure)
{
    BinaryFile file(in_filename, in_openMode, in_logger, in_throwOnOpenFailure);
    return file.ReleaseStream();
}

FILE* BinaryFile::ReleaseStream()
{
    FILE* stream = m_file;
    m_file = nullptr;
    return stream;
}

bool BinaryFile::IsOpenedForWrite(FileOpenMode in_openMode)
{
    switch (in_openMode) {
    case OPENMODE_READONLY:
        return false;
    case OPENMODE_WRITE_NEW:
    case OPENMODE_APPEND:
    case OPENMODE_READWRITE:
    case OPENMODE_READWRITE_NEW:
    case OPENMODE_READAPPEND:
    case OPENMODE_SWAP:
        return true;
    }
    SUPPORT_ABORT("Invalid enum value %ld", (long)in_openMode);
}

// ---------------------------------------------------------------------------
// State

bool BinaryFile::IsOpen()
{
    return m_file != nullptr;
}

const talvik_wstring& BinaryFile::GetName() const
{
    return m_fileName;
}

IFile::ErrorMode BinaryFile::GetErrorMode() const
{
    return m_errorMode;
}

void BinaryFile::SetErrorMode(ErrorMode in_mode)
{
    if (static_cast<uint32_t>(in_mode) > ERRORMODE_THROW)
        FILE_THROW_INVALID_ARGUMENT();
    m_errorMode = in_mode;
}

void BinaryFile::SuppressRoutineLogging()
{
    m_suppressRoutineLogging = true;
}

int BinaryFile::GetFD() const
{
    return ::GetFD(m_file, m_fileName, m_logger);
}

void BinaryFile::Close()
{
    if (!m_file)
        return;
    if (m_ownsFile) {
        TALVIK_TRACE(2, "Closing file \"%s\"", ToUtf8(m_fileName).c_str());
        (void)fclose(m_file);
    }
    m_file = nullptr;
}

void BinaryFile::Delete()
{
    if (!m_shouldDeleteOnClose)
        DoDelete(m_fileName, m_logger);
    Close();
}

void BinaryFile::Flush()
{
    if (!m_file) {
        FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                   talvik_wstring("Flush"), m_fileName);
    }
    if (m_openedForWrite == WRITE_STATE_READ_ONLY) {
        TALVIK_TRACE(2, "No need to flush read-only file...");
        return;
    }
    if (fflush(m_file) == 0)
        return;
    int err = errno;
    clearerr(m_file);
    if (err == EBADF && m_openedForWrite == WRITE_STATE_UNKNOWN) {
        BF_REPORT(REPORT_WARNING, "Flush",
                  "fflush failed with EBADF on \"%s\", but assume error was simply due to stream "
                  "being read-only.",
                  ToUtf8(m_fileName).c_str());
        m_openedForWrite = WRITE_STATE_READ_ONLY;
        return;
    }
    BF_REPORT(REPORT_ERROR, "Flush", "fflush failed on \"%s\": %s", ToUtf8(m_fileName).c_str(),
              talvik_strerror(err).c_str());
    FILE_THROW("IOErrorWContext", m_fileName, talvik_wstring("fflush"), ErrorText(err));
}

bool BinaryFile::ReOpen(FileOpenMode in_openMode)
{
    if (!m_file) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("ReOpen"), m_fileName);
        }
        BF_REPORT(REPORT_ERROR, "ReOpen", "File \"%s\" is not open!", ToUtf8(m_fileName).c_str());
        return false;
    }
    if (m_shouldDeleteOnClose) {
        if (m_errorMode == ERRORMODE_THROW)
            FILE_THROW("BinaryFileReOpenSwapFile", m_fileName);
        BF_REPORT(REPORT_ERROR, "ReOpen", "m_shouldDeleteOnClose on \"%s\"",
                  ToUtf8(m_fileName).c_str());
        return false;
    }
    char modeString[4];
    FileUtils::GetModeString(in_openMode, modeString);
    FILE* newHandle = freopen64(ToAnsi(m_fileName).c_str(), modeString, m_file);
    if (newHandle) {
        if (newHandle != m_file)
            SUPPORT_ABORT("Assertion Failed: %s", "newHandle == m_file");
        (void)fcntl(fileno(m_file), F_SETFD, FD_CLOEXEC);
        m_openedForWrite = IsOpenedForWrite(in_openMode) ? WRITE_STATE_WRITABLE : WRITE_STATE_READ_ONLY;
        return true;
    }
    int err = errno;
    // The C library has closed the old stream already: the object counts as closed.
    m_file = nullptr;
    if (m_errorMode == ERRORMODE_THROW)
        FILE_THROW("FreopenFailed", m_fileName, talvik_wstring(modeString), ErrorText(err));
    BF_REPORT(REPORT_ERROR, "ReOpen", "freopen(\"%s\", \"%s\") failed: %s",
              ToUtf8(m_fileName).c_str(), modeString, talvik_strerror(err).c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Reads and writes

bool BinaryFile::DoRWParamChecks(IFile& in_file, ILogger* in_logger, const void* in_buffer,
                                 int64_t in_size, bool in_isForRead, bool in_suppressRoutineLogging,
                                 const char* in_nameSpace, const char* in_className)
{
    const char* operation = in_isForRead ? "Read" : "Write";
    const ErrorMode mode = in_file.GetErrorMode();
    const talvik_wstring& name = in_file.GetName();

    if (!in_suppressRoutineLogging) {
        TALVIK_TRACE(3, "Caller is %s::%s", in_nameSpace, in_className);
        FILE_REPORT(REPORT_TRACE, in_logger, in_nameSpace, in_className, operation,
                    "i%c_buffer=%p in_size=%lld on \"%s\"", in_isForRead ? 'o' : 'n', in_buffer,
                    (long long)in_size, ToUtf8(name).c_str());
    }
    if (!in_buffer) {
        if (mode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileRWNullBuffer", talvik_wstring(in_nameSpace),
                       talvik_wstring(in_className), talvik_wstring(operation), name);
        }
        FILE_REPORT(REPORT_ERROR, in_logger, in_nameSpace, in_className, operation,
                    "!in_buffer on \"%s\"", ToUtf8(name).c_str());
        return false;
    }
    if (in_size < 0) {
        if (mode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNegSize", talvik_wstring(in_nameSpace),
                       talvik_wstring(in_className), talvik_wstring(operation), name,
                       NumberText(in_size));
        }
        FILE_REPORT(REPORT_ERROR, in_logger, in_nameSpace, in_className, operation,
                    "in_size(%lld) <= 0 on \"%s\"", (long long)in_size, ToUtf8(name).c_str());
        return false;
    }
    if (in_size == 0) {
        FILE_REPORT(REPORT_ERROR, in_logger, in_nameSpace, in_className, operation,
                    "in_size(%lld) <= 0 on \"%s\"", (long long)in_size, ToUtf8(name).c_str());
        return true;
    }
    if (static_cast<uint64_t>(in_size) > static_cast<uint64_t>(SIZE_MAX)) {
        if (mode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileRWSizeTooLarge", talvik_wstring(in_nameSpace),
                       talvik_wstring(in_className), talvik_wstring(operation), name,
                       NumberText(in_size), NumberText(static_cast<int64_t>(SIZE_MAX)));
        }
        FILE_REPORT(REPORT_ERROR, in_logger, in_nameSpace, in_className, operation,
                    "in_size(%lld) > TALVIK_SIZE_MAX on \"%s\"", (long long)in_size,
                    ToUtf8(name).c_str());
        return false;
    }
    if (!in_file.IsOpen()) {
        if (mode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNotOpen", talvik_wstring(in_nameSpace),
                       talvik_wstring(in_className), talvik_wstring(operation), name);
        }
        FILE_REPORT(REPORT_ERROR, in_logger, in_nameSpace, in_className, operation,
                    "File \"%s\" is not open!", ToUtf8(name).c_str());
        return false;
    }
    return true;
}

bool BinaryFile::DoRWParamChecks(const void* in_buffer, int64_t in_size, bool in_isForRead,
                                 const char* in_nameSpace, const char* in_className)
{
    return DoRWParamChecks(*this, m_logger, in_buffer, in_size, in_isForRead,
                           m_suppressRoutineLogging, in_nameSpace, in_className);
}

int64_t BinaryFile::Read(void* io_buffer, int64_t in_size)
{
    if (!DoRWParamChecks(io_buffer, in_size, true, NS, CLS))
        return -1;
    if (in_size == 0)
        return 0;
    size_t count = fread(io_buffer, 1, static_cast<size_t>(in_size), m_file);
    int64_t n = static_cast<int64_t>(count);
    if (n < in_size) {
        if (ferror(m_file)) {
            int err = errno;
            clearerr(m_file);
            if (m_errorMode == ERRORMODE_THROW) {
                FILE_THROW("BinaryFileRWError", talvik_wstring("Read"), NumberText(in_size),
                           m_fileName, ErrorText(err));
            }
            BF_REPORT(REPORT_ERROR, "Read", "fread(%llu) returned %lld on \"%s\": %s",
                      (unsigned long long)in_size, (long long)n, ToUtf8(m_fileName).c_str(),
                      talvik_strerror(err).c_str());
        } else {
            if (!feof(m_file))
                SUPPORT_ABORT("Assertion Failed: %s", "feof(m_file)");
            clearerr(m_file);
            if (!m_suppressRoutineLogging)
                TALVIK_TRACE(4, "EOF on \"%s\"", ToUtf8(m_fileName).c_str());
        }
    }
    if (!m_suppressRoutineLogging)
        TALVIK_TRACE(3, "ret=%lld on \"%s\"", (long long)n, ToUtf8(m_fileName).c_str());
    return n;
}

int64_t BinaryFile::Write(const void* in_buffer, int64_t in_size)
{
    if (!DoRWParamChecks(in_buffer, in_size, false, NS, CLS))
        return -1;
    if (in_size == 0)
        return 0;
    size_t count = fwrite(in_buffer, 1, static_cast<size_t>(in_size), m_file);
    int64_t n = static_cast<int64_t>(count);
    if (n < in_size) {
        if (!ferror(m_file))
            SUPPORT_ABORT("Assertion Failed: %s", "ferror(m_file)");
        int err = errno;
        clearerr(m_file);
        if (err == EBADF && m_openedForWrite == WRITE_STATE_UNKNOWN) {
            BF_REPORT(REPORT_WARNING, "Write",
                      "Assume error was simply due to stream being read-only.");
            m_openedForWrite = WRITE_STATE_READ_ONLY;
        }
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileRWError", talvik_wstring("Write"), NumberText(in_size),
                       m_fileName, ErrorText(err));
        }
        BF_REPORT(REPORT_ERROR, "Write", "fwrite(%llu) returned %lld on \"%s\": %s",
                  (unsigned long long)in_size, (long long)n, ToUtf8(m_fileName).c_str(),
                  talvik_strerror(err).c_str());
    }
    if (!m_suppressRoutineLogging)
        TALVIK_TRACE(3, "ret=%lld on \"%s\"", (long long)n, ToUtf8(m_fileName).c_str());
    return n;
}

// ---------------------------------------------------------------------------
// Positions and sizes

int64_t BinaryFile::Seek(int64_t in_position, SeekDirection in_direction)
{
    if (!m_file) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Seek"), m_fileName);
        }
        BF_REPORT(REPORT_ERROR, "Seek", "File \"%s\" is not open!", ToUtf8(m_fileName).c_str());
        return -1;
    }
    int origin;
    int64_t offset = in_position;
    switch (in_direction) {
    case DIRECTION_FORWARD:
        origin = SEEK_CUR;
        break;
    case DIRECTION_BACKWARD:
        origin = SEEK_CUR;
        if (in_position == INT64_MIN) {
            if (m_errorMode == ERRORMODE_THROW) {
                FILE_THROW("BinaryFileSeekCannotNegateINT64MIN",
                           talvik_wstring("Talvik::Support::BinaryFile"), Int64MinStr());
            }
            BF_REPORT(REPORT_ERROR, "Seek",
                      "BinaryFile::Seek( %lld, DIRECTION_BACKWARD) (called on file \"%s\") is not "
                      "supported, as the negation of %lld is not a valid talvik_int64",
                      (long long)in_position, ToUtf8(m_fileName).c_str(), (long long)in_position);
            return -1;
        }
        offset = -in_position;
        break;
    case DIRECTION_FROM_START:
        origin = SEEK_SET;
        break;
    case DIRECTION_FROM_END:
        origin = SEEK_END;
        break;
    default:
        SUPPORT_ABORT("Invalid enum value %ld", (long)in_direction);
    }
    if (!DoFSeekO(m_file, m_fileName, offset, origin, m_logger, "Seek", m_errorMode))
        return -1;
    return GetPosition();
}

bool BinaryFile::PositionAtEndOfFile()
{
    return Seek(0, DIRECTION_FROM_END) != -1;
}

int64_t BinaryFile::GetPosition()
{
    if (!m_file) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("GetPosition"), m_fileName);
        }
        BF_REPORT(REPORT_ERROR, "GetPosition", "File \"%s\" is not open!",
                  ToUtf8(m_fileName).c_str());
        return -1;
    }
    int64_t position = ftello64(m_file);
    if (position >= 0)
        return position;
    int err = errno;
    clearerr(m_file);
    if (m_errorMode == ERRORMODE_THROW)
        FILE_THROW("BinaryFileGetPosError", m_fileName, ErrorText(err));
    BF_REPORT(REPORT_ERROR, "DoFTellO", "ftello() failed on \"%s\": %s",
              ToUtf8(m_fileName).c_str(), talvik_strerror(err).c_str());
    return -1;
}

size_t BinaryFile::GetSize()
{
    if (!m_file)
        FILE_THROW("BinaryFileGetSizeError", m_fileName, ErrorText(EBADF));
    struct stat64 st;
    if (fstat64(GetFD(), &st) != 0) {
        int err = errno;
        FILE_THROW("BinaryFileGetSizeError", m_fileName, ErrorText(err));
    }
    // A size that the unsigned size type cannot hold (32-bit builds) is an
    // error, never a wrapped value.
    if (static_cast<uint64_t>(st.st_size) > static_cast<uint64_t>(SIZE_MAX))
        FILE_THROW("BinaryFileGetSizeError", m_fileName, ErrorText(EOVERFLOW));
    return static_cast<size_t>(st.st_size);
}

int64_t BinaryFile::Extend(int64_t in_size)
{
    if (in_size < 0) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNegSize", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Extend"), m_fileName, NumberText(in_size));
        }
        BF_REPORT(REPORT_ERROR, "Extend", "in_size = %lld < 0 on \"%s\"", (long long)in_size,
                  ToUtf8(m_fileName).c_str());
        return -1;
    }
    if (!m_file) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Extend"), m_fileName);
        }
        BF_REPORT(REPORT_ERROR, "Extend", "File \"%s\" is not open!", ToUtf8(m_fileName).c_str());
        return -1;
    }
    Flush();
    if (!DoFSeekO(m_file, m_fileName, 0, SEEK_END, m_logger, "Extend", m_errorMode))
        return -1;
    int64_t size = GetPosition();
    if (size < 0)
        return -1;
    if (in_size < size) {
        if (m_errorMode == ERRORMODE_THROW) {
            FILE_THROW("BinaryFileExtendTooSmall", talvik_wstring("Talvik::Support::BinaryFile"),
                       NumberText(in_size), m_fileName, NumberText(size));
        }
        BF_REPORT(REPORT_ERROR, "Extend", "in_size(%lld) < size(%lld) for file \"%s\"",
                  (long long)in_size, (long long)size, ToUtf8(m_fileName).c_str());
        return -1;
    }
    if (!DoFSeekO(m_file, m_fileName, 0, SEEK_SET, m_logger, "Extend", m_errorMode))
        return -1;
    if (in_size == size)
        return in_size;
    return DoTruncate(in_size, "Extend") ? in_size : -1;
}

bool BinaryFile::DoTruncate(int64_t in_size, const char* in_callingMethod)
{
    if (ftruncate64(GetFD(), in_size) == 0)
        return true;
    int err = errno;
    if (GetErrorMode() == ERRORMODE_THROW) {
        FILE_THROW("BinaryFileFTruncateError", m_fileName, NumberText(in_size),
                   talvik_wstring(in_callingMethod), ErrorText(err));
    }
    BF_REPORT(REPORT_ERROR, in_callingMethod, "ftruncate(%lld) (called by %s) failed on \"%s\": %s",
              (long long)in_size, in_callingMethod, ToUtf8(m_fileName).c_str(),
              talvik_strerror(err).c_str());
    return false;
}

void BinaryFile::TruncateAtCurrent()
{
    if (!IsOpen())
        SUPPORT_ABORT("Assertion Failed: %s", "IsOpen()");
    Flush();
    ExceptionEnabler enabler(*this);
    if (!DoTruncate(GetPosition(), "TruncateAtCurrent"))
        FILE_THROW_ERROR("CannotClearFile");
}

void BinaryFile::Clear()
{
    ExceptionEnabler enabler(*this);
    Seek(0, DIRECTION_FROM_START);
    TruncateAtCurrent();
}
