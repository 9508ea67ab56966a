// The data-store side of the ODBC driver: one object per process, reached
// through DSIDriverSingleton. It answers the conversion flags, makes
// environments and owns the driver's log, message source and properties.
#pragma once

#include <cstdint>

#include "DSIDriverPropertyKeys.h"
#include "SharedPtr.h"
#include "Thread.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {
class AttributeData;
class ILogger;
class IMessageSource;
class ICredentialFactory;
class UtilityFactory;
}  // namespace Support

namespace DSI {

class IEnvironment;
class ODBCSemantics;
class ServerSemantics;


// Called by the thread pool's workers when they start and end.
using Support::ThreadEventHandler;

class IDriver : public Support::IConversionFlagsSource {
public:
    IDriver() {}
    ~IDriver() override {}

    // The five conversion flags read driver properties 17, 27, 21, 25 and 26.
    bool ShouldNumericToStringKeepLeadingZero() override;
    bool ShouldNumericToStringTruncateZero() override;
    bool IsPaddingIntervalLeadingField() override;
    bool IsKeepTimestampZeroFraction() override;
    bool IsKeepTimeZeroFraction() override;

    virtual IEnvironment* CreateEnvironment() = 0;
    // Borrowed; may be null.
    virtual Support::ILogger* GetDriverLog() = 0;
    virtual ThreadEventHandler GetEventHandler() = 0;
    virtual uint32_t GetInstanceID() = 0;
    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;
    // Borrowed; a key without a value throws "DSIDriverPropNotFound".
    virtual Support::AttributeData* GetProperty(DSIDriverPropertyKey in_key) = 0;
    virtual bool IsDriverUnloading() = 0;
    virtual void SetDriverUnloadingFlag() = 0;
    virtual void SetInstanceID(uint32_t in_instanceId) = 0;
    virtual Support::UtilityFactory* CreateUtilityFactory() = 0;
    virtual Support::ICredentialFactory* CreateCredentialFactory() = 0;
    // The folder of the driver library, ending in "/".
    virtual const Support::talvik_wstring& GetDriverLocation() const = 0;
    // Owned by the caller: a plain ODBCSemantics, and a ServerSemantics bound
    // to this driver.
    virtual ODBCSemantics* CreateODBCSemantics();
    virtual ServerSemantics* CreateServerSemantics();
    virtual void SetRedidoduFileFolder(const Support::talvik_wstring& in_folder);

protected:
    Support::talvik_wstring m_redidoduFolder;

private:
    IDriver(const IDriver&) = delete;
    IDriver& operator=(const IDriver&) = delete;
};

}  // namespace DSI
}  // namespace Talvik
