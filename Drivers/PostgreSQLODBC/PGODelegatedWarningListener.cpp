#include "PGODelegatedWarningListener.h"

#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "IDriver.h"
#include "IMessageSource.h"

namespace Talvik {
namespace PostgreSQLODBC {

using Support::talvik_wstring;
using ParamVector = std::vector<talvik_wstring>;

void PGODelegatedWarningListener::LoadAndDrop(int in_componentId, const talvik_wstring& in_msgKey,
                                              const ParamVector* in_msgParams)
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    if (!driver)
        return;
    Support::SharedPtr<Support::IMessageSource> source = driver->GetMessageSource();
    if (source.IsNull())
        return;
    talvik_wstring text;
    if (in_msgParams)
        source->LoadMessage(m_locale, in_msgKey, in_componentId, *in_msgParams, text);
    else
        source->LoadMessage(m_locale, in_msgKey, in_componentId, text);
}

void PGODelegatedWarningListener::TouchMessageSource(const Support::ErrorException& in_exception)
{
    if (in_exception.HasPreformattedMessage())
        return;
    if (DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver())
        Support::SharedPtr<Support::IMessageSource> source = driver->GetMessageSource();
}

void PGODelegatedWarningListener::PostError(Support::DiagState, int in_componentId,
                                            const talvik_wstring& in_msgKey,
                                            const ParamVector& in_msgParams, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, &in_msgParams);
}

void PGODelegatedWarningListener::PostError(Support::DiagState, int in_componentId,
                                            const talvik_wstring& in_msgKey, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, nullptr);
}

void PGODelegatedWarningListener::PostError(const Support::SQLState&, int in_componentId,
                                            const talvik_wstring& in_msgKey,
                                            const ParamVector& in_msgParams, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, &in_msgParams);
}

void PGODelegatedWarningListener::PostError(const Support::SQLState&, int in_componentId,
                                            const talvik_wstring& in_msgKey, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, nullptr);
}

void PGODelegatedWarningListener::PostError(const Support::ErrorException& in_exception)
{
    TouchMessageSource(in_exception);
}

void PGODelegatedWarningListener::PostWarning(Support::DiagState, int in_componentId,
                                              const talvik_wstring& in_msgKey, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, nullptr);
}

void PGODelegatedWarningListener::PostWarning(const Support::SQLState&, int in_componentId,
                                              const talvik_wstring& in_msgKey, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, nullptr);
}

void PGODelegatedWarningListener::PostWarning(Support::DiagState, int in_componentId,
                                              const talvik_wstring& in_msgKey,
                                              const ParamVector& in_msgParams, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, &in_msgParams);
}

void PGODelegatedWarningListener::PostWarning(const Support::SQLState&, int in_componentId,
                                              const talvik_wstring& in_msgKey,
                                              const ParamVector& in_msgParams, int, int)
{
    LoadAndDrop(in_componentId, in_msgKey, &in_msgParams);
}

void PGODelegatedWarningListener::PostWarning(const Support::ErrorException& in_exception,
                                              Support::DiagState)
{
    TouchMessageSource(in_exception);
}

void PGODelegatedWarningListener::PostWarning(const Support::ErrorException& in_exception,
                                              const Support::SQLState&)
{
    TouchMessageSource(in_exception);
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
