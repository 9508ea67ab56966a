// ASN.1 GeneralizedTime text to nanoseconds since the epoch.
#pragma once

#include <cstdint>

#include "utils/qtl_result.h"

qtl_result qtl_asn1_time_to_nano_since_epoch_ticks(const char* asn1_time, uint32_t len, uint64_t* ticks);
