#include "IAMUtils.h"

#include "DSProductHelper.h"
#include "ErrorException.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace DriverIamSupport {

using Support::talvik_wstring;

bool IAMUtils::ConvertWStringToBool(const talvik_wstring& in_value)
{
    if (in_value.IsNull())
        return false;
    talvik_wstring value(in_value);
    value.Trim().ToLower(talvik_wstring::LOCALE_DEFAULT);
    return value == talvik_wstring("true") || value == talvik_wstring("1");
}

bool IAMUtils::ConvertStringToBool(const std::string& in_value)
{
    return ConvertWStringToBool(talvik_wstring(in_value));
}

talvik_wstring IAMUtils::GetDefaultCaFile()
{
    return DriverSupport::DSProductHelper::GetDirectoryPath() + talvik_wstring("cacerts.pem");
}

void IAMUtils::ThrowConnectionExceptionWithInfo(const talvik_wstring& in_text, const char* in_messageKey)
{
    TALVIK_THROW(Support::ErrorException(Support::SQLState("08S01"), IAM_COMPONENT_ID,
                                         talvik_wstring(in_messageKey),
                                         std::vector<talvik_wstring>(1, in_text), -1, -1));
}

std::vector<std::string> IAMUtils::TokenizeSetting(const talvik_wstring& in_setting,
                                                   const talvik_wstring& in_delimiter)
{
    std::vector<std::string> pieces;
    const talvik_wstring text(in_setting.IsNull() ? talvik_wstring(std::string()) : in_setting);
    int position = 0;
    while (position != -1) {
        talvik_wstring piece = text.Tokenize(position, in_delimiter);
        if (piece.IsNull()) {
            pieces.push_back(std::string());
            continue;
        }
        pieces.push_back(piece.Trim().GetAsAnsiString(Support::ENC_UTF_8));
    }
    return pieces;
}

}  // namespace DriverIamSupport
}  // namespace Talvik
