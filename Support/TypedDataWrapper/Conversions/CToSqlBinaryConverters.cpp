// The C-to-SQL converters of SQL_C_BINARY, into every SQL type. The bytes are
// never interpreted: into character and binary columns they are copied as
// they are, up to the column's length; into a fixed-size type they must be
// exactly that type's binary form and become its value.
#include <cstring>
#include <type_traits>

#include "CToSqlBuilderFrame.h"
#include "EncodingInfo.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/IConversionListener.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWTime.h"

namespace Talvik {
namespace Support {

namespace {

constexpr bool IsCopyTarget(TDWType in_target)
{
    return CToSqlIsTextTarget(in_target) || CToSqlIsBinaryTarget(in_target);
}

// The binary form of a fixed-size type: its length, and how it lands in the
// value record. Every type but TIME is its record byte for byte.
template <TDWType S>
struct RecordLayout {
    static constexpr int32_t REQUIRED = static_cast<int32_t>(CToSqlFixedLength(S));
    static bool Accepts(const unsigned char*) { return true; }
    static void Store(const unsigned char* in_bytes, void* out_record)
    {
        std::memcpy(out_record, in_bytes, REQUIRED);
    }
};
template <TDWType S>
struct BinaryLayout : RecordLayout<S> {
};

// An exact numeric whose word count exceeds its fourteen words would make
// every later read of the magnitude run past them.
constexpr int32_t EXACT_WORD_COUNT_OFFSET = 60;
constexpr unsigned EXACT_MAX_WORDS = 14;
static_assert(sizeof(TDWExactNumericType) == 68, "the exact numeric record is 68 bytes");

template <TDWType S>
struct ExactLayout : RecordLayout<S> {
    static bool Accepts(const unsigned char* in_bytes)
    {
        uint16_t words;
        std::memcpy(&words, in_bytes + EXACT_WORD_COUNT_OFFSET, sizeof(words));
        return words <= EXACT_MAX_WORDS;
    }
};
template <>
struct BinaryLayout<TDW_SQL_NUMERIC> : ExactLayout<TDW_SQL_NUMERIC> {
};
template <>
struct BinaryLayout<TDW_SQL_DECIMAL> : ExactLayout<TDW_SQL_DECIMAL> {
};

// TIME's ten bytes put the fraction right after the second; the record keeps
// it aligned.
template <>
struct BinaryLayout<TDW_SQL_TYPE_TIME> {
    static constexpr int32_t REQUIRED = 10;
    static bool Accepts(const unsigned char*) { return true; }
    static void Store(const unsigned char* in_bytes, void* out_record)
    {
        TDWTime* time = static_cast<TDWTime*>(out_record);
        std::memcpy(&time->Hour, in_bytes, sizeof(time->Hour));
        std::memcpy(&time->Minute, in_bytes + 2, sizeof(time->Minute));
        std::memcpy(&time->Second, in_bytes + 4, sizeof(time->Second));
        std::memcpy(&time->Fraction, in_bytes + 6, sizeof(time->Fraction));
    }
};

}  // namespace

// The functors of the binary source: one body for the nine copies, one
// template over the layout for the 31 fixed-size types.
template <TDWType S>
class CToSqlFunctor<TDW_C_BINARY, S, void>
    : public std::conditional<IsCopyTarget(S), CToSqlMembersBinaryCopy, CToSqlMembersNone>::type {
public:
    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        if constexpr (IsCopyTarget(S)) {
            // A negative length carries no bytes.
            const int32_t length = in_sourceLength < 0 ? 0 : in_sourceLength;
            // A text column's size counts characters (ODBC's column size),
            // so the bytes, copied as they are, are also counted as
            // characters of the column's encoding against it.
            if (io_targetLength < length ||
                (this->m_maxCharacters != 0 &&
                 CharacterCounter::Count(in_source, static_cast<uint32_t>(length), this->m_encoding) >
                     this->m_maxCharacters)) {
                in_listener.Post(ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                return;
            }
            if (length > 0)
                std::memcpy(out_target, in_source, static_cast<size_t>(length));
            io_targetLength = length;
        } else {
            using Layout = BinaryLayout<S>;
            const unsigned char* bytes = static_cast<const unsigned char*>(in_source);
            if (in_sourceLength != Layout::REQUIRED || !Layout::Accepts(bytes)) {
                in_listener.Post(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN));
                return;
            }
            Layout::Store(bytes, out_target);
        }
    }
};

// The copies size the target to the value, capped by the column.
template <TDWType S>
struct CToSqlInitialLength<CToSqlFunctor<TDW_C_BINARY, S, void>> {
    static uint32_t Get(CToSqlFunctor<TDW_C_BINARY, S, void>& io_functor, const SqlCData& in_source)
    {
        if constexpr (IsCopyTarget(S)) {
            const int32_t length = in_source.GetLength() < 0 ? 0 : in_source.GetLength();
            io_functor.m_targetLength =
                io_functor.m_maximumLength != 0 && io_functor.m_maximumLength < length
                    ? io_functor.m_maximumLength
                    : length;
            return static_cast<uint32_t>(io_functor.m_targetLength);
        } else {
            (void)io_functor;
            (void)in_source;
            return CToSqlFixedLength(S);
        }
    }
};

void FillCToSqlBinaryCells(CToSqlBuilderRow* io_table)
{
#define PLENTH_CTOSQL_BINARY_CELL(C, S) CToSqlCell<C, S, C == TDW_C_BINARY>::Store(io_table);
    PLENTH_CTOSQL_ALL_TARGETS(PLENTH_CTOSQL_BINARY_CELL, TDW_C_BINARY)
#undef PLENTH_CTOSQL_BINARY_CELL
}

}  // namespace Support
}  // namespace Talvik
