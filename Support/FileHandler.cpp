// The thread-safe rotating log file.
#include "FileHandler.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "FileSystemUtils.h"
#include "NumberConverter.h"
#include "PlatformAbstraction/FileSupport.h"
#include "TextFile.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const char* const WHITE_SPACE = "\t\n\v\f\r ";

// Joins a rotated file's base and number. Made on first use rather than at
// load: the string converts through ICU, and static initialisation across
// files has no fixed order.
const talvik_wstring& Period()
{
    static const talvik_wstring PERIOD(".");
    return PERIOD;
}

// Holds the handler's lock for a scope.
class Guard {
public:
    explicit Guard(CriticalSection& in_lock) : m_lock(in_lock) { m_lock.Enter(); }
    ~Guard() { m_lock.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    CriticalSection& m_lock;
};

// The parts of a live file path: directory D (with its "/"), base B, extension E.
struct NameParts {
    std::u16string directory;
    std::u16string base;
    std::u16string extension;
};

NameParts SplitLogPath(const talvik_wstring& in_path)
{
    talvik_wstring directory;
    talvik_wstring file;
    FileSystemUtils::SplitPath(in_path, directory, file);
    talvik_wstring base;
    talvik_wstring extension;
    FileSystemUtils::SplitFilenameExt(file, base, extension);
    return NameParts{ToUnits(directory), ToUnits(base), ToUnits(extension)};
}

// Number k of the set: 0 is the live file D+B+E, k the file D+B+"."+k+E.
talvik_wstring NumberedName(const NameParts& in_parts, uint32_t in_number)
{
    std::u16string name = in_parts.directory + in_parts.base;
    if (in_number != 0) {
        name += ToUnits(Period());
        for (char c : std::to_string(in_number))
            name += static_cast<char16_t>(c);
    }
    name += in_parts.extension;
    return FromUnits(name);
}

// The leading number of a text, as the lenient unsigned conversion reads it;
// 0 when the text does not start with a number or the number is out of range.
uint32_t LenientNumber(const std::u16string& in_text)
{
    try {
        return NumberConverter::ConvertWStringToUInt32(FromUnits(in_text), false);
    } catch (const NumberConversionException&) {
        return 0;
    }
}

// The number k of a rotated file name of the set with base B and extension E, else 0.
uint32_t GetFileIndex(const std::u16string& in_name, const std::u16string& in_base,
                      const std::u16string& in_extension)
{
    talvik_wstring nameBase;
    talvik_wstring nameExtension;
    FileSystemUtils::SplitFilenameExt(FromUnits(in_name), nameBase, nameExtension);
    std::u16string b = ToUnits(nameBase);
    std::u16string e = ToUnits(nameExtension);
    if (in_extension.empty()) {
        // Without an extension the number is the name's last part (driver.3,
        // x.log.3), so a restart finds the files of an earlier run. Not
        // recognising them would rename the live file over the earlier run's
        // newest numbered file while its older ones stay: lost log lines.
        if (b != in_base || e.size() < 2)
            return 0;
        return LenientNumber(e.substr(1));
    }
    std::u16string::size_type dot = b.rfind(ToUnits(Period()));
    if (dot == std::u16string::npos)
        return 0;
    if (b.compare(0, dot, in_base) != 0 || dot != in_base.size() || e != in_extension)
        return 0;
    return LenientNumber(b.substr(dot + 1));
}

// Size of the open file from its status, in bytes. Read whole, not as 32 bits:
// a file past 4 GiB would wrap below the limit and never rotate.
uint64_t OpenFileSize(TextFile& in_file)
{
    struct stat64 st;
    if (fstat64(in_file.GetBinaryFile().GetFD(), &st) != 0) {
        int err = errno;
        FILE_THROW("BinaryFileGetSizeError", in_file.GetName(), ErrorText(err));
    }
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace

FileHandler::FileHandler(const talvik_wstring& in_filePath, uint32_t in_maxFileSize,
                         uint32_t in_maxFileCount)
    : m_openCalled(false),
      m_maxFileSize(in_maxFileSize),
      m_maxFileCount(in_maxFileCount),
      m_rotationIndex(-1),
      m_filePath(in_filePath)
{
    if (in_maxFileCount == 0)
        FILE_THROW_INVALID_ARGUMENT();
}

FileHandler::~FileHandler()
{
    CloseFile();
}

bool FileHandler::CanWrite()
{
    Guard guard(m_lock);
    if (!m_openCalled) {
        try {
            OpenFile(OPENMODE_APPEND, true);
        } catch (...) {
            LogCurrent(nullptr, "Talvik::Support", "FileHandler", "CanWrite");
        }
    }
    return IsOpen();
}

bool FileHandler::WriteFormattedLine(const char* in_format, va_list in_args, bool in_throwOnError)
{
    Guard guard(m_lock);
    if (!m_openCalled && !OpenFile(OPENMODE_APPEND, in_throwOnError))
        return false;
    if (m_textFile.IsNull())
        return false;
    va_list args;
    va_copy(args, in_args);
    try {
        m_textFile->WriteFormattedString(in_format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    m_textFile->WriteLine();
    m_textFile->Flush();
    if (m_maxFileSize != 0 && OpenFileSize(*m_textFile) >= m_maxFileSize)
        RotateLogFiles();
    return true;
}

void FileHandler::SetFilepath(const talvik_wstring& in_filePath)
{
    Guard guard(m_lock);
    // The rotation index belongs to the old path's set: a new path scans its
    // own directory at its first rotation, so no file of that set is replaced.
    if (!(in_filePath == m_filePath))
        m_rotationIndex = -1;
    m_filePath = in_filePath;
    m_openCalled = false;
}

bool FileHandler::IsOpen()
{
    Guard guard(m_lock);
    return m_openCalled && !m_textFile.IsNull() && m_textFile->IsOpen();
}

void FileHandler::CloseFile()
{
    Guard guard(m_lock);
    m_textFile.Reset(nullptr);
}

bool FileHandler::OpenFile(FileOpenMode in_mode, bool in_throwOnError)
{
    Guard guard(m_lock);
    if (in_mode == OPENMODE_READONLY)
        SUPPORT_ABORT("Assertion Failed: %s", "OPENMODE_READONLY != in_mode");
    m_textFile.Reset(nullptr);
    m_textFile.Reset(new TextFile(m_filePath, in_mode, nullptr, in_throwOnError));
    m_textFile->SetErrorMode(IFile::ERRORMODE_THROW);
    m_textFile->GetBinaryFile().SuppressRoutineLogging();
    if (!in_throwOnError && !m_textFile->IsOpen()) {
        m_textFile.Reset(nullptr);
        return false;
    }
    m_openCalled = true;
    return true;
}

void FileHandler::RotateLogFiles()
{
    Guard guard(m_lock);
    CloseFile();
    if (m_maxFileCount > 1) {
        const NameParts parts = SplitLogPath(m_filePath);
        const int64_t lastSlot = static_cast<int64_t>(m_maxFileCount) - 1;
        if (m_rotationIndex < 0) {
            int64_t found = FindOldestExistingFile(FromUnits(parts.directory + parts.base),
                                                   FromUnits(parts.directory));
            m_rotationIndex = found < lastSlot ? found : lastSlot;
        }
        if (m_rotationIndex == lastSlot)
            (void)FileSystemUtils::RemoveFile(NumberedName(parts, static_cast<uint32_t>(lastSlot)));
        else
            ++m_rotationIndex;
        for (int64_t k = m_rotationIndex; k >= 1; --k) {
            (void)FileSystemUtils::RenameFile(NumberedName(parts, static_cast<uint32_t>(k - 1)),
                                              NumberedName(parts, static_cast<uint32_t>(k)));
        }
    }
    try {
        if (!OpenFile(OPENMODE_WRITE_NEW, false))
            TALVIK_TRACE(1, "Cannot reopen log file \"%s\" after rotation", ToUtf8(m_filePath).c_str());
    } catch (...) {
        LogCurrent(nullptr, "Talvik::Support", "FileHandler", "RotateLogFiles");
    }
}

uint32_t FileHandler::FindOldestExistingFile(const talvik_wstring& /*in_prefix*/,
                                             const talvik_wstring& in_directory)
{
    if (m_filePath.GetLength() == 0)
        SUPPORT_ABORT("Assertion Failed: %s", "!m_filePath.IsEmpty()");
    const NameParts parts = SplitLogPath(m_filePath);
    DIR* dir = OpenDirectory(in_directory);
    if (!dir) {
        int err = errno;
        FILE_THROW("GetFileErr", m_filePath, ErrorText(err));
    }
    uint32_t highest = 0;
    int err = VisitDirectory(dir, [&](const struct dirent& in_entry) {
        uint32_t index =
            GetFileIndex(ToUnits(FromAppChars(in_entry.d_name)), parts.base, parts.extension);
        if (index > highest)
            highest = index;
    });
    if (err != 0)
        FILE_THROW("GetFileErr", m_filePath, ErrorText(err));
    return highest;
}

uint32_t FileHandler::ConvertStringToMaxFileSize(const std::string& in_text, uint32_t in_default)
{
    std::string text = in_text;
    text.erase(text.find_last_not_of(WHITE_SPACE) + 1);
    if (!text.empty() && (text.back() == 'B' || text.back() == 'b'))
        text.pop_back();
    uint32_t multiplier = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K': case 'k': multiplier = 1024U; break;
        case 'M': case 'm': multiplier = 1048576U; break;
        case 'G': case 'g': multiplier = 1073741824U; break;
        default: break;
        }
        if (multiplier != 1) {
            text.pop_back();
            text.erase(text.find_last_not_of(WHITE_SPACE) + 1);
        }
    }
    if (text.empty())
        return in_default;
    double value;
    try {
        value = NumberConverter::ConvertStringToFloatingPoint<double>(
            text.c_str(), static_cast<unsigned int>(text.size()), true, nullptr);
    } catch (const NumberConversionException&) {
        return in_default;
    }
    if (std::isnan(value) || value < 0)
        return in_default;
    const uint32_t bound = 4294967295U / multiplier;
    if (value > bound)
        return 4294967295U;
    return static_cast<uint32_t>(value * multiplier);
}

uint32_t FileHandler::ConvertStringToMaxFileCount(const std::string& in_text, uint32_t in_default)
{
    if (in_text.empty())
        return in_default;
    uint32_t count;
    try {
        count = NumberConverter::ConvertStringToUInt32(in_text, true);
    } catch (const NumberConversionException&) {
        return in_default;
    }
    return count == 0 ? in_default : count;
}
