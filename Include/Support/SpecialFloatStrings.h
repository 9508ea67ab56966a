// The words for the special floating-point values, written and read by the
// number text conversions.
#pragma once

#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

extern const std::string NAN_STR;      // "NaN"
extern const std::string POS_INF_STR;  // "INFINITY"
extern const std::string NEG_INF_STR;  // "-INFINITY"

extern const talvik_wstring NAN_WSTR;
extern const talvik_wstring POS_INF_WSTR;
extern const talvik_wstring NEG_INF_WSTR;

}  // namespace Support
}  // namespace Talvik
