/*
 * Hands one column value to the application in pieces: a Convert call fills the bound buffer,
 * writes length and indicator, and returns true when the value was cut. The strategies fetch
 * chunks through m_adaptor at m_position and leave the outcome in m_hasMoreData. What was fetched
 * but did not fit waits in the strategy, as m_leftover, inside m_converter or as m_pendingDigit,
 * so calls must follow the value in order and ChildReInitialize must run before the next value.
 * For a cut piece the length counts from that piece to the end of the value, or is
 * OUTPUT_NO_TOTAL.
 */
#include "OutputDataStrategies.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DSIDriverSingleton.h"
#include "DiagManager.h"
#include "EncodingInfo.h"
#include "IConnection.h"
#include "IWStreamConverter.h"
#include "IWStringConverter.h"
#include "ODBCInternalException.h"
#include "Platform.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/ISqlToCConverter.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "WideStreamConverter.h"
#include "talvik_wstring.h"
#include "trace.h"

namespace Talvik {
namespace ODBC {

namespace {

// Not 65536: the start-up default of both chunk sizes.
const int32_t DEFAULT_CHUNK_SIZE = 65532;
// The scratch of a length computation, not 8192.
const int32_t LENGTH_SCRATCH_SIZE = 8096;
// The copy strategy never asks for fewer bytes.
const int32_t MIN_COPY_REQUEST = 16;

// Raised when the source contradicts itself, such as an empty chunk while it claims more, which
// would keep a fetch loop going for ever.
[[noreturn]] void ThrowInvalidSrcData()
{
    TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidSrcData")));
}

// a + b, or OUTPUT_NO_TOTAL when either is unknown or the sum passes 2^31-1.
int64_t AddLengths(int64_t in_a, int64_t in_b)
{
    if (in_a < 0 || in_b < 0 || in_a + in_b > INT32_MAX)
        return OUTPUT_NO_TOTAL;
    return in_a + in_b;
}

void WriteLength(SQLLEN* out_length, int64_t in_length)
{
    if (out_length)
        *out_length = static_cast<SQLLEN>(in_length);
}

Support::IWStreamConverterFactory& StreamConverterFactory()
{
    // Before the platform starts (tools, tests) a factory of its own serves;
    // the settings store cannot reach it to switch the small converter, so it
    // keeps to the converter that every pair of encodings has.
    static Support::WideStreamConverterFactory s_fallback(false);
    Support::Platform* platform = Support::Platform::s_platform;
    if (platform && platform->GetWStreamConverterFactory())
        return *platform->GetWStreamConverterFactory();
    return s_fallback;
}

}  // namespace

int32_t RetrieveChunkSize()
{
    // Read at each call, so a changed setting counts from the next fetch on;
    // OutputDataWStreamStrategy, though, keeps the value it found when constructed. Zero and
    // negative settings both give the default.
    const int32_t size = DSI::DSIDriverSingleton::m_maxRetrieveDataChunkSize;
    return size > 0 ? size : DEFAULT_CHUNK_SIZE;
}

int32_t ExtraRetrieveChunkSize()
{
    const int32_t size = DSI::DSIDriverSingleton::m_maxExtraRetrieveDataChunkSize;
    return size > 0 ? size : DEFAULT_CHUNK_SIZE;
}

// ---------------------------------------------------------------- copy

template <int8_t W>
OutputDataCopyStrategy<W>::OutputDataCopyStrategy(OutputDataMultipartConverter* in_owner,
                                                  int16_t in_cType, bool in_computeFullLength)
    : OutputDataMultipartStrategy(in_owner, in_cType, in_computeFullLength, true),
      m_leftover(0),
      m_sourceHasMore(true)
{
}

template <int8_t W>
OutputDataCopyStrategy<W>::~OutputDataCopyStrategy()
{
}

// Works in whole code units and keeps one back for the terminator: with W = 2 and a 7-byte buffer,
// room is 6 and at most 4 bytes of text go out. Leftover bytes of the last chunk go first, then
// new chunks until the room is full or the source ends.
template <int8_t W>
bool OutputDataCopyStrategy<W>::Convert(SQLLEN* out_length, SQLLEN* out_indicator)
{
    unsigned char* target = TargetPointer();
    const int32_t capacity = TargetCapacity();
    int32_t room = capacity - capacity % W;
    if (room <= W) {
        // No room for a code unit and the terminator: probe for the value.
        bool probed = false;
        // At the start of the value it is not yet known whether it is NULL or empty, so one code
        // unit is fetched to tell; later calls answer from m_leftover and m_sourceHasMore.
        if (m_position == 0) {
            Support::SqlData* data = m_adaptor->GetData(0, W);
            m_sourceHasMore = m_adaptor->DataRemaining();
            if (data->IsNull()) {
                HandleNull(out_indicator);
                return false;
            }
            // The probed bytes are not delivered here. They are kept as leftover and m_position
            // moves past them, so the next call with a larger buffer copies them first instead of
            // fetching them again.
            if (data->GetLength() > 0) {
                m_leftover = data->GetLength();
                m_position = data->GetLength();
                m_hasMoreData = true;
                probed = true;
            }
        }
        if (!probed)
            m_hasMoreData = m_leftover != 0 || m_sourceHasMore;
        if (room == W && target)
            std::memset(target, 0, W);
        SetLengthAndIndicatorPointers(out_length, out_indicator, 0);
        // The terminator alone fits: an empty value is whole. Without room
        // for it even an empty value is cut.
        return room < W || m_hasMoreData;
    }
    room -= W;
    int32_t written = 0;
    // m_leftover counts from the end of the adaptor's current chunk: with 16 bytes fetched and 12
    // left, copying resumes at offset 4. If the leftover fills the room, the loop below makes no
    // fetch while part of the chunk is still owed.
    if (m_leftover > 0) {
        Support::SqlData* data = m_adaptor->GetSqlData();
        const uint32_t count = std::min(static_cast<uint32_t>(room), m_leftover);
        const unsigned char* source = static_cast<const unsigned char*>(data->GetBuffer()) +
                                      (data->GetLength() - m_leftover);
        std::memcpy(target, source, count);
        m_leftover -= count;
        written = static_cast<int32_t>(count);
        m_hasMoreData = m_sourceHasMore || m_leftover != 0;
    }
    while (written < room && m_sourceHasMore) {
        const int32_t space = room - written;
        // The minimum keeps a small buffer from causing tiny fetches, and a surplus becomes
        // leftover. With space 4 and 16 bytes returned, 4 are copied, m_leftover is 12 and
        // m_position has moved by all 16.
        const int32_t ask = std::max(space, MIN_COPY_REQUEST);
        Support::SqlData* data = m_adaptor->GetData(static_cast<int64_t>(m_position), ask);
        if (data->IsNull()) {
            HandleNull(out_indicator);
            m_sourceHasMore = false;
            return false;
        }
        const uint32_t got = data->GetLength();
        m_position += got;
        m_sourceHasMore = m_adaptor->DataRemaining();
        // No bytes while more is claimed would never end.
        if (got == 0 && m_sourceHasMore) {
            TALVIK_TRACE(1, "DSII returned no data, and claimed there was more. MaxSize=%zu",
                         static_cast<size_t>(ask));
            ThrowInvalidSrcData();
        }
        const unsigned char* source = static_cast<const unsigned char*>(data->GetBuffer());
        if (got > static_cast<uint32_t>(space)) {
            std::memcpy(target + written, source, static_cast<size_t>(space));
            m_leftover = got - static_cast<uint32_t>(space);
            written = room;
            m_hasMoreData = true;
        } else {
            if (got > 0)
                std::memcpy(target + written, source, got);
            written += static_cast<int32_t>(got);
            m_hasMoreData = m_sourceHasMore || m_leftover != 0;
        }
    }
    std::memset(target + written, 0, W);
    SetLengthAndIndicatorPointers(out_length, out_indicator, written);
    return m_hasMoreData;
}

// Needs m_hasMoreData, m_leftover and m_sourceHasMore settled for this piece. Take a 100-byte
// value, W = 1, an 11-byte buffer, a source that knows its rest and fetches of exactly the 16
// bytes asked for: the first piece reports 10 + 6 + 84 = 100 and the second 10 + 12 + 68 = 90.
template <int8_t W>
void OutputDataCopyStrategy<W>::SetLengthAndIndicatorPointers(SQLLEN* out_length,
                                                              SQLLEN* out_indicator,
                                                              int32_t in_written)
{
    if (out_indicator)
        *out_indicator = 0;
    if (!out_length)
        return;
    if (!m_hasMoreData) {
        *out_length = in_written;
        return;
    }
    *out_length = static_cast<SQLLEN>(
        FullLength(AddLengths(in_written, static_cast<int64_t>(m_leftover))));
}

// in_total already holds this piece and the leftover. A rest the source can state costs no fetch
// and is used even when m_computeFullLength is off; that flag governs the read-ahead loop alone.
template <int8_t W>
int64_t OutputDataCopyStrategy<W>::FullLength(int64_t in_total)
{
    if (in_total < 0)
        return OUTPUT_NO_TOTAL;
    const int64_t remaining = m_adaptor->GetDataRemaining();
    if (remaining >= 0)
        return AddLengths(in_total, remaining);
    if (!m_computeFullLength || !m_sourceHasMore)
        return OUTPUT_NO_TOTAL;
    int64_t total = in_total;
    // With a budget of 2500 and chunks of 1000, full reads ask for 1000, 1000 and 500; if the
    // source then still has more and cannot say how much, the length is given up as unknown.
    int32_t budget = ExtraRetrieveChunkSize();
    while (budget > 0) {
        const int32_t allowed = std::min(budget, RetrieveChunkSize());
        Support::SqlData* data = m_adaptor->GetData(static_cast<int64_t>(m_position), allowed);
        if (data->IsNull())
            TALVIK_ABORT("Assertion Failed: %s", "!remainingData.IsNull()");
        if (data->GetLength() > static_cast<uint32_t>(allowed))
            TALVIK_ABORT("Assertion Failed: %s",
                         "remainingData.GetLength() <= static_cast<talvik_uint32>(allowedToRetrieve)");
        const int32_t got = static_cast<int32_t>(data->GetLength());
        // Read ahead and so consumed: the source is past these bytes now.
        m_position += static_cast<uint32_t>(got);
        budget -= got;
        total = AddLengths(total, got);
        if (!m_adaptor->DataRemaining()) {
            m_sourceHasMore = false;
            return total;
        }
        if (m_adaptor->GetDataRemaining() >= 0)
            return AddLengths(total, m_adaptor->GetDataRemaining());
        // An empty chunk uses no budget, so going on could loop without end. Here it costs just
        // the length, whereas the fetch loop in Convert throws.
        if (total < 0 || got == 0)
            return OUTPUT_NO_TOTAL;
    }
    return OUTPUT_NO_TOTAL;
}

// The member definitions are in this source file, so other files link to these instantiations; a
// further width needs a line here.
template class OutputDataCopyStrategy<1>;
template class OutputDataCopyStrategy<2>;
template class OutputDataCopyStrategy<4>;

// ---------------------------------------------------------------- re-encoding

OutputDataWStreamStrategy::OutputDataWStreamStrategy(OutputDataMultipartConverter* in_owner,
                                                     int16_t in_cType, bool in_computeFullLength,
                                                     Support::EncodingType in_targetEncoding)
    : OutputDataMultipartStrategy(in_owner, in_cType, in_computeFullLength, true),
      m_chunkSize(RetrieveChunkSize()),
      m_sourceEncoding(m_adaptor->GetMetadata()->GetEncoding()),
      m_targetEncoding(in_targetEncoding),
      m_converter(StreamConverterFactory().MakeNewWStreamConverter(
          m_sourceEncoding, m_targetEncoding, in_cType == SQL_C_CHAR || in_cType == SQL_C_WCHAR)),
      m_valueLength(-1),
      m_delivered(0)
{
    TALVIK_ASSERT(!m_converter.IsNull());
}

OutputDataWStreamStrategy::~OutputDataWStreamStrategy() {}

// The converter can still hold text of an unfinished value, which must not run into the next one.
// m_lengthConverter is left alone because WholeValueLength resets it before reuse.
void OutputDataWStreamStrategy::ChildReInitialize()
{
    m_converter->ReInitialize();
    m_valueLength = -1;
    m_delivered = 0;
}

// Alternates between draining the converter and feeding it the next chunk. A result of -1 from
// Convert(false) means the chunk ran out before the target was full, so the same target goes on
// being filled after SetSource; another result is the byte count of the finished piece.
// Convert(true) closes the value once the source has no more.
bool OutputDataWStreamStrategy::Convert(SQLLEN* out_length, SQLLEN* out_indicator)
{
    unsigned char* target = TargetPointer();
    // The converter wants a buffer even for a capacity of 0.
    unsigned char none[4];
    m_converter->SetTarget(target ? target : none, TargetCapacity());
    if (out_indicator)
        *out_indicator = 0;
    int result = -1;
    for (;;) {
        if (m_converter->HasTargetDataLeft()) {
            result = m_converter->Convert(false);
            if (result != -1)
                break;
        }
        if (!m_adaptor->DataRemaining()) {
            result = m_converter->Convert(true);
            // The end of the value may not fit either: what the converter
            // still holds is the next piece's, never dropped.
            if (!m_converter->HasTargetDataLeft()) {
                m_hasMoreData = false;
                WriteLength(out_length, result);
                return false;
            }
            break;
        }
        Support::SqlData* data = m_adaptor->GetData(static_cast<int64_t>(m_position), m_chunkSize);
        if (data->IsNull()) {
            HandleNull(out_indicator);
            return false;
        }
        const uint32_t got = data->GetLength();
        if (got == 0 && m_adaptor->DataRemaining())
            ThrowInvalidSrcData();
        m_position += got;
        m_converter->SetSource(data->GetBuffer(), static_cast<int>(got));
    }
    // The target may have filled up just as the value ended; that is a whole value, not a cut one.
    if (!m_adaptor->DataRemaining() && !m_converter->HasTargetDataLeft()) {
        m_hasMoreData = false;
        WriteLength(out_length, result);
        return false;
    }
    if (out_length)
        WriteLength(out_length, LengthFromPiece(result));
    // Added after the length is worked out, because LengthFromPiece subtracts the bytes of earlier
    // pieces only. A value of 50 bytes cut into pieces of 20 reports 50, then 30, and 10 for the
    // last piece.
    m_delivered += result;
    return true;
}

int64_t OutputDataWStreamStrategy::LengthFromPiece(int64_t in_count)
{
    // Bytes the source already holds are counted whether or not full lengths
    // are computed: that setting bounds only reading ahead of the source, and
    // an application that sizes its buffer from a cut piece's length needs
    // the whole length wherever the driver has it at no cost (the row is in
    // memory), SQL_NO_TOTAL being left for what still has to come.
    if (m_valueLength < 0 && m_adaptor->GetDataRemaining() >= 0)
        m_valueLength = WholeValueLength();
    // A count kept from an earlier piece serves the rest of the value. It must cover at least the
    // current piece: with 30 counted, 20 delivered and 15 in this piece, the 10 left over is too
    // small, so the length is unknown.
    if (m_valueLength >= 0)
        return m_valueLength - m_delivered >= in_count ? m_valueLength - m_delivered : OUTPUT_NO_TOTAL;
    return CalculateLengthToEnd(in_count);
}

// Converts the whole value again just to count it, with a second converter so that m_converter
// keeps its place between pieces. The result does not depend on the current piece, which is why
// m_valueLength can hold it for the rest of the value.
int64_t OutputDataWStreamStrategy::WholeValueLength()
{
    Support::SqlData* whole = m_adaptor->PeekWholeValue();
    if (!whole)
        return OUTPUT_NO_TOTAL;
    if (m_lengthConverter.IsNull())
        m_lengthConverter.Reset(StreamConverterFactory().MakeNewWStreamConverter(
            m_sourceEncoding, m_targetEncoding, m_cType == SQL_C_CHAR || m_cType == SQL_C_WCHAR));
    else
        m_lengthConverter->ReInitialize();
    std::vector<unsigned char> scratch(LENGTH_SCRATCH_SIZE);
    m_lengthConverter->SetSource(whole->GetBuffer(), static_cast<int>(whole->GetLength()));
    int64_t count = 0;
    for (;;) {
        // Each pass overwrites the scratch, as only the counts matter. If an output of 20000 bytes
        // fills it exactly each time, two passes add 8096 each, the next gives -1, and closing
        // with Convert(true) adds the last 3808.
        m_lengthConverter->SetTarget(scratch.data(), LENGTH_SCRATCH_SIZE);
        const int result = m_lengthConverter->Convert(false);
        if (result == -1)
            break;
        count = AddLengths(count, result);
        if (count < 0)
            return OUTPUT_NO_TOTAL;
    }
    // The source is used up; its end may take more than the scratch.
    for (;;) {
        // The first round also counts what the last Convert(false) had begun to write to the
        // scratch before it returned -1. While the converter still holds output, it gets the
        // scratch afresh for another round.
        count = AddLengths(count, m_lengthConverter->Convert(true));
        if (count < 0 || !m_lengthConverter->HasTargetDataLeft())
            return count;
        m_lengthConverter->SetTarget(scratch.data(), LENGTH_SCRATCH_SIZE);
    }
}

// Goes on converting the current value, into scratch, and adds the counts to in_count, the bytes
// of the piece just delivered. LengthFromPiece comes here when it has no count of the whole value.
int64_t OutputDataWStreamStrategy::CalculateLengthToEnd(int64_t in_count)
{
    if (!m_computeFullLength)
        return OUTPUT_NO_TOTAL;
    std::vector<unsigned char> scratch(LENGTH_SCRATCH_SIZE);
    const int32_t budget = ExtraRetrieveChunkSize();
    int64_t count = in_count;
    int64_t readHere = 0;
    // True while the scratch holds output that no result has counted yet. After -1 the converter
    // goes on in the same buffer once it has a new source, and setting the target again would lose
    // those bytes from the count.
    bool keepScratch = false;
    while (readHere < budget) {
        if (!m_converter->HasTargetDataLeft()) {
            if (!m_adaptor->DataRemaining())
                return count;
        } else {
            // The first pass takes the converter off the application's buffer, so counting ahead
            // does not write over the piece just delivered.
            if (!keepScratch)
                m_converter->SetTarget(scratch.data(), LENGTH_SCRATCH_SIZE);
            const int result = m_converter->Convert(false);
            if (result != -1) {
                count = AddLengths(count, result);
                if (count < 0)
                    return OUTPUT_NO_TOTAL;
                keepScratch = false;
                continue;
            }
            if (!m_adaptor->DataRemaining())
                return AddLengths(count, m_converter->Convert(true));
            keepScratch = true;
        }
        const int32_t allowed =
            static_cast<int32_t>(std::min<int64_t>(m_chunkSize, budget - readHere));
        Support::SqlData* data =
            m_adaptor->GetData(static_cast<int64_t>(m_position) + readHere, allowed);
        if (data->IsNull())
            ThrowInvalidSrcData();
        const uint32_t got = data->GetLength();
        if (got == 0 && m_adaptor->DataRemaining())
            return OUTPUT_NO_TOTAL;
        readHere += got;
        m_converter->SetSource(data->GetBuffer(), static_cast<int>(got));
        // An empty last chunk leaves the converter nothing to drain, yet the value still has to be
        // closed for its final bytes to be counted.
        if (!m_converter->HasTargetDataLeft() && !m_adaptor->DataRemaining()) {
            if (!keepScratch)
                m_converter->SetTarget(scratch.data(), LENGTH_SCRATCH_SIZE);
            return AddLengths(count, m_converter->Convert(true));
        }
    }
    return OUTPUT_NO_TOTAL;
}

// ---------------------------------------------------------------- raw bytes and hex

OutputDataAnsiBinaryStrategy::OutputDataAnsiBinaryStrategy(OutputDataMultipartConverter* in_owner,
                                                           int16_t in_cType,
                                                           bool in_computeFullLength)
    : OutputDataMultipartStrategy(in_owner, in_cType, in_computeFullLength, true),
      m_diagManager(in_owner->GetDiagManager()),
      m_converterCapacity(-1),
      m_work(new Support::SqlCData(*in_owner->GetConnection().GetSqlCTypeMetadataFactory(),
                                   in_cType)),
      m_hexExpansion(false),
      m_pendingDigit(0)
{
    // Decided once, from the column and target types. The flag alone does not select hexadecimal
    // output: Convert also wants m_cType to be SQL_C_CHAR or SQL_C_WCHAR and passes raw bytes
    // otherwise.
    const Support::SqlTypeMetadata* source = m_adaptor->GetMetadata();
    const Support::SqlCTypeMetadata* target = m_work->GetMetadata();
    m_hexExpansion = target->IsAnyCharacterType() && source->IsBinaryType();
}

OutputDataAnsiBinaryStrategy::~OutputDataAnsiBinaryStrategy() {}

// in_terminator is the number of target bytes to hold back and in_factor the target bytes per
// source byte: 0 and 1 for raw bytes, 1 and 2 for narrow hexadecimal text, 2 and 4 for text in
// 2-byte units.
bool OutputDataAnsiBinaryStrategy::ConvertBytes(int64_t in_budget, int32_t in_terminator,
                                                int64_t in_factor, int32_t& io_written,
                                                SQLLEN* out_indicator)
{
    const int32_t capacity = TargetCapacity();
    if (m_work->GetMetadata()->GetSqlCType() != m_cType)
        m_work->SetSqlCType(m_cType);
    unsigned char* target = TargetPointer();
    int64_t retrieved = 0;
    // The body runs once even for a budget of 0, as in a hexadecimal piece with room for one
    // digit: that empty request still checks for NULL and refreshes m_hasMoreData.
    do {
        const int32_t ask =
            static_cast<int32_t>(std::min<int64_t>(in_budget - retrieved, RetrieveChunkSize()));
        Support::SqlData* chunk = m_adaptor->GetData(static_cast<int64_t>(m_position), ask);
        if (chunk->IsNull()) {
            HandleNull(out_indicator);
            return false;
        }
        const uint32_t got = chunk->GetLength();
        if (got == 0 && ask > 0 && m_adaptor->DataRemaining())
            ThrowInvalidSrcData();
        retrieved += got;

        const Support::SqlCTypeMetadata* targetMeta = m_target->GetMetadata();
        const int32_t targetCapacity =
            targetMeta->IsFixedLength() ? targetMeta->GetFixedCapacity() : capacity;
        Support::SqlCTypeMetadata* workMeta = m_work->GetMetadata();
        // The converter is kept from chunk to chunk and made anew when the target's capacity
        // changes. It is created against the whole capacity, whereas each conversion below is
        // limited to the room that earlier chunks left.
        if (m_converter.IsNull() || targetCapacity != m_converterCapacity) {
            workMeta->SetOctetLength(static_cast<uint32_t>(capacity));
            m_converter = m_owner->GetConnection().GetSqlConverterFactory()->CreateNewSqlToCConverter(
                *chunk, *m_work, m_diagManager);
            m_converterCapacity = targetCapacity;
        }
        m_work->SetBuffer(target ? target + io_written : nullptr);
        m_work->SetOffset(0);
        workMeta->SetOctetLength(static_cast<uint32_t>(capacity - io_written));
        Support::AutoPtr<Support::ConversionResult> result(m_converter->Convert(*chunk, *m_work));
        if (result && (result->m_conversionState == Support::CONV_STRING_TRUNCATION ||
                       result->m_conversionState == Support::CONV_STRING_TRUNCATION_ERR))
            result->Check(m_diagManager, 0, 0, true);
        // What landed in the buffer: the converted length, within the room left.
        const int64_t room = std::max<int64_t>(0, capacity - io_written - in_terminator);
        // The converted length can exceed the room, so it is capped before it is counted, and
        // m_position moves by what landed rather than by what was fetched. In an 11-byte buffer
        // for narrow hexadecimal text, 5 bytes become 10 digits and the position moves by 10 / 2 =
        // 5.
        const int64_t landed = std::min<int64_t>(m_work->GetConvertedLength(), room);
        io_written += static_cast<int32_t>(landed);
        m_position += static_cast<uint64_t>(landed / in_factor);
        m_hasMoreData = m_adaptor->DataRemaining();
        if (got == 0)
            break;
    } while (m_hasMoreData && retrieved < in_budget);
    return true;
}

// A rest the source states is used at once. Otherwise, with full lengths on, chunks are read
// beyond m_position until the source can state its rest: two chunks of 1000 and a stated 500 give
// 2500, or 5000 with a factor of 2.
int64_t OutputDataAnsiBinaryStrategy::LengthToCome(int64_t in_factor)
{
    int64_t toCome = m_adaptor->GetDataRemaining();
    if (toCome < 0 && m_computeFullLength) {
        int64_t ahead = 0;
        while (m_adaptor->GetDataRemaining() < 0) {
            Support::SqlData* rest = m_adaptor->GetData(static_cast<int64_t>(m_position) + ahead,
                                                        RetrieveChunkSize());
            if (rest->IsNull())
                TALVIK_ABORT("Assertion Failed: %s", "!remainingData.IsNull()");
            if (rest->GetLength() == 0 && m_adaptor->DataRemaining()) {
                ahead = -1;
                break;
            }
            ahead += rest->GetLength();
        }
        toCome = ahead < 0 ? OUTPUT_NO_TOTAL : ahead + m_adaptor->GetDataRemaining();
    }
    // The limit is checked before multiplying, so the product cannot overflow.
    if (toCome < 0 || toCome > INT32_MAX || toCome > INT64_MAX / in_factor)
        return OUTPUT_NO_TOTAL;
    return toCome * in_factor;
}

bool OutputDataAnsiBinaryStrategy::Convert(SQLLEN* out_length, SQLLEN* out_indicator)
{
    if (m_hexExpansion && (m_cType == SQL_C_CHAR || m_cType == SQL_C_WCHAR))
        return ConvertHex(out_length, out_indicator);
    // Raw bytes: as many as the buffer holds.
    int32_t written = 0;
    // Raw bytes have no terminator, so the whole buffer is usable. False means NULL, which
    // ConvertBytes has already handled. When the rest is known, a 25-byte value in a 10-byte
    // buffer reports 25, 15 and then 5.
    if (!ConvertBytes(TargetCapacity(), 0, 1, written, out_indicator))
        return false;
    m_target->SetLength(written);
    if (out_indicator)
        *out_indicator = 0;
    if (out_length)
        *out_length = static_cast<SQLLEN>(m_hasMoreData ? AddLengths(written, LengthToCome(1))
                                                        : written);
    return m_hasMoreData;
}

// A piece is built in order: the digit left from the last piece, whole bytes, then the first digit
// of a split byte if one place remains. Bytes AB CD EF 01 in a 6-byte narrow buffer give ABCDE
// with F pending, then F01; the lengths are 5 + 1 + 2 = 8 and 3.
bool OutputDataAnsiBinaryStrategy::ConvertHex(SQLLEN* out_length, SQLLEN* out_indicator)
{
    const int32_t capacity = TargetCapacity();
    const Support::EncodingType encoding = Support::talvik_wstring::s_driverManagerEncoding;
    const int32_t unit =
        m_cType == SQL_C_WCHAR ? Support::EncodingInfo::GetNumBytesInCodeUnit(encoding) : 1;
    // Characters before the terminator.
    const int64_t room = capacity < unit ? 0 : capacity / unit - 1;
    unsigned char* target = TargetPointer();
    // One hexadecimal digit and a terminator at the byte offset.
    auto writeDigit = [&](int32_t in_at, char in_digit) {
        if (!target)
            return;
        if (unit == 1)
            target[in_at] = static_cast<unsigned char>(in_digit);
        else
            Support::Platform::GetWStringConverterOrFallback()->ConvertFromASCIIString(
                &in_digit, 1, target + in_at, 2 * unit, encoding, true);
    };

    int32_t written = 0;
    int64_t chars = 0;
    // Without room the digit stays pending, so a call with too small a buffer does not lose it.
    if (m_pendingDigit != 0 && room > 0) {
        writeDigit(0, m_pendingDigit);
        m_pendingDigit = 0;
        written = unit;
        chars = 1;
    }
    // A source byte takes two places, so the places left are halved: 5 places make a budget of 2
    // bytes and leave one for a split byte.
    if (!ConvertBytes((room - chars) / 2, unit, 2 * unit, written, out_indicator))
        return false;
    chars = written / unit;
    // Every truncated piece holds BufferLength - 1 characters, as ODBC lets an
    // application count on (a piece cut to whole bytes would join into wrong
    // text there, and a 2-byte buffer would never move on): an odd room ends
    // on the first digit of the next byte, whose second digit starts the next
    // piece.
    if ((room - chars) % 2 == 1 && m_adaptor->DataRemaining()) {
        Support::SqlData* next = m_adaptor->GetData(static_cast<int64_t>(m_position), 1);
        if (next->IsNull() || next->GetLength() == 0)
            ThrowInvalidSrcData();
        static const char DIGITS[] = "0123456789ABCDEF";
        const unsigned char byte = *static_cast<const unsigned char*>(next->GetBuffer());
        writeDigit(written, DIGITS[byte >> 4]);
        m_pendingDigit = DIGITS[byte & 0x0F];
        written += unit;
        // The byte counts as consumed once its first digit is written. From here on m_pendingDigit
        // is the only record of its second half, which is why m_hasMoreData looks at it as well as
        // at the source.
        ++m_position;
    }
    if (target && capacity >= written + unit)
        std::memset(target + written, 0, static_cast<size_t>(unit));
    m_hasMoreData = m_pendingDigit != 0 || m_adaptor->DataRemaining();

    m_target->SetLength(written);
    if (out_indicator)
        *out_indicator = 0;
    if (out_length) {
        int64_t length = written;
        // The pending digit is neither in written nor among the source's remaining bytes, so it is
        // added by itself.
        if (m_hasMoreData)
            length = AddLengths(written + (m_pendingDigit != 0 ? unit : 0), LengthToCome(2 * unit));
        *out_length = static_cast<SQLLEN>(length);
    }
    return m_hasMoreData;
}

}  // namespace ODBC
}  // namespace Talvik
