#pragma once

namespace Talvik {
namespace PostgreSQLODBC {

// The driver's version as reported to applications and sent to the server.
const char* PGODriverVersion();

}  // namespace PostgreSQLODBC
}  // namespace Talvik
