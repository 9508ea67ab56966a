/*
 * Converts the pieces of a data-at-execution value as they arrive and hands each result to a
 * ConversionTarget. OnNewPushedParam comes first: it checks that the types can be converted and
 * lets SetUpConverter choose one of five converters with its start state, by which PutData then
 * routes the pieces. The state tells both which converter is active and what the value has
 * received so far. The converters point into m_context and into lists that outlive a single
 * parameter, so these must be released after them. A null SqlData handed to the target stands for
 * the parameter's default.
 */
#include "PushedParamConverter.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "AppDescriptor.h"
#include "DSIDriverSingleton.h"
#include "DataParamSource.h"
#include "DiagManager.h"
#include "EncodingInfo.h"
#include "ErrorException.h"
#include "IWStreamConverter.h"
#include "ImplParamDescriptor.h"
#include "ODBCInternalException.h"
#include "ParameterSets.h"
#include "Platform.h"
#include "QueryExecutorStatement.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataPool.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "tool.h"

namespace Talvik {
namespace ODBC {

using Support::EncodingInfo;
using Support::EncodingType;
using Support::SqlCTypeMetadata;
using Support::SqlData;
using Support::SqlTypeMetadata;

namespace {

bool IsText(const Support::TypeMetadata& in_metadata)
{
    return in_metadata.IsAnyCharacterType();
}

// Answers at least 1, because the result goes into the divisor with which hex text is split into
// parts.
uint32_t UnitBytes(EncodingType in_encoding)
{
    const uint32_t unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    return unit ? unit : 1;
}

}  // namespace

PushedParamConverter::PushedParamConverter(QueryExecutorStatement& in_statement,
                                           Support::SqlCDataPool& in_pool,
                                           Support::TypeConversionInfo& in_typeInfo)
    : m_statement(in_statement),
      m_pool(in_pool),
      m_typeInfo(in_typeInfo),
      m_valueConverter(in_statement),
      m_state(0)
{
}

// The lists hold raw pointers owned by this object, except that the C data goes back to m_pool,
// which must therefore still exist here.
PushedParamConverter::~PushedParamConverter()
{
    ReleaseParameterLists();
}

void PushedParamConverter::ReleaseParameterLists()
{
    for (auto& entry : m_streamConverters)
        delete entry.second;
    m_streamConverters.clear();
    for (Support::SqlCData*& cData : m_cData) {
        if (!cData)
            continue;
        // The slot is emptied before the release, so the list never keeps a pointer to an object
        // the pool has taken back.
        Support::AutoPtr<Support::SqlCData> held(cData);
        cData = nullptr;
        m_pool.Release(held);
    }
    for (PushParamSource*& source : m_pushSources) {
        delete source;
        source = nullptr;
    }
}

void PushedParamConverter::Reset()
{
    // Clear has to come first: the active converters hold raw pointers to the C data and stream
    // converters released next, and the context holds one to its source.
    Clear();
    // The C data and the sources were made from the records of the previous
    // execution, whose types may have changed since.
    ReleaseParameterLists();
    m_valueConverter.DropWarnings();
    m_valueConverter.Reset();
}

void PushedParamConverter::ResizeParameterLists(uint16_t in_numParams)
{
    // The lists only grow, and a null entry means that nothing has been made yet for that
    // parameter.
    if (m_cData.size() < in_numParams)
        m_cData.resize(in_numParams, nullptr);
    if (m_pushSources.size() < in_numParams)
        m_pushSources.resize(in_numParams, nullptr);
}

bool PushedParamConverter::IsInInitialState() const
{
    // These are the start states of the five converters, in which the current value has not yet
    // accepted a piece.
    return m_context && (m_state == 0 || m_state == 3 || m_state == 6 || m_state == 9 ||
                            m_state == 11);
}

// Uses the driver's setting unless it is not positive or is below what the caller needs for one
// unit of progress. With a minimum of 4, a setting of 2 gives DEFAULT_CHUNK_SIZE and one of 4096
// is taken as it is.
uint32_t PushedParamConverter::GetChunkSize(uint32_t in_minimum)
{
    const int32_t chunk = DSI::DSIDriverSingleton::m_maxPushParamDataChunkSize;
    if (chunk <= 0 || static_cast<uint32_t>(chunk) < in_minimum)
        return DEFAULT_CHUNK_SIZE;
    return static_cast<uint32_t>(chunk);
}

// A character type's limit counts characters, never the bytes of the
// converted text: a bound of the column size times the SQL encoding's code
// unit (one byte for UTF-8) refused in pieces what the same value bound whole
// stored, such as ten 3-byte characters into a column size of 10.
PushedParamConverter::LengthLimit PushedParamConverter::GetMaxBytesAfterConversionForPushedParam(
    const DSI::IParameterSource& in_source, DSI::IConnection& in_connection)
{
    const SqlTypeMetadata* metadata = in_source.GetMetadata();
    const uint64_t limit = ParamValueConverter::GetLengthLimit(*metadata, in_connection);
    // A limit of 0 means none and becomes the largest 64-bit number, which the converters test
    // for. ENC_INVALID tells them to count bytes, any other encoding to count characters in it.
    return LengthLimit{limit ? limit : std::numeric_limits<uint64_t>::max(),
                       IsText(*metadata) ? metadata->GetEncoding() : Support::ENC_INVALID};
}

// To be called after the last piece of a value. Bytes still carried then belong to a character
// whose end never came, which is an error. Only the re-encoding converter carries bytes between
// pieces.
void PushedParamConverter::OnPiecesComplete()
{
    if (m_context && m_stringConverter && m_stringConverter->HasCarry()) {
        // Done before the throw, since the carried bytes would otherwise be put in front of the
        // next value.
        m_stringConverter->ReInitialize();
        TALVIK_THROW(Support::ErrorException(
            Support::DIAG_INVALID_CHAR_VAL_FOR_CAST, Support::SUPPORT_ERROR,
            Support::talvik_wstring("InvalidCharValForCast"),
            static_cast<int>(m_context->m_coord.ParameterSet), m_context->m_coord.ParameterNumber));
    }
}

PushParamSource* PushedParamConverter::GetOrCreatePushSource(uint16_t in_paramNum)
{
    // Resizing can move the entries, so it must precede taking the reference below.
    ResizeParameterLists(in_paramNum);
    PushParamSource*& source = m_pushSources[in_paramNum - 1];
    if (!source)
        source = m_statement.GetIPD()->MakeNewPushParamSource(in_paramNum);
    return source;
}

Support::SqlCData* PushedParamConverter::CreateOrReuseCData(uint16_t in_paramNum,
                                                            AppDescriptor& in_apd)
{
    ResizeParameterLists(in_paramNum);
    Support::SqlCData*& slot = m_cData[in_paramNum - 1];
    // An existing object is returned without looking at the record again. That is right only while
    // the record's type stays the same, which is why Reset releases the list.
    if (slot)
        return slot;
    AppDescriptorRecord* record = in_apd.GetAllocatedRecord(in_paramNum);
    if (!record)
        TALVIK_ABORT("Assertion Failed: %s", "in_apd.HasRecord(in_param)");
    Support::AutoPtr<Support::SqlCData> cData = m_pool.Get(record->GetConciseType());
    SqlCTypeMetadata* target = cData->GetMetadata();
    const SqlCTypeMetadata* source = record->GetCMetadata();
    // The pool is asked by C type alone, so the length, precision, scale and encoding of this
    // record have to be copied over for the conversion to see them.
    target->SetLengthOrIntervalPrecision(source->GetLengthOrIntervalPrecision());
    target->SetPrecision(source->GetPrecision());
    target->SetScale(source->GetScale());
    target->SetOctetLength(source->GetOctetLength());
    target->SetEncoding(source->GetEncoding());
    // From here the list owns the object until ReleaseParameterLists returns it.
    slot = cData.Detach();
    return slot;
}

Support::IWStreamConverter* PushedParamConverter::GetStreamConverter(EncodingType in_source,
                                                                    EncodingType in_target)
{
    // The first lookup of a pair adds a null entry, filled below. Parameters with the same pair of
    // encodings share one stream converter, so it must be reinitialized before each of them uses
    // it.
    Support::IWStreamConverter*& converter = m_streamConverters[std::make_pair(in_source, in_target)];
    if (!converter)
        converter = Support::Platform::s_platform->GetWStreamConverterFactory()->MakeNewWStreamConverter(
            in_source, in_target, false);
    return converter;
}

const PushedParamCoord& PushedParamConverter::GetCurrentCoord() const
{
    if (!m_context)
        TALVIK_ABORT("Assertion Failed: %s", "m_context");
    return m_context->m_coord;
}

void PushedParamConverter::Clear()
{
    // The converters hold the address of the context, so it goes after them. The per-parameter
    // lists stay for reuse.
    m_copier.reset();
    m_stringToBinary.reset();
    m_stringConverter.reset();
    m_singlePiece.reset();
    m_boundedSinglePiece.reset();
    m_context.reset();
    m_state = 0;
}

// Starts the value of one parameter in one set. For another row of the current parameter only the
// counters, the state, the set number and the drop flag change; for another parameter everything
// is set up anew.
void PushedParamConverter::OnNewPushedParam(const PushedParamCoord& in_coord,
                                            const ParameterSets& in_sets, bool in_drop)
{
    if (m_context && m_context->m_coord.ParameterNumber == in_coord.ParameterNumber) {
        // The same parameter in another row keeps its converter.
        if (m_copier)
            m_copier->ResetConvertedBytes();
        // The length limit holds for one value, so the count of the previous row must not carry
        // over.
        if (m_stringToBinary)
            m_stringToBinary->ResetConvertedBytes();
        if (m_stringConverter)
            m_stringConverter->ResetConvertedBytes();
        // Takes the state back to the start state of the same converter.
        switch (m_state) {
        case 1:
        case 2:
            m_state = 0;
            break;
        case 4:
        case 5:
            m_state = 3;
            break;
        case 7:
        case 8:
            m_state = 6;
            // Throws if the previous row left converted output that was never handed on. The
            // reinitialization then drops carried bytes, so that the new row starts clean.
            m_stringConverter->OnConversionComplete();
            m_stringConverter->ReInitialize();
            break;
        case 10:
            m_state = 9;
            break;
        case 12:
            m_state = 11;
            break;
        // The start states come here: the previous row received no piece, so there is nothing to
        // take back.
        default:
            break;
        }
        // Changed in place: the converters keep the address of this context, so their errors name
        // the new row from now on.
        m_context->m_coord.ParameterSet = in_coord.ParameterSet;
        m_context->Drop = in_drop;
        return;
    }
    // Output left over from an unfinished value is reported before Clear discards the converter
    // that holds it.
    if (m_context && m_state == 7)
        m_stringConverter->OnConversionComplete();
    Clear();

    // A failure must not leave a context behind without a converter: state 0 would then send the
    // next piece to a copier that does not exist.
    try {
        PushParamSource* source = GetOrCreatePushSource(in_coord.ParameterNumber);
        m_context.emplace(Context{source, in_coord, in_drop});
        AppDescriptor& apd = *m_statement.GetAPD();
        AppDescriptorRecord* record = apd.GetAllocatedRecord(in_coord.ParameterNumber);
        TALVIK_ASSERT(record);
        // Set numbers skip ignored rows while the record is addressed by application row: with row
        // 2 ignored, set 2 is row 3.
        record->SetOffset(in_sets.MapDSIIParameterSetToApplicationParameterSetStrict(in_coord.ParameterSet));
        SqlData* targetValue = source->GetSqlData();
        if (!m_typeInfo.CanConvertCToSql(record->GetConciseType(),
                                         targetValue->GetMetadata()->GetSqlType()))
            TALVIK_THROW(Support::ErrorException(
                Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, Support::ODBC_ERROR,
                Support::talvik_wstring("DataConvNotSupported"),
                static_cast<int>(in_coord.ParameterSet), in_coord.ParameterNumber));
        SetUpConverter(apd);
    } catch (...) {
        Clear();
        throw;
    }
}

// Chooses the converter by the C and SQL types. The order of the tests matters, since later
// branches rely on the earlier ones having taken the plain copies. State numbers 0, 3, 6, 9 and 11
// leave room behind each for the states PutData moves to.
void PushedParamConverter::SetUpConverter(AppDescriptor& in_apd)
{
    const Context& context = *m_context;
    const uint16_t param = context.m_coord.ParameterNumber;
    AppDescriptorRecord& record = *in_apd.GetAllocatedRecord(param);
    SqlData* targetValue = context.Source->GetSqlData();
    const SqlCTypeMetadata& cMeta = *record.GetCMetadata();
    const SqlTypeMetadata& sqlMeta = *targetValue->GetMetadata();
    const int16_t cType = record.GetConciseType();
    const bool cText = IsText(cMeta);
    const bool sqlText = IsText(sqlMeta);
    const bool sqlBinary = sqlMeta.IsBinaryType();
    const EncodingType cEncoding = cMeta.GetEncoding();
    const EncodingType sqlEncoding = sqlMeta.GetEncoding();
    const LengthLimit limit =
        GetMaxBytesAfterConversionForPushedParam(*context.Source, m_statement.GetDSIConnection());

    if (cType == SQL_C_BINARY && (sqlBinary || sqlText)) {
        // Binary data goes into text or binary columns unchanged. The encoding given here only
        // serves to measure a null-terminated piece, in single bytes.
        m_copier.emplace(context, targetValue, limit, Support::ENC_US_ASCII);
        m_state = 0;
    } else if ((cText || cType == SQL_C_DEFAULT) && sqlText &&
               (cEncoding == sqlEncoding ||
                (cEncoding == Support::ENC_US_ASCII && EncodingInfo::IsAsciiCompatible(sqlEncoding)))) {
        // Equal encodings, or ASCII text into an encoding that contains it such as UTF-8, need no
        // conversion, so the bytes are copied.
        m_copier.emplace(context, targetValue, limit, sqlEncoding);
        m_state = 0;
    } else if (cText && sqlBinary) {
        // Character data for a binary column is read as hex digits, two for each byte. In UTF-16 a
        // digit takes 2 bytes, so 4 bytes of text make one byte of output.
        m_stringToBinary.emplace(context, targetValue, limit, CreateOrReuseCData(param, in_apd),
                                 &m_valueConverter, cEncoding,
                                 static_cast<uint8_t>(2 * UnitBytes(cEncoding)));
        m_state = 3;
    } else if ((cText || cType == SQL_C_DEFAULT) && sqlText) {
        m_stringConverter.emplace(context, targetValue, limit, cEncoding, sqlEncoding,
                                  GetStreamConverter(cEncoding, sqlEncoding));
        // The stream converter may have served another parameter before, so it is checked for
        // leftover output and reset before its first use here.
        m_stringConverter->OnConversionComplete();
        m_stringConverter->ReInitialize();
        m_state = 6;
    } else if (!sqlText && !sqlBinary) {
        // The target is neither text nor binary, so the value must come in one piece, and no
        // length limit applies.
        m_singlePiece.emplace(context, CreateOrReuseCData(param, in_apd), targetValue,
                              &m_valueConverter);
        m_state = 9;
    } else {
        // What remains is a target with a length limit and a C type that cannot be streamed, such
        // as a number sent to a character column.
        m_boundedSinglePiece.emplace(context, CreateOrReuseCData(param, in_apd), targetValue,
                                     &m_valueConverter, limit);
        m_state = 11;
    }
}

// Valid for states 0 to 8 only. Each streaming converter owns three consecutive states, so the
// upper ends 2 and 5 tell them apart.
void PushedParamConverter::PutStreamingPiece(const void* in_data, SQLLEN in_length,
                                             ConversionTarget& io_target)
{
    if (m_state <= 2)
        m_copier->PutData(in_data, in_length, io_target);
    else if (m_state <= 5)
        m_stringToBinary->PutData(in_data, in_length, io_target);
    else
        m_stringConverter->PutData(in_data, in_length, io_target);
}

// Handles one piece according to the state. From start state s a streamed value goes to s + 1,
// where more pieces may follow, or to s + 2 after NULL or the default, where none may. The two
// single-piece converters have just one further state, which refuses every later piece.
void PushedParamConverter::PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target)
{
    if (!m_context)
        TALVIK_ABORT("Assertion Failed: %s", "m_context");
    const Context& context = *m_context;
    switch (m_state) {
    case 0:
    case 3:
    case 6:
        if (in_length == SQL_DEFAULT_PARAM) {
            context.Hand(io_target, nullptr);
            m_state += 2;
            return;
        }
        // The state moves on only after the piece has been converted, so a piece that throws
        // leaves the value in its start state.
        PutStreamingPiece(in_data, in_length, io_target);
        m_state += in_length == SQL_NULL_DATA ? 2 : 1;
        return;
    case 1:
    case 4:
    case 7:
        // Once a value has begun, a null address, NULL or the default cannot be joined to it.
        if (!in_data || in_length == SQL_NULL_DATA || in_length == SQL_DEFAULT_PARAM)
            context.ThrowPieceError(Support::DIAG_NULL_CONCAT, "SendConcatDataForDefaultOrNullParam");
        PutStreamingPiece(in_data, in_length, io_target);
        return;
    case 2:
    case 5:
    case 8:
        // Ends in a throw, so control does not run on into the next case.
        context.ThrowPieceError(Support::DIAG_NULL_CONCAT, "SendConcatDataForDefaultOrNullParam");
    case 9:
    case 11:
        if (in_length == SQL_DEFAULT_PARAM)
            context.Hand(io_target, nullptr);
        else if (m_state == 9)
            m_singlePiece->PutData(in_data, in_length, io_target);
        else
            m_boundedSinglePiece->PutData(in_data, in_length, io_target);
        // Reached only if the conversion did not throw. It takes 9 to 10 and 11 to 12, where a
        // second piece is an error.
        ++m_state;
        return;
    case 10:
    case 12:
        context.ThrowPieceError(Support::DIAG_NON_CHAR_NON_BINARY_SENT_IN_PIECES,
                                "SendNonCharBinaryConcatData");
    default:
        TALVIK_INVALID_ENUM(m_state);
    }
}

// The single way to the target. A dropped value is still converted and checked, so its errors
// appear, but nothing of it is passed on.
void PushedParamConverter::Context::Hand(ConversionTarget& io_target, SqlData* in_value) const
{
    if (!Drop)
        io_target.Process(in_value);
}

void PushedParamConverter::Context::ThrowPieceError(Support::DiagState in_state,
                                                    const char* in_key) const
{
    TALVIK_THROW(Support::ErrorException(in_state, Support::ODBC_ERROR,
                                         Support::talvik_wstring(in_key),
                                         static_cast<int>(m_coord.ParameterSet),
                                         m_coord.ParameterNumber));
}

void PushedParamConverter::Context::ThrowTruncated() const
{
    TALVIK_THROW(Support::ErrorException(Support::DIAG_STR_RIGHT_TRUNC_ERR, Support::SUPPORT_ERROR,
                                         Support::talvik_wstring("StrRightTruncErr"),
                                         static_cast<int>(m_coord.ParameterSet),
                                         m_coord.ParameterNumber));
}

// Keeps the address of the context rather than a copy, so a change of row or drop flag made there
// takes effect at once.
PushedParamConverter::StreamingConverter::StreamingConverter(const Context& in_context,
                                                             SqlData* in_targetValue,
                                                             const LengthLimit& in_limit)
    : m_context(&in_context),
      m_targetValue(in_targetValue),
      m_limit(in_limit),
      m_convertedBytes(0),
      m_characters(in_limit.Characters)
{
}

// Adds up the whole value over all its pieces, because the limit applies to their sum. With a
// limit of 10 bytes, a first piece of 6 passes and a second of 5 throws at 11.
void PushedParamConverter::StreamingConverter::AddConvertedBytes(const void* in_data, uint64_t in_count)
{
    m_convertedBytes += in_count;
    if (m_limit.Max == std::numeric_limits<uint64_t>::max())
        return;
    uint64_t length = m_convertedBytes;
    if (m_limit.Characters != Support::ENC_INVALID) {
        // For text the characters decide: in UTF-8, 6 bytes holding three 2-byte letters count as
        // 3.
        m_characters.Add(in_data, in_count);
        length = m_characters.GetCount();
    }
    if (length > m_limit.Max)
        m_context->ThrowTruncated();
}

// Sorts out the length of a piece before any byte is read. False means that the piece was NULL and
// has already been handed on, so the caller just returns. On true, io_length is a byte count of 0
// or more and the address is not null.
bool PushedParamConverter::StreamingConverter::CheckAndCanonicalizeLengthIndicator(
    const void* in_data, SQLLEN& io_length, EncodingType in_encoding, ConversionTarget& io_target)
{
    // Must precede the test for negative lengths, since SQL_NULL_DATA is itself negative. A null
    // address with length 0 also counts as NULL.
    if (io_length == SQL_NULL_DATA || (!in_data && io_length == 0)) {
        m_targetValue->SetNull(true);
        m_context->Hand(io_target, m_targetValue);
        return false;
    }
    if (!in_data)
        ParamValueConverter::ThrowInvalidUseOfNullPointerException(
            static_cast<int32_t>(m_context->m_coord.ParameterSet), m_context->m_coord.ParameterNumber);
    // SQL_NTS is replaced by the measured length, so the converters can treat every length as a
    // count; other negative values are refused.
    if (io_length == SQL_NTS)
        io_length = EncodingInfo::GetNullTerminatedStringLength(in_data, in_encoding);
    else if (io_length < 0)
        m_context->ThrowPieceError(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, "InvalidStrOrBuffLen");
    // The target value is reused from row to row, so the flag an earlier NULL may have set has to
    // be cleared.
    m_targetValue->SetNull(false);
    return true;
}

PushedParamConverter::StreamingCopier::StreamingCopier(const Context& in_context,
                                                       SqlData* in_targetValue,
                                                       const LengthLimit& in_limit,
                                                       EncodingType in_encoding)
    : StreamingConverter(in_context, in_targetValue, in_limit), m_encoding(in_encoding)
{
}

// Hands on the bytes unchanged in parts of at most the chunk size. With a chunk of 4096, a piece
// of 10000 bytes goes out as 4096, 4096 and 1808.
void PushedParamConverter::StreamingCopier::PutData(const void* in_data, SQLLEN in_length,
                                                    ConversionTarget& io_target)
{
    SQLLEN length = in_length;
    if (!CheckAndCanonicalizeLengthIndicator(in_data, length, m_encoding, io_target))
        return;
    const uint32_t chunk = GetChunkSize(1);
    const unsigned char* next = static_cast<const unsigned char*>(in_data);
    uint64_t remaining = static_cast<uint64_t>(length);
    // The body runs at least once, so an empty piece still hands on an empty value.
    do {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(remaining, chunk));
        m_targetValue->SetLength(part);
        talvik_memcpy(m_targetValue->GetBuffer(), m_targetValue->GetLength(), next, part);
        m_context->Hand(io_target, m_targetValue);
        AddConvertedBytes(next, part);
        next += part;
        remaining -= part;
    } while (remaining);
}

PushedParamConverter::StringToBinaryConverter::StringToBinaryConverter(
    const Context& in_context, SqlData* in_targetValue, const LengthLimit& in_limit,
    Support::SqlCData* in_cData, ParamValueConverter* in_valueConverter, EncodingType in_cEncoding,
    uint8_t in_textBytesPerOutputByte)
    : StreamingConverter(in_context, in_targetValue, in_limit),
      m_cData(in_cData),
      m_valueConverter(in_valueConverter),
      m_cEncoding(in_cEncoding),
      m_textBytesPerOutputByte(in_textBytesPerOutputByte)
{
}

// Decodes hex text part by part through the general value converter, which sees each part as a
// complete value. Parts therefore have to be cut between hex pairs.
void PushedParamConverter::StringToBinaryConverter::PutData(const void* in_data, SQLLEN in_length,
                                                            ConversionTarget& io_target)
{
    SQLLEN length = in_length;
    if (!CheckAndCanonicalizeLengthIndicator(in_data, length, m_cEncoding, io_target))
        return;
    const uint64_t perByte = m_textBytesPerOutputByte;
    const uint64_t chunk = GetChunkSize(static_cast<uint32_t>(perByte));
    const uint64_t total = static_cast<uint64_t>(length);
    // Parts end on whole hex pairs of whole code units.
    uint64_t partLength = std::min<uint64_t>(chunk, perByte * total) / perByte;
    if (partLength < total)
        partLength -= partLength % perByte;
    // A chunk barely above the minimum can round down to nothing: perByte 4 with a chunk of 6
    // gives 1, then 0. One whole pair is taken instead, as the loop would not advance otherwise.
    if (partLength == 0)
        partLength = std::min<uint64_t>(total, perByte);
    const PushedParamCoord& coord = m_context->m_coord;
    const unsigned char* next = static_cast<const unsigned char*>(in_data);
    uint64_t remaining = total;
    do {
        const uint64_t part = std::min(remaining, partLength);
        // Points the C data straight at the application's memory; the cast is needed only because
        // SetBuffer takes a non-const pointer.
        m_cData->SetBuffer(const_cast<unsigned char*>(next));
        m_cData->SetOffset(0);
        SQLLEN partValue = static_cast<SQLLEN>(part);
        // The result lands in the SqlData of the source passed here. That is the same object as
        // m_targetValue, which is why it can be handed on next.
        m_valueConverter->ConvertInputParamValue(&partValue, &partValue, *m_cData,
                                                 static_cast<int32_t>(coord.ParameterSet),
                                                 coord.ParameterNumber, *m_context->Source);
        m_context->Hand(io_target, m_targetValue);
        AddConvertedBytes(m_targetValue->GetBuffer(), m_targetValue->GetLength());
        next += part;
        remaining -= part;
    } while (remaining);
}

// The stream converter is borrowed from the map in PushedParamConverter and must not be deleted
// here.
PushedParamConverter::StreamingStringConverter::StreamingStringConverter(
    const Context& in_context, SqlData* in_targetValue, const LengthLimit& in_limit,
    EncodingType in_sourceEncoding, EncodingType in_targetEncoding,
    Support::IWStreamConverter* in_streamConverter)
    : StreamingConverter(in_context, in_targetValue, in_limit),
      m_sourceEncoding(in_sourceEncoding),
      m_targetEncoding(in_targetEncoding),
      m_streamConverter(in_streamConverter),
      m_carry{},
      m_carryLength(0)
{
}

void PushedParamConverter::StreamingStringConverter::OnConversionComplete()
{
    if (m_streamConverter->HasTargetDataLeft())
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("FlushFailed")));
}

// Both resets belong together: carried bytes from an old value would corrupt the start of a new
// one.
void PushedParamConverter::StreamingStringConverter::ReInitialize()
{
    m_streamConverter->ReInitialize();
    m_carryLength = 0;
}

void PushedParamConverter::StreamingStringConverter::PutData(const void* in_data, SQLLEN in_length,
                                                             ConversionTarget& io_target)
{
    SQLLEN length = in_length;
    if (!CheckAndCanonicalizeLengthIndicator(in_data, length, m_sourceEncoding, io_target))
        return;
    // The stream converter takes its source length as an int, so a longer piece is refused before
    // it is narrowed.
    if (static_cast<uint64_t>(length) > std::numeric_limits<int>::max())
        m_context->ThrowPieceError(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, "InvalidStrOrBuffLen");
    const unsigned char* next = static_cast<const unsigned char*>(in_data);
    uint32_t left = static_cast<uint32_t>(length);
    // Pieces may cut a character anywhere (pyodbc sends 255 bytes a piece,
    // iODBC's 4-byte units are cut as the application likes): only whole
    // characters reach the converter, which reads the end of each piece as
    // the end of the text. The carried bytes are completed from this piece.
    if (m_carryLength) {
        // Holds a full carry plus as many new bytes, which is enough to complete the cut
        // character.
        unsigned char head[sizeof m_carry + sizeof m_carry];
        std::memcpy(head, m_carry, m_carryLength);
        const uint32_t taken = std::min<uint32_t>(left, sizeof m_carry);
        std::memcpy(head + m_carryLength, next, taken);
        const uint32_t headLength = m_carryLength + taken;
        // The euro sign is E2 82 AC in UTF-8. With E2 82 carried and a piece of AC 41, the head
        // has 4 bytes, all of them whole.
        const uint32_t whole =
            headLength - EncodingInfo::GetIncompleteTailLength(head, headLength, m_sourceEncoding);
        if (whole <= m_carryLength) {
            // Still no whole character: all of it waits (a carry never
            // needs more than the head holds).
            TALVIK_ASSERT(taken == left && headLength <= sizeof m_carry);
            std::memcpy(m_carry, head, headLength);
            m_carryLength = headLength;
            // Like an empty piece, it hands on an empty value.
            ConvertWhole(next, 0, io_target);
            return;
        }
        // The head may end in the start of another character. Those bytes are not counted as used,
        // so they are read again from the piece: carrying E2 82 and taking AC E2 gives 3 whole
        // bytes, of which 1 is used.
        const uint32_t used = whole - m_carryLength;
        // The head now holds the carried bytes, and the tail of this piece may fill the carry
        // again below.
        m_carryLength = 0;
        ConvertWhole(head, whole, io_target);
        next += used;
        left -= used;
    }
    const uint32_t tail = EncodingInfo::GetIncompleteTailLength(next, left, m_sourceEncoding);
    if (tail) {
        // Copied, because the application's buffer need not survive this call. For 41 E2 82 the
        // last 2 bytes wait and 1 is converted.
        std::memcpy(m_carry, next + left - tail, tail);
        m_carryLength = tail;
        left -= tail;
    }
    ConvertWhole(next, left, io_target);
}

// Runs whole characters through the stream converter, handing on one target buffer at a time until
// no output is left.
void PushedParamConverter::StreamingStringConverter::ConvertWhole(const void* in_data,
                                                                  uint32_t in_length,
                                                                  ConversionTarget& io_target)
{
    const uint64_t bound = EncodingInfo::GetMaxBytesAfterConversion(
        static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(in_length) + 1,
                                                 std::numeric_limits<uint32_t>::max())),
        m_sourceEncoding, m_targetEncoding);
    // Takes the smaller of the largest possible output and the chunk size, so a short piece does
    // not claim a full chunk. The minimum of 4 bytes has room for any single character in UTF-8,
    // UTF-16 or UTF-32.
    const uint32_t bufferSize =
        static_cast<uint32_t>(std::min<uint64_t>(bound, GetChunkSize(4)));
    bool given = false;
    for (;;) {
        // Output left from before is drained first. The source is then set exactly once, and given
        // ends the loop when that source is used up too.
        if (!m_streamConverter->HasTargetDataLeft()) {
            if (given)
                return;
            m_streamConverter->SetSource(in_data, static_cast<int>(in_length));
            given = true;
            if (!m_streamConverter->HasTargetDataLeft())
                return;
        }
        m_targetValue->SetLength(bufferSize);
        m_streamConverter->SetTarget(m_targetValue->GetBuffer(), static_cast<int>(bufferSize));
        const int written = m_streamConverter->Convert(true);
        const uint32_t count = written > 0 ? static_cast<uint32_t>(written) : 0;
        // Counted before the value is handed on, so a part that exceeds the limit does not reach
        // the target.
        AddConvertedBytes(m_targetValue->GetBuffer(), count);
        // The length was set to the full buffer for writing and is now cut to the bytes actually
        // written.
        m_targetValue->SetLength(count);
        m_context->Hand(io_target, m_targetValue);
        // Nothing converted: the rest (a partial character) waits for the next piece.
        if (count == 0)
            return;
    }
}

PushedParamConverter::SinglePieceConverter::SinglePieceConverter(const Context& in_context,
                                                                 Support::SqlCData* in_cData,
                                                                 SqlData* in_targetValue,
                                                                 ParamValueConverter* in_valueConverter)
    : m_context(&in_context),
      m_cData(in_cData),
      m_targetValue(in_targetValue),
      m_valueConverter(in_valueConverter)
{
}

// Converts the single piece into the source's SqlData, which m_targetValue also points to. Both
// single-piece converters use it and then decide for themselves what to do before handing the
// value on.
void PushedParamConverter::SinglePieceConverter::Convert(const void* in_data, SQLLEN in_length)
{
    const PushedParamCoord& coord = m_context->m_coord;
    // A null address only stands for NULL: the value converter would read a
    // null address with a length as NULL, and the application's value would
    // reach the server as NULL with success. Refused (HY009) instead.
    if (!in_data && in_length != SQL_NULL_DATA)
        ParamValueConverter::ThrowInvalidUseOfNullPointerException(
            static_cast<int32_t>(coord.ParameterSet), coord.ParameterNumber);
    m_cData->SetBuffer(const_cast<void*>(in_data));
    m_cData->SetOffset(0);
    SQLLEN length = in_length;
    // One variable serves as both length arguments, so SQL_NULL_DATA reaches the value converter
    // through either of them.
    m_valueConverter->ConvertInputParamValue(&length, &length, *m_cData,
                                             static_cast<int32_t>(coord.ParameterSet),
                                             coord.ParameterNumber, *m_context->Source);
}

void PushedParamConverter::SinglePieceConverter::PutData(const void* in_data, SQLLEN in_length,
                                                         ConversionTarget& io_target)
{
    Convert(in_data, in_length);
    m_context->Hand(io_target, m_targetValue);
}

PushedParamConverter::BoundedSinglePieceConverter::BoundedSinglePieceConverter(
    const Context& in_context, Support::SqlCData* in_cData, SqlData* in_targetValue,
    ParamValueConverter* in_valueConverter, const LengthLimit& in_limit)
    : SinglePieceConverter(in_context, in_cData, in_targetValue, in_valueConverter),
      m_limit(in_limit)
{
}

void PushedParamConverter::BoundedSinglePieceConverter::PutData(const void* in_data, SQLLEN in_length,
                                                                ConversionTarget& io_target)
{
    Convert(in_data, in_length);
    // Checked before the value is handed on, so that a value past the
    // parameter's maximum never reaches the data store, whose pushed data
    // may already be on its way to the server when the refusal comes.
    if (!m_targetValue->IsNull() && m_limit.Max != std::numeric_limits<uint64_t>::max()) {
        // Measures the converted value and not the input: the number 123456 sent to a character
        // column of size 5 becomes 6 characters and is refused.
        const uint64_t length =
            m_limit.Characters == Support::ENC_INVALID
                ? m_targetValue->GetLength()
                : Support::CharacterCounter::Count(m_targetValue->GetBuffer(),
                                                   m_targetValue->GetLength(), m_limit.Characters);
        if (length > m_limit.Max)
            m_context->ThrowTruncated();
    }
    m_context->Hand(io_target, m_targetValue);
}

}  // namespace ODBC
}  // namespace Talvik
