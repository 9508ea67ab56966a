// The maker of SqlTypeMetadata: the standard defaults of every SQL type,
// resets to another type's defaults and signedness changes.
#pragma once

#include <cstdint>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Talvik {
namespace Support {

class IConversionFlagsSource;
class SqlDataTypeUtilities;

// A driver widens the factory through the four virtual hooks. It keeps no
// record of what it made; each metadata links back, so the factory must
// outlive its metadata.
class SqlTypeMetadataFactory {
public:
    // Without encodings the factory takes the current database encodings of
    // talvik_wstring; without utilities it uses the process-wide ones.
    SqlTypeMetadataFactory();
    SqlTypeMetadataFactory(EncodingType in_charEncoding, EncodingType in_wcharEncoding);
    explicit SqlTypeMetadataFactory(SqlDataTypeUtilities* in_utilities);
    SqlTypeMetadataFactory(SqlDataTypeUtilities* in_utilities, EncodingType in_charEncoding,
                           EncodingType in_wcharEncoding);
    virtual ~SqlTypeMetadataFactory();

    // Hooks; the base answers null, false, false, and true for SQL_TINYINT only.
    virtual SqlTypeMetadata* CreateNewCustomSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                            TDWBufferOwnership in_ownership);
    virtual bool SetCustomTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
    virtual bool SetCustomTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);
    virtual bool GetStandardSignednessDefaults(int16_t in_sqlType);

    // A new metadata with the defaults of the type, owned by the caller.
    // A code the factory does not know throws "SQLTypeNotSupported".
    SqlTypeMetadata* CreateNewSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                              TDWBufferOwnership in_ownership);

    // Resets a metadata to a type's defaults, keeping some of its values
    // (which go through the checks again and may throw).
    void SetTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);
    void SetStandardTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata);

    // Changes the signedness (nothing when it is already the asked one).
    void SetTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);
    void SetStandardTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned);

    // Fills every field with the standard defaults of the type.
    void SetupStandardMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType,
                               bool in_isUnsigned, TDWBufferOwnership in_ownership);

    void SetSqlCharEncoding(EncodingType in_encoding) { m_sqlCharEncoding = in_encoding; }
    EncodingType GetSqlCharEncoding() const { return m_sqlCharEncoding; }
    void SetSqlWCharEncoding(EncodingType in_encoding) { m_sqlWCharEncoding = in_encoding; }
    EncodingType GetSqlWCharEncoding() const { return m_sqlWCharEncoding; }

    // Borrowed; null stands for the process-wide utilities.
    void SetSqlDataTypeUtilities(SqlDataTypeUtilities* in_utilities) { m_utilities = in_utilities; }
    SqlDataTypeUtilities* GetSqlDataTypeUtilities() const { return m_utilities; }

    // Borrowed; handed out by SqlTypeMetadata::GetConversionFlagsSource.
    void AssociateConversionFlagsSource(IConversionFlagsSource* in_source) { m_flagsSource = in_source; }
    IConversionFlagsSource* GetConversionFlagsSource() const { return m_flagsSource; }

private:
    void SetupDecimalNumericMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType);
    void SetupDoubleFloatMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType);
    void SetupNoSecondIntervalMetadata(SqlTypeMetadata& io_metadata, TDWType in_type);
    void SetupSecondIntervalMetadata(SqlTypeMetadata& io_metadata, TDWType in_type);

    SqlDataTypeUtilities& GetUtilities() const;
    [[noreturn]] void ThrowTypeNotSupported(int16_t in_sqlType) const;

    SqlDataTypeUtilities* m_utilities;
    EncodingType m_sqlCharEncoding;
    EncodingType m_sqlWCharEncoding;
    IConversionFlagsSource* m_flagsSource;
};

}  // namespace Support
}  // namespace Talvik
