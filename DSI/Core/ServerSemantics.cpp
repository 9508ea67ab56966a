/*
 * Gives the server side its default identity and connection policy: the version comes from a
 * driver property, type descriptors from the standard factory, and the rest are fixed replies. The
 * getters that return references point at function-local statics or at the string held by the
 * driver's property, not at temporaries.
 */
#include "ServerSemantics.h"

#include "AttributeData.h"
#include "DSIDriverPropertyKeys.h"
#include "IDriver.h"
#include "TypeDescriptor.h"
#include "TypedDataWrapper/TDWGuid.h"

namespace Talvik {
namespace DSI {

using Support::talvik_wstring;

namespace {

const Support::TDWGuid& NoType()
{
    static const Support::TDWGuid s_none;
    return s_none;
}

const talvik_wstring& Empty()
{
    // Built on the first call and then shared by GetDSIIConfig and GetServerSettingPrefix, which
    // hand it out by reference.
    static const talvik_wstring s_empty(L"");
    return s_empty;
}

}  // namespace

const Support::TDWGuid& ServerSemantics::GetDSIIType() const
{
    return NoType();
}

const talvik_wstring& ServerSemantics::GetDSIIVersion() const
{
    return *m_driver->GetProperty(DSI_DRIVER_DRIVER_VER)->GetWStringValue();
}

const talvik_wstring& ServerSemantics::GetDSIIConfig() const
{
    return Empty();
}

const talvik_wstring& ServerSemantics::GetServerSettingPrefix() const
{
    return Empty();
}

std::list<talvik_wstring>::const_iterator ServerSemantics::NegotiateDSIIVersionOnConnection(
    IConnection&, const std::list<talvik_wstring>& in_offered, bool, talvik_wstring&) const
{
    // The end iterator says that no offered version was chosen, so a caller must compare before
    // dereferencing. It belongs to in_offered and is of use only while that list lives.
    return in_offered.end();
}

TypeDescriptor ServerSemantics::CreateTypeDescriptor(const Support::SqlTypeMetadata& in_metadata) const
{
    return TypeDescriptor::GetDescriptorForStandardType(in_metadata);
}

bool ServerSemantics::ProvideRemoteIPDuringConnect(IConnection&) const
{
    return true;
}

void ServerSemantics::SetJDBCVersion(IEnvironment&, int32_t)
{
}

ConnRejection ServerSemantics::ShouldAcceptConnection(ConnRejectionContext, IConnection&,
                                                      const SupportedFeatures&)
{
    return ConnRejection();
}

}  // namespace DSI
}  // namespace Talvik
