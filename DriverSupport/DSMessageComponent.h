// The message component of the driver support library: its errors take their
// texts from the message file "DSMessages".
#pragma once

namespace Talvik {
namespace DriverSupport {

const int DS_COMPONENT_ID = 110;

}  // namespace DriverSupport
}  // namespace Talvik
