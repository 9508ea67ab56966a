// Piecewise output of character and binary values: the multipart converter
// and the base of the strategies that write one piece of a value per call.
#pragma once

#include <sqltypes.h>

#include <cstdint>

#include "AutoPtr.h"
#include "OutputDataConverter.h"
#include "OutputDataSourceAdaptor.h"
#include "TalvikAssert.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

namespace Talvik {
namespace DSI {
class ODBCSemantics;
}  // namespace DSI

namespace ODBC {

// The driver's semantics, or the defaults when no driver is loaded.
DSI::ODBCSemantics& DriverSemantics();

class OutputDataMultipartConverter;

class OutputDataMultipartStrategy {
public:
    virtual ~OutputDataMultipartStrategy();

    // Writes the next piece into the target (its data pointer plus its data
    // offset, up to its buffer length), the indicator (0) and the length;
    // true when data of the value remains after this piece.
    virtual bool Convert(SQLLEN* out_length, SQLLEN* out_indicator) = 0;

    // Before the first piece of a new value (after the adaptor's reset).
    void ReInitialize()
    {
        m_position = 0;
        m_hasMoreData = true;
        if (m_needsChildReInitialize)
            ChildReInitialize();
    }

    void SetTarget(Support::SqlCData* in_target) { m_target = in_target; }
    Support::SqlCData* GetTarget() const { return m_target; }
    int16_t GetCType() const { return m_cType; }
    bool HasMoreData() const { return m_hasMoreData; }
    uint64_t GetPosition() const { return m_position; }
    bool GetComputeFullLength() const { return m_computeFullLength; }
    void SetComputeFullLength(bool in_compute) { m_computeFullLength = in_compute; }

protected:
    OutputDataMultipartStrategy(OutputDataMultipartConverter* in_owner, int16_t in_cType,
                                bool in_computeFullLength, bool in_needsChildReInitialize);

    virtual void ChildReInitialize() {}

    // The target's capacity: its buffer length, clamped to 0 .. 2^31-1.
    int32_t TargetCapacity() const
    {
        TALVIK_ASSERT(m_target);
        return ClampCapacity(static_cast<int64_t>(m_target->GetMetadata()->GetOctetLength()));
    }
    unsigned char* TargetPointer() const
    {
        return static_cast<unsigned char*>(m_target->GetValuePointer());
    }
    // The first retrieval of a NULL marks the target NULL and gives true; a
    // NULL after it is "InvalidSrcData".
    bool HandleNull(SQLLEN* out_indicator);

    OutputDataMultipartConverter* m_owner;
    OutputDataSourceAdaptor* m_adaptor;
    Support::SqlCData* m_target;
    int16_t m_cType;
    uint64_t m_position;
    bool m_hasMoreData;
    bool m_needsChildReInitialize;
    bool m_computeFullLength;
};

class OutputDataMultipartConverter : public OutputDataConverter {
public:
    OutputDataMultipartConverter(DSI::IConnection& in_connection,
                                 Support::AutoPtr<OutputDataSourceAdaptor> in_adaptor,
                                 DiagManager* in_diagManager, uint16_t in_column,
                                 bool in_computeFullLength);
    ~OutputDataMultipartConverter() override;

    // A result column (1-based); a bound column reads ahead to report full
    // lengths when the driver's semantics allow it, SQLGetData never does.
    static Support::AutoPtr<OutputDataMultipartConverter> MakeNewResultSetMultipartConverter(
        DSI::IConnection& in_connection, DiagManager* in_diagManager, uint16_t in_column,
        DSI::IResult* in_result, bool in_isBoundColumn);
    static Support::AutoPtr<OutputDataMultipartConverter> MakeNewOutputParameterMultipartConverter(
        DSI::IConnection& in_connection, DiagManager* in_diagManager, uint16_t in_parameter,
        Support::SqlData* in_data);

    // Whether the SQL type and the C type are both character or binary types.
    static bool RequiresMultipartConverter(DSI::IConnection& in_connection, int16_t in_sqlType,
                                           int16_t in_cType);

    // Replaces the strategy with the one for the C type (SQL_C_DEFAULT
    // resolved by the caller).
    void InitializeStrategy(int16_t in_cType);
    OutputDataMultipartStrategy* GetStrategy() const { return m_strategy.Get(); }

    // Whether the source text is already in the target's encoding.
    static bool CanCopy(OutputDataSourceAdaptor& in_adaptor, int16_t in_cType,
                        DSI::IConnection& in_connection);
    // The byte-copying strategy for the C type's code unit width.
    static Support::AutoPtr<OutputDataMultipartStrategy> CreateNewOutputDataCopyStrategy(
        OutputDataMultipartConverter* in_owner, OutputDataSourceAdaptor& in_adaptor,
        int16_t in_cType, bool in_computeFullLength);

private:
    Support::AutoPtr<OutputDataMultipartStrategy> m_strategy;
    bool m_computeFullLength;
};

}  // namespace ODBC
}  // namespace Talvik
