// The maker of SqlCTypeMetadata with the standard defaults of each C type.
#pragma once

#include <atomic>
#include <cstdint>

#include "AutoPtr.h"
#include "EncodingType.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

namespace Talvik {
namespace Support {

class SqlCDataTypeUtilities;

// A subclass adds data-store specific C types (codes 16384 and above) through
// the three hooks. The factory owns nothing; what it makes belongs to the
// caller. Creating metadata only reads its fields.
class SqlCTypeMetadataFactory {
public:
    // The C char encoding is talvik_wstring::s_appCharEncoding at this moment;
    // without utilities the process-wide ones are used at every call.
    SqlCTypeMetadataFactory();
    explicit SqlCTypeMetadataFactory(SqlCDataTypeUtilities* in_utilities);
    virtual ~SqlCTypeMetadataFactory();

    // True only for a code above 16383 that the utilities call a supported
    // custom type.
    virtual bool ShouldCallCreateNewCustomSqlCTypeMetadata(int16_t in_sqlCType) const;
    // False: not handled.
    virtual bool ResetCustomTypeDefaults(SqlCTypeMetadata* io_metadata);
    // The base throws InvalidOperationException.
    virtual AutoPtr<SqlCTypeMetadata> CreateNewCustomSqlCTypeMetadata(int16_t in_sqlCType);

    // A new metadata with the defaults of the C type; a code outside the
    // tables throws "InvalidArgumentParam".
    AutoPtr<SqlCTypeMetadata> CreateNewSqlCTypeMetadata(int16_t in_sqlCType);
    // Clears the family flags and puts the custom or standard defaults back;
    // leaves the C type, the default markers and the octet length alone.
    void ResetTypeDefaults(SqlCTypeMetadata* io_metadata);
    void SetupStandardTypeDefaults(SqlCTypeMetadata& io_metadata);
    // The size of a standard fixed-size C type (its TDW type), 0 for a C type
    // of variable size or one outside the tables.
    static int32_t GetStandardFixedCapacity(TDWType in_tdwType);

    // Set once a connection first hands the factory out (under its lock),
    // while statements of the connection may already read it.
    void SetCCharEncoding(EncodingType in_encoding)
    {
        m_cCharEncoding.store(in_encoding, std::memory_order_relaxed);
    }
    EncodingType GetCCharEncoding() const
    {
        return m_cCharEncoding.load(std::memory_order_relaxed);
    }
    void SetSqlCDataTypeUtilities(SqlCDataTypeUtilities* in_utilities)
    {
        m_sqlCDataTypeUtilities = in_utilities;
    }
    SqlCDataTypeUtilities* GetSqlCDataTypeUtilities() const { return m_sqlCDataTypeUtilities; }

private:
    void SetupIntervalMetadata(SqlCTypeMetadata& io_metadata, TDWType in_type);
    void SetupIntervalSecondsMetadata(SqlCTypeMetadata& io_metadata, TDWType in_type);
    SqlCDataTypeUtilities& GetUtilities() const;

    std::atomic<EncodingType> m_cCharEncoding;
    SqlCDataTypeUtilities* m_sqlCDataTypeUtilities;
};

}  // namespace Support
}  // namespace Talvik
