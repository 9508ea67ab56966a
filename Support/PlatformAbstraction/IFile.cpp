// The behaviour IFile itself supplies, and the open-mode helpers.
#include "IFile.h"

#include <cstring>

#include "FileSupport.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

// The switch has no default, and a value outside the enumeration ends in the abort, which must not
// return since no value follows it.
const char* Talvik::Support::ToString(FileOpenMode in_mode)
{
    switch (in_mode) {
    case OPENMODE_READONLY: return "OPENMODE_READONLY";
    case OPENMODE_WRITE_NEW: return "OPENMODE_WRITE_NEW";
    case OPENMODE_APPEND: return "OPENMODE_APPEND";
    case OPENMODE_READWRITE: return "OPENMODE_READWRITE";
    case OPENMODE_READWRITE_NEW: return "OPENMODE_READWRITE_NEW";
    case OPENMODE_READAPPEND: return "OPENMODE_READAPPEND";
    case OPENMODE_SWAP: return "OPENMODE_SWAP";
    }
    SUPPORT_ABORT("Invalid enum value %ld", (long)in_mode);
}

// out_modeString needs room for 4 bytes, the longest text being three characters and a nul. Unlike
// ToString, an unknown mode throws here.
void Talvik::Support::FileUtils::GetModeString(FileOpenMode in_mode, char* out_modeString)
{
    const char* text = nullptr;
    switch (in_mode) {
    case OPENMODE_READONLY: text = "rb"; break;
    case OPENMODE_WRITE_NEW: text = "wb"; break;
    case OPENMODE_APPEND: text = "ab"; break;
    case OPENMODE_READWRITE: text = "r+b"; break;
    case OPENMODE_READWRITE_NEW: text = "w+b"; break;
    case OPENMODE_READAPPEND: text = "a+b"; break;
    // Same string as OPENMODE_READWRITE_NEW: an existing file is emptied on opening.
    case OPENMODE_SWAP: text = "w+b"; break;
    }
    if (!text)
        FILE_THROW("UnrecognizedOpenMode");
    std::memcpy(out_modeString, text, std::strlen(text) + 1);
}

namespace {

void CheckErrorMode(IFile::ErrorMode in_mode)
{
    if (in_mode != IFile::ERRORMODE_RETURN_CODE && in_mode != IFile::ERRORMODE_THROW)
        SUPPORT_ABORT("Invalid error mode %d", (int)in_mode);
}

}  // namespace

// Makes the file throw on errors for the length of a scope. The old mode is read before it is
// changed, and nested use leaves a throwing file alone.
IFile::ExceptionEnabler::ExceptionEnabler(IFile& in_file)
    : m_file(in_file), m_previous(in_file.GetErrorMode())
{
    CheckErrorMode(m_previous);
    if (m_previous != ERRORMODE_THROW)
        m_file.SetErrorMode(ERRORMODE_THROW);
}

IFile::ExceptionEnabler::~ExceptionEnabler()
{
    CheckErrorMode(m_previous);
    // Only two modes exist, so a previous mode other than throwing must have been the return-code
    // one.
    if (m_previous != ERRORMODE_THROW)
        m_file.SetErrorMode(ERRORMODE_RETURN_CODE);
}

IFile::~IFile() = default;

IFile::ErrorMode IFile::GetErrorMode() const
{
    return ERRORMODE_RETURN_CODE;
}

// The base class supports return codes only. With both defaults in place an ExceptionEnabler
// throws on construction, and so does ReadFully for a non-zero size.
void IFile::SetErrorMode(ErrorMode in_mode)
{
    if (in_mode != ERRORMODE_RETURN_CODE)
        FILE_THROW_INVALID_ARGUMENT();
}

void IFile::ReadFully(void* io_buffer, int64_t in_size)
{
    if (!(in_size >= 0))
        SUPPORT_ABORT("Assertion Failed: %s", "in_size >= 0");
    if (in_size == 0)
        return;
    // Read errors now throw by themselves, so a short count below can be reported as end of file.
    ExceptionEnabler enabler(*this);
    // Taken before the read moves it, for use in the error text.
    const int64_t startingPos = GetPosition();
    const int64_t bytesRead = Read(io_buffer, in_size);
    if (!(bytesRead >= 0))
        SUPPORT_ABORT("Assertion Failed: %s", "bytesRead >= 0");
    if (!(bytesRead <= in_size))
        SUPPORT_ABORT("Assertion Failed: %s", "bytesRead <= in_size");
    if (bytesRead != in_size) {
        FILE_THROW("ReadFullyEOF", NumberText(in_size), GetName(), NumberText(startingPos),
                   NumberText(bytesRead));
    }
}
