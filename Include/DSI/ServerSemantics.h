// ServerSemantics: the hooks of the server mode of the data-store layers.
// Nothing in this driver asks for them; the defaults describe a driver with
// no server-mode behaviour. The slot order is fixed.
#pragma once
#include <cstdint>
#include <list>
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class SqlTypeMetadata;
class TDWGuid;
}  // namespace Support
namespace DSI {

class IConnection;
class IDriver;
class IEnvironment;
class TypeDescriptor;

// Why a connection is being checked for acceptance.
enum ConnRejectionContext : int32_t {
    CONN_REJECTION_ON_CONNECT = 0
};

// What the client of a server-mode connection supports.
struct SupportedFeatures {
};

// The answer of ShouldAcceptConnection; empty means accepted.
struct ConnRejection {
    ConnRejection() : m_isRejected(false) {}
    bool m_isRejected;
    Support::talvik_wstring m_reason;
};

class ServerSemantics {
public:
    // The driver is borrowed.
    explicit ServerSemantics(IDriver* in_driver) : m_driver(in_driver) {}
    virtual ~ServerSemantics() {}

    // All zero: no driver type.
    virtual const Support::TDWGuid& GetDSIIType() const;
    // The driver's version property.
    virtual const Support::talvik_wstring& GetDSIIVersion() const;
    // Empty.
    virtual const Support::talvik_wstring& GetDSIIConfig() const;
    virtual const Support::talvik_wstring& GetServerSettingPrefix() const;
    // The end of the list: no version chosen; out_version is not touched.
    virtual std::list<Support::talvik_wstring>::const_iterator NegotiateDSIIVersionOnConnection(
        IConnection& in_connection, const std::list<Support::talvik_wstring>& in_offered, bool in_flag,
        Support::talvik_wstring& out_version) const;
    // The standard in-memory layout of the type (TypeDescriptor).
    virtual TypeDescriptor CreateTypeDescriptor(const Support::SqlTypeMetadata& in_metadata) const;
    virtual bool ProvideRemoteIPDuringConnect(IConnection& in_connection) const;
    virtual void SetJDBCVersion(IEnvironment& in_environment, int32_t in_version);
    virtual ConnRejection ShouldAcceptConnection(ConnRejectionContext in_context, IConnection& in_connection,
                                                 const SupportedFeatures& in_features);

protected:
    IDriver* m_driver;

private:
    ServerSemantics(const ServerSemantics&) = delete;
    ServerSemantics& operator=(const ServerSemantics&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
