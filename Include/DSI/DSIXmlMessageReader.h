// Reads one XML message file (one base name, one locale) incrementally: a
// lookup parses on until its message has gone by and leaves the parse
// suspended there, so the file is read at most once from start to end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class ParserContext;

// Component id to display name.
typedef std::map<int32_t, Support::talvik_wstring> ComponentNameMap;
// Key to (text, native error code), and component id to those, of one locale.
typedef std::map<Support::talvik_wstring, std::pair<Support::talvik_wstring, int32_t> >
    KeyMessageMap;
typedef std::map<int32_t, KeyMessageMap> ComponentMessageMap;

class DSIXmlMessageReader {
public:
    // Touches no file. The name table is borrowed and may be null.
    DSIXmlMessageReader(const Support::talvik_wstring& in_fileName, const std::string& in_locale,
                        bool in_prefixComponent, const ComponentNameMap* in_componentNames);
    ~DSIXmlMessageReader();

    // Cache-filling lookup: every message passed on the way goes into
    // io_messages (first one wins), with in_prefix in front when given. False
    // when no file could be read; else true, with out_found telling whether
    // the key was met for the component.
    bool GetErrorMessage(const Support::talvik_wstring& in_key, int32_t in_componentId,
                         const Support::talvik_wstring* in_prefix,
                         ComponentMessageMap& io_messages, bool& out_found);

    // Single lookup without a cache; failures give an explanatory text and -1.
    bool GetErrorMessage(const std::string& in_locale, const Support::talvik_wstring& in_key,
                         int32_t in_componentId, Support::talvik_wstring& out_message,
                         int32_t& out_nativeErrorCode);

    // The locale folder's file first, then the base name with the locale.
    std::vector<Support::talvik_wstring> GetCandidatePaths(bool in_quoted) const;

    // Opens the file when that has not been tried yet; null when none opened.
    const Support::talvik_wstring* GetActualPath();

    // A locale tag that may become part of a path: letters, digits, "-" and
    // "_", 1 to 35 characters.
    static bool IsPlainLocale(const std::string& in_locale);
    // Double quotes around the path, inner ones doubled.
    static Support::talvik_wstring QuotePath(const Support::talvik_wstring& in_path);

private:
    DSIXmlMessageReader(const DSIXmlMessageReader&) = delete;
    DSIXmlMessageReader& operator=(const DSIXmlMessageReader&) = delete;

    bool CreateParserContext();
    void DiscardParserContext();
    // Called in a catch handler: the text of the failure later lookups repeat.
    void KeepFailure();
    void AppendDSIComponent(Support::talvik_wstring& io_text) const;

    Support::talvik_wstring m_fileName;
    const ComponentNameMap* m_componentNames;
    std::string m_locale;
    bool m_prefixComponent;
    std::unique_ptr<ParserContext> m_parserContext;
    Support::talvik_wstring m_actualPath;
    bool m_openAttempted;
    // The parse after opening ended at the end of the file, or in the
    // failure whose text is kept (empty while none).
    bool m_readToEnd;
    std::string m_failure;
};

}  // namespace DSI
}  // namespace Talvik
