#include "ConnectionSettingParser.h"

#include <cstring>
#include <string>

#include "SafeRegex.h"
#include "SupportException.h"
#include "TalvikAssert.h"

namespace Talvik {
namespace Support {

// ConnectionSetting ----------------------------------------------------------

ConnectionSetting::ConnectionSetting() : m_status(SETTING_OPTIONAL), m_allowEmpty(true) {}

ConnectionSetting::ConnectionSetting(ConnectionSettingStatus in_status)
    : m_status(in_status), m_allowEmpty(true)
{
}

ConnectionSetting::ConnectionSetting(const ConnectionSetting& in_other) = default;

ConnectionSetting& ConnectionSetting::operator=(const ConnectionSetting& in_other)
{
    if (this != &in_other) {
        m_label = in_other.m_label;
        m_status = in_other.m_status;
        m_values = in_other.m_values;
    }
    return *this;
}

void ConnectionSetting::SetValues(const std::vector<Variant>& in_values)
{
    if (in_values.empty())
        return;
    if (IsProcessed() && in_values.size() != 1)
        return;
    for (const Variant& value : in_values) {
        if (value.GetValueType() == Variant::VARIANT_NULL)
            return;
    }
    m_values = in_values;
}

void ConnectionSetting::InsertValue(const Variant& in_value)
{
    if (in_value.GetValueType() == Variant::VARIANT_NULL)
        return;
    if (IsProcessed() && !m_values.empty())
        return;
    m_values.push_back(in_value);
}

// ConnectionSettingParser ----------------------------------------------------

namespace {

const char OPTIONAL_MARK[] = "*";
const char LABEL_SEPARATOR[] = ":";
const char LIST_OPEN[] = "{";
const char LIST_CLOSE[] = "}";
const char ESCAPED_CLOSE[] = "}}";
const char EQUALS[] = "=";
const char LIST_SEPARATOR[] = ",";
const char PAIR_END[] = ";";
const char UNKNOWN_VALUE[] = "?";
const char DRIVER_KEY[] = "DRIVER";
const char DSN_KEY[] = "DSN";

// Settings of browse text: 1 one setting, 2 the optional mark, 3 the key,
// 4 the label, 5 a braced value list, 6 a single value.
const char BROWSE_PATTERN[] =
    "(?:\\s|;)*((\\*)?([^:=]+)(?::([^=]+))?=(?:(?:\\{((?:(?:[^}])|(?:\\}\\}))*)\\})|([^;]*)))?";
const int BCRP_SETTING_GROUP = 1;
const int BCRP_OPTIONAL_GROUP = 2;
const int BCRP_KEY_GROUP = 3;
const int BCRP_LABEL_GROUP = 4;
const int BCRP_LIST_GROUP = 5;
const int BCRP_SINGLE_VALUE_GROUP = 6;

[[noreturn]] void ThrowInvalidConnStr()
{
    TALVIK_THROW(SupportException(SupportError(SI_ERR_PARSE_CONN_STR)));
}

bool IsBlank(unsigned char in_byte)
{
    return in_byte == ' ' || (in_byte >= 9 && in_byte <= 13);
}

size_t SkipBlanks(const std::string& in_text, size_t in_pos)
{
    while (in_pos < in_text.size() && IsBlank(static_cast<unsigned char>(in_text[in_pos])))
        ++in_pos;
    return in_pos;
}

talvik_wstring FromUTF8(const std::string& in_text, size_t in_start, size_t in_end)
{
    talvik_wstring result;
    result.SetFromUTF8(in_text.substr(in_start, in_end - in_start));
    return result;
}

bool KeyIs(const talvik_wstring& in_key, const char* in_name)
{
    return in_key.IsEqual(talvik_wstring(in_name), false);
}

// The text of a group of the last match; NULL when the group took no part.
talvik_wstring GroupText(SafeRegex& in_regExp, const talvik_wstring& in_text, int in_group)
{
    if (!in_regExp.HasGroup(in_group))
        return talvik_wstring();
    const int start = in_regExp.GetGroupStart(in_group);
    const int end = in_regExp.GetGroupEnd(in_group);
    TALVIK_ASSERT(start >= 0);
    TALVIK_ASSERT(end >= 0);
    TALVIK_ASSERT(end >= start);
    return in_text.Substr(start, end - start);
}

}  // namespace

bool ConnectionSettingParser::ParseConnectionString(const talvik_wstring& in_connStr,
                                                    ConnStrValueMap& out_values,
                                                    ConnStrValueMap& out_asWritten)
{
    if (in_connStr.IsNull())
        ThrowInvalidConnStr();
    const std::string text = in_connStr.GetAsAnsiString(ENC_UTF_8);
    const size_t length = text.size();

    bool driverFirst = false;
    bool driverOrDsnSeen = false;
    size_t pos = 0;
    while (true) {
        // The key.
        if (pos == length)
            return driverFirst;
        pos = SkipBlanks(text, pos);
        if (pos < length && text[pos] == ';') {
            ++pos;
            continue;
        }
        if (pos == length || text[pos] == '=')
            ThrowInvalidConnStr();
        const size_t equals = text.find('=', pos);
        if (equals == std::string::npos)
            ThrowInvalidConnStr();
        size_t keyEnd = equals;
        while (keyEnd > pos && IsBlank(static_cast<unsigned char>(text[keyEnd - 1])))
            --keyEnd;
        const talvik_wstring key = FromUTF8(text, pos, keyEnd);
        pos = SkipBlanks(text, equals + 1);

        if (!driverOrDsnSeen) {
            if (KeyIs(key, DRIVER_KEY)) {
                driverOrDsnSeen = true;
                driverFirst = true;
            } else if (KeyIs(key, DSN_KEY)) {
                driverOrDsnSeen = true;
            }
        }

        // The value.
        talvik_wstring value;
        talvik_wstring asWritten;
        if (pos < length && text[pos] == '{') {
            const size_t open = pos;
            std::string unbraced;
            ++pos;
            while (true) {
                if (pos == length)
                    ThrowInvalidConnStr();
                if (text[pos] == '}') {
                    if (pos + 1 < length && text[pos + 1] == '}') {
                        unbraced += '}';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                unbraced += text[pos];
                ++pos;
            }
            value.SetFromUTF8(unbraced);
            asWritten = FromUTF8(text, open, pos);
        } else {
            size_t end = text.find(';', pos);
            if (end == std::string::npos)
                end = length;
            value = FromUTF8(text, pos, end);
            asWritten = value;
            pos = end;
        }

        if (out_values.find(key) == out_values.end()) {
            out_values[key] = Variant(value);
            out_asWritten[key] = Variant(asWritten);
        }

        pos = SkipBlanks(text, pos);
        if (pos < length && text[pos] == ';')
            ++pos;
        pos = SkipBlanks(text, pos);
    }
}

talvik_wstring ConnectionSettingParser::BuildConnectionString(const ConnStrValueMap& in_values,
                                                              bool in_driverFirst)
{
    talvik_wstring leading("");
    talvik_wstring rest("");
    const char* leadingKey = in_driverFirst ? DRIVER_KEY : DSN_KEY;
    bool moved = false;
    for (const auto& entry : in_values) {
        const bool leads = !moved && KeyIs(entry.first, leadingKey);
        talvik_wstring& target = leads ? leading : rest;
        target += entry.first;
        target += talvik_wstring(EQUALS);
        target += entry.second.GetWStringValue();
        target += talvik_wstring(PAIR_END);
        moved = moved || leads;
    }
    leading += rest;
    return leading;
}

talvik_wstring ConnectionSettingParser::BuildConnectionString(const ConnSettingMap& in_settings)
{
    talvik_wstring result("");
    for (const auto& entry : in_settings) {
        const ConnectionSetting& setting = entry.second;
        if (setting.IsOptional())
            result += talvik_wstring(OPTIONAL_MARK);
        result += entry.first;
        talvik_wstring label;
        setting.GetLabel(label);
        if (label.GetLength() > 0) {
            result += talvik_wstring(LABEL_SEPARATOR);
            result += label;
        }
        result += talvik_wstring(EQUALS);
        const std::vector<Variant>& values = setting.GetValues();
        if (values.size() == 1) {
            result += values[0].GetWStringValue();
        } else {
            result += talvik_wstring(LIST_OPEN);
            for (size_t i = 0; i < values.size(); ++i) {
                if (i > 0)
                    result += talvik_wstring(LIST_SEPARATOR);
                result += values[i].GetWStringValue();
            }
            result += talvik_wstring(LIST_CLOSE);
        }
        result += talvik_wstring(PAIR_END);
    }
    return result;
}

talvik_wstring ConnectionSettingParser::FormatAttrValue(const talvik_wstring& in_value)
{
    const std::string text = in_value.GetAsAnsiString(ENC_UTF_8);
    if (text.empty())
        return talvik_wstring("");

    static const char s_bracedChars[] = "!()*,;=?@[]{}";
    // A value that begins with white space is braced as well: the parser
    // skips white space in front of an unbraced value.
    bool braced = IsBlank(static_cast<unsigned char>(text[0]));
    std::string quoted;
    quoted.reserve(text.size() + 2);
    for (char c : text) {
        if (c != '\0' && std::strchr(s_bracedChars, c))
            braced = true;
        quoted += c;
        if (c == '}')
            quoted += '}';
    }
    if (braced)
        quoted = LIST_OPEN + quoted + LIST_CLOSE;
    talvik_wstring result;
    result.SetFromUTF8(quoted);
    return result;
}

void ConnectionSettingParser::ParseConnectionString(const talvik_wstring& in_browseText,
                                                    ConnSettingMap& io_settings)
{
    if (in_browseText.IsNull())
        ThrowInvalidConnStr();
    SafeRegex regExp(BROWSE_PATTERN, 0);
    regExp.SetText(in_browseText);
    const int length = in_browseText.GetLength();
    const talvik_wstring unknownValue(UNKNOWN_VALUE);
    int pos = 0;
    while (pos < length) {
        if (!regExp.Find(pos))
            ThrowInvalidConnStr();
        if (!regExp.HasGroup(BCRP_SETTING_GROUP)) {
            // The pattern also matches nothing at all, so the search alone
            // never stops short of the end: text that holds no setting after
            // the last one is refused here instead of being skipped unread.
            if (regExp.GetGroupEnd(0) != length)
                ThrowInvalidConnStr();
            break;
        }

        talvik_wstring key = GroupText(regExp, in_browseText, BCRP_KEY_GROUP);
        key.ToUpper(talvik_wstring::LOCALE_DEFAULT);

        std::vector<Variant> values;
        bool singleValue = false;
        if (regExp.HasGroup(BCRP_LIST_GROUP)) {
            talvik_wstring list = GroupText(regExp, in_browseText, BCRP_LIST_GROUP);
            list.Replace(talvik_wstring(ESCAPED_CLOSE), talvik_wstring(LIST_CLOSE));
            // "{}" is the text of no values.
            if (list.GetLength() > 0) {
                int start = 0;
                while (true) {
                    const int comma = list.Find(talvik_wstring(LIST_SEPARATOR), start);
                    if (comma < 0) {
                        values.push_back(Variant(list.Substr(start)));
                        break;
                    }
                    values.push_back(Variant(list.Substr(start, comma - start)));
                    start = comma + 1;
                }
            }
        } else {
            TALVIK_ASSERT(regExp.HasGroup(BCRP_SINGLE_VALUE_GROUP));
            values.push_back(Variant(GroupText(regExp, in_browseText, BCRP_SINGLE_VALUE_GROUP)));
            singleValue = true;
        }

        if (io_settings.find(key) != io_settings.end())
            ThrowInvalidConnStr();

        ConnectionSettingStatus status;
        if (singleValue && values[0].GetWStringValue() != unknownValue)
            status = SETTING_PROCESSED;
        else if (regExp.HasGroup(BCRP_OPTIONAL_GROUP))
            status = SETTING_OPTIONAL;
        else
            status = SETTING_REQUIRED;

        ConnectionSetting setting(status);
        setting.SetValues(values);
        if (regExp.HasGroup(BCRP_LABEL_GROUP))
            setting.SetLabel(GroupText(regExp, in_browseText, BCRP_LABEL_GROUP));
        io_settings.emplace(key, setting);

        // On at the end of the match, not one past it: after a braced list
        // the next character may already be the next key's first, which a
        // step past the match would drop. A match always consumes a setting
        // here, so the search still moves on.
        pos = regExp.GetGroupEnd(0);
    }
}

}  // namespace Support
}  // namespace Talvik
