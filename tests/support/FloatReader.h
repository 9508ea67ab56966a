// Selects the reader of floating-point text for the life of the object, as
// the driver's start-up does: talvik_strtod (the driver's choice, correctly
// rounded) when set, atod when clear.
#pragma once

#include "TypedDataWrapper/Conversions/ConversionUtilities.h"

namespace plenth_test {

class FloatReader {
public:
    explicit FloatReader(bool in_strtod = true)
        : m_old(Talvik::Support::ConversionUtilities::s_UseStdlibStrtod.exchange(in_strtod))
    {
    }
    ~FloatReader() { Talvik::Support::ConversionUtilities::s_UseStdlibStrtod = m_old; }
    FloatReader(const FloatReader&) = delete;
    FloatReader& operator=(const FloatReader&) = delete;

private:
    bool m_old;
};

}  // namespace plenth_test
