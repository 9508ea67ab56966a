// Stream converter over a routine of the small encoding converter.
#pragma once

#include "AbstractWideStreamConverter.h"
#include "buf.h"
#include "siconv.h"

namespace Talvik {
namespace Support {

class SiconvStreamConverter : public AbstractWideStreamConverter
{
public:
    SiconvStreamConverter(siconv_fn in_siconvConv, EncodingType in_sourceEnc,
                          EncodingType in_targetEnc, bool in_isNulTerminated);

    void ReInitialize() override;

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    bool DoSiconvConvert(BUF* io_target);
    bool DoSiconvConvert(unsigned char* in_targetEndPtr);
    bool DoSiconvConvertWithPartials(unsigned char* in_targetEndPtr);
    // The bytes before in_targetEndPtr that hold whole code units.
    uint32_t WholeUnits(const unsigned char* in_targetEndPtr) const;
    // The rest of a character split at the end of the last terminated piece
    // first; false when it still does not fit.
    bool TakeSplitRest(unsigned char* in_targetEndPtr);
    // The next character's first whole code units into the room left.
    void SplitAtEnd(unsigned char* in_targetEndPtr);
    [[noreturn]] void ThrowBadInput(const BUF& in_source) const;

    siconv_fn m_siconvConv;
    unsigned char m_unconvertedStorage[7];
    unsigned char m_convertedStorage[16];
    BUF m_unconvertedBuff;
    BUF m_convertedBuff;
};

}  // namespace Support
}  // namespace Talvik
