// PushedParamConverter: turns the pieces an application gives with
// SQLPutData for one data-at-execution parameter into SQL values of the
// parameter's type and hands them, piece by piece, to a conversion target
// (the data store, or the store of pre-converted values).
//
// Per announced parameter one of five conversions is active, with the state
// telling what it has received:
//   copier (bytes that need no conversion)         0 none, 1 data, 2 NULL/default
//   string-to-binary (hex text into binary)        3, 4, 5
//   string converter (text between encodings)      6, 7, 8
//   single piece (SQL type neither text nor binary) 9 none, 10 the value
//   bounded single piece (other C into text/binary) 11, 12
// The piecewise ones hand on at most the driver's chunk size at a time.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "AutoPtr.h"
#include "DiagState.h"
#include "EncodingType.h"
#include "ParamValueConverter.h"

namespace Talvik {
namespace Support {
class IWStreamConverter;
class SqlCData;
class SqlCDataPool;
class SqlData;
class TypeConversionInfo;
}  // namespace Support
namespace DSI {
class IParameterSource;
}  // namespace DSI

namespace ODBC {

class AppDescriptor;
class ParameterSets;
class PushParamSource;
class QueryExecutorStatement;

// A (set, parameter) that needs data: the data store's set number once
// announced (the application row while a walk looks for it), 1-based parameter.
struct PushedParamCoord {
    uint32_t ParameterSet;
    uint16_t ParameterNumber;
};

class PushedParamConverter {
public:
    // Receives each converted piece; null stands for the default value.
    class ConversionTarget {
    public:
        virtual ~ConversionTarget() {}
        virtual void Process(Support::SqlData* in_value) = 0;
    };

    // The chunk size used when the driver's is 0 or too small to progress.
    static const int32_t DEFAULT_CHUNK_SIZE = 65532;

    PushedParamConverter(QueryExecutorStatement& in_statement, Support::SqlCDataPool& in_pool,
                         Support::TypeConversionInfo& in_typeInfo);
    ~PushedParamConverter();

    // The per-parameter C-data and push-source lists get in_numParams empty slots.
    void ResizeParameterLists(uint16_t in_numParams);
    ParamValueConverter& GetValueConverter() { return m_valueConverter; }

    // The parameter and data-store set the next pieces belong to; with
    // in_drop they are converted and checked but not handed on.
    void OnNewPushedParam(const PushedParamCoord& in_coord, const ParameterSets& in_sets, bool in_drop);
    // One SQLPutData piece for the announced parameter.
    void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    bool HasCurrentParameter() const { return m_hasContext; }
    const PushedParamCoord& GetCurrentCoord() const { return m_coord; }
    int32_t GetState() const { return m_state; }
    // The announced parameter still waits for its first piece.
    bool IsInInitialState() const;
    // A piecewise conversion has received data (states 1, 4, 7).
    bool HasReceivedPieces() const { return m_state == 1 || m_state == 4 || m_state == 7; }
    // The parameter's push source, made from its IPD record on first use.
    PushParamSource* GetOrCreatePushSource(uint16_t in_paramNum);

    // The most bytes the converted value may take, by the source's length.
    static uint64_t GetMaxBytesAfterConversionForPushedParam(const DSI::IParameterSource& in_source);
    // The driver's chunk size, or the default when that cannot progress.
    static uint32_t GetChunkSize(uint32_t in_minimum);

private:
    PushedParamConverter(const PushedParamConverter&) = delete;
    PushedParamConverter& operator=(const PushedParamConverter&) = delete;

    void SetUpConverter(AppDescriptor& in_apd);
    void Clear();
    Support::SqlCData* CreateOrReuseCData(uint16_t in_paramNum, AppDescriptor& in_apd);
    Support::IWStreamConverter* GetStreamConverter(Support::EncodingType in_source,
                                                   Support::EncodingType in_target);
    // "FlushFailed" when the string converter still holds output.
    void OnConversionComplete();

    // The length rules shared by the piecewise conversions; false when the
    // piece was NULL (handed on as such).
    bool CheckAndCanonicalizeLengthIndicator(const void* in_data, SQLLEN& io_length,
                                             Support::EncodingType in_encoding,
                                             ConversionTarget& io_target);
    void AddConvertedBytes(uint64_t in_count);
    void Hand(ConversionTarget& io_target, Support::SqlData* in_value);
    void CopierPutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);
    void StringToBinaryPutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);
    void StringConverterPutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);
    void SinglePiecePutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);
    // 22001 "StrRightTruncErr" (shared-code component).
    [[noreturn]] void ThrowTruncated() const;
    [[noreturn]] void ThrowPieceError(Support::DiagState in_state, const char* in_key) const;

    QueryExecutorStatement& m_statement;
    Support::SqlCDataPool& m_pool;
    Support::TypeConversionInfo& m_typeInfo;
    std::map<std::pair<Support::EncodingType, Support::EncodingType>, Support::IWStreamConverter*>
        m_streamConverters;  // owned
    std::vector<Support::SqlCData*> m_cData;         // owned, from the pool
    ParamValueConverter m_valueConverter;
    std::vector<PushParamSource*> m_pushSources;     // owned

    // The current parameter.
    bool m_hasContext;
    PushParamSource* m_source;
    PushedParamCoord m_coord;
    bool m_drop;
    int32_t m_state;
    // The active conversion's set-up.
    Support::SqlData* m_targetValue;
    uint64_t m_maxBytes;
    uint64_t m_convertedBytes;
    Support::EncodingType m_copierEncoding;
    Support::SqlCData* m_pieceCData;
    Support::EncodingType m_cEncoding;
    uint8_t m_textBytesPerOutputByte;
    Support::IWStreamConverter* m_streamConverter;
};

}  // namespace ODBC
}  // namespace Talvik
