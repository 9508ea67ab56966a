// The character copies of StringTypesConversion: within one encoding as
// block copies, between encodings through a cached stream converter.
#include <cstring>

#include "IWStreamConverter.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/StringTypesConversion.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "WideStreamConverter.h"
#include "tool.h"

namespace Talvik {
namespace Support {

namespace {

// The checked copy: a copy beyond its destination is a broken invariant and
// stops the process with "in_sizeToCopy <= in_destSize".
void CheckedCopy(void* out_target, int32_t in_destSize, const void* in_source,
                 int32_t in_sizeToCopy)
{
    TALVIK_ASSERT(in_sizeToCopy >= 0);
    talvik_memcpy(out_target, static_cast<size_t>(in_destSize < 0 ? 0 : in_destSize), in_source,
                  static_cast<size_t>(in_sizeToCopy));
}

IWStreamConverterFactory& StreamConverterFactory()
{
    if (Platform::s_platform && Platform::s_platform->GetWStreamConverterFactory())
        return *Platform::s_platform->GetWStreamConverterFactory();
    // Before the platform starts (tools, tests) a factory of its own serves.
    // The settings store cannot reach it to switch the small converter, so it
    // keeps to the converter that every pair of encodings has.
    static WideStreamConverterFactory s_fallback(false);
    return s_fallback;
}

const int32_t TOTAL_SCRATCH_BYTES = 1024;

}  // namespace

template <int W, bool Terminate, bool TruncationIsError>
void StringTypesConversion::CharIdenticalHelper(const void* in_source, int32_t in_sourceBytes,
                                                void* out_target, int32_t& io_outLength,
                                                int32_t in_capacity,
                                                IConversionListener* in_listener)
{
    static_assert(W == 1 || W == 2 || W == 4, "code units of 1, 2 or 4 bytes");
    if (!out_target) {
        io_outLength = in_sourceBytes;
        return;
    }
    const int32_t room = Terminate ? in_capacity - W : in_capacity;
    if (in_sourceBytes <= room) {
        CheckedCopy(out_target, in_capacity, in_source, in_sourceBytes);
        if (Terminate)
            std::memset(static_cast<unsigned char*>(out_target) + in_sourceBytes, 0, W);
        io_outLength = in_sourceBytes;
        return;
    }
    if (TruncationIsError) {
        in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
        return;
    }
    in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
    io_outLength = in_sourceBytes;
    // Less room than one code unit (for the terminator): nothing is written.
    if (room < 0)
        return;
    const int32_t copied = (room / W) * W;
    CheckedCopy(out_target, in_capacity, in_source, copied);
    if (Terminate)
        std::memset(static_cast<unsigned char*>(out_target) + copied, 0, W);
}

void StringTypesConversion::ConvertCharHelper(const void* in_source, int32_t in_sourceBytes,
                                              EncodingType in_sourceEncoding, void* out_target,
                                              int32_t in_capacity,
                                              EncodingType in_targetEncoding,
                                              int32_t& out_written, int32_t* out_total,
                                              bool in_terminate, bool in_truncationIsError,
                                              AutoPtr<IWStreamConverter>& io_converter,
                                              IConversionListener* in_listener)
{
    if (io_converter.Get() && io_converter->CanConvert(in_sourceEncoding, in_targetEncoding)) {
        io_converter->ReInitialize();
    } else {
        io_converter = AutoPtr<IWStreamConverter>(StreamConverterFactory().MakeNewWStreamConverter(
            in_sourceEncoding, in_targetEncoding, in_terminate));
    }
    IWStreamConverter& converter = *io_converter;
    converter.SetSource(in_source, in_sourceBytes);
    out_written = 0;
    int32_t total = 0;
    // Without a target all of the text is still to be counted.
    bool dataLeft = true;
    if (out_target) {
        converter.SetTarget(out_target, in_capacity);
        out_written = converter.Convert(true);
        dataLeft = converter.HasTargetDataLeft();
        if (dataLeft) {
            if (in_truncationIsError) {
                in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            in_listener->Post(ConversionResult::MAKE_STRING_TRUNCATION());
        }
        total = out_written;
    }
    if (!out_total)
        return;
    if (dataLeft) {
        // Counted through a fixed scratch area, without allocating. Each
        // full area counts what the converter wrote into it, which leaves
        // out the terminator of a terminating converter.
        unsigned char scratch[TOTAL_SCRATCH_BYTES];
        for (;;) {
            converter.SetTarget(scratch, TOTAL_SCRATCH_BYTES);
            const int32_t written = converter.Convert(false);
            if (written == -1)
                break;
            total += written;
        }
        total += converter.Convert(true);
    }
    *out_total = total;
}

#define TALVIK_CHAR_IDENTICAL(W)                                                              \
    template void StringTypesConversion::CharIdenticalHelper<W, false, true>(                 \
        const void*, int32_t, void*, int32_t&, int32_t, IConversionListener*);                \
    template void StringTypesConversion::CharIdenticalHelper<W, true, false>(                 \
        const void*, int32_t, void*, int32_t&, int32_t, IConversionListener*);                \
    template void StringTypesConversion::CharIdenticalHelper<W, false, false>(                \
        const void*, int32_t, void*, int32_t&, int32_t, IConversionListener*);                \
    template void StringTypesConversion::CharIdenticalHelper<W, true, true>(                  \
        const void*, int32_t, void*, int32_t&, int32_t, IConversionListener*);
TALVIK_CHAR_IDENTICAL(1)
TALVIK_CHAR_IDENTICAL(2)
TALVIK_CHAR_IDENTICAL(4)
#undef TALVIK_CHAR_IDENTICAL

}  // namespace Support
}  // namespace Talvik
