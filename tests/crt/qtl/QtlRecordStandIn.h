// Stand-ins for the calls of the session-ID cache and QUIC that the
// handshake and the record layer make, with counters and set answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/qtl_errors.h"

namespace qtl_test {

struct RecordLog {
  // The session-ID cache: its answer (a nonzero result is the error raised)
  // and the lookups made.
  int cache_result = QTL_ERR_SESSION_ID_TOO_SHORT;
  int cache_lookups = 0;
};

RecordLog& Records();

}  // namespace qtl_test
