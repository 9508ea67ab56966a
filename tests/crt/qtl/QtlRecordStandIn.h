// Stand-ins for the calls of the session-ID cache and QUIC that the
// handshake and the record layer make, with counters and set answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/qtl_errors.h"

namespace qtl_test {

struct RecordLog {};

RecordLog& Records();

}  // namespace qtl_test
