/*
 * Gives a connection its default behaviour, so that a concrete class overrides just what it
 * supports. Connecting, prompting and updating settings each come in two forms: the one taking a
 * ConnectionSettingsRequest unpacks it and calls the one taking a plain map, which throws unless
 * overridden, so a subclass implements either form. The session and transaction hooks answer with
 * neutral values or do nothing. The formatting questions share one test of a connection property.
 */
#include "IConnection.h"

#include "AttributeData.h"
#include "DSIException.h"
#include "Exceptions/FuncNotSupported.h"
#include "TalvikThrow.h"
#include "trace.h"

namespace Talvik {
namespace DSI {

using Support::AttributeData;
using Support::talvik_wstring;

const talvik_wstring IConnection::UID_KEY(L"UID");
const talvik_wstring IConnection::PWD_KEY(L"PWD");

namespace {

// The function-local static is built on the first call, made by the reference initializer below,
// and the reference stays valid until static destruction.
const DefaultConnStrBehaviourMap& BaseBehaviours()
{
    static const DefaultConnStrBehaviourMap s_map = {
        {DEFAULT_CONN_STR_LOCALE, talvik_wstring(L"LOCALE")}};
    return s_map;
}

// The map exists from library load on, like the other constants here.
const DefaultConnStrBehaviourMap& s_defaultConnStrBehaviourMap = BaseBehaviours();

// Being [[noreturn]], it lets functions with a return type, such as PromptDialog(), end in this
// call without a return statement.
[[noreturn]] void ThrowNotImplemented(const wchar_t* in_key)
{
    TALVIK_THROW(DSIException(Support::DIAG_GENERAL_ERROR, talvik_wstring(in_key)));
}

}  // namespace

const DefaultConnStrBehaviourMap& IConnection::GetDefaultConnStrBehaviour()
{
    return s_defaultConnStrBehaviourMap;
}

void IConnection::Connect(const DSIConnSettingRequestMap&)
{
    ThrowNotImplemented(
        L"Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be implemented");
}

void IConnection::Connect(const ConnectionSettingsRequest& in_request)
{
    Connect(in_request.GetSettings());
}

bool IConnection::GetNewSimilarValue(DSIConnPropertyKey, AttributeData&)
{
    return false;
}

bool IConnection::IsCredentialAttribute(const talvik_wstring& in_key) const
{
    return in_key.IsEqual(UID_KEY, false) || in_key.IsEqual(PWD_KEY, false);
}

// Restricts just the access mode and autocommit to 0 or 1, so 2 is refused for them. The value is
// read inside the branch, so for other keys it isn't looked at.
bool IConnection::IsValueSupported(DSIConnPropertyKey in_key, const AttributeData& in_value)
{
    if (in_key == DSI_CONN_ACCESS_MODE || in_key == DSI_CONN_AUTOCOMMIT) {
        const uintptr_t value = in_value.GetUIntNativeValue();
        return value == 0 || value == 1;
    }
    return true;
}

bool IConnection::IsRefusedInTransaction(const talvik_wstring&)
{
    return false;
}

bool IConnection::IsSessionHeldElsewhere()
{
    return false;
}

void IConnection::ActForSessionHolder(bool) {}

void IConnection::WaitForSessionElsewhere() {}

void IConnection::ReleaseSessionPlace() {}

IConnection::OpenTransaction IConnection::GetOpenTransaction()
{
    return OpenTransaction::UNTRACKED;
}

bool IConnection::IsNominalLength(int16_t, uint64_t)
{
    return false;
}

// A connection that keeps this default needs a PromptDialog() of its own, since the map form below
// throws.
bool IConnection::CanPrompt(const ConnectionSettingsRequest&)
{
    return true;
}

bool IConnection::PromptDialog(DSIConnSettingResponseMap&, DSIConnSettingRequestMap&, void*,
                               PromptType)
{
    ThrowNotImplemented(L"Talvik::DSI::IConnection::PromptDialog not implemented");
}

bool IConnection::PromptDialog(DSIConnSettingResponseMap& io_response,
                               ConnectionSettingsRequest& io_request, void* in_parentWindow,
                               PromptType in_promptType)
{
    TALVIK_TRACE(2, "Default Impl.");
    // The dialog works on a copy, merged back only when it answers true. The merge adds or
    // updates, so a key the dialog erased from the copy stays in the request; changes to
    // io_response are kept either way.
    DSIConnSettingRequestMap settings(io_request.GetSettings());
    const bool answered = PromptDialog(io_response, settings, in_parentWindow, in_promptType);
    TALVIK_TRACE(2, "Old PromptDialog() returned %s", answered ? "True" : "False");
    if (answered) {
        for (const DSIConnSettingRequestMap::value_type& entry : settings)
            io_request.AddOrUpdateConnectionSetting(entry.first, entry.second);
    }
    return answered;
}

void IConnection::UpdateConnectionSettings(const DSIConnSettingRequestMap&,
                                           DSIConnSettingResponseMap&)
{
    ThrowNotImplemented(
        L"UpdateConnectionSettings(const ConnectionSettingsRequest& in_connectionSettingsHelper, "
        L"DSIConnSettingResponseMap& out_connectionSettings) must be implemented");
}

void IConnection::UpdateConnectionSettings(const ConnectionSettingsRequest& in_request,
                                           DSIConnSettingResponseMap& io_response)
{
    UpdateConnectionSettings(in_request.GetSettings(), io_response);
}

void IConnection::UpdateResultConnectionString(DSIConnSettingRequestMap&) {}

// Exactly 1 counts as on; 2 reads as off. The key must have a property, as the result is
// dereferenced directly.
bool IConnection::IsFlagOn(DSIConnPropertyKey in_key)
{
    return GetProperty(in_key)->GetUInt32Value() == 1;
}

bool IConnection::ShouldNumericToStringKeepLeadingZero()
{
    return IsFlagOn(DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO);
}

bool IConnection::ShouldNumericToStringTruncateZero()
{
    return IsFlagOn(DSI_CONN_TRUNCATE_NUMSTRING_ZERO);
}

bool IConnection::IsPaddingIntervalLeadingField()
{
    return IsFlagOn(DSI_CONN_PAD_LEADING_INTERVAL_FIELD);
}

bool IConnection::IsKeepTimestampZeroFraction()
{
    return IsFlagOn(DSI_CONN_KEEP_TIMESTAMPSTRING_FRACTION_ZERO);
}

bool IConnection::IsKeepTimeZeroFraction()
{
    return IsFlagOn(DSI_CONN_KEEP_TIMESTRING_FRACTION_ZERO);
}

// Throws by default, so HasOdbcSettings(), which answers false here, is to be asked first; a
// subclass overrides the two together.
const DSIConnSettingRequestMap& ConnectionSettingsRequest::GetOdbcSectionSettings() const
{
    ThrowFuncNotSupported();
}

bool ConnectionSettingsRequest::HasOdbcSettings() const
{
    return false;
}

}  // namespace DSI
}  // namespace Talvik
