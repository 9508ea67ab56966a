// The driver's character-backed values: dates, timestamps, doubles and exact
// numerics kept as the server's text and parsed only when the typed value is
// read.
#pragma once

#include "DSCharBaseDataType.h"
#include "PGOConverterUtilities.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTimestamp.h"

namespace Talvik {
namespace PostgreSQLODBC {

// "YYYY-MM-DD", with " BC" for a negative year; 1900-01-01 before any text.
class PGOCharDateType : public DriverSupport::DSCharValueHolder<Support::TDWDate> {
public:
    explicit PGOCharDateType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// "YYYY-MM-DD HH:MM:SS", ".ffffff" when there is a fraction, " BC" for a
// negative year.
class PGOCharTimestampType : public DriverSupport::DSCharValueHolder<Support::TDWTimestamp> {
public:
    explicit PGOCharTimestampType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

class PGOCharDoubleType : public DriverSupport::DSCharDoubleType {
public:
    explicit PGOCharDoubleType(Support::SqlTypeMetadata* in_metadata)
        : DriverSupport::DSCharDoubleType(in_metadata)
    {
    }

protected:
    void ParseValue() override;
};

// Money columns (data source type 790) are read through the money parser.
class PGOCharExactNumericType : public DriverSupport::DSCharExactNumericType {
public:
    explicit PGOCharExactNumericType(Support::SqlTypeMetadata* in_metadata)
        : DriverSupport::DSCharExactNumericType(in_metadata)
    {
    }

protected:
    void ParseValue() override;
};

}  // namespace PostgreSQLODBC
}  // namespace Talvik
