// The piecewise output strategies: byte copies of text already in the target
// encoding, re-encoding through a stream converter, and raw bytes or
// hexadecimal text through a single-value converter.
#pragma once

#include "EncodingType.h"
#include "OutputDataMultipartConverter.h"

namespace Talvik {
namespace Support {
class ISqlToCConverter;
class IWStreamConverter;
}  // namespace Support

namespace ODBC {

// The data-store chunk sizes, with the start-up defaults where the driver set none.
int32_t RetrieveChunkSize();
int32_t ExtraRetrieveChunkSize();

// W: the code unit width in bytes (1, 2 or 4).
template <int8_t W>
class OutputDataCopyStrategy : public OutputDataMultipartStrategy {
public:
    OutputDataCopyStrategy(OutputDataMultipartConverter* in_owner, int16_t in_cType,
                           bool in_computeFullLength);
    ~OutputDataCopyStrategy() override;

    bool Convert(SQLLEN* out_length, SQLLEN* out_indicator) override;

protected:
    void ChildReInitialize() override
    {
        m_leftover = 0;
        m_sourceHasMore = true;
    }

private:
    void SetLengthAndIndicatorPointers(SQLLEN* out_length, SQLLEN* out_indicator,
                                       int32_t in_written);
    // The full length from the known rest, or by reading ahead within the budget.
    int64_t FullLength(int64_t in_total);

    uint32_t m_leftover;
    bool m_sourceHasMore;
};

class OutputDataWStreamStrategy : public OutputDataMultipartStrategy {
public:
    OutputDataWStreamStrategy(OutputDataMultipartConverter* in_owner, int16_t in_cType,
                              bool in_computeFullLength, Support::EncodingType in_targetEncoding);
    ~OutputDataWStreamStrategy() override;

    bool Convert(SQLLEN* out_length, SQLLEN* out_indicator) override;
    // The length of the value from the current piece on: in_count plus what
    // the rest converts to, read ahead without being delivered; SQL_NO_TOTAL
    // when not computing full lengths or past the read-ahead budget.
    int64_t CalculateLengthToEnd(int64_t in_count);

protected:
    void ChildReInitialize() override;

private:
    // The length from a truncated piece of in_count bytes on: from the
    // converted length of the whole value when the source holds it, else
    // as CalculateLengthToEnd.
    int64_t LengthFromPiece(int64_t in_count);
    // What the whole value converts to, counted by a converter of its own;
    // SQL_NO_TOTAL when the source does not hold the value.
    int64_t WholeValueLength();

    int32_t m_chunkSize;
    Support::EncodingType m_sourceEncoding;
    Support::EncodingType m_targetEncoding;
    Support::AutoPtr<Support::IWStreamConverter> m_converter;
    Support::AutoPtr<Support::IWStreamConverter> m_lengthConverter;  // made at the first count
    // Per value: the converted length (-1 until counted) and the bytes
    // delivered by the pieces before the current one.
    int64_t m_valueLength;
    int64_t m_delivered;
};

class OutputDataAnsiBinaryStrategy : public OutputDataMultipartStrategy {
public:
    OutputDataAnsiBinaryStrategy(OutputDataMultipartConverter* in_owner, int16_t in_cType,
                                 bool in_computeFullLength);
    ~OutputDataAnsiBinaryStrategy() override;

    bool Convert(SQLLEN* out_length, SQLLEN* out_indicator) override;

protected:
    void ChildReInitialize() override { m_pendingDigit = 0; }

private:
    // Hexadecimal text: every piece fills the buffer, an odd room splitting a
    // byte, as ODBC truncates character data: an application may count the
    // buffer less the terminator per piece, and a cut to whole bytes joined
    // wrong text for an odd buffer and never moved on in a 2-byte one.
    bool ConvertHex(SQLLEN* out_length, SQLLEN* out_indicator);
    // Converts whole source bytes, at most in_budget, into the target after
    // io_written; false for a NULL value.
    bool ConvertBytes(int64_t in_budget, int32_t in_terminator, int64_t in_factor,
                      int32_t& io_written, SQLLEN* out_indicator);
    // The bytes still to come after m_position, by factor; SQL_NO_TOTAL when unknown.
    int64_t LengthToCome(int64_t in_factor);

    Support::AutoPtr<Support::ISqlToCConverter> m_converter;
    DiagManager* m_diagManager;
    int32_t m_converterCapacity;
    Support::AutoPtr<Support::SqlCData> m_work;
    bool m_hexExpansion;
    // The second digit of a byte split between pieces; 0 when none.
    char m_pendingDigit;
};

}  // namespace ODBC
}  // namespace Talvik
