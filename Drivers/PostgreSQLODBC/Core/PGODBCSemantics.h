// PGODBCSemantics: the driver's hooks into the ODBC layer: catalog functions
// are not narrowed to the current catalog for a null catalog name, a long
// binary parameter has no known length, and a parameter of a SQL type the
// service has no type for is refused when it is bound.
#pragma once

#include "DSODBCSemantics.h"

namespace Talvik {
namespace PostgreSQLODBC {

class PGODBCSemantics : public DriverSupport::DSODBCSemantics {
public:
    PGODBCSemantics() {}
    ~PGODBCSemantics() override {}

    // The NULL string.
    Support::talvik_wstring GetFilterForNullCatalog(DSI::DSIMetadataTableID in_tableId,
                                                    DSI::IStatement& in_statement) override;
    // False only for long varbinary.
    bool IsLengthKnown(const Support::SqlTypeMetadata& in_metadata) override;
    // HYC00 for the interval SQL types: no value of theirs can be sent.
    void SqlBindParameterPreHook(DSI::IStatement& in_statement, uint16_t& io_paramNumber,
                                 int16_t& io_inputOutputType, int16_t& io_cType,
                                 int16_t& io_sqlType, unsigned long& io_columnSize,
                                 int16_t& io_decimalDigits, void*& io_value,
                                 long& io_bufferLength, long*& io_lengthOrIndicator) override;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
