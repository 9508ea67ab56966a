/*
 * Finds the text and native error code for a message key, component and locale. A lookup tries the
 * cache first; on a miss it maps the component to a file name, takes that file's reader for the
 * locale and lets the cache read through it. A failed lookup becomes a text describing the
 * failure, so the caller still has something to show. m_criticalSection guards the maps, readers
 * and vendor settings; nested calls on one thread enter it again, so it must be re-entrant.
 * Outdated readers are dropped at once or, through m_isStale, by a later lookup.
 */
#include "DSIMessageManager.h"

#include "DSIDriverSingleton.h"
#include "DSIException.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "ILogger.h"
#include "MessageHelpers.h"
#include "IMessageSource.h"
#include "NumberConverter.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DSI {

using Support::CriticalSectionLock;
using Support::NumberConverter;
using Support::talvik_wstring;

namespace {

const char* const s_file = "DSI/Messages/DSIMessageManager.cpp";
// The locale whose readers are made in the constructor and again after an invalidation. Other
// locales get theirs when a lookup first needs them.
const char* const s_defaultLocale = "en-US";

// The built-in files, in the order their readers are made for a locale.
const wchar_t* const s_builtInFiles[] = {L"ODBCMessages", L"SQLEngineMessages",
                                         L"CSCommonMessages", L"ServerMessages",
                                         L"OLEDBMessages"};

// ['a', 'b']; quotes inside a parameter stay as they are.
talvik_wstring FormatMessageParameters(const std::vector<talvik_wstring>& in_parameters)
{
    // An empty list gives "[]", the same text GetErrorMessage logs when no parameters were passed.
    talvik_wstring out(L"[");
    for (size_t i = 0; i < in_parameters.size(); ++i) {
        if (i)
            out += talvik_wstring(L", ");
        out += talvik_wstring(L"'") + in_parameters[i] + talvik_wstring(L"'");
    }
    out += talvik_wstring(L"]");
    return out;
}

const auto Utf8 = MessageHelpers::ToUtf8;

// Failure texts being made on this thread, nested ones included.
thread_local int t_failureDepth = 0;

// Counts by scope, so the depth also falls back when an exception leaves the handler. The first
// failure on a thread sees depth 1; one that arises while its reason is being localized sees 2 and
// is not the outermost.
class FailureDepth {
public:
    FailureDepth() { ++t_failureDepth; }
    ~FailureDepth() { --t_failureDepth; }
    bool IsOutermost() const { return t_failureDepth == 1; }
};

// Counts a lookup under way for the length of a scope.
class ActiveLookup {
public:
    // The count is a plain int changed through a reference, so the lock that guards it must be
    // held for the whole scope.
    explicit ActiveLookup(int& io_count) : m_count(io_count) { ++m_count; }
    ~ActiveLookup() { --m_count; }

private:
    int& m_count;
};

}  // namespace

DSIMessageManager::DSIMessageManager(bool in_isVendorPrefixed)
    : m_vendorName(L""),
      m_isVendorPrefixed(in_isVendorPrefixed),
      m_isStale(false),
      m_activeLookups(0)
{
    // Several components may share one file, and so one reader per locale, as 1 to 3 do here.
    // FindMessage refuses an ID that is absent from this map until RegisterMessages adds it.
    m_componentsToFileMap[1] = talvik_wstring(L"ODBCMessages");
    m_componentsToFileMap[2] = talvik_wstring(L"ODBCMessages");
    m_componentsToFileMap[3] = talvik_wstring(L"ODBCMessages");
    m_componentsToFileMap[4] = talvik_wstring(L"SQLEngineMessages");
    m_componentsToFileMap[5] = talvik_wstring(L"CSCommonMessages");
    m_componentsToFileMap[7] = talvik_wstring(L"ServerMessages");
    m_componentsToFileMap[11] = talvik_wstring(L"OLEDBMessages");
    InitializeSDKMessages(s_defaultLocale);
}

DSIMessageManager::~DSIMessageManager() {}

// True outside 1 to 7, except for 11: 0, 8 and 12 are custom, 7 and 11 are not. FindMessage makes
// missing readers for custom IDs alone.
bool DSIMessageManager::IsCustomComponentID(int in_componentId)
{
    return in_componentId != 11 && (in_componentId < 1 || in_componentId > 7);
}

// A locale not seen before gets an empty map here, so an entry in m_readers does not prove that
// the readers were made; m_initializedLocales tells that. The returned reference dies when
// InvalidateCache clears m_readers.
DSIMessageManager::ReaderMap& DSIMessageManager::GetReaders(const std::string& in_locale)
{
    return m_readers[in_locale];
}

// Apart from the constructor, callers hold m_criticalSection. Calling it again for a locale
// replaces its built-in readers, including those left by an attempt that threw halfway.
void DSIMessageManager::InitializeSDKMessages(const std::string& in_locale)
{
    ReaderMap& readers = GetReaders(in_locale);
    for (const wchar_t* file : s_builtInFiles) {
        const talvik_wstring name(file);
        readers[name].reset(new DSIXmlMessageReader(name, in_locale, true, &m_componentNames));
    }
    // Recorded last: if making a reader throws, the locale stays out of the set and the next
    // lookup that needs it tries again.
    m_initializedLocales.insert(in_locale);
}

// An ID that is already mapped is not overwritten: registering 1 with "MyMessages" throws
// DuplicateComponentErr with the parameters "1", "MyMessages" and "ODBCMessages". An ID listed
// twice in one call throws as well. IDs handled before the duplicate keep their new mapping. No
// reader is made here; that waits for a lookup.
void DSIMessageManager::RegisterMessages(const talvik_wstring& in_fileName,
                                         const std::vector<int>& in_componentIds)
{
    if (in_fileName.GetLength() == 0)
        TALVIK_ABORT("Assertion Failed: %s", "!in_fileName.IsEmpty()");
    CriticalSectionLock lock(m_criticalSection);
    for (int id : in_componentIds) {
        std::map<int, talvik_wstring>::const_iterator it = m_componentsToFileMap.find(id);
        if (it == m_componentsToFileMap.end()) {
            m_componentsToFileMap[id] = in_fileName;
            continue;
        }
        std::vector<talvik_wstring> params;
        params.push_back(NumberConverter::ConvertInt32ToWString(id));
        params.push_back(in_fileName);
        params.push_back(it->second);
        TALVIK_THROW(DSIException(Support::LocalizableDiagnostic(
                                      DSI_ERROR, talvik_wstring(L"DuplicateComponentErr"), params),
                                  -1, -1));
    }
}

// Drops the cached texts of this component and leaves the readers in place.
void DSIMessageManager::SetComponentName(int in_componentId, const talvik_wstring& in_name)
{
    CriticalSectionLock lock(m_criticalSection);
    m_componentNames[in_componentId] = in_name;
    m_cache.Clear(in_componentId);
}

void DSIMessageManager::SetVendorName(const talvik_wstring& in_vendorName)
{
    const talvik_wstring bracketed = talvik_wstring(L"[") + in_vendorName + talvik_wstring(L"]");
    CriticalSectionLock lock(m_criticalSection);
    // An unchanged name returns early, as a rebuild would throw away the cached texts and readers
    // for nothing.
    if (bracketed == m_vendorName)
        return;
    m_vendorName = bracketed;
    // FindMessage hands the name to the cache just when prefixing is on, so with it off the cached
    // texts do not depend on the name.
    if (m_isVendorPrefixed)
        InvalidateCache();
}

void DSIMessageManager::SetVendorStringPrefixed(bool in_isVendorPrefixed)
{
    CriticalSectionLock lock(m_criticalSection);
    if (in_isVendorPrefixed == m_isVendorPrefixed)
        return;
    m_isVendorPrefixed = in_isVendorPrefixed;
    // Needed for both directions of the switch: the cached texts were made under the previous
    // choice.
    InvalidateCache();
}

// Drops cached texts and readers, then makes the default locale's built-in readers anew. Other
// locales and custom files come back on demand; the component map, component names and vendor
// settings are kept.
void DSIMessageManager::InvalidateCache()
{
    CriticalSectionLock lock(m_criticalSection);
    // Lookups hold the lock while they are counted, so a count above zero seen here belongs to a
    // lookup further up this thread's own stack. Clearing m_readers now would leave its iterator
    // dangling.
    if (m_activeLookups > 0) {
        // A lookup of this thread is using a reader: forget them afterwards.
        m_isStale.store(true);
        return;
    }
    // Reset before the rebuild: a MarkStale from another thread in the meantime sets the flag
    // again and brings another refresh. Resetting it last would lose that request.
    m_isStale.store(false);
    m_cache.Clear();
    m_readers.clear();
    m_initializedLocales.clear();
    InitializeSDKMessages(s_defaultLocale);
}

// Takes no lock, so a settings change neither waits for a running lookup nor pulls its reader
// away.
void DSIMessageManager::MarkStale() { m_isStale.store(true); }

// The first test is made without the lock, which keeps ordinary lookups cheap. The flag is tested
// again under the lock because another thread may have refreshed by then. Inside a running lookup
// nothing is cleared and the flag stays set for a later call.
void DSIMessageManager::InvalidateIfStale()
{
    if (!m_isStale.load())
        return;
    CriticalSectionLock lock(m_criticalSection);
    if (m_activeLookups == 0 && m_isStale.load())
        InvalidateCache();
}

// Exceptions from the lookup end here and become an error text with DSI_INVALID_ERRORCODE. The
// parameters are not filled into a found message; they serve the error texts and the log.
void DSIMessageManager::GetErrorMessage(const std::string& in_locale,
                                        const talvik_wstring& in_messageID,
                                        int in_sourceComponentID, talvik_wstring& out_message,
                                        int& out_nativeErrorCode,
                                        const std::vector<talvik_wstring>* in_messageParameters)
{
    try {
        InvalidateIfStale();
        int32_t code = 0;
        // Tried before m_criticalSection is taken, so a hit need not wait for a thread that is
        // reading a file.
        if (m_cache.GetErrorMessage(in_locale, in_messageID, in_sourceComponentID, out_message,
                                    code)) {
            out_nativeErrorCode = code;
            return;
        }
        FindMessage(in_locale, in_messageID, in_sourceComponentID, out_message,
                    out_nativeErrorCode, in_messageParameters);
        return;
    } catch (...) {
        IDriver* driver = DSIDriverSingleton::GetDSIDriver();
        talvik_wstring reason;
        // Localizing the reason looks messages up again; when that fails the
        // same way (a settings file that cannot be read fails every lookup),
        // the nested failure takes the plain text instead of recursing.
        FailureDepth depth;
        // Without a driver there is no message source to localize with, so that case takes the
        // plain text too.
        if (driver && depth.IsOutermost()) {
            Support::SharedPtr<Support::IMessageSource> source = driver->GetMessageSource();
            reason = Support::ErrorException::GetCurrentExceptionMessage(source, in_locale);
        } else {
            reason = Support::ErrorException::GetCurrentExceptionMessage();
        }
        const talvik_wstring params = in_messageParameters
                                          ? FormatMessageParameters(*in_messageParameters)
                                          : talvik_wstring(L"[]");
        // Logging has its own try block, so that a failing logger cannot keep the caller from
        // getting the text made by OnError.
        try {
            Support::ILogger* log = driver ? driver->GetDriverLog() : nullptr;
            TALVIK_TRACE(1,
                         "Exception caught - in_locale='%s' in_messageID='%s' "
                         "in_messageParameters=%s in_sourceComponentID=%d : %s",
                         in_locale.c_str(), Utf8(in_messageID).c_str(), Utf8(params).c_str(),
                         in_sourceComponentID, Utf8(reason).c_str());
            TALVIK_LOG_ERROR(log, s_file, "Talvik::DSI", "DSIMessageManager", "GetErrorMessage",
                             "Exception caught - in_locale='%s' in_messageID='%s' "
                             "in_messageParameters=%s in_sourceComponentID=%d : %s",
                             in_locale.c_str(), Utf8(in_messageID).c_str(), Utf8(params).c_str(),
                             in_sourceComponentID, Utf8(reason).c_str());
        } catch (...) {
            TALVIK_TRACE(1, "Exception thrown while logging a failed message lookup.");
        }
        // FindMessage's lock was released when the exception left it, and OnError reads the vendor
        // settings and component names, so the lock is taken again.
        CriticalSectionLock lock(m_criticalSection);
        OnError(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_message,
                out_nativeErrorCode);
    }
}

void DSIMessageManager::FindMessage(const std::string& in_locale,
                                    const talvik_wstring& in_messageID, int in_sourceComponentID,
                                    talvik_wstring& out_message, int& out_nativeErrorCode,
                                    const std::vector<talvik_wstring>* in_messageParameters)
{
    // The order of these three matters. The lock comes first and, as locals are destroyed in
    // reverse, is released last, so the count changes under it. The stale check precedes
    // ActiveLookup because its own count would make the check skip the refresh.
    CriticalSectionLock lock(m_criticalSection);
    InvalidateIfStale();
    ActiveLookup active(m_activeLookups);

    std::map<int, talvik_wstring>::const_iterator file =
        m_componentsToFileMap.find(in_sourceComponentID);
    if (file == m_componentsToFileMap.end()) {
        OnError(in_messageID, in_messageParameters, in_sourceComponentID,
                talvik_wstring(L"Invalid source component ID: ") +
                    NumberConverter::ConvertInt32ToWString(in_sourceComponentID),
                out_message, out_nativeErrorCode);
        return;
    }
    if (m_initializedLocales.find(in_locale) == m_initializedLocales.end())
        InitializeSDKMessages(in_locale);
    ReaderMap& readers = GetReaders(in_locale);
    ReaderMap::iterator reader = readers.find(file->second);
    if (reader == readers.end()) {
        // A built-in ID whose file has no reader gets no new one. It falls back to the cached
        // en-US text, a step skipped for en-US itself because GetErrorMessage has already tried
        // that entry.
        if (!IsCustomComponentID(in_sourceComponentID)) {
            int32_t code = 0;
            if (in_locale != s_defaultLocale &&
                m_cache.GetErrorMessage(s_defaultLocale, in_messageID, in_sourceComponentID,
                                        out_message, code)) {
                out_nativeErrorCode = code;
                return;
            }
            OnError(in_messageID, in_messageParameters, in_sourceComponentID,
                    talvik_wstring(L"No message found for the given MessageID/Component combination."),
                    out_message, out_nativeErrorCode);
            return;
        }
        // Keyed by file name, so custom components registered with the same file share this
        // reader. It is made on first use and again after an invalidation.
        reader = readers
                     .insert(ReaderMap::value_type(
                         file->second, std::unique_ptr<DSIXmlMessageReader>(new DSIXmlMessageReader(
                                           file->second, in_locale, true, &m_componentNames))))
                     .first;
    }

    int32_t code = 0;
    // The cache reads through the reader; a null vendor name stands for no prefix.
    const int result = m_cache.GetErrorMessage(*reader->second, in_locale, in_messageID,
                                               in_sourceComponentID,
                                               m_isVendorPrefixed ? &m_vendorName : nullptr,
                                               out_message, code);
    switch (result) {
    case DSIMessageCache::MESSAGE_FOUND:
        out_nativeErrorCode = code;
        return;
    case DSIMessageCache::MESSAGE_NOT_IN_FILE: {
        const talvik_wstring* path = reader->second->GetActualPath();
        if (!path)
            TALVIK_ABORT("Should never get here.");
        OnError(in_messageID, in_messageParameters, in_sourceComponentID,
                talvik_wstring(L"Message not found in file ") + *path, out_message,
                out_nativeErrorCode);
        return;
    }
    case DSIMessageCache::NO_FILE_TO_READ: {
        // The candidates are joined with " or ": paths P and Q give "Check that P or Q exists and
        // are accessible."
        const std::vector<talvik_wstring> paths = reader->second->GetCandidatePaths(true);
        talvik_wstring reason(L"Could not open error message files - Check that ");
        for (size_t i = 0; i < paths.size(); ++i) {
            if (i)
                reason += talvik_wstring(L" or ");
            reason += paths[i];
        }
        reason += talvik_wstring(L" exists and are accessible.");
        OnError(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_message,
                out_nativeErrorCode);
        return;
    }
    default:
        TALVIK_INVALID_ENUM(result);
    }
}

// Uses the name set for component DSI_ERROR, or "DSI" when none was set. The caller holds
// m_criticalSection.
void DSIMessageManager::AppendDSIComponent(talvik_wstring& io_text) const
{
    ComponentNameMap::const_iterator it = m_componentNames.find(DSI_ERROR);
    io_text += (it != m_componentNames.end()) ? it->second : talvik_wstring(L"DSI");
}

// Callers hold m_criticalSection. With the prefix on, vendor "[Talvik]" and no component names,
// key K, parameter a and unknown component 99 give "[Talvik][DSI] An error occurred while
// attempting to retrieve the error message for key 'K' with message parameters ['a'] and component
// ID 99: Invalid source component ID: 99".
void DSIMessageManager::OnError(const talvik_wstring& in_messageID,
                                const std::vector<talvik_wstring>* in_messageParameters,
                                int in_sourceComponentID, const talvik_wstring& in_reason,
                                talvik_wstring& out_message, int& out_nativeErrorCode)
{
    talvik_wstring text(L"");
    if (m_isVendorPrefixed)
        text += m_vendorName;
    text += talvik_wstring(L"[");
    AppendDSIComponent(text);
    text += talvik_wstring(
                L"] An error occurred while attempting to retrieve the error message for key '") +
            in_messageID;
    if (in_messageParameters)
        text += talvik_wstring(L"' with message parameters ") +
                FormatMessageParameters(*in_messageParameters) +
                talvik_wstring(L" and component ID ");
    else
        text += talvik_wstring(L"' and component ID ");
    text += NumberConverter::ConvertInt32ToWString(in_sourceComponentID) + talvik_wstring(L": ") +
            in_reason;
    out_message = text;
    // This code tells DSIMessageSource that the text is not a pattern, so it does not look for
    // markers in it.
    out_nativeErrorCode = DSI_INVALID_ERRORCODE;
}

}  // namespace DSI
}  // namespace Talvik
