// The stream-converter factory: the blitter where bytes can be copied, the
// small-converter stream where its routine exists and is allowed, and the ICU
// stream converter for every other pair.
#include "EncodingInfo.h"
#include "SiconvStreamConverter.h"
#include "WideStreamBlitter.h"
#include "WideStreamConverter.h"
#include "WideStringConverter.h"
#include "siconv.h"

namespace Talvik {
namespace Support {

IWStreamConverter* WideStreamConverterFactory::MakeNewWStreamConverter(EncodingType in_source,
                                                                        EncodingType in_target,
                                                                        bool in_isNulTerminated)
{
    if (in_source == in_target ||
        (in_source == ENC_US_ASCII && EncodingInfo::IsAsciiCompatible(in_target)))
        return new WideStreamBlitter(in_source, in_target, in_isNulTerminated);
    if (GetUseSiconv()) {
        if (siconv_fn routine = siconv_proc(WideStringConverter::GetSiconvType(in_source),
                                            WideStringConverter::GetSiconvType(in_target)))
            return new SiconvStreamConverter(routine, in_source, in_target, in_isNulTerminated);
    }
    return new WideStreamConverter(in_source, in_target, in_isNulTerminated);
}

}  // namespace Support
}  // namespace Talvik
