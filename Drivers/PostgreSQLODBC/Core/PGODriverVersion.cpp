#include "PGODriverVersion.h"

namespace Talvik {
namespace PostgreSQLODBC {

const char* PGODriverVersion() { return "1.4.52.1000"; }

}  // namespace PostgreSQLODBC
}  // namespace Talvik
