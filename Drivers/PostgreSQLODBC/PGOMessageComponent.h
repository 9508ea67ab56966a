// The driver's own message component: its errors take their texts from the
// message file "PGOMessages".
#pragma once

namespace Talvik {
namespace PostgreSQLODBC {

const int PGO_COMPONENT_ID = 101;
// Federated login's component, named after the product like the driver's.
const int PGO_IAM_COMPONENT_ID = 860;

}  // namespace PostgreSQLODBC
}  // namespace Talvik
