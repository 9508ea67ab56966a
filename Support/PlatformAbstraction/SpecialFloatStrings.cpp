// The words for the special floating-point values.
#include "SpecialFloatStrings.h"

namespace Talvik {
namespace Support {

const std::string NAN_STR("NaN");
const std::string POS_INF_STR("INFINITY");
const std::string NEG_INF_STR("-INFINITY");

const talvik_wstring NAN_WSTR(L"NaN");
const talvik_wstring POS_INF_WSTR(L"INFINITY");
const talvik_wstring NEG_INF_WSTR(L"-INFINITY");

}  // namespace Support
}  // namespace Talvik
