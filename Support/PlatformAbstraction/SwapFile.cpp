// Anonymous swap files with process-wide accounting of their disk use.
#include "SwapFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "CriticalSection.h"
#include "FileSupport.h"
#include "ICUUtils.h"
#include "TalvikNumberCast.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char* const NS = "Talvik::Support";
const char* const CLS = "SwapFile";

// Only a name that already exists leads to another try; any other open error ends OpenSwapFile at
// once.
const int MAX_NAME_ATTEMPTS = 100;

#define SF_REPORT(kind, fn, ...) FILE_REPORT(kind, GetLogger(), NS, CLS, fn, __VA_ARGS__)

// Guards the two sizes and every change of a file's charge. Never destroyed,
// so a swap file released during exit still finds it.
CriticalSection& SwapLock()
{
    static CriticalSection* s_criticalSection = new CriticalSection();
    return *s_criticalSection;
}

// The sum of m_fileSize over all swap files: ReserveSpace and FreeSpace change both by the same
// amount under SwapLock. A limit of 0 means no limit.
uint64_t s_usedSwapDiskSize = 0;
uint64_t s_maximumSwapDiskSize = 0;
std::atomic<uint32_t> g_tempFileIndex(0);

// Each caller gets its own number without a lock: when another thread wins the exchange, current
// is reloaded with the newer value and the step is tried again. The first call returns 1.
uint32_t NextTempFileIndex()
{
    uint32_t current = g_tempFileIndex.load();
    while (!g_tempFileIndex.compare_exchange_weak(current, current + 1)) {
    }
    return current + 1;
}

talvik_wstring FromAnsi(const std::string& in_text)
{
    return talvik_wstring(reinterpret_cast<const unsigned char*>(in_text.data()),
                          static_cast<int>(in_text.size()), ICUUtils::GetDefaultAnsiEncoding());
}

[[noreturn]] void ThrowTempFileError(const char* in_key, const std::vector<talvik_wstring>& in_params)
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring(in_key),
                                in_params));
}

// Creates, unlinks and opens a fresh swap file under the prefix.
std::pair<talvik_wstring, FILE*> OpenSwapFile(const talvik_wstring& in_directory)
{
    const std::string directory = ToAnsi(in_directory);
    if (directory.empty()) {
        ThrowTempFileError("CannotGenerateTempFileName",
                           {in_directory, talvik_wstring("The swap file directory is empty.")});
    }
    // Nothing is put between directory and file name, so the directory must bring its own
    // separator: "/tmp/" in process 4242 gives "/tmp/swp4242-1.tmp" for index 1.
    const std::string prefix = directory + "swp" + std::to_string(static_cast<long long>(getpid()));
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        const std::string name = prefix + "-" + std::to_string(NextTempFileIndex()) + ".tmp";
        // Close-on-exec at once, as every file of the driver: a child that
        // another thread starts meanwhile inherits no swap descriptor.
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Saved at once, because the trace call below may change errno before it is examined.
        const int openErrno = errno;
        // errno says something of this open only when it failed: 0 otherwise.
        TALVIK_TRACE(2, "\"%s\" -> %d, %d", name.c_str(), fd, fd < 0 ? openErrno : 0);
        if (fd < 0) {
            // The name is taken, for instance by a file left from an earlier process with the same
            // id. O_EXCL keeps that file from being opened, and the next index is tried.
            if (openErrno == EEXIST)
                continue;
            ThrowTempFileError("CannotGenerateTempFileName", {in_directory, ErrorText(openErrno)});
        }
        // On POSIX the storage lives on while the descriptor is open, so removing the name now
        // means the system reclaims the space on the last close, even if the process is killed.
        if (unlink(name.c_str()) != 0) {
            const int err = errno;
            TALVIK_TRACE(1, "Failed to delete swap file \"%s\": %s", name.c_str(),
                         talvik_strerror(err).c_str());
            close(fd);
            FILE_THROW("CannotOpenFile", FromAnsi(name),
                       talvik_wstring("Failed to delete swap file after creation."));
        }
        char mode[4];
        FileUtils::GetModeString(OPENMODE_SWAP, mode);
        FILE* stream = fdopen(fd, mode);
        // Until fdopen succeeds the descriptor still has to be closed by hand; afterwards it
        // belongs to the stream. errno is copied first because close may overwrite it.
        if (!stream) {
            const int err = errno;
            close(fd);
            ThrowTempFileError("CannotGenerateTempFileName", {in_directory, ErrorText(err)});
        }
        return std::make_pair(FromAnsi(name), stream);
    }
    // Reached only when every attempt found its name in use.
    ThrowTempFileError("CannotGenerateTempFileNoError", {in_directory});
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

SwapFile::SwapFile(ILogger* in_logger) : SwapFile(talvik_wstring("."), in_logger) {}

// The file is opened before the base class is built, and nothing is charged yet: the charge begins
// with the first growth, in Write or Extend.
SwapFile::SwapFile(const talvik_wstring& in_directory, ILogger* in_logger)
    : BinaryFile(OpenSwapFile(in_directory), in_logger), m_fileSize(0), m_currentPosition(0)
{
}

SwapFile::~SwapFile()
{
    // Gives back whatever is still charged. After a completed Close or Clear m_fileSize is already
    // 0, so nothing is returned twice.
    FreeSpace();
}

// ---------------------------------------------------------------------------
// Accounting

void SwapFile::SetSwapFileLimit(uint64_t in_limit)
{
    CriticalSectionLock lock(SwapLock());
    // Refusing a limit below the present use keeps the subtraction limit - used in ReserveSpace
    // from wrapping around. Zero passes, since it lifts the limit.
    if (in_limit != 0 && in_limit < s_usedSwapDiskSize)
        FILE_THROW_INVALID_ARGUMENT();
    s_maximumSwapDiskSize = in_limit;
}

uint64_t SwapFile::GetUsedSwapDiskSize()
{
    CriticalSectionLock lock(SwapLock());
    return s_usedSwapDiskSize;
}

// Charges the file and the process total together, before the bytes reach the disk, so that
// threads growing different files cannot jointly pass the limit. Whoever reserves must give back
// what ends up unused.
void SwapFile::ReserveSpace(int64_t in_size)
{
    CriticalSectionLock lock(SwapLock());
    try {
        const uint64_t limit = s_maximumSwapDiskSize == 0 ? UINT64_MAX : s_maximumSwapDiskSize;
        const uint64_t available = limit - s_usedSwapDiskSize;
        // A negative size is refused with the throwing cast, not the
        // process-ending one: the refusal then takes the road of every failed
        // reservation (reported below, passed on, and answered with -1 by
        // Write, Read and Extend outside ERRORMODE_THROW), so a bad size
        // from a caller fails that call only.
        const uint64_t size = TALVIK_NUMBER_CAST(uint64_t, in_size);
        // Comparing with what is left, rather than adding first, cannot overflow. With a limit of
        // 1000 and 900 in use, 100 more is accepted and 101 ends in SwapLimitErr.
        if (size <= available) {
            s_usedSwapDiskSize += size;
            m_fileSize += size;
            SF_REPORT(REPORT_DEBUG, "ReserveSpace", "in_size=%lld m_fileSize=%llu s_usedSwapDiskSize=%llu",
                      (long long)in_size, (unsigned long long)m_fileSize,
                      (unsigned long long)s_usedSwapDiskSize);
            return;
        }
        SF_REPORT(REPORT_ERROR, "ReserveSpace",
                  "availableToReserve = (limit [= %llu] - s_usedSwapDiskSize [= %llu]) = %llu < "
                  "in_size = %llu",
                  (unsigned long long)limit, (unsigned long long)s_usedSwapDiskSize,
                  (unsigned long long)available, (unsigned long long)size);
        FILE_THROW_ERROR("SwapLimitErr");
    } catch (...) {
        SF_REPORT(REPORT_ERROR, "ReserveSpace",
                  "Failed to reserve %lld on \"%s\" (m_fileSize=%lld, s_usedSwapDiskSize=%lld, "
                  "s_maximumSwapDiskSize=%lld)",
                  (long long)in_size, ToUtf8(GetName()).c_str(), (long long)m_fileSize,
                  (long long)s_usedSwapDiskSize, (long long)s_maximumSwapDiskSize);
        // The callers catch this and let FailReservation choose between an exception and -1.
        throw;
    }
}

void SwapFile::FreeSpace(int64_t in_size)
{
    CriticalSectionLock lock(SwapLock());
    SF_REPORT(REPORT_DEBUG, "FreeSpace", "in_size=%lld m_fileSize=%llu s_usedSwapDiskSize=%llu",
              (long long)in_size, (unsigned long long)m_fileSize,
              (unsigned long long)s_usedSwapDiskSize);
    // A release larger than the file's charge means the accounting is already broken. Going on
    // would wrap the unsigned sizes to huge values, so the process stops here.
    if (!(0 <= in_size && static_cast<uint64_t>(in_size) <= m_fileSize))
        SUPPORT_ABORT("Assertion Failed: %s", "0 <= in_size && in_size <= m_fileSize");
    if (!(s_usedSwapDiskSize >= m_fileSize))
        SUPPORT_ABORT("Assertion Failed: %s", "s_usedSwapDiskSize >= m_fileSize");
    m_fileSize -= static_cast<uint64_t>(in_size);
    s_usedSwapDiskSize -= static_cast<uint64_t>(in_size);
}

void SwapFile::FreeSpace()
{
    // Held across both the reading of m_fileSize and the release, so the amount cannot change in
    // between. The inner FreeSpace takes the same lock again, which works only because it is
    // recursive.
    CriticalSectionLock lock(SwapLock());
    FreeSpace(static_cast<int64_t>(m_fileSize));
}

// To be called only from inside a catch block: the bare throw passes on the exception being
// handled, and without one it would terminate the process.
int64_t SwapFile::FailReservation(const char* in_function)
{
    if (GetErrorMode() == ERRORMODE_THROW) {
        TALVIK_TRACE(1, "Rethrowing current exception");
        throw;
    }
    LogCurrent(GetLogger(), NS, CLS, in_function);
    return -1;
}

// ---------------------------------------------------------------------------
// Reads and writes

int64_t SwapFile::Write(const void* in_buffer, int64_t in_size)
{
    if (!DoRWParamChecks(in_buffer, in_size, false, NS, CLS))
        return -1;
    if (in_size == 0)
        return 0;
    // Negative when the position was moved beyond the end: the gap grows the
    // file as well and is charged with the data.
    const int64_t room = static_cast<int64_t>(m_fileSize) - m_currentPosition;
    int64_t growth = 0;
    // With 100 bytes in the file and the position at 90, writing 30 leaves room 10 and growth 20.
    // From position 120 room is -20 and growth 50, which brings the size to 150, the end of the
    // new data.
    if (in_size > room) {
        growth = in_size - room;
        try {
            ReserveSpace(growth);
        } catch (...) {
            return FailReservation("Write");
        }
    }
    // m_fileSize already includes the reservation at this point, so growth is taken off again to
    // find where the file ended before this call.
    const int64_t oldEnd = static_cast<int64_t>(m_fileSize) - growth;
    int64_t written;
    try {
        written = BinaryFile::Write(in_buffer, in_size);
    } catch (...) {
        // Nothing is known to have been stored, so the whole reservation goes back before the
        // exception travels on.
        if (growth > 0)
            FreeSpace(growth);
        throw;
    }
    if (written < 0) {
        // A reported failure is treated like a thrown one, and the position stays where it was.
        if (growth > 0)
            FreeSpace(growth);
        return written;
    }
    const int64_t start = m_currentPosition;
    m_currentPosition += written;
    // A short write must not stay charged in full. In a file of 100 bytes at position 90, a write
    // of 30 that stores 15 keeps 90 + 15 - 100 = 5 and returns 15 of the 20 reserved. If nothing
    // was written, a gap before the position is not charged either.
    if (growth > 0) {
        // Only the bytes that went beyond the old end stay charged.
        const int64_t kept = written > 0 ? std::max<int64_t>(0, start + written - oldEnd) : 0;
        if (growth > kept)
            FreeSpace(growth - kept);
    }
    return written;
}

int64_t SwapFile::Read(void* io_buffer, int64_t in_size)
{
    if (!DoRWParamChecks(io_buffer, in_size, true, NS, CLS))
        return -1;
    if (in_size == 0)
        return 0;
    const int64_t room = static_cast<int64_t>(m_fileSize) - m_currentPosition;
    int64_t excess = 0;
    // Asking for more than the file holds is only a warning; the read still goes ahead and may
    // return fewer bytes.
    if (in_size > room) {
        SF_REPORT(REPORT_WARNING, "Read",
                  "Attempting to read %lld bytes from \"%s\", even though there should only be %llu "
                  "bytes to read (CurrentPos=%lld FileSize=%llu).",
                  (long long)in_size, ToUtf8(GetName()).c_str(),
                  (unsigned long long)std::max<int64_t>(0, room), (long long)m_currentPosition,
                  (unsigned long long)m_fileSize);
        // Reading past the end may still need room on a disk near its limit;
        // the charge lasts only for the call.
        excess = in_size - room;
        try {
            ReserveSpace(excess);
        } catch (...) {
            return FailReservation("Read");
        }
    }
    int64_t count;
    try {
        count = BinaryFile::Read(io_buffer, in_size);
    } catch (...) {
        // The temporary charge has to be undone on this path too, or m_fileSize would stay larger
        // than the file.
        if (excess > 0)
            FreeSpace(excess);
        throw;
    }
    if (count > 0)
        m_currentPosition += count;
    // Unlike Write, this returns the whole excess whatever the count, since reading does not make
    // the file grow.
    if (excess > 0)
        FreeSpace(excess);
    return count;
}

// ---------------------------------------------------------------------------
// Positions and sizes

int64_t SwapFile::Seek(int64_t in_position, SeekDirection in_direction)
{
    const int64_t position = BinaryFile::Seek(in_position, in_direction);
    // A failed seek leaves the remembered position alone. Moving past the end charges nothing yet;
    // the next Write pays for the gap.
    if (position >= 0)
        m_currentPosition = position;
    return position;
}

int64_t SwapFile::GetPosition()
{
    const int64_t position = BinaryFile::GetPosition();
    // Brings the remembered position back in line with the stream; Extend relies on this after the
    // base class has moved it.
    if (position >= 0)
        m_currentPosition = position;
    return position;
}

// in_size is the total size wanted, not an increment, and the file is never shrunk here. It
// returns in_size on success.
int64_t SwapFile::Extend(int64_t in_size)
{
    const bool throwing = GetErrorMode() == ERRORMODE_THROW;
    if (in_size < 0) {
        if (throwing) {
            FILE_THROW("BinaryFileNegSize", talvik_wstring(NS), talvik_wstring(CLS),
                       talvik_wstring("Extend"), GetName(), NumberText(in_size));
        }
        SF_REPORT(REPORT_ERROR, "Extend", "File=\"%s\" in_size == %lld < 0", ToUtf8(GetName()).c_str(),
                  (long long)in_size);
        return -1;
    }
    const uint64_t size = static_cast<uint64_t>(in_size);
    // Nothing is charged and the stream is not moved in this case, whereas a real extension
    // changes the position.
    if (size == m_fileSize) {
        SF_REPORT(REPORT_DEBUG, "Extend", "File=\"%s\" m_fileSize == in_size == %lld",
                  ToUtf8(GetName()).c_str(), (long long)in_size);
        return in_size;
    }
    if (size < m_fileSize) {
        if (throwing) {
            FILE_THROW("BinaryFileExtendTooSmall", talvik_wstring("Talvik::Support::SwapFile"),
                       NumberText(in_size), GetName(), NumberText(static_cast<int64_t>(m_fileSize)));
        }
        SF_REPORT(REPORT_ERROR, "Extend", "File=\"%s\" in_size == %lld < %lld == m_fileSize",
                  ToUtf8(GetName()).c_str(), (long long)in_size, (long long)m_fileSize);
        return -1;
    }
    // Only the added part is charged: going from 100 to 150 reserves 50.
    const int64_t difference = in_size - static_cast<int64_t>(m_fileSize);
    try {
        ReserveSpace(difference);
    } catch (...) {
        return FailReservation("Extend");
    }
    int64_t extended;
    try {
        extended = BinaryFile::Extend(in_size);
    } catch (...) {
        FreeSpace(difference);
        throw;
    }
    // Any other result counts as a complete failure, so the full difference is released.
    if (extended != in_size) {
        FreeSpace(difference);
        return -1;
    }
    // The binary file's extension leaves the stream at the start.
    if (GetPosition() < 0)
        return -1;
    return in_size;
}

void SwapFile::Clear()
{
    BinaryFile::Clear();
    m_currentPosition = 0;
    // Released only after the base class has emptied the file; if that throws, the charge stays.
    FreeSpace();
}

void SwapFile::Close()
{
    // Marks the position as invalid before the stream goes. Should closing throw, the charge
    // remains and the destructor returns it.
    m_currentPosition = -1;
    BinaryFile::Close();
    FreeSpace();
}

void SwapFile::Delete()
{
    // The name was unlinked at creation: nothing is left to delete.
    Close();
}

// With its name already unlinked, the file cannot be opened again by path, so each call fails
// whatever the mode: by exception in ERRORMODE_THROW, otherwise with false.
bool SwapFile::ReOpen(FileOpenMode in_openMode)
{
    (void)in_openMode;
    if (GetErrorMode() == ERRORMODE_THROW)
        FILE_THROW("CannotReopenSwapFile", GetName());
    SF_REPORT(REPORT_ERROR, "ReOpen", "Can't reopen \"%s\" since this is a swap file.",
              ToUtf8(GetName()).c_str());
    return false;
}
