#include "DSODBCSemantics.h"

#include "Core/DSCommonConnection.h"
#include "Platform.h"

namespace Talvik {
namespace DriverSupport {

using Support::talvik_wstring;

talvik_wstring::CaseInsensitiveBehaviour DSODBCSemantics::GetCaseInsensitiveBehaviourForDriver()
{
    Support::Platform* platform = Support::Platform::s_platform;
    if (platform) {
        const talvik_wstring language = platform->GetLocaleLanguage();
        if (language == talvik_wstring("tr") || language == talvik_wstring("az")) {
            return talvik_wstring::CASE_INSENSITIVE_FOLD_DOTTED_I;
        }
    }
    return talvik_wstring::CASE_INSENSITIVE_DEFAULT;
}

talvik_wstring::CaseInsensitiveBehaviour DSODBCSemantics::GetCaseInsensitiveBehaviourForConnSettings(
    DSI::IConnection& /*in_connection*/)
{
    return GetCaseInsensitiveBehaviourForDriver();
}

bool DSODBCSemantics::AllowFakeTransactions(DSI::IConnection& in_connection)
{
    return static_cast<DSCommonConnection&>(in_connection).IsTransactionIgnored();
}

}  // namespace DriverSupport
}  // namespace Talvik
