// Line-oriented text over a BinaryFile.
#include "TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "FileSupport.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char* const NS = "Talvik::Support";
const char* const CLS = "TextFile";

// Bytes of one read chunk; a NUL inside a chunk cuts that chunk's text.
const size_t CHUNK = 4095;

#define TF_REPORT(kind, fn, ...) FILE_REPORT(kind, m_file.m_logger, NS, CLS, fn, __VA_ARGS__)

// Makes a text safe to show inside a quoted printf argument.
std::string EscapeForPrintF(const std::string& in_text)
{
    std::string out;
    out.reserve(in_text.size());
    for (char c : in_text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Frees the getline buffer on every way out.
struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { free(data); }
};

}  // namespace

TextFile::TextFile(const talvik_wstring& in_filename, FileOpenMode in_openMode, ILogger* in_logger,
                   bool in_throwOnOpenFailure)
    : m_file(in_filename, in_openMode, in_logger, in_throwOnOpenFailure), m_isLocked(false)
{
}

TextFile::TextFile(const talvik_wstring& in_filename, FILE* in_handle, ILogger* in_logger)
    : m_file(in_filename, in_handle, in_logger), m_isLocked(false)
{
}

TextFile::~TextFile()
{
    Close();
}

bool TextFile::IsOpen() { return m_file.IsOpen(); }
void TextFile::Flush() { m_file.Flush(); }
IFile::ErrorMode TextFile::GetErrorMode() const { return m_file.GetErrorMode(); }
const talvik_wstring& TextFile::GetName() const { return m_file.GetName(); }
int64_t TextFile::GetPosition() { return m_file.GetPosition(); }
int64_t TextFile::Read(void* io_buffer, int64_t in_size) { return m_file.Read(io_buffer, in_size); }
bool TextFile::ReOpen(FileOpenMode in_openMode) { return m_file.ReOpen(in_openMode); }
void TextFile::SetErrorMode(ErrorMode in_mode) { m_file.SetErrorMode(in_mode); }
void TextFile::Clear() { m_file.Clear(); }
void TextFile::Truncate() { m_file.Clear(); }
size_t TextFile::GetSize() { return m_file.GetSize(); }
void TextFile::TruncateAtCurrent() { m_file.TruncateAtCurrent(); }

int64_t TextFile::Seek(int64_t in_position, SeekDirection in_direction)
{
    return m_file.Seek(in_position, in_direction);
}

int64_t TextFile::Write(const void* in_buffer, int64_t in_size)
{
    return m_file.Write(in_buffer, in_size);
}

int64_t TextFile::Extend(int64_t in_size)
{
    TF_REPORT(REPORT_ERROR, "Extend", "Extend(%lld) refused: \"%s\" is a text file",
              (long long)in_size, ToUtf8(GetName()).c_str());
    return -1;
}

void TextFile::Close()
{
    if (m_file.IsOpen()) {
        if (m_isLocked)
            EnsureFileUnlocked();
        m_file.Close();
    }
    m_isLocked = false;
}

// ---------------------------------------------------------------------------
// Reading

bool TextFile::ReadLine(std::string& out_line)
{
    out_line.clear();
    // A closed file has no stream to read from: refused as BinaryFile refuses
    // a read of a closed file in its throwing mode.
    if (!m_file.IsOpen()) {
        FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                   talvik_wstring("ReadLine"), GetName());
    }
    FILE* stream = m_file.m_file;
    // The whole line at once, up to its own "\n", then cut into the 4095-byte
    // chunks a fixed buffer would give: read chunk by chunk, a chunk cut at a
    // NUL would look unfinished and take the next line into this one.
    LineBuffer buffer;
    ssize_t length = getline(&buffer.data, &buffer.capacity, stream);
    if (length < 0) {
        if (ferror(stream)) {
            int err = errno;
            clearerr(stream);
            TF_REPORT(REPORT_ERROR, "ReadLine", "fgets() failed on \"%s\": %s",
                      ToUtf8(GetName()).c_str(), talvik_strerror(err).c_str());
            FILE_THROW("IOErrorWContext", GetName(), talvik_wstring("fgets"), ErrorText(err));
        }
        TF_REPORT(REPORT_DEBUG, "ReadLine", "Nothing was read on \"%s\", but no error.",
                  ToUtf8(GetName()).c_str());
        TF_REPORT(REPORT_DEBUG, "ReadLine", "Read %zu bytes on \"%s\", but no error.", size_t(0),
                  ToUtf8(GetName()).c_str());
        return false;
    }
    size_t size = static_cast<size_t>(length);
    TF_REPORT(REPORT_DEBUG, "ReadLine", "Read %zu bytes on \"%s\", but no error.", size,
              ToUtf8(GetName()).c_str());
    const bool endsWithNewline = size > 0 && buffer.data[size - 1] == '\n';
    if (endsWithNewline)
        --size;
    // Chunk by chunk, each cut at its first NUL; the line still ends at its
    // own "\n", so a NUL never joins a line to the next one.
    for (size_t start = 0; start < size; start += CHUNK) {
        size_t chunk = size - start < CHUNK ? size - start : CHUNK;
        const char* text = buffer.data + start;
        const void* nul = memchr(text, '\0', chunk);
        out_line.append(text, nul ? static_cast<const char*>(nul) - text : chunk);
    }
    return endsWithNewline || !out_line.empty();
}

// ---------------------------------------------------------------------------
// Writing

void TextFile::WriteString(const char* in_bytes, unsigned int in_length)
{
    ExceptionEnabler enabler(*this);
    int64_t written = Write(in_bytes, in_length);
    if (written != static_cast<int64_t>(in_length)) {
        FILE_THROW("TextFileShortWrite", talvik_wstring("WriteString"), GetName(),
                   NumberText(in_length), NumberText(written));
    }
}

void TextFile::WriteString(const char* in_text)
{
    WriteString(in_text, static_cast<unsigned int>(strlen(in_text)));
}

void TextFile::WriteString(const std::string& in_text)
{
    WriteString(in_text.data(), static_cast<unsigned int>(in_text.size()));
}

void TextFile::WriteString(const talvik_wstring& in_text)
{
    WriteString(ToAppChars(in_text));
}

void TextFile::WriteLine()
{
    WriteString("\n", 1);
}

void TextFile::WriteLine(const char* in_bytes, unsigned int in_length)
{
    WriteString(in_bytes, in_length);
    WriteLine();
}

void TextFile::WriteLine(const char* in_text)
{
    WriteString(in_text);
    WriteLine();
}

void TextFile::WriteLine(const std::string& in_text)
{
    WriteString(in_text);
    WriteLine();
}

void TextFile::WriteLine(const talvik_wstring& in_text)
{
    WriteString(in_text);
    WriteLine();
}

void TextFile::WriteFormattedString(const char* in_format, va_list& io_args)
{
    if (!in_format)
        SUPPORT_ABORT("Assertion Failed: %s", "in_format");
    // A closed file has no stream to print onto: refused as ReadLine refuses.
    if (!m_file.IsOpen()) {
        FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                   talvik_wstring("WriteFormattedString"), GetName());
    }
    FILE* stream = m_file.m_file;
    if (vfprintf(stream, in_format, io_args) >= 0)
        return;
    int err = errno;
    clearerr(stream);
    std::string name = EscapeForPrintF(ToUtf8(GetName()));
    std::string error = EscapeForPrintF(talvik_strerror(err));
    TF_REPORT(REPORT_ERROR, "WriteFormattedString", "vfprintf(\"%s\", \"%s\", in_varArgs) failed: %s",
              name.c_str(), in_format, error.c_str());
    FILE_THROW("VFPrintFError", FromUtf8(name), talvik_wstring(error));
}

void TextFile::WriteFormattedString(const std::string& in_format, va_list& io_args)
{
    WriteFormattedString(in_format.c_str(), io_args);
}

void TextFile::WriteFormattedString(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    try {
        WriteFormattedString(in_format, args);
    } catch (...) {
        va_end(args);
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    va_end(args);
}

// ---------------------------------------------------------------------------
// Locks

void TextFile::LockWithFCNTL(short in_type)
{
    if (!m_file.IsOpen()) {
        FILE_THROW("BinaryFileNotOpen", talvik_wstring(NS), talvik_wstring(CLS),
                   talvik_wstring("LockWithFCNTL"), GetName());
    }
    struct flock lock;
    memset(&lock, 0, sizeof(lock));
    lock.l_type = in_type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = getpid();
    const int fd = m_file.GetFD();
    int result;
    do {
        result = fcntl(fd, F_SETLKW, &lock);
    } while (result == -1 && errno == EINTR);
    if (result == -1) {
        int err = errno;
        TF_REPORT(REPORT_ERROR, "LockWithFCNTL", "fcntl(F_SETLKW) failed on \"%s\": %s",
                  ToUtf8(GetName()).c_str(), talvik_strerror(err).c_str());
        FILE_THROW("IOErrorWContext", GetName(), talvik_wstring("fcntl"), ErrorText(err));
    }
}

void TextFile::LockFile()
{
    if (m_isLocked) {
        TF_REPORT(REPORT_ERROR, "LockFile", "\"%s\" already locked!", ToUtf8(GetName()).c_str());
        FILE_THROW("IOErrorWContext", GetName(),
                   talvik_wstring("Talvik::Support::TextFile::LockFile"),
                   talvik_wstring("Already locked!"));
    }
    LockWithFCNTL(m_file.m_openedForWrite == BinaryFile::WRITE_STATE_WRITABLE ? F_WRLCK : F_RDLCK);
    m_isLocked = true;
}

void TextFile::UnlockFile()
{
    DoUnlockFile(false);
}

void TextFile::DoUnlockFile(bool in_fromEnsure)
{
    if (!m_isLocked) {
        if (in_fromEnsure)
            return;
        TF_REPORT(REPORT_ERROR, "DoUnlockFile", "\"%s\" not locked!", ToUtf8(GetName()).c_str());
        FILE_THROW("IOErrorWContext", GetName(),
                   talvik_wstring("Talvik::Support::TextFile::DoUnlockFile"),
                   talvik_wstring("Not locked!"));
    }
    if (m_file.m_openedForWrite == BinaryFile::WRITE_STATE_WRITABLE) {
        if (in_fromEnsure) {
            try {
                Flush();
            } catch (...) {
                LogCurrent(m_file.m_logger, "Talvik::Support", "TextFile", "EnsureFileUnlocked");
            }
        } else {
            Flush();
        }
    }
    LockWithFCNTL(F_UNLCK);
    m_isLocked = false;
}

void TextFile::EnsureFileUnlocked()
{
    try {
        DoUnlockFile(true);
    } catch (...) {
        LogCurrent(m_file.m_logger, "Talvik::Support", "TextFile", "EnsureFileUnlocked");
    }
    // Closing the descriptor drops the process's lock in any case.
    m_isLocked = false;
}
