// The calling protocol shared by every stream converter.
#pragma once

#include <cstdint>

#include "IWStreamConverter.h"

namespace Talvik {
namespace Support {

// Keeps the buffers and progress of one conversion between two encodings, and leaves the
// converting to two pure virtual steps. These take no arguments and return nothing, so a derived
// class exchanges positions and results with the base through the protected members.
class AbstractWideStreamConverter : public IWStreamConverter
{
public:
    AbstractWideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                                bool in_isNulTerminated);

    void SetSource(const void* in_sourceBuffer, int in_sourceLength) override;
    void SetTarget(void* in_targetBuffer, int in_targetLength) override;
    bool CanConvert(EncodingType in_source, EncodingType in_target) const override;
    int Convert(bool in_flush) override;
    bool HasTargetDataLeft() const override;
    void ReInitialize() override;

protected:
    virtual void DoConvert() = 0;
    virtual void DoConvertWithNul() = 0;

    // Const members fix the encodings and terminator mode for the object's life and rule out
    // assignment.
    const EncodingType m_sourceEnc;
    const EncodingType m_targetEnc;
    const bool m_isNulTerminated;
    bool m_finishedSource;
    bool m_targetFull;
    bool m_hasTargetDataLeft;
    // A raw pointer, like the target's: the implicit destructor frees neither buffer.
    const unsigned char* m_sourceBuffer;
    const unsigned char* m_sourcePtr;
    int m_sourceLength;
    unsigned char* m_targetBuffer;
    unsigned char* m_targetPtr;
    int m_targetLength;
    int m_targetBytesWritten;
    uint8_t m_targetCodeUnitSize;
    uint8_t m_maxBytesInTargetCodePoint;
    bool m_flush;
};

}  // namespace Support
}  // namespace Talvik
