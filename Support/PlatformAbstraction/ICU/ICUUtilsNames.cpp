// Encoding names to EncodingType: the fixed map and ICU's alias lists.
#include <string>

#include <unicode/errorcode.h>
#include <unicode/ucnv.h>

#include "ErrorException.h"
#include "ICUUtils.h"
#include "TalvikThrow.h"
#include "talvik_string.h"
#include "trace.h"

namespace Talvik {
namespace Support {

namespace {

struct ExtraName
{
    const char* name;
    int encoding;
};

// Spellings added to those of s_encodings. Several names may share a number, as the first two
// share 17.
const ExtraName EXTRA_NAMES[] = {
    {"ISO-2022-JP-1", 17}, {"JIS_Encoding", 17}, {"SHIFT-JIS", 18},    {"ISO-646-IRV", 20},
    {"ISO-2022-KR", 22},   {"ISO-2022-JP", 24},  {"ISO-2022-JP-2", 25}, {"TIS-620", 90},
    {"WINDOWS-949", 111},  {"IBM-1363", 112},    {"WINDOWS-936", 113}, {"WINDOWS-950", 115},
};

// ASCII only (StrToUpper), whatever the host's locale.
std::string Upper(const std::string& in_name)
{
    std::string s = in_name;
    StrToUpper(s);
    return s;
}

// Being noreturn lets GetEncodingEnum end with this call and no return statement.
[[noreturn]] void ThrowNotRecognised()
{
    TALVIK_THROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, talvik_wstring(L"EncodingNotRecog")));
}

}  // namespace

// Keys are upper case, so lookups must go through Upper too. insert keeps the entry already
// present, so for a repeated name s_encodings wins over EXTRA_NAMES, and a lower number over a
// higher one.
ICUUtils::EncodingNameMap ICUUtils::InitializeEncodingMap()
{
    EncodingNameMap map;
    // ENC_MAX is included, so s_encodings needs a name at each index up to and including it.
    for (int e = 0; e <= ENC_MAX; ++e)
        map.insert(EncodingNameMap::value_type(Upper(s_encodings[e]), static_cast<EncodingType>(e)));
    for (const ExtraName& x : EXTRA_NAMES)
        map.insert(EncodingNameMap::value_type(Upper(x.name), static_cast<EncodingType>(x.encoding)));
    return map;
}

// Filled on first use, so lookups from other static initialisers are safe.
const ICUUtils::EncodingNameMap& ICUUtils::GetEncodingNameMap()
{
    static const EncodingNameMap s_encodingNameToEnumMap = InitializeEncodingMap();
    return s_encodingNameToEnumMap;
}

// Reports an unknown name as ENC_INVALID instead of throwing, so that GetEncodingEnum can go on to
// try aliases.
EncodingType ICUUtils::GetEncodingEnum_Internal(const std::string& in_name)
{
    const EncodingNameMap& map = GetEncodingNameMap();
    const EncodingNameMap::const_iterator it = map.find(Upper(in_name));
    if (it != map.end())
        return it->second;
    TALVIK_TRACE(1, "Invalid converter name: %s", in_name.c_str());
    return ENC_INVALID;
}

// Tries the name itself, then each alias ICU lists for it, and takes the first one the map knows.
// A name unknown to the map and to ICU has no aliases, so the loop is skipped and the call throws.
EncodingType ICUUtils::GetEncodingEnum(const std::string& in_name)
{
    EncodingType found = GetEncodingEnum_Internal(in_name);
    if (found != ENC_INVALID)
        return found;
    icu::ErrorCode status;
    const uint16_t count = ucnv_countAliases(in_name.c_str(), status);
    for (uint16_t i = 0; i < count; ++i) {
        // ICU functions do nothing when the status already holds a failure, so one bad alias would
        // otherwise spoil all the later ones.
        status.reset();
        const char* alias = ucnv_getAlias(in_name.c_str(), i, status);
        if (!alias || status.isFailure())
            continue;
        found = GetEncodingEnum_Internal(alias);
        if (found != ENC_INVALID) {
            TALVIK_TRACE(1, "Found alias \"%s\"/%s", alias, GetEncoding(found));
            return found;
        }
    }
    ThrowNotRecognised();
}

// Throws like GetEncodingEnum when ICU's default converter name cannot be matched.
EncodingType ICUUtils::GetDefaultAnsiEncoding()
{
    return GetEncodingEnum(std::string(ucnv_getDefaultName()));
}

}  // namespace Support
}  // namespace Talvik
