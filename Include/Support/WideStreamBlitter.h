// The byte-copying converter for same-encoding and ASCII-compatible pairs.
#pragma once

#include "AbstractWideStreamConverter.h"

namespace Talvik {
namespace Support {

class WideStreamBlitter : public AbstractWideStreamConverter
{
public:
    WideStreamBlitter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                      bool in_isNulTerminated);

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    void CopyWithMax(long in_max);
};

}  // namespace Support
}  // namespace Talvik
