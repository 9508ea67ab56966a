/*
 * Chooses and builds the strategy that moves a character or binary value, piece by piece, into an
 * application buffer. A factory wraps the source in an adaptor and settles once, from the driver's
 * semantics, whether full lengths are computed. InitializeStrategy then picks a byte copy, a
 * binary strategy or a re-encoding one from the C type, the source type and the encodings. The
 * strategy borrows the converter and its adaptor, so it must not outlive them. It exists only
 * after InitializeStrategy, and needs SetTarget before it converts.
 */
#include "OutputDataMultipartConverter.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "AttributeData.h"
#include "DSIConnPropertyKey.h"
#include "DSIExecutionTypes.h"
#include "Driver.h"
#include "EncodingInfo.h"
#include "IConnection.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "OutputDataStrategies.h"
#include "TalvikAssert.h"
#include "TalvikThrow.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "trace.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace ODBC {

DSI::ODBCSemantics& DriverSemantics()
{
    // The loaded driver's, without the defaults' first-use guard: every
    // cursor asks.
    if (Driver::HasDriver())
        return Driver::GetDriverUnchecked()->GetSemantics();
    // Built at the first call that finds no driver loaded and kept until the process ends, so the
    // returned reference stays valid.
    static DSI::ODBCSemantics s_defaults;
    return s_defaults;
}

namespace {

Support::EncodingType ConnectionEncoding(DSI::IConnection& in_connection, DSI::DSIConnPropertyKey in_key)
{
    // The property holds the enum's number as a 16-bit integer and is cast as it stands, so in_key
    // must name an encoding property.
    return static_cast<Support::EncodingType>(in_connection.GetProperty(in_key)->GetInt16Value());
}

}  // namespace

// Position and more-data flag start as ReInitialize sets them. The target is null until SetTarget,
// and TargetCapacity asserts on it.
OutputDataMultipartStrategy::OutputDataMultipartStrategy(OutputDataMultipartConverter* in_owner,
                                                         int16_t in_cType,
                                                         bool in_computeFullLength,
                                                         bool in_needsChildReInitialize)
    : m_owner(in_owner),
      m_adaptor(&in_owner->GetAdaptor()),
      m_target(nullptr),
      m_cType(in_cType),
      m_position(0),
      m_hasMoreData(true),
      m_needsChildReInitialize(in_needsChildReInitialize),
      m_computeFullLength(in_computeFullLength)
{
}

OutputDataMultipartStrategy::~OutputDataMultipartStrategy() {}

bool OutputDataMultipartStrategy::HandleNull(SQLLEN* out_indicator)
{
    // A value can be NULL only as a whole: once the position has moved, pieces were already
    // delivered and cannot be taken back.
    if (m_position != 0) {
        TALVIK_TRACE(1, "DSII returned NULL data _after_ initial retrieval.");
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("InvalidSrcData")));
    }
    // Both are set before SetTargetNull, which reports 22002 when there is no indicator; the value
    // then already counts as finished.
    m_target->SetNull(true);
    m_hasMoreData = false;
    m_owner->SetTargetNull(out_indicator);
    return true;
}

// Takes over the adaptor but makes no strategy: GetStrategy has nothing to give until
// InitializeStrategy has run.
OutputDataMultipartConverter::OutputDataMultipartConverter(
    DSI::IConnection& in_connection, Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
    DiagManager* in_diagManager, uint16_t in_column, bool in_computeFullLength)
    : OutputDataConverter(in_connection, std::move(in_adaptor), in_diagManager, in_column),
      m_computeFullLength(in_computeFullLength)
{
}

OutputDataMultipartConverter::~OutputDataMultipartConverter() {}

Support::AutoPtr<OutputDataMultipartConverter>
OutputDataMultipartConverter::MakeNewResultSetMultipartConverter(DSI::IConnection& in_connection,
                                                                 DiagManager* in_diagManager,
                                                                 uint16_t in_column,
                                                                 DSI::IResult* in_result,
                                                                 bool in_isBoundColumn)
{
    TALVIK_ASSERT(in_result);
    Support::AutoPtr<OutputDataSourceAdaptor> adaptor(
        new ResultSetAdaptor(*in_connection.GetSqlDataFactory(), *in_result, in_column));
    // The metadata is read through the adaptor, so this must come before the adaptor is moved into
    // the converter. For an unbound column the driver is not asked at all.
    const bool computeFullLength =
        in_isBoundColumn && DriverSemantics().FetchAndConvertExtraDataToComputeConvertedLength(
                                DSI::FETCH_AND_CONVERT_COLUMN, *adaptor->GetMetadata());
    return Support::AutoPtr<OutputDataMultipartConverter>(new OutputDataMultipartConverter(
        in_connection, std::move(adaptor), in_diagManager, in_column, computeFullLength));
}

Support::AutoPtr<OutputDataMultipartConverter>
OutputDataMultipartConverter::MakeNewOutputParameterMultipartConverter(
    DSI::IConnection& in_connection, DiagManager* in_diagManager, uint16_t in_parameter,
    Support::SqlData* in_data)
{
    TALVIK_ASSERT(in_data && in_data->GetMetadata());
    // Decided from the metadata of this first holder; a later ResetSqlData swaps the holder
    // without asking again. in_data stays borrowed by the adaptor.
    const bool computeFullLength = DriverSemantics().FetchAndConvertExtraDataToComputeConvertedLength(
        DSI::FETCH_AND_CONVERT_PARAMETER, *in_data->GetMetadata());
    Support::AutoPtr<OutputDataSourceAdaptor> adaptor(new OutputParamAdaptor(in_data, in_parameter));
    return Support::AutoPtr<OutputDataMultipartConverter>(new OutputDataMultipartConverter(
        in_connection, std::move(adaptor), in_diagManager, in_parameter, computeFullLength));
}

// One side alone is not enough: SQL_VARCHAR to SQL_C_CHAR qualifies, while SQL_INTEGER to
// SQL_C_CHAR or SQL_VARCHAR to SQL_C_SLONG does not.
bool OutputDataMultipartConverter::RequiresMultipartConverter(DSI::IConnection& in_connection,
                                                              int16_t in_sqlType, int16_t in_cType)
{
    return in_connection.GetSqlDataTypeUtilities()->IsCharacterOrBinaryType(in_sqlType) &&
           in_connection.GetSqlCDataTypeUtilities()->IsCharacterOrBinaryType(in_cType);
}

bool OutputDataMultipartConverter::CanCopy(OutputDataSourceAdaptor& in_adaptor, int16_t in_cType,
                                           DSI::IConnection& in_connection)
{
    const Support::SqlTypeMetadata* source = in_adaptor.GetMetadata();
    if (!source->IsAnyCharacterType())
        return false;
    // Stays ENC_INVALID for a C type that is not text, so that no real source encoding equals it.
    Support::EncodingType target = Support::ENC_INVALID;
    if (in_cType == SQL_C_CHAR)
        target = ConnectionEncoding(in_connection, DSI::DSI_CONN_APP_CHAR_ENCODING);
    else if (in_cType == SQL_C_WCHAR)
        target = Support::talvik_wstring::s_driverManagerEncoding;
    const Support::EncodingType encoding = source->GetEncoding();
    if (encoding == target)
        return true;
    // US-ASCII bytes mean the same in an encoding that extends it: 'A' is 0x41 in UTF-8 too. This
    // holds one way only, so UTF-8 text for a US-ASCII target is refused here and gets re-encoded.
    return encoding == Support::ENC_US_ASCII && Support::EncodingInfo::IsAsciiCompatible(target);
}

Support::AutoPtr<OutputDataMultipartStrategy>
OutputDataMultipartConverter::CreateNewOutputDataCopyStrategy(OutputDataMultipartConverter* in_owner,
                                                              OutputDataSourceAdaptor&,
                                                              int16_t in_cType,
                                                              bool in_computeFullLength)
{
    typedef Support::AutoPtr<OutputDataMultipartStrategy> Result;
    if (in_cType != SQL_C_WCHAR)
        return Result(new OutputDataCopyStrategy<1>(in_owner, in_cType, in_computeFullLength));
    // The width of SQL_C_WCHAR follows the driver manager's encoding, known only at run time,
    // while the strategy takes it as a template argument; hence the switch. UTF-16 gives 2 and
    // UTF-32 gives 4.
    const int width = Support::EncodingInfo::GetNumBytesInCodeUnit(
        Support::talvik_wstring::s_driverManagerEncoding);
    switch (width) {
    case 1:
        return Result(new OutputDataCopyStrategy<1>(in_owner, in_cType, in_computeFullLength));
    case 2:
        return Result(new OutputDataCopyStrategy<2>(in_owner, in_cType, in_computeFullLength));
    case 4:
        return Result(new OutputDataCopyStrategy<4>(in_owner, in_cType, in_computeFullLength));
    default:
        TALVIK_THROW(ODBCInternalException(
            Support::talvik_wstring("UnsupportedCodeUnitSize"),
            std::vector<Support::talvik_wstring>{Support::talvik_wstring(std::to_string(width))}));
    }
}

// The order of the cases matters: binary targets go first, then sources that are not text, so that
// the encoding tests at the end see only character sources. The new strategy has no target yet,
// even if the old one had.
void OutputDataMultipartConverter::InitializeStrategy(int16_t in_cType)
{
    const Support::SqlTypeMetadata* source = m_adaptor->GetMetadata();
    DSI::IConnection& connection = m_connection;
    Support::AutoPtr<OutputDataMultipartStrategy> strategy;
    if (in_cType == SQL_C_BINARY) {
        // Text read as SQL_C_BINARY keeps its stored bytes unless the connection property is 1 and
        // the configured encoding differs from the source's. With UTF-8 configured, a UTF-16
        // source is re-encoded and a UTF-8 source is not.
        bool reencode = false;
        Support::EncodingType dataEncoding = Support::ENC_INVALID;
        if (source->IsAnyCharacterType() &&
            connection.GetProperty(DSI::DSI_CONN_ENABLE_DEFAULT_ENCODING_FOR_BINARY_CONVERSION)
                    ->GetUInt32Value() == 1) {
            dataEncoding = ConnectionEncoding(connection, source->IsWideCharacterType()
                                                              ? DSI::DSI_CONN_WIDE_STRING_DATA_ENCODING
                                                              : DSI::DSI_CONN_STRING_DATA_ENCODING);
            reencode = dataEncoding != source->GetEncoding();
        }
        if (reencode)
            strategy.Reset(new OutputDataWStreamStrategy(this, in_cType, m_computeFullLength,
                                                         dataEncoding));
        else
            strategy.Reset(new OutputDataAnsiBinaryStrategy(this, in_cType, m_computeFullLength));
    } else if (source->IsBinaryType() || !source->IsAnyCharacterType()) {
        // Sources without an encoding of their own take this path for text targets as well.
        strategy.Reset(new OutputDataAnsiBinaryStrategy(this, in_cType, m_computeFullLength));
    } else if (CanCopy(*m_adaptor, in_cType, connection)) {
        strategy = CreateNewOutputDataCopyStrategy(this, *m_adaptor, in_cType, m_computeFullLength);
    } else {
        // These must remain the same two targets that CanCopy compares with; otherwise text could
        // be copied in one encoding where the other is expected.
        const Support::EncodingType target =
            in_cType == SQL_C_CHAR ? ConnectionEncoding(connection, DSI::DSI_CONN_APP_CHAR_ENCODING)
                                   : Support::talvik_wstring::s_driverManagerEncoding;
        strategy.Reset(new OutputDataWStreamStrategy(this, in_cType, m_computeFullLength, target));
    }
    // Replaced only once the new strategy is complete, so an error such as UnsupportedCodeUnitSize
    // leaves the old one in place. Pointers obtained earlier from GetStrategy must not be used
    // afterwards.
    m_strategy = std::move(strategy);
}

}  // namespace ODBC
}  // namespace Talvik
