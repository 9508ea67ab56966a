// PushedParamConverter: turns the pieces an application gives with
// SQLPutData for one data-at-execution parameter into SQL values of the
// parameter's type and hands them, piece by piece, to a conversion target
// (the data store, or the store of pre-converted values).
//
// Per announced parameter one of five converters is active, with the state
// telling what it has received:
//   StreamingCopier (bytes that need no conversion)          0 none, 1 data, 2 NULL/default
//   StringToBinaryConverter (hex text into binary)           3, 4, 5
//   StreamingStringConverter (text between encodings)        6, 7, 8
//   SinglePieceConverter (SQL type neither text nor binary)  9 none, 10 the value
//   BoundedSinglePieceConverter (other C into text/binary)   11, 12
// The three streaming ones hand on at most the driver's chunk size at a time.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "AutoPtr.h"
#include "DiagState.h"
#include "EncodingInfo.h"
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
class IConnection;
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
    // Back to the state of a new converter for the next execution: the
    // announced parameter, the C data, push sources, stream converters and
    // cached value converters of the previous one go; the lists keep their room.
    void Reset();
    ParamValueConverter& GetValueConverter() { return m_valueConverter; }

    // The parameter and data-store set the next pieces belong to; with
    // in_drop they are converted and checked but not handed on.
    void OnNewPushedParam(const PushedParamCoord& in_coord, const ParameterSets& in_sets, bool in_drop);
    // One SQLPutData piece for the announced parameter.
    void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    bool HasCurrentParameter() const { return m_context.has_value(); }
    const PushedParamCoord& GetCurrentCoord() const;
    int32_t GetState() const { return m_state; }
    // The announced parameter still waits for its first piece.
    bool IsInInitialState() const;
    // A piecewise conversion has received data (states 1, 4, 7).
    bool HasReceivedPieces() const { return m_state == 1 || m_state == 4 || m_state == 7; }
    // The parameter's push source, made from its IPD record on first use.
    PushParamSource* GetOrCreatePushSource(uint16_t in_paramNum);

    // How much of the converted value a parameter takes: characters of its
    // SQL encoding for a character type, else bytes. Not the length times the
    // code-unit size: ODBC's column size of a character type counts
    // characters, so a UTF-8 VARCHAR(10) takes ten characters of any width
    // (ParamValueConverter::GetLengthLimit), in pieces as whole.
    struct LengthLimit {
        // The largest unsigned 64-bit value for no limit.
        uint64_t Max;
        // The encoding whose characters count; ENC_INVALID counts bytes.
        Support::EncodingType Characters;
    };
    // The parameter's limit (ParamValueConverter::GetLengthLimit), the same
    // whether its value comes whole or in pieces.
    static LengthLimit GetMaxBytesAfterConversionForPushedParam(
        const DSI::IParameterSource& in_source, DSI::IConnection& in_connection);
    // A parameter's pieces have ended: 22018 when they cut its last character.
    void OnPiecesComplete();
    // The driver's chunk size, or the default when that cannot progress.
    static uint32_t GetChunkSize(uint32_t in_minimum);

private:
    PushedParamConverter(const PushedParamConverter&) = delete;
    PushedParamConverter& operator=(const PushedParamConverter&) = delete;

    // The parameter now receiving pieces.
    struct Context {
        PushParamSource* Source;
        PushedParamCoord m_coord;
        // Convert and check the pieces but do not hand them on.
        bool Drop;

        void Hand(ConversionTarget& io_target, Support::SqlData* in_value) const;
        [[noreturn]] void ThrowPieceError(Support::DiagState in_state, const char* in_key) const;
        // 22001 "StrRightTruncErr" (shared-code component).
        [[noreturn]] void ThrowTruncated() const;
    };

    // The common head of the three piecewise converters: the value they fill
    // and what has been converted so far against the parameter's limit.
    class StreamingConverter {
    public:
        StreamingConverter(const Context& in_context, Support::SqlData* in_targetValue,
                           const LengthLimit& in_limit);
        void ResetConvertedBytes()
        {
            m_convertedBytes = 0;
            m_characters.Reset();
        }

    protected:
        // The length rules of a piece; false when it was NULL (handed on as such).
        bool CheckAndCanonicalizeLengthIndicator(const void* in_data, SQLLEN& io_length,
                                                 Support::EncodingType in_encoding,
                                                 ConversionTarget& io_target);
        // Counts a converted piece; 22001 once the value passes the limit.
        void AddConvertedBytes(const void* in_data, uint64_t in_count);

        const Context* m_context;
        Support::SqlData* m_targetValue;
        LengthLimit m_limit;
        uint64_t m_convertedBytes;
        Support::CharacterCounter m_characters;
    };

    // Bytes that need no conversion, copied chunk by chunk.
    class StreamingCopier : public StreamingConverter {
    public:
        StreamingCopier(const Context& in_context, Support::SqlData* in_targetValue,
                        const LengthLimit& in_limit, Support::EncodingType in_encoding);
        void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    private:
        // Finds the terminator of SQL_NTS pieces.
        Support::EncodingType m_encoding;
    };

    // Hex text pieces into a binary parameter, part by part.
    class StringToBinaryConverter : public StreamingConverter {
    public:
        StringToBinaryConverter(const Context& in_context, Support::SqlData* in_targetValue,
                                const LengthLimit& in_limit, Support::SqlCData* in_cData,
                                ParamValueConverter* in_valueConverter,
                                Support::EncodingType in_cEncoding, uint8_t in_textBytesPerOutputByte);
        void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    private:
        Support::SqlCData* m_cData;
        ParamValueConverter* m_valueConverter;
        Support::EncodingType m_cEncoding;
        uint8_t m_textBytesPerOutputByte;
    };

    // Text pieces between two encodings through a stream converter.
    class StreamingStringConverter : public StreamingConverter {
    public:
        StreamingStringConverter(const Context& in_context, Support::SqlData* in_targetValue,
                                 const LengthLimit& in_limit, Support::EncodingType in_sourceEncoding,
                                 Support::EncodingType in_targetEncoding,
                                 Support::IWStreamConverter* in_streamConverter);
        void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);
        // "FlushFailed" when the stream converter still holds output.
        void OnConversionComplete();
        void ReInitialize();
        // The bytes of a character that the last piece cut, still waiting.
        bool HasCarry() const { return m_carryLength != 0; }

    private:
        // Converts whole characters and hands them on.
        void ConvertWhole(const void* in_data, uint32_t in_length, ConversionTarget& io_target);

        Support::EncodingType m_sourceEncoding;
        Support::EncodingType m_targetEncoding;
        Support::IWStreamConverter* m_streamConverter;  // borrowed from the map
        // The end of a piece that does not complete a character (a part of a
        // code unit, a high surrogate without its pair): the converter would
        // take it for a broken character, so it waits for the next piece.
        unsigned char m_carry[8];
        uint32_t m_carryLength;
    };

    // A value converted whole from its one piece.
    class SinglePieceConverter {
    public:
        SinglePieceConverter(const Context& in_context, Support::SqlCData* in_cData,
                             Support::SqlData* in_targetValue, ParamValueConverter* in_valueConverter);
        void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    protected:
        // Converts the piece into the target value without handing it on.
        void Convert(const void* in_data, SQLLEN in_length);

        const Context* m_context;
        Support::SqlCData* m_cData;
        Support::SqlData* m_targetValue;
        ParamValueConverter* m_valueConverter;
    };

    // A single piece into a character or binary parameter, checked against its maximum.
    class BoundedSinglePieceConverter : public SinglePieceConverter {
    public:
        BoundedSinglePieceConverter(const Context& in_context, Support::SqlCData* in_cData,
                                    Support::SqlData* in_targetValue,
                                    ParamValueConverter* in_valueConverter,
                                    const LengthLimit& in_limit);
        void PutData(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    private:
        LengthLimit m_limit;
    };

    void SetUpConverter(AppDescriptor& in_apd);
    void Clear();
    // Gives the C data back to the pool and deletes the sources and stream
    // converters; their slots stay, empty.
    void ReleaseParameterLists();
    Support::SqlCData* CreateOrReuseCData(uint16_t in_paramNum, AppDescriptor& in_apd);
    Support::IWStreamConverter* GetStreamConverter(Support::EncodingType in_source,
                                                   Support::EncodingType in_target);
    void PutStreamingPiece(const void* in_data, SQLLEN in_length, ConversionTarget& io_target);

    QueryExecutorStatement& m_statement;
    Support::SqlCDataPool& m_pool;
    Support::TypeConversionInfo& m_typeInfo;
    std::map<std::pair<Support::EncodingType, Support::EncodingType>, Support::IWStreamConverter*>
        m_streamConverters;  // owned
    std::vector<Support::SqlCData*> m_cData;         // owned, from the pool
    ParamValueConverter m_valueConverter;
    std::vector<PushParamSource*> m_pushSources;     // owned

    std::optional<Context> m_context;
    // At most one converter is set up: the announced parameter's.
    std::optional<StreamingCopier> m_copier;
    std::optional<StringToBinaryConverter> m_stringToBinary;
    std::optional<StreamingStringConverter> m_stringConverter;
    std::optional<SinglePieceConverter> m_singlePiece;
    std::optional<BoundedSinglePieceConverter> m_boundedSinglePiece;
    // 0 to 12: the active converter and what it has received.
    int32_t m_state;
};

}  // namespace ODBC
}  // namespace Talvik
