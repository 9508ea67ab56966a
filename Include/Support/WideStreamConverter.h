// Stream converter through two ICU converters and a UTF-16 buffer, for the
// pairs that are neither copied nor served by the small converter.
#pragma once

#include <atomic>

#include "AbstractWideStreamConverter.h"

struct UConverter;

namespace Talvik {
namespace Support {

class WideStreamConverter : public AbstractWideStreamConverter
{
public:
    WideStreamConverter(EncodingType in_sourceEnc, EncodingType in_targetEnc,
                        bool in_isNulTerminated);
    ~WideStreamConverter() override;
    WideStreamConverter(const WideStreamConverter&) = delete;
    WideStreamConverter& operator=(const WideStreamConverter&) = delete;

    void ReInitialize() override;

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    static const int INTERMEDIATE_UNITS = 7168;

    void ConvertSourceToIntermediate();
    bool DoRegularConvert(unsigned char* in_targetLimit);
    bool ConvertWholeCodePointWithPartials();
    void FinishConvertForNulTerminated();
    // Moves the bytes written since in_from back into the partial buffer.
    void HoldBackPartial(unsigned char* in_from);
    void CheckCode(int in_status) const;
    [[noreturn]] void ThrowEncodingError(int in_status) const;

    UConverter* m_sourceConverter;
    UConverter* m_targetConverter;
    char16_t m_intermediateBuffer[INTERMEDIATE_UNITS];
    char16_t* m_intermediatePtr;
    char16_t* m_intermediateEnd;
    unsigned char m_targetPartialBuffer[16];
    uint8_t m_targetPartialLength;
};

class WideStreamConverterFactory : public IWStreamConverterFactory
{
public:
    explicit WideStreamConverterFactory(bool in_useSiconv) : m_useSiconv(in_useSiconv) {}

    // Written by the settings listener while other threads make converters.
    void SetUseSiconv(bool in_useSiconv) override
    {
        m_useSiconv.store(in_useSiconv, std::memory_order_relaxed);
    }
    bool GetUseSiconv() const { return m_useSiconv.load(std::memory_order_relaxed); }
    IWStreamConverter* MakeNewWStreamConverter(EncodingType in_source, EncodingType in_target,
                                               bool in_isNulTerminated) override;

private:
    std::atomic<bool> m_useSiconv;
};

}  // namespace Support
}  // namespace Talvik
