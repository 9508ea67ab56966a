/*
 * Supplies driver defaults: the formatting questions read a driver property and hold true at
 * exactly 1, and the factory methods return newly allocated semantics objects to which this class
 * keeps no pointer.
 */
#include "IDriver.h"

#include "AttributeData.h"
#include "ODBCSemantics.h"
#include "ServerSemantics.h"

namespace Talvik {
namespace DSI {

namespace {

bool FlagIsOne(IDriver& in_driver, DSIDriverPropertyKey in_key)
{
    return in_driver.GetProperty(in_key)->GetUInt32Value() == 1;
}

}  // namespace

bool IDriver::ShouldNumericToStringKeepLeadingZero() { return FlagIsOne(*this, 17); }
bool IDriver::ShouldNumericToStringTruncateZero() { return FlagIsOne(*this, 27); }
bool IDriver::IsPaddingIntervalLeadingField() { return FlagIsOne(*this, 21); }
bool IDriver::IsKeepTimestampZeroFraction() { return FlagIsOne(*this, 25); }
bool IDriver::IsKeepTimeZeroFraction() { return FlagIsOne(*this, 26); }

ODBCSemantics* IDriver::CreateODBCSemantics()
{
    return new ODBCSemantics();
}

// Passes the driver itself to the new object; an override can return a derived class instead.
ServerSemantics* IDriver::CreateServerSemantics()
{
    return new ServerSemantics(this);
}

void IDriver::SetRedidoduFileFolder(const Support::talvik_wstring& in_folder)
{
    m_redidoduFolder = in_folder;
}

}  // namespace DSI
}  // namespace Talvik
