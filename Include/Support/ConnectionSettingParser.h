// ConnectionSettingParser: reads connection strings into key-value maps and
// writes output connection strings and browse-connect texts.
#pragma once

#include <map>

#include "ConnectionSetting.h"
#include "Variant.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

// Keys are ordered and matched without regard to case.
typedef std::map<talvik_wstring, Variant, talvik_wstring::CaseInsensitiveComparator>
    ConnStrValueMap;
typedef std::map<talvik_wstring, ConnectionSetting, talvik_wstring::CaseInsensitiveComparator>
    ConnSettingMap;

class ConnectionSettingParser {
public:
    // Adds every key=value pair of in_connStr to both maps: out_values gets the
    // value with its braces taken off and "}}" read as "}", out_asWritten the
    // value exactly as written. A key already in out_values (from this text or
    // from before) keeps its first value in both maps; the maps are never
    // cleared. True when DRIVER comes before DSN, false when DSN comes first or
    // neither occurs. Malformed text (and the NULL string) raises
    // SupportException SI_ERR_PARSE_CONN_STR ("InvalidConnStr"); the pairs read
    // before the fault stay in the maps. Keys and values of any length are kept
    // whole.
    static bool ParseConnectionString(const talvik_wstring& in_connStr,
                                      ConnStrValueMap& out_values,
                                      ConnStrValueMap& out_asWritten);

    // key=value; for every entry in key order, values as stored; the first
    // DRIVER entry (in_driverFirst) or DSN entry (otherwise) is moved to the
    // front. An empty map gives the empty string.
    static talvik_wstring BuildConnectionString(const ConnStrValueMap& in_values,
                                                bool in_driverFirst);

    // The browse text of a setting map: per entry in key order "*" when
    // optional, the key, ":label" when there is a label, "=", then one value
    // alone or "{v1,v2,...}", and ";".
    static talvik_wstring BuildConnectionString(const ConnSettingMap& in_settings);

    // The value quoted for an output connection string: every "}" doubled, and
    // the whole in braces when it holds one of ! ( ) * , ; = ? @ [ ] { } or
    // begins with white space.
    static talvik_wstring FormatAttrValue(const talvik_wstring& in_value);

    // Reads browse text back into io_settings. Malformed text, the NULL string
    // and a key given twice raise SI_ERR_PARSE_CONN_STR.
    static void ParseConnectionString(const talvik_wstring& in_browseText,
                                      ConnSettingMap& io_settings);
};

}  // namespace Support
}  // namespace Talvik
