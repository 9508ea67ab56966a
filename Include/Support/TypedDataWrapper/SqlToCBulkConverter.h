// Bulk SQL-to-C conversion: a column segment describes where each row's
// source value and length lie, and a bulk converter walks it, writing each
// row's value into the application's buffer and its length or indicator
// into the application's length slot.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "LocalizableString.h"
#include "SupportException.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWType.h"

namespace Talvik {
namespace Support {

// The segment record is the one every bulk converter and the driver's segment
// builders share, under the names its interface gives it (COLSEG_STRIDED,
// COLSEG_DATA_LENGTH, DataLengthColumn), not names of a converter's own.
// The character-copy converters are also described over this record with
// other field names (m_segmentType, m_numRows, m_dataLengths of m_dataPtr and
// m_dataLength, SEGMENT_STRIDED, SEGMENT_DATA_LENGTH), and so are the default
// converters of the DOUBLE, date/time and GUID columns (m_numRows, m_cells of
// m_value and m_valueLength, SEGMENT_CELL_ARRAY, SEGMENT_CUSTOM_FIRST); the walk
// that every family runs defines the record, so its names hold: one record,
// one set of names, for producers and converters alike.
//
// Segment kinds. Every kind from COLSEG_CUSTOM_FIRST up is a custom kind
// that only the converter's ConvertCustom understands; 0 and 3 to 0x7FFF are
// invalid.
enum : uint32_t {
    COLSEG_STRIDED = 1,
    COLSEG_DATA_LENGTH = 2,
    COLSEG_CUSTOM_FIRST = 0x8000,
};

// Source length that marks a NULL row; every other value, negative ones
// too, goes to the functor as it stands.
constexpr int32_t COLSEG_NULL_LENGTH = INT32_MIN;

// One row of a COLSEG_DATA_LENGTH segment.
struct DataLengthColumn {
    const void* m_data;
    int32_t m_length;
};

// The rows of one column, filled by the producer and only read by the
// converter. Strides count bytes.
struct AbstractColumnSegment {
    struct Strided {
        const void* m_values;
        int32_t m_valueStride;
        const int32_t* m_lengths;
        int32_t m_lengthStride;
    };

    uint32_t m_kind;
    uint32_t m_rowCount;
    union {
        Strided m_strided;                 // COLSEG_STRIDED
        const DataLengthColumn* m_cells;   // COLSEG_DATA_LENGTH, m_rowCount cells
    };
};

// The rows of in_segment from in_firstRow on (none when in_firstRow is past
// the end); a caller resumes a walk with it after a row that threw. Only
// kinds 1 and 2 can be sliced.
AbstractColumnSegment SliceColumnSegment(const AbstractColumnSegment& in_segment,
                                         uint32_t in_firstRow);

// The length and indicator slots are SQLLEN, not 32-bit: they are the
// application's own ODBC length and indicator arrays, and a 32-bit slot would
// write half of each entry on a 64-bit platform.
class ISqlToCBulkConverter {
public:
    virtual ~ISqlToCBulkConverter() {}

    // Converts the segment's rows into out_buffer (rows in_bufferStride bytes
    // apart, in_bufferLength bytes each; null for lengths only) and the
    // lengths or indicators into out_lengths (in_lengthStride bytes apart),
    // advancing the listener's row counter once per row. Returns the rows
    // handled. A throw leaves the rows before the failing one complete and
    // the counter on the failing row.
    virtual int Convert(const AbstractColumnSegment& in_segment, void* out_buffer,
                        int in_bufferLength, int in_bufferStride, SQLLEN* out_lengths,
                        int in_lengthStride, IBulkConversionListener& in_listener) = 0;

    // True when the written slots already follow ODBC (-1 NULL, -4 no total).
    virtual bool UsesODBCConventionsForOutputLengths() const { return false; }

    // The walk of custom segment kinds, with Convert's arguments. It writes
    // the slots in raw codes (COLSEG_NULL_LENGTH, a length, a negative value
    // for no total) and advances the counter itself; Convert normalises them.
    virtual int ConvertCustom(const AbstractColumnSegment& in_segment, void* out_buffer,
                              int in_bufferLength, int in_bufferStride, SQLLEN* out_lengths,
                              int in_lengthStride, IBulkConversionListener& in_listener) = 0;
};

template <TDWType S, TDWType T, typename>
class SqlToCFunctor;

namespace BulkConverterDetail {

// The place the refusals name: the header without its extension and fixed
// line numbers, so their texts stay the same whatever edits move the code.
// The path is the one below the source root, as the interface gives it,
// without a build folder's "../../../" in front.
extern const char* const HEADER_PATH;
constexpr int INVALID_KIND_LINE = 114;
constexpr int CUSTOM_KIND_LINE = 369;

inline SQLLEN* NextSlot(SQLLEN* in_slot, int in_stride)
{
    return reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(in_slot) + in_stride);
}

// Brings the slots a ConvertCustom wrote into ODBC form.
void NormaliseCustomLengths(SQLLEN* io_lengths, int in_lengthStride, int in_rowCount);

// The day and hour interval texts (DAY to HOUR_TO_SECOND into C CHAR, DAY to
// HOUR into C WCHAR) keep the leading-field flag in their functor, which the
// builder fills once; their converter holds the functor alone.
template <class F>
struct BulkPadFlagInFunctor : std::false_type {
};
template <TDWType S, TDWType T>
struct BulkPadFlagInFunctor<SqlToCFunctor<S, T, void>>
    : std::bool_constant<S >= TDW_SQL_INTERVAL_DAY &&
                         ((T == TDW_C_CHAR && S <= TDW_SQL_INTERVAL_HOUR_TO_SECOND) ||
                          (T == TDW_C_WCHAR && S <= TDW_SQL_INTERVAL_HOUR))> {
};

// The other interval-text functors (those with a padding flag) take the
// converter's leading-field flag with every call; the converter of any other
// functor has no such member. The flag is the converter's, passed with each
// cell, rather than a copy in the functor that the builder overwrites with
// the connection's answer: both are fixed when the converter is built and
// give the same text, but with the converter's flag the only one a cell
// ever reads, no functor copy made from the metadata's flags source can
// disagree with the connection's setting.
template <class F, class = void>
struct BulkTakesPadFlag : std::false_type {
};
template <class F>
struct BulkTakesPadFlag<F, std::void_t<decltype(std::declval<F&>().m_padLeadingField)>>
    : std::bool_constant<!BulkPadFlagInFunctor<F>::value> {
};

template <bool HasFlag>
struct BulkPadFlag {
};
template <>
struct BulkPadFlag<true> {
    bool m_padLeadingField = false;
};

}  // namespace BulkConverterDetail

// The converter over functor F: one direct call of the functor per non-NULL
// row. Only the false form exists.
template <class F, bool Reserved = false>
class SqlToCBulkConverter;

template <class F>
class SqlToCBulkConverter<F, false>
    : public ISqlToCBulkConverter,
      public BulkConverterDetail::BulkPadFlag<BulkConverterDetail::BulkTakesPadFlag<F>::value> {
public:
    SqlToCBulkConverter() = default;
    explicit SqlToCBulkConverter(const F& in_functor) : m_functor(in_functor) {}
    ~SqlToCBulkConverter() override {}

    int Convert(const AbstractColumnSegment& in_segment, void* out_buffer, int in_bufferLength,
                int in_bufferStride, SQLLEN* out_lengths, int in_lengthStride,
                IBulkConversionListener& in_listener) override
    {
        const uint32_t kind = in_segment.m_kind;
        if (kind == COLSEG_STRIDED || kind == COLSEG_DATA_LENGTH)
            return Walk(in_segment, out_buffer, in_bufferLength, in_bufferStride, out_lengths,
                        in_lengthStride, in_listener);
        if (kind >= COLSEG_CUSTOM_FIRST) {
            const int rows = ConvertCustom(in_segment, out_buffer, in_bufferLength,
                                           in_bufferStride, out_lengths, in_lengthStride,
                                           in_listener);
            BulkConverterDetail::NormaliseCustomLengths(out_lengths, in_lengthStride, rows);
            return rows;
        }
        // The trace quotes this statement, so its line stands as a literal.
        TALVIK_THROW_AT(BulkConverterDetail::HEADER_PATH, BulkConverterDetail::INVALID_KIND_LINE,
                        InvalidArgumentException(
                            SupportError(SI_ERR_INVALID_ARG),
                            ZORQ_LOCALIZABLE_STRING_VEC2(BulkConverterDetail::HEADER_PATH,
                                                         NumberConverter::ConvertIntNativeToWString(114))));
    }

    bool UsesODBCConventionsForOutputLengths() const override { return true; }

    int ConvertCustom(const AbstractColumnSegment&, void*, int, int, SQLLEN*, int,
                      IBulkConversionListener&) override
    {
        TALVIK_THROW_AT(BulkConverterDetail::HEADER_PATH, BulkConverterDetail::CUSTOM_KIND_LINE,
                        InvalidOperationException(
                            SupportError(SI_ERR_INVALID_OPR),
                            ZORQ_LOCALIZABLE_STRING_VEC3(L"SqlToCBulkConverter::ConvertCustom",
                                                         BulkConverterDetail::HEADER_PATH,
                                                         NumberConverter::ConvertIntNativeToWString(369))));
    }

    F m_functor;

private:
    int Walk(const AbstractColumnSegment& in_segment, void* out_buffer, int in_bufferLength,
             int in_bufferStride, SQLLEN* out_lengths, int in_lengthStride,
             IBulkConversionListener& in_listener)
    {
        const uint32_t rowCount = in_segment.m_rowCount;
        // The counter belongs to the caller (the listener only lends it out
        // read-only); it must name the current row whenever the functor posts.
        // Every row is walked, even when start + rows wraps the counter
        // (it steps in unsigned 32-bit arithmetic). A walk bounded by the
        // counter (while counter < start + rows) would stop at once on a
        // wrap and still return the row count, so the caller would read
        // the targets and length slots of rows never converted as if they
        // held data. Walking by the row count writes every row it reports.
        uint32_t& counter = const_cast<uint32_t&>(in_listener.GetRowNumberSource());
        char* target = static_cast<char*>(out_buffer);
        SQLLEN* slot = out_lengths;
        if (in_segment.m_kind == COLSEG_STRIDED) {
            const AbstractColumnSegment::Strided& s = in_segment.m_strided;
            const char* value = static_cast<const char*>(s.m_values);
            const char* length = reinterpret_cast<const char*>(s.m_lengths);
            for (uint32_t row = 0; row < rowCount; ++row) {
                int32_t sourceLength;
                std::memcpy(&sourceLength, length, sizeof sourceLength);
                ConvertRow(value, sourceLength, target, in_bufferLength, slot, in_listener);
                if (target)
                    target += in_bufferStride;
                slot = BulkConverterDetail::NextSlot(slot, in_lengthStride);
                value += s.m_valueStride;
                length += s.m_lengthStride;
                counter = counter + 1;
            }
        } else {
            const DataLengthColumn* cell = in_segment.m_cells;
            for (uint32_t row = 0; row < rowCount; ++row, ++cell) {
                ConvertRow(cell->m_data, cell->m_length, target, in_bufferLength, slot,
                           in_listener);
                if (target)
                    target += in_bufferStride;
                slot = BulkConverterDetail::NextSlot(slot, in_lengthStride);
                counter = counter + 1;
            }
        }
        return static_cast<int>(rowCount);
    }

    void ConvertRow(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int in_bufferLength, SQLLEN* out_slot, IConversionListener& in_listener)
    {
        *out_slot = in_bufferLength;
        if (in_sourceLength == COLSEG_NULL_LENGTH) {
            *out_slot = -1;  // SQL_NULL_DATA
            return;
        }
        // The functor's length is 32-bit and the slot is SQLLEN-wide, so it
        // works on a copy; a functor that throws still leaves in the slot
        // whatever length it stored before.
        int32_t length = in_bufferLength;
        try {
            if constexpr (BulkConverterDetail::BulkTakesPadFlag<F>::value)
                m_functor.Convert(in_source, in_sourceLength, out_target, length, in_listener,
                                  this->m_padLeadingField);
            else
                m_functor(in_source, in_sourceLength, out_target, length, in_listener);
        } catch (...) {
            *out_slot = length;
            throw;
        }
        *out_slot = length < 0 ? -4 /* SQL_NO_TOTAL */ : static_cast<SQLLEN>(length);
    }
};

class SqlTypeMetadata;
class SqlCTypeMetadata;

// A character column (SQL CHAR to WLONGVARCHAR) into C CHAR or C WCHAR: a copy
// of code units of the shared encoding's width when the two encodings agree
// (sized by the buffer's fixed capacity, else its octet length), else a
// transcoding whose stream converter is made at the first cell.
AutoPtr<ISqlToCBulkConverter> MakeCharacterPairBulkConverter(const SqlTypeMetadata& in_source,
                                                             const SqlCTypeMetadata& in_target);

// Server text of another type into C CHAR (copied byte for byte) or C WCHAR
// (transcoded from the column's encoding), with no encoding comparison.
AutoPtr<ISqlToCBulkConverter> MakeTextCopyBulkConverter(const SqlTypeMetadata& in_source,
                                                        const SqlCTypeMetadata& in_target);

// The character copies and the transcoding, instantiated once in the shared
// code: the commonest road of a bulk fetch.
extern template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>, false>;
extern template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>, false>;
extern template class SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<4>, false>;
extern template class SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>;

}  // namespace Support
}  // namespace Talvik
