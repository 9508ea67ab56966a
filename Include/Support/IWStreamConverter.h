// Piecewise conversion from one encoding to another into caller buffers.
#pragma once

#include "EncodingType.h"

namespace Talvik {
namespace Support {

class IWStreamConverter
{
public:
    virtual ~IWStreamConverter() {}

    // Borrowed source bytes; -3 measures NUL-terminated text in the source encoding.
    virtual void SetSource(const void* in_sourceBuffer, int in_sourceLength) = 0;
    // Borrowed target buffer; -3 measures what it holds in the target encoding.
    virtual void SetTarget(void* in_targetBuffer, int in_targetLength) = 0;
    virtual bool CanConvert(EncodingType in_source, EncodingType in_target) const = 0;
    // With in_flush the bytes written into the current target; without it -1
    // when the whole source has been converted and the target still has room.
    virtual int Convert(bool in_flush) = 0;
    virtual bool HasTargetDataLeft() const = 0;
    virtual void ReInitialize() = 0;
};

class IWStreamConverterFactory
{
public:
    virtual ~IWStreamConverterFactory() {}
    virtual void SetUseSiconv(bool in_useSiconv) = 0;
    // A new converter owned by the caller.
    virtual IWStreamConverter* MakeNewWStreamConverter(EncodingType in_source,
                                                       EncodingType in_target,
                                                       bool in_isNulTerminated) = 0;
};

}  // namespace Support
}  // namespace Talvik
