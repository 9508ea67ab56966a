// The C-to-SQL builder table: the builder of the character-to-character
// pairs, which picks the copy or the transcoding by the two encodings, and the
// fill, which hands the other cells to the family units.
#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"

#include "CToSqlBuilderFrame.h"
#include "TypedDataWrapper/ConversionFunctors/CCharToSqlFunctor.h"

namespace Talvik {
namespace Support {

namespace {

template <typename F>
AutoPtr<ICToSqlConverter> BuildCharCopy(uint32_t in_maximum, uint32_t in_characters,
                                        EncodingType in_encoding)
{
    return BuildCToSqlConverter<F>(
        [&](F& out_f) {
            out_f.m_targetLength = in_maximum;
            out_f.m_maxCharacters = in_characters;
            out_f.m_encoding = in_encoding;
        },
        nullptr, [](F&, IConversionFlagsSource&) {});
}

// The column's length counts characters, as ODBC's column size does for a
// character column: the value may take that many characters, and so at most
// that many times the bytes a character takes in the column's encoding (0: no
// limit). The byte bound alone would let 40 one-byte characters into a UTF-8
// VARCHAR(10), so the functors also count the characters and refuse a text of
// more (22001).
AutoPtr<ICToSqlConverter> CToSqlIdentCharCvtBuilder(const SqlCTypeMetadata& in_c,
                                                    const SqlTypeMetadata& in_s,
                                                    IConversionFlagsSource*)
{
    const EncodingType target = in_s.GetEncoding();
    const uint32_t characters = in_s.GetLengthOrIntervalPrecision();
    const uint32_t maximum =
        CToSqlBuild::Times(characters, EncodingInfo::GetMaxBytesInCodePoint(target));
    if (in_c.GetEncoding() == target) {
        switch (EncodingInfo::GetNumBytesInCodeUnit(target)) {
        case 1:
            return BuildCharCopy<CToSqlIdentEncodingFunctor<1>>(maximum, characters, target);
        case 2:
            return BuildCharCopy<CToSqlIdentEncodingFunctor<2>>(maximum, characters, target);
        default:
            return BuildCharCopy<CToSqlIdentEncodingFunctor<4>>(maximum, characters, target);
        }
    }
    const EncodingType source = in_c.GetEncoding();
    return BuildCToSqlConverter<CToSqlDiffEncodingFunctor>(
        [&](CToSqlDiffEncodingFunctor& out_f) {
            out_f.m_targetLength = maximum;
            out_f.m_maxCharacters = characters;
            out_f.m_sourceEncoding = source;
            out_f.m_targetEncoding = target;
        },
        nullptr, [](CToSqlDiffEncodingFunctor&, IConversionFlagsSource&) {});
}

}  // namespace

void InitializeCToSqlConverterTable(IConversionFlagsSource*, CToSqlBuilderRow* io_table)
{
    for (TDWType source : {TDW_C_CHAR, TDW_C_WCHAR})
        for (int target = TDW_SQL_CHAR; target <= TDW_SQL_WLONGVARCHAR; ++target)
            io_table[source][target] = &CToSqlIdentCharCvtBuilder;
    FillCToSqlCharacterCells(io_table);
    FillCToSqlNumericTextCells(io_table);
    FillCToSqlNumericNumberCells(io_table);
    FillCToSqlNumericIntegerCells(io_table);
    FillCToSqlDateTimeGuidCells(io_table);
    FillCToSqlNumericIntervalCells(io_table);
    FillCToSqlIntervalTextCells(io_table);
    FillCToSqlIntervalNumberCells(io_table);
    FillCToSqlIntervalIntervalCells(io_table);
    FillCToSqlBinaryCells(io_table);
}

}  // namespace Support
}  // namespace Talvik
