// A small message source for the ODBC layer's tests: known (locale,
// component, key) entries give their text with %1%, %2%, ... replaced and
// their native error code; anything else gives a fallback text naming the key
// and the code -1, as the message files do for a missing message.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "IMessageSource.h"
#include "talvik_wstring.h"

namespace plenth_test {

// Keeps message entries in a map and answers lookups from it. The native-code query and the
// shorter load overloads all end in the last LoadMessage overload, which does the search, the
// marker replacement and the counting. Those inner calls are virtual, so a subclass that overrides
// the last overload also sees requests that came in through the others. Neither the map nor the
// counter is locked.
class TestMessageSource : public Talvik::Support::IMessageSource {
public:
    using WString = Talvik::Support::talvik_wstring;

    TestMessageSource()
    {
        Add("en-US", 1, "StrRightTruncWarn", "String data, right truncated.", 1004);
        Add("de-DE", 1, "StrRightTruncWarn", "Zeichenkette rechts abgeschnitten.", 1004);
        Add("en-US", 1, "NoSQLGetPrivateProfileString",
            "No installer library offers SQLGetPrivateProfileString: %1%", 1100);
        Add("en-US", 3, "LibsLoadErr", "None of these libraries could be used: %1%", 3069);
        Add("en-US", 1, "TooManyHandles", "Too many handles.", 1014);
        Add("en-US", 1, "InvalidAttrVal", "Invalid attribute value.", 1024);
    }

    // Adding a triple that is already present replaces its text and code. The key is held as bytes
    // and compared with the UTF-8 form of a requested key.
    void Add(const std::string& in_locale, int in_component, const std::string& in_key,
             const std::string& in_text, int in_nativeCode)
    {
        m_entries[std::make_tuple(in_locale, in_component, in_key)] =
            Entry{in_text, in_nativeCode};
    }

    int GetNativeErrorCode(const WString& in_key, int in_component) override
    {
        WString text;
        int code = -1;
        // Looks in en-US alone, so a key known just under de-DE gives -1 here. The query counts as
        // a load.
        LoadMessage("en-US", in_key, in_component, {}, text, code);
        return code;
    }

    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     WString& out_message) override
    {
        int code = -1;
        LoadMessage(in_locale, in_key, in_component, {}, out_message, code);
    }

    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     WString& out_message, int& out_code) override
    {
        LoadMessage(in_locale, in_key, in_component, {}, out_message, out_code);
    }

    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     const std::vector<WString>& in_params, WString& out_message) override
    {
        int code = -1;
        LoadMessage(in_locale, in_key, in_component, in_params, out_message, code);
    }

    void LoadMessage(const std::string& in_locale, const WString& in_key, int in_component,
                     const std::vector<WString>& in_params, WString& out_message,
                     int& out_code) override
    {
        // Counted before the search, so misses are included.
        ++m_loads;
        const std::string key = in_key.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        // The whole triple has to match: TooManyHandles in component 1 under de-DE is a miss and
        // does not fall back to en-US.
        const auto found = m_entries.find(std::make_tuple(in_locale, in_component, key));
        if (found == m_entries.end()) {
            out_message = WString("Message not found: " + key);
            out_code = -1;
            return;
        }
        std::string text = found->second.m_text;
        for (size_t i = 0; i < in_params.size(); ++i) {
            const std::string marker = "%" + std::to_string(i + 1) + "%";
            const std::string value = in_params[i].GetAsAnsiString(Talvik::Support::ENC_UTF_8);
            // The search resumes behind the inserted value, so a first parameter that itself
            // contains %1% cannot loop forever. With the parameter liba, "could be used: %1%"
            // becomes "could be used: liba"; a marker without a parameter stays in the text.
            for (size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + value.size()))
                text.replace(at, marker.size(), value);
        }
        out_message = WString(text);
        out_code = found->second.m_code;
    }

    int Loads() const { return m_loads; }

private:
    struct Entry {
        std::string m_text;
        int m_code;
    };
    std::map<std::tuple<std::string, int, std::string>, Entry> m_entries;
    int m_loads = 0;
};

}  // namespace plenth_test
