// The conversion flags of a data-store driver or connection.
#pragma once

namespace Talvik {
namespace Support {

class IConversionFlagsSource {
public:
    virtual ~IConversionFlagsSource() {}

    virtual bool ShouldNumericToStringKeepLeadingZero() = 0;
    virtual bool ShouldNumericToStringTruncateZero() = 0;
    // Interval text pads its leading field with zeros up to the leading precision.
    virtual bool IsPaddingIntervalLeadingField() = 0;
    virtual bool IsKeepTimestampZeroFraction() = 0;
    virtual bool IsKeepTimeZeroFraction() = 0;
};

}  // namespace Support
}  // namespace Talvik
