// The listener of the fuzz targets: every conversion posts at most one
// result, so a second post stops the run.
#pragma once

#include "TypedDataWrapper/IConversionListener.h"

namespace conv_fuzz {

class OnePostListener : public Talvik::Support::IConversionListener {
public:
    void Post(const Talvik::Support::ConversionResult&) override
    {
        if (++posts > 1)
            __builtin_trap();
    }
    int posts = 0;
};

}  // namespace conv_fuzz
