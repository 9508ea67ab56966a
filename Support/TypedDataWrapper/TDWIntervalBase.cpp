// The shared members of the interval kinds, made once for each kind.
#include "TDWIntervalImpl.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

namespace Talvik {
namespace Support {

// These explicit instantiations emit the shared parsing, formatting, comparison, hashing and
// sort-key members of each interval kind in one object file. The kinds' full definitions must be
// included first, because the members read each kind's shape and member table. A further kind
// needs a line here, or its shared members may remain undefined at link time.
template class TDWIntervalBase<TDWSingleFieldInterval>;
template class TDWIntervalBase<TDWYearMonthInterval>;
template class TDWIntervalBase<TDWDayHourInterval>;
template class TDWIntervalBase<TDWDayMinuteInterval>;
template class TDWIntervalBase<TDWDaySecondInterval>;
template class TDWIntervalBase<TDWHourMinuteInterval>;
template class TDWIntervalBase<TDWHourSecondInterval>;
template class TDWIntervalBase<TDWMinuteSecondInterval>;
template class TDWIntervalBase<TDWSecondInterval>;

}  // namespace Support
}  // namespace Talvik
