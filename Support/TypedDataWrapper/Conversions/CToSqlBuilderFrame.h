// The frame of the C-to-SQL builders: ZorqCToSqlDefaultBuilder<C,S>::Builder
// allocates the converter, lets the recipe of the functor's shape fill it from
// the two metadata objects and the SQL metadata's flags source, then lets the
// caller's flags source have the last word. Private to the table's family
// units; each instance is made in exactly one of them.
#pragma once

#include <cstdint>
#include <new>

#include "AutoPtr.h"
#include "EncodingInfo.h"
#include "TalvikNumberCast.h"
#include "TypedDataWrapper/CToSqlInitialLength.h"
#include "TypedDataWrapper/Conversions/ConversionUtilities.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/CToSqlFunctorPairs.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/ZorqCToSqlConverter.h"

namespace Talvik {
namespace Support {

using CToSqlBuilderRow = SqlConverterFactory::CToSqlBuilder[SqlConverterFactory::TABLE_DIMENSION];

// SQL_C_BINARY into the character and binary types: the most bytes the
// column takes (0: no limit), for a character column its length in
// characters (0: no limit) and encoding, and the first length of the value
// being converted, which the converter sets before each call.
struct CToSqlMembersBinaryCopy {
    int32_t m_maximumLength = 0;
    uint32_t m_maxCharacters = 0;
    EncodingType m_encoding = ENC_UTF_8;
    int32_t m_targetLength = 0;
};

namespace CToSqlBuild {

// Lengths in code units times a width, saturated rather than wrapped: a
// wrapped product would bound a column of a billion characters or more to a
// few bytes and refuse values that fit it.
inline uint32_t Times(uint32_t in_length, uint32_t in_width)
{
    const uint64_t bytes = static_cast<uint64_t>(in_length) * in_width;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

// The smaller of the SQL length and a cap, compared unsigned; 0 stays 0.
inline uint32_t Bounded(uint32_t in_sqlLength, uint32_t in_cap)
{
    return in_sqlLength < in_cap ? in_sqlLength : in_cap;
}

// A flag of the SQL metadata's flags source; without one the answer is false:
// metadata made outside a factory has no source, and such a builder is a
// caller's slip that must not dereference null. Callers that pass a source
// still override the answer.
template <typename Ask>
bool MetadataFlag(const SqlTypeMetadata& in_sql, Ask in_ask)
{
    IConversionFlagsSource* source = in_sql.GetConversionFlagsSource();
    return source ? in_ask(*source) : false;
}

// The recipes of the functor shapes, chosen by the member set the functor
// derives from; C and S tell the sources apart where shapes are shared.
template <TDWType C, TDWType S>
struct Recipe {
    static void Fill(CToSqlMembersNone&, const SqlCTypeMetadata&, const SqlTypeMetadata&) {}
    static void Fill(CToSqlMembersSourceEncoding& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata&)
    {
        out_m.m_sourceEncoding = in_c.GetEncoding();
    }
    static void Fill(CToSqlMembersNumeric& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_precision = in_s.GetPrecision();
        out_m.m_scale = in_s.GetScale();
    }
    static void Fill(CToSqlMembersWideNumeric& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceEncoding = in_c.GetEncoding();
        Fill(static_cast<CToSqlMembersNumeric&>(out_m), in_c, in_s);
    }
    // Character text into a time or timestamp, a timestamp into either: the
    // column's fraction digits.
    static void Fill(CToSqlMembersFraction& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_fractionalPrecision = in_s.GetPrecision();
    }
    static void Fill(CToSqlMembersWideFraction& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceEncoding = in_c.GetEncoding();
        Fill(static_cast<CToSqlMembersFraction&>(out_m), in_c, in_s);
    }
    static void Fill(CToSqlMembersBinary& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetLength = in_s.GetLengthOrIntervalPrecision();
        out_m.m_codeUnitSize =
            static_cast<uint8_t>(EncodingInfo::GetNumBytesInCodeUnit(in_c.GetEncoding()));
    }
    static void Fill(CToSqlMembersWideBinary& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetLength = in_s.GetLengthOrIntervalPrecision();
        out_m.m_sourceEncoding = in_c.GetEncoding();
    }
    static void Fill(CToSqlMembersInterval& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_fractionalPrecision = in_s.GetPrecision();
        out_m.m_leadingPrecision = in_s.GetLengthOrIntervalPrecision();
    }
    static void Fill(CToSqlMembersWideInterval& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceEncoding = in_c.GetEncoding();
        Fill(static_cast<CToSqlMembersInterval&>(out_m), in_c, in_s);
    }
    // BIT as wide text.
    static void Fill(CToSqlMembersTargetEncoding& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetEncoding = in_s.GetEncoding();
    }
    // Date, GUID and floating numbers as text: 10 (11 with a sign), 36, and
    // the longest FLOAT and DOUBLE texts.
    static constexpr uint32_t TEXT_CAP = C == TDW_C_GUID                          ? 36
                                         : C == TDW_C_FLOAT || C == TDW_C_DOUBLE ? CToSqlNumberTextCap(C, 0, false)
                                                                                 : 11;
    static void Fill(CToSqlMembersTargetLength& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetLength = Bounded(in_s.GetLengthOrIntervalPrecision(), TEXT_CAP);
    }
    // Date as wide text; a GUID as wide text always takes its 36 units.
    static void Fill(CToSqlMembersTargetEncodingLength& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetEncoding = in_s.GetEncoding();
        if constexpr (C != TDW_C_GUID)
            out_m.m_targetLength =
                Times(Bounded(in_s.GetLengthOrIntervalPrecision(), TEXT_CAP),
                      EncodingInfo::GetNumBytesInCodeUnit(out_m.m_targetEncoding));
    }
    // SQL_C_NUMERIC and the integers as text: the application's scale and
    // precision, the length bounded by the longest text of the source, and
    // the two number-text flags, keep-leading-zero first.
    static void NumberTextFlags(const SqlTypeMetadata& in_s, bool& out_keepLeadingZero,
                                bool& out_truncateZero)
    {
        IConversionFlagsSource* source = in_s.GetConversionFlagsSource();
        out_keepLeadingZero = source ? source->ShouldNumericToStringKeepLeadingZero() : false;
        out_truncateZero = source ? source->ShouldNumericToStringTruncateZero() : false;
    }
    static void Fill(CToSqlMembersNumberText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_sourcePrecision = in_c.GetPrecision();
        out_m.m_targetLength = CToSqlCapNumberTextLength(in_s.GetLengthOrIntervalPrecision(), C,
                                                         out_m.m_sourceScale, false);
        NumberTextFlags(in_s, out_m.m_keepLeadingZero, out_m.m_truncateZero);
    }
    static void Fill(CToSqlMembersWideNumberText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_sourcePrecision = in_c.GetPrecision();
        out_m.m_targetEncoding = in_s.GetEncoding();
        out_m.m_targetLength =
            Times(CToSqlCapNumberTextLength(in_s.GetLengthOrIntervalPrecision(), C,
                                            out_m.m_sourceScale, true),
                  EncodingInfo::GetNumBytesInCodeUnit(out_m.m_targetEncoding));
        NumberTextFlags(in_s, out_m.m_keepLeadingZero, out_m.m_truncateZero);
    }
    // SQL_C_NUMERIC into the numbers: the application's scale (and, into
    // NUMERIC and DECIMAL, the column's precision and scale too).
    static void Fill(CToSqlMembersSourceScale& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata&)
    {
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_sourcePrecision = in_c.GetPrecision();
    }
    static void Fill(CToSqlMembersExactNumeric& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourcePrecision = in_c.GetPrecision();
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_precision = in_s.GetPrecision();
        out_m.m_scale = in_s.GetScale();
    }
    // Integers into NUMERIC and DECIMAL: the column's precision alone.
    static void Fill(CToSqlMembersPrecision& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_precision = in_s.GetPrecision();
    }
    // The base of FLOAT and DOUBLE into NUMERIC and DECIMAL: the column's
    // scale and precision, and never rounding (a cut fraction is 01S07).
    // Filled here rather than by a constructor of the base taking the two
    // metadata objects: every functor of the frame is built empty and then
    // filled, and the base stores the same three values either way.
    static void FillBase(const void*, const SqlTypeMetadata&) {}
    static void FillBase(CToSqlFunctorRounding<C, S>* out_base, const SqlTypeMetadata& in_s)
    {
        out_base->m_scale = in_s.GetScale();
        out_base->m_precision = in_s.GetPrecision();
        out_base->m_round = false;
    }

    // Numbers into DAY, HOUR, MINUTE, MONTH and YEAR: the application's scale
    // and precision, and the low 16 bits of the leading precision.
    static void Fill(CToSqlMembersScaledInterval& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_sourcePrecision = in_c.GetPrecision();
        out_m.m_leadingPrecision = in_s.GetLengthOrIntervalPrecision() & 0xFFFFu;
    }
    // SQL_C_NUMERIC into SECOND: the whole leading precision.
    static void Fill(CToSqlMembersScaledSecond& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceScale = in_c.GetScale();
        out_m.m_sourcePrecision = in_c.GetPrecision();
        out_m.m_leadingPrecision = in_s.GetLengthOrIntervalPrecision();
        out_m.m_fractionalPrecision = in_s.GetPrecision();
    }
    // The integers into SECOND: the leading precision must fit its 16 bits;
    // one that does not refuses the converter ("NumberCastError").
    static void Fill(CToSqlMembersSecondLeading& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        using Cast = Impl::talvik_number_cast_Impl<int16_t, uint32_t>;
        out_m.m_leadingPrecision =
            Cast()(in_s.GetLengthOrIntervalPrecision(), &Impl::ThrowErrorBehavior<int16_t, uint32_t>,
                   "CToSqlFunctor", __FILE__, __LINE__);
    }
    static void Fill(CToSqlMembersApproxInterval& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_leadingPrecision = in_s.GetLengthOrIntervalPrecision();
        out_m.m_fractionalPrecision = in_s.GetPrecision();
    }

    // C intervals as text: the text the application's precisions need,
    // bounded by the column's length, and the padding flag.
    static uint32_t IntervalTextBound(uint32_t in_leading, int16_t in_fraction,
                                      uint32_t in_sqlLength)
    {
        // A size that would wrap leaves the column's length as the bound; a
        // negative fraction precision counts as none.
        const int16_t fraction = in_fraction < 0 ? int16_t(0) : in_fraction;
        if (in_leading > 0xFFFFFFFFu - 0x10000u)
            return in_sqlLength;
        return Bounded(in_sqlLength,
                       ConversionUtilities::ComputeCIntervalToSqlCharSize<C>(in_leading, fraction));
    }
    static bool PadLeadingField(IConversionFlagsSource& in_source)
    {
        return in_source.IsPaddingIntervalLeadingField();
    }
    template <typename M>
    static void FillIntervalText(M& out_m, const SqlCTypeMetadata& in_c,
                                 const SqlTypeMetadata& in_s, uint32_t in_unit)
    {
        out_m.m_sourceLeadingPrecision = in_c.GetLengthOrIntervalPrecision();
        out_m.m_sourceFractionalPrecision = in_c.GetPrecision();
        out_m.m_targetLength = Times(IntervalTextBound(out_m.m_sourceLeadingPrecision,
                                                       out_m.m_sourceFractionalPrecision,
                                                       in_s.GetLengthOrIntervalPrecision()),
                                     in_unit);
        out_m.m_padLeadingField = MetadataFlag(in_s, PadLeadingField);
    }
    static void Fill(CToSqlMembersIntervalText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        FillIntervalText(out_m, in_c, in_s, 1);
    }
    static void Fill(CToSqlMembersWideIntervalText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetEncoding = in_s.GetEncoding();
        FillIntervalText(out_m, in_c, in_s,
                         EncodingInfo::GetNumBytesInCodeUnit(out_m.m_targetEncoding));
    }
    // Single-field C intervals into NUMERIC and DECIMAL: the digits before
    // the column's point (none when the scale reaches the precision).
    static void Fill(CToSqlMembersMaxIntegerDigits& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        const int32_t precision = in_s.GetPrecision();
        const int32_t scale = in_s.GetScale();
        out_m.m_maxIntegerDigits = precision > scale ? static_cast<uint32_t>(precision - scale) : 0;
    }
    static void Fill(CToSqlMembersIntervalSecondExact& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceFractionalPrecision = in_c.GetPrecision();
        out_m.m_precision = in_s.GetPrecision();
        out_m.m_scale = in_s.GetScale();
    }
    // C intervals into SQL intervals: both types' precisions as they stand.
    static void Fill(CToSqlMembersIntervalFields& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_sourceFractionalPrecision = in_c.GetPrecision();
        out_m.m_sourceLeadingPrecision = in_c.GetLengthOrIntervalPrecision();
        out_m.m_fractionalPrecision = in_s.GetPrecision();
        out_m.m_leadingPrecision = in_s.GetLengthOrIntervalPrecision();
    }
    // SQL_C_BINARY into text and binary columns: the column's length in
    // bytes, computed wide and clamped to the signed 32-bit range. A text
    // column's length counts characters, as ODBC's column size does, not code
    // units: four two-byte characters fit a UTF-8 CHAR(4), five one-byte ones
    // do not. So the bytes are bounded by the most a character takes in the
    // column's encoding and the copy counts the characters against the length.
    static void Fill(CToSqlMembersBinaryCopy& out_m, const SqlCTypeMetadata&,
                     const SqlTypeMetadata& in_s)
    {
        uint64_t bytes = in_s.GetLengthOrIntervalPrecision();
        if (CToSqlIsTextTarget(S)) {
            out_m.m_maxCharacters = in_s.GetLengthOrIntervalPrecision();
            out_m.m_encoding = in_s.GetEncoding();
            bytes *= EncodingInfo::GetMaxBytesInCodePoint(in_s.GetEncoding());
        }
        out_m.m_maximumLength = bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
    }

    // Time and timestamp as text: the C type's fraction digits bound the text
    // ("HH:MM:SS." plus p; "-YYYY-MM-DD HH:MM:SS." plus p). The time's bound
    // counts the full stop, so that a long column takes the whole text with
    // its p zeros; one less would always drop the last zero.
    static bool KeepZeroFraction(IConversionFlagsSource& in_source)
    {
        return C == TDW_C_TYPE_TIME ? in_source.IsKeepTimeZeroFraction()
                                    : in_source.IsKeepTimestampZeroFraction();
    }
    static void Fill(CToSqlMembersTimeText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        FillTimeText(out_m, in_c, in_s, 1);
    }
    static void Fill(CToSqlMembersWideTimeText& out_m, const SqlCTypeMetadata& in_c,
                     const SqlTypeMetadata& in_s)
    {
        out_m.m_targetEncoding = in_s.GetEncoding();
        FillTimeText(out_m, in_c, in_s, EncodingInfo::GetNumBytesInCodeUnit(out_m.m_targetEncoding));
    }
    template <typename M>
    static void FillTimeText(M& out_m, const SqlCTypeMetadata& in_c, const SqlTypeMetadata& in_s,
                             uint32_t in_unit)
    {
        uint32_t cap;
        if constexpr (C == TDW_C_TYPE_TIME) {
            const uint32_t digits = in_c.GetLengthOrIntervalPrecision();
            out_m.m_fractionalPrecision = static_cast<int16_t>(digits);
            cap = digits + 9;
        } else {
            const int32_t digits = in_c.GetPrecision();
            out_m.m_fractionalPrecision = static_cast<int16_t>(digits);
            cap = static_cast<uint32_t>(digits + 21);
        }
        out_m.m_targetLength = Times(Bounded(in_s.GetLengthOrIntervalPrecision(), cap), in_unit);
        out_m.m_keepZeroFraction = MetadataFlag(in_s, KeepZeroFraction);
    }

    // The caller's flags source, asked after the converter is complete; only
    // shapes that read flags have an answer to replace.
    static void Refine(const void*, IConversionFlagsSource&) {}
    static void Refine(CToSqlMembersNumberText* io_m, IConversionFlagsSource& in_source)
    {
        io_m->m_keepLeadingZero = in_source.ShouldNumericToStringKeepLeadingZero();
        io_m->m_truncateZero = in_source.ShouldNumericToStringTruncateZero();
    }
    static void Refine(CToSqlMembersWideNumberText* io_m, IConversionFlagsSource& in_source)
    {
        io_m->m_keepLeadingZero = in_source.ShouldNumericToStringKeepLeadingZero();
        io_m->m_truncateZero = in_source.ShouldNumericToStringTruncateZero();
    }
    static void Refine(CToSqlMembersTimeText* io_m, IConversionFlagsSource& in_source)
    {
        io_m->m_keepZeroFraction = KeepZeroFraction(in_source);
    }
    static void Refine(CToSqlMembersWideTimeText* io_m, IConversionFlagsSource& in_source)
    {
        io_m->m_keepZeroFraction = KeepZeroFraction(in_source);
    }
    template <typename M>
    static auto Refine(M* io_m, IConversionFlagsSource& in_source)
        -> decltype(io_m->m_padLeadingField = false, void())
    {
        io_m->m_padLeadingField = PadLeadingField(in_source);
    }
};

}  // namespace CToSqlBuild

// Allocates raw memory, constructs the converter in it (a throw frees the
// memory, the members already built being undone by their own destructors),
// then asks the caller's flags source; a throw there deletes the complete
// converter.
template <typename F, typename Init, typename Refine>
AutoPtr<ICToSqlConverter> BuildCToSqlConverter(Init in_init, IConversionFlagsSource* in_flags,
                                               Refine in_refine)
{
    using Converter = ZorqCToSqlConverter<F>;
    void* raw = ::operator new(sizeof(Converter));
    Converter* converter;
    try {
        converter = new (raw) Converter(in_init);
    } catch (...) {
        ::operator delete(raw);
        throw;
    }
    AutoPtr<ICToSqlConverter> result(converter);
    if (in_flags)
        in_refine(converter->GetFunctor(), *in_flags);
    return result;
}

template <TDWType C, TDWType S>
struct ZorqCToSqlDefaultBuilder {
    using Functor = CToSqlFunctor<C, S, void>;
    using Recipe = CToSqlBuild::Recipe<C, S>;

    static AutoPtr<ICToSqlConverter> Builder(const SqlCTypeMetadata& in_c,
                                             const SqlTypeMetadata& in_s,
                                             IConversionFlagsSource* in_flags)
    {
        return BuildCToSqlConverter<Functor>(
            [&](Functor& out_f) {
                Recipe::Fill(out_f, in_c, in_s);
                Recipe::FillBase(&out_f, in_s);
            },
            in_flags,
            [](Functor& io_f, IConversionFlagsSource& in_source) { Recipe::Refine(&io_f, in_source); });
    }
};

// Stores the pair's builder when the block of the calling unit owns the
// target (In), so that one pair list serves the blocks it spans.
template <TDWType C, TDWType S, bool In>
struct CToSqlCell {
    static void Store(CToSqlBuilderRow*) {}
};
template <TDWType C, TDWType S>
struct CToSqlCell<C, S, true> {
    static void Store(CToSqlBuilderRow* io_table)
    {
        io_table[C][S] = &ZorqCToSqlDefaultBuilder<C, S>::Builder;
    }
};

// The pair lists of the numeric sources, which the three blocks of their
// targets (text; BIT, exact and approximate; integers) share.
#define PLENTH_CTOSQL_NUMBER_SOURCE_PAIRS(X)                                                  \
    PLENTH_CTOSQL_BIT_PAIRS(X) PLENTH_CTOSQL_NUMERIC_PAIRS(X) PLENTH_CTOSQL_INTEGER_PAIRS(X) \
    PLENTH_CTOSQL_APPROX_PAIRS(X)

// The fills of the family units, called by InitializeCToSqlConverterTable.
void FillCToSqlCharacterCells(CToSqlBuilderRow* io_table);
void FillCToSqlNumericTextCells(CToSqlBuilderRow* io_table);
void FillCToSqlNumericNumberCells(CToSqlBuilderRow* io_table);
void FillCToSqlNumericIntegerCells(CToSqlBuilderRow* io_table);
void FillCToSqlDateTimeGuidCells(CToSqlBuilderRow* io_table);
void FillCToSqlNumericIntervalCells(CToSqlBuilderRow* io_table);
void FillCToSqlIntervalTextCells(CToSqlBuilderRow* io_table);
void FillCToSqlIntervalNumberCells(CToSqlBuilderRow* io_table);
void FillCToSqlIntervalIntervalCells(CToSqlBuilderRow* io_table);
void FillCToSqlBinaryCells(CToSqlBuilderRow* io_table);

}  // namespace Support
}  // namespace Talvik
