/*
 * Looks up error messages by component id and key in one locale's XML file, which is opened on
 * first need and parsed only as far as a lookup requires. GetCandidatePaths names two places,
 * CreateParserContext takes the first that opens, and a ParserContext hands finished messages to a
 * sink that says when to stop. One GetErrorMessage fills the caller's map on the way to the wanted
 * key, the other keeps just that message. After a hit the parse stays suspended and the next
 * lookup goes on behind it. The outcome of opening and reading is remembered after the context is
 * gone.
 */
#include "DSIXmlMessageReader.h"

#include <stdexcept>

#include "BinaryFile.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "ILogger.h"
#include "MessageHelpers.h"
#include "ParserContext.h"
#include "TalvikSettingReader.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

const char* const s_file = "DSI/Messages/DSIXmlMessageReader.cpp";

using MessageHelpers::DriverLog;
using MessageHelpers::FromUtf8;

// Holds the wanted message of a lookup without a cache.
class SingleMessageSink : public ParserContext::MessageSink {
public:
    // The key and both outputs are held by reference, so the sink must not outlive the lookup that
    // made it.
    SingleMessageSink(const talvik_wstring& in_key, int32_t in_componentId,
                      talvik_wstring& out_text, int32_t& out_code)
        : m_key(in_key), m_componentId(in_componentId), m_text(out_text), m_code(out_code),
          m_found(false)
    {
    }

    bool Add(int32_t in_componentId, const talvik_wstring& in_key, talvik_wstring in_text,
             int32_t in_nativeErrorCode) override
    {
        // The first match is final: a later message with the same id and key cannot overwrite the
        // outputs.
        if (m_found)
            return false;
        if (in_componentId != m_componentId || in_key != m_key)
            return false;
        // in_text is this call's own copy, so the swap takes its text over and the caller's former
        // text goes away with the parameter.
        m_text.Swap(in_text);
        m_code = in_nativeErrorCode;
        m_found = true;
        return true;
    }

    bool IsFound() const { return m_found; }

private:
    const talvik_wstring& m_key;
    int32_t m_componentId;
    talvik_wstring& m_text;
    int32_t& m_code;
    bool m_found;
};

// Copies every message into the cache's map of the locale and stops at the
// wanted one.
class GetAllMessagesSink : public ParserContext::MessageSink {
public:
    GetAllMessagesSink(const talvik_wstring& in_key, int32_t in_componentId,
                       const talvik_wstring* in_prefix, ComponentMessageMap& io_messages)
        : m_key(in_key), m_componentId(in_componentId), m_prefix(in_prefix),
          m_messages(io_messages), m_found(false)
    {
    }

    bool Add(int32_t in_componentId, const talvik_wstring& in_key, talvik_wstring in_text,
             int32_t in_nativeErrorCode) override
    {
        // The first text stored under a key wins; a duplicate further down the file changes
        // neither text nor code. The match below is tested all the same, so the wanted key counts
        // as found even when nothing was inserted.
        KeyMessageMap& keys = m_messages[in_componentId];
        if (keys.find(in_key) == keys.end()) {
            // The text already carries the native code from FinishError: prefix "[X] " and text
            // "(100) Failed" are stored as "[X] (100) Failed".
            if (m_prefix)
                in_text = *m_prefix + in_text;
            keys.insert(KeyMessageMap::value_type(in_key, std::make_pair(std::move(in_text),
                                                                          in_nativeErrorCode)));
        }
        if (in_componentId == m_componentId && in_key == m_key) {
            m_found = true;
            return true;
        }
        return false;
    }

    bool IsFound() const { return m_found; }

private:
    const talvik_wstring& m_key;
    int32_t m_componentId;
    const talvik_wstring* m_prefix;
    ComponentMessageMap& m_messages;
    bool m_found;
};

}  // namespace

// Opens nothing yet. The name map is passed on to the ParserContext by pointer and has to stay
// alive as long as the reader.
DSIXmlMessageReader::DSIXmlMessageReader(const talvik_wstring& in_fileName,
                                         const std::string& in_locale, bool in_prefixComponent,
                                         const ComponentNameMap* in_componentNames)
    : m_fileName(in_fileName),
      m_componentNames(in_componentNames),
      m_locale(in_locale),
      m_prefixComponent(in_prefixComponent),
      m_openAttempted(false),
      m_readToEnd(false)
{
}

// Defined here, where ParserContext is a complete type, so that the owned context can be
// destroyed.
DSIXmlMessageReader::~DSIXmlMessageReader() {}

// Accepts 1 to 35 ASCII letters, digits, '-' and '_'. "en-US" passes, while "../x" fails at its
// first character, so a locale can never add a folder step to a path.
bool DSIXmlMessageReader::IsPlainLocale(const std::string& in_locale)
{
    if (in_locale.empty() || in_locale.size() > 35)
        return false;
    for (char c : in_locale) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

talvik_wstring DSIXmlMessageReader::QuotePath(const talvik_wstring& in_path)
{
    // For messages and display only: a"b becomes "a""b". Files are opened with the unquoted form.
    talvik_wstring inner(in_path);
    inner.Replace(talvik_wstring(L"\""), talvik_wstring(L"\"\""));
    return talvik_wstring(L"\"") + inner + talvik_wstring(L"\"");
}

std::vector<talvik_wstring> DSIXmlMessageReader::GetCandidatePaths(bool in_quoted) const
{
    IDriver* driver = DSIDriverSingleton::GetDSIDriver();
    const std::string location =
        driver ? driver->GetDriverLocation().GetAsAnsiString(Support::ENC_UTF_8) : std::string();
    const talvik_wstring folder =
        FromUtf8(Support::TalvikSettingReader::GetErrorMessagesPath(location));
    const talvik_wstring locale = FromUtf8(m_locale);
    std::vector<talvik_wstring> paths;
    // With file name "Foo" and locale "en-US" the candidates are en-US/Foo.xml and then
    // Foo_en-US.xml, both under the messages folder. The order is the order of opening, and the
    // text for a missing file relies on there being exactly two.
    paths.push_back(folder + locale + talvik_wstring(L"/") + m_fileName + talvik_wstring(L".xml"));
    paths.push_back(folder + m_fileName + talvik_wstring(L"_") + locale + talvik_wstring(L".xml"));
    if (in_quoted) {
        for (talvik_wstring& p : paths)
            p = QuotePath(p);
    }
    return paths;
}

bool DSIXmlMessageReader::CreateParserContext()
{
    if (m_parserContext)
        return true;
    // The paths are tried once per reader. After that a missing file stays missing, and a
    // discarded context is not reopened from the top.
    if (m_openAttempted)
        return false;
    // The locale becomes part of a path: anything but a plain tag opens nothing.
    if (!IsPlainLocale(m_locale)) {
        m_openAttempted = true;
        return false;
    }
    Support::ILogger* log = DriverLog();
    // Paths whose folder setting cannot be read are tried again next time.
    const std::vector<talvik_wstring> paths = GetCandidatePaths(false);
    m_openAttempted = true;
    std::unique_ptr<Support::BinaryFile> file;
    for (const talvik_wstring& path : paths) {
        // A candidate that throws on opening is logged and passed over, so the second path still
        // gets its turn.
        try {
            std::unique_ptr<Support::BinaryFile> attempt(
                new Support::BinaryFile(path, Support::OPENMODE_READONLY, log, log == nullptr));
            if (attempt->IsOpen()) {
                file = std::move(attempt);
                // Set before the context is built, because its constructor already reads from the
                // file and may throw. A non-null m_actualPath is how the catch blocks tell a file
                // that opened but failed from one that never opened.
                m_actualPath = QuotePath(path);
                break;
            }
        } catch (...) {
            const std::string reason =
                Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(
                    Support::ENC_UTF_8);
            TALVIK_LOG_DEBUG(log, s_file, "Talvik::DSI", "DSIXmlMessageReader", "OpenFile",
                             "Exception occurred when attempting to open file '%s': %s",
                             path.GetAsAnsiString(Support::ENC_UTF_8).c_str(), reason.c_str());
        }
    }
    if (!file)
        return false;
    // The context owns the file from here on, also when its constructor throws.
    m_parserContext.reset(new ParserContext(file.release(), m_componentNames, m_prefixComponent));
    return true;
}

void DSIXmlMessageReader::DiscardParserContext() { m_parserContext.reset(); }

// Has to be called inside a catch block, since it reads the exception in flight. The fallback text
// keeps m_failure non-empty, which is what marks the reader as failed.
void DSIXmlMessageReader::KeepFailure()
{
    m_failure =
        Support::ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(Support::ENC_UTF_8);
    if (m_failure.empty())
        m_failure = "XML_Parse() failed while parsing error message file.";
}

// Returns false only when no file could be opened; true with out_found false means the file has no
// such key ahead. Messages passed on the way are in io_messages, and the parse never returns to
// them, so the map has to be searched before this is called.
bool DSIXmlMessageReader::GetErrorMessage(const talvik_wstring& in_key, int32_t in_componentId,
                                          const talvik_wstring* in_prefix,
                                          ComponentMessageMap& io_messages, bool& out_found)
{
    out_found = false;
    // A reader whose file opened answers from that file to the end of its
    // life: past the file's end a key is not found, and a failure is repeated.
    // Answering as if no file existed would have the manager report a file
    // that did open as one that could not be opened.
    if (!m_failure.empty())
        TALVIK_THROW(std::runtime_error(m_failure));
    if (m_readToEnd)
        return true;
    try {
        if (!CreateParserContext())
            return false;
        GetAllMessagesSink sink(in_key, in_componentId, in_prefix, io_messages);
        m_parserContext->ParseXMLFile(sink);
        // The context is kept here: it is suspended just behind the wanted message, and the next
        // lookup resumes there.
        if (sink.IsFound()) {
            out_found = true;
            return true;
        }
    } catch (...) {
        // A file that opened but cannot be read or parsed stays failed.
        if (!m_actualPath.IsNull())
            KeepFailure();
        // The sink was uninstalled while the exception unwound ParseXMLFile, so the context's
        // destructor finds none, as it asserts.
        DiscardParserContext();
        throw;
    }
    m_readToEnd = true;
    DiscardParserContext();
    return true;
}

void DSIXmlMessageReader::AppendDSIComponent(talvik_wstring& io_text) const
{
    // A name registered for id 2 takes the place of the literal "DSI".
    ComponentNameMap::const_iterator it;
    if (m_componentNames && (it = m_componentNames->find(2)) != m_componentNames->end())
        io_text += it->second;
    else
        io_text += talvik_wstring(L"DSI");
}

// The file is chosen by m_locale; in_locale only appears in the text for a missing file. False
// means no file was available, true that one was read, even if the key was not in it. In both
// failing cases the outputs hold a readable text and the code -1.
bool DSIXmlMessageReader::GetErrorMessage(const std::string& in_locale,
                                          const talvik_wstring& in_key, int32_t in_componentId,
                                          talvik_wstring& out_message,
                                          int32_t& out_nativeErrorCode)
{
    if (!CreateParserContext()) {
        out_nativeErrorCode = -1;
        out_message = talvik_wstring(L"[");
        AppendDSIComponent(out_message);
        const std::vector<talvik_wstring> paths = GetCandidatePaths(true);
        out_message += talvik_wstring(L"] The error message ") + in_key +
                       talvik_wstring(L" could not be found in the ") + FromUtf8(in_locale) +
                       talvik_wstring(L" locale. Check that ") + paths[0] +
                       talvik_wstring(L" or ") + paths[1] + talvik_wstring(L" exist.");
        return false;
    }
    try {
        SingleMessageSink sink(in_key, in_componentId, out_message, out_nativeErrorCode);
        m_parserContext->ParseXMLFile(sink);
        if (sink.IsFound())
            return true;
    } catch (...) {
        DiscardParserContext();
        throw;
    }
    DiscardParserContext();
    out_nativeErrorCode = -1;
    out_message = talvik_wstring(L"[");
    AppendDSIComponent(out_message);
    // For key "K1" and no registered name this gives "[DSI]: Error message not found: K1".
    out_message += talvik_wstring(L"]: Error message not found: ") + in_key;
    return true;
}

// Returns the quoted path, or null if no file has opened. It may open the file itself, but not
// once the end was reached or a failure kept. The pointer refers to a member and is valid only
// while the reader lives.
const talvik_wstring* DSIXmlMessageReader::GetActualPath()
{
    if (!m_readToEnd && m_failure.empty()) {
        // Asked for while the manager writes its text for a missing message:
        // a file that opened but cannot be read is kept failed for the next
        // lookup to throw, instead of throwing out of that text.
        try {
            CreateParserContext();
        } catch (...) {
            if (!m_actualPath.IsNull())
                KeepFailure();
        }
    }
    return m_actualPath.IsNull() ? nullptr : &m_actualPath;
}

}  // namespace DSI
}  // namespace Talvik
