// DSMinTLSVersion: the lowest TLS version a connection accepts.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DriverSupport {

enum DSMinTLSVersion : int32_t {
    DS_MIN_TLS_1_0 = 0,
    DS_MIN_TLS_1_1 = 1,
    DS_MIN_TLS_1_2 = 2,  // the default
    // No lower bound of the driver's own; SSL 3 only when SSL 2 and 3 are allowed.
    DS_MIN_TLS_UNRESTRICTED = 3
};

}  // namespace DriverSupport
}  // namespace Talvik
