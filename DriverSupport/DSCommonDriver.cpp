/*
 * Supplies a fresh DSODBCSemantics object on every call and keeps none.
 */
#include "DSCommonDriver.h"

#include "DSODBCSemantics.h"

namespace Talvik {
namespace DriverSupport {

DSI::ODBCSemantics* DSCommonDriver::CreateODBCSemantics() { return new DSODBCSemantics(); }

}  // namespace DriverSupport
}  // namespace Talvik
