// PGODriver: the driver object of one start-up of the data-store layer. It
// owns the driver log and sets the process-wide properties that shape how
// the ODBC layer treats this driver.
#pragma once

#include "DSCommonDriver.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGODriver : public DriverSupport::DSCommonDriver {
public:
    explicit PGODriver(const Support::talvik_wstring& in_driverName);
    ~PGODriver() override;

    DSI::IEnvironment* CreateEnvironment() override;
    Support::ILogger* GetDriverLog() override { return m_driverLog; }
    // The value model's base products with an empty converter table until
    // the driver's own utility factory exists: every conversion is refused as
    // unsupported.
    Support::UtilityFactory* CreateUtilityFactory() override;
    DSI::ODBCSemantics* CreateODBCSemantics() override;

private:
    void SetDriverPropertyValues(const Support::talvik_wstring& in_driverName);

    Support::ILogger* m_driverLog;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
