// UtilityFactory: the one place where the value model's service objects are
// made. A driver that needs other converters or value holders hands out a
// subclass that overrides the matching operations.
#pragma once

#include "AutoPtr.h"
#include "EncodingType.h"

namespace Talvik {
namespace DSI {
class IConnection;
}

namespace Support {

class IConversionFlagsSource;
class SqlConverterFactory;
class SqlCDataPool;
class SqlCDataTypeUtilities;
class SqlCTypeMetadataFactory;
class SqlDataFactory;
class SqlDataTypeUtilities;
class SqlTypeMetadataFactory;
class TypeConversionInfo;

// Lives only while its products are made; the products belong to the caller
// and outlive it. No lock.
class UtilityFactory {
public:
    UtilityFactory() : m_connection(nullptr) {}
    virtual ~UtilityFactory();

    UtilityFactory(const UtilityFactory&) = delete;
    UtilityFactory& operator=(const UtilityFactory&) = delete;

    // A plain SqlConverterFactory with its three conversion tables; a driver
    // with converters of its own overrides it.
    virtual AutoPtr<SqlConverterFactory> CreateSqlConverterFactory();
    virtual AutoPtr<SqlDataFactory> CreateSqlDataFactory();
    virtual AutoPtr<SqlDataTypeUtilities> CreateSqlDataTypeUtilities();
    // The two-encoding form with the database encodings of talvik_wstring as
    // they are at the call (a subclass that overrides that form changes both).
    virtual AutoPtr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory();
    // No conversion-flags source; the caller associates one.
    virtual AutoPtr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory(
        EncodingType in_sqlCharEncoding, EncodingType in_sqlWCharEncoding);
    virtual AutoPtr<SqlCDataTypeUtilities> CreateSqlCDataTypeUtilities();
    // C char encoding talvik_wstring::s_appCharEncoding at the call, no utilities.
    virtual AutoPtr<SqlCTypeMetadataFactory> CreateSqlCTypeMetadataFactory();

    // The connection the products are made for (borrowed; null for the
    // process-wide products). The base never uses it.
    void AssociateConnection(DSI::IConnection& in_connection) { m_connection = &in_connection; }
    DSI::IConnection* GetAssociatedConnection() const { return m_connection; }

private:
    DSI::IConnection* m_connection;
};

// The six products of one utility factory and, for a connection, its
// type-conversion information and C value pool. Members are destroyed in
// reverse order, so the pool and the information go before what they borrow.
struct ValueModelServices {
    AutoPtr<SqlConverterFactory> m_sqlConverterFactory;
    AutoPtr<SqlDataFactory> m_sqlDataFactory;
    AutoPtr<SqlDataTypeUtilities> m_sqlDataTypeUtilities;
    AutoPtr<SqlTypeMetadataFactory> m_sqlTypeMetadataFactory;
    AutoPtr<SqlCDataTypeUtilities> m_sqlCDataTypeUtilities;
    AutoPtr<SqlCTypeMetadataFactory> m_sqlCTypeMetadataFactory;
    AutoPtr<TypeConversionInfo> m_typeConversionInfo;
    AutoPtr<SqlCDataPool> m_sqlCDataPool;

    ValueModelServices();
    ValueModelServices(ValueModelServices&&) noexcept;
    ValueModelServices& operator=(ValueModelServices&&) noexcept;
    ~ValueModelServices();
};

// Start-up, once per process under the start-up lock, after the four
// process-wide encodings of talvik_wstring are set: makes all six products
// (the driver becomes the flags source of the converter and SQL metadata
// factories), then installs them as the process-wide instances, makes the
// process-wide C value pool if there is none, and deletes the utility factory.
// When a product cannot be made nothing is installed. A null factory or
// product stops the process.
void InstallProcessWideValueModel(AutoPtr<UtilityFactory> in_utilityFactory,
                                  IConversionFlagsSource& in_driverFlags);

// Shut-down: deletes the process-wide instances in the order C type
// utilities, C metadata factory, converter factory, data factory, SQL type
// utilities, SQL metadata factory, and then the process-wide pool.
void DeleteProcessWideValueModel();

// Per data-store connection: associates the connection with the utility
// factory, makes the connection's own six products (the connection as flags
// source; the C metadata factory with talvik_wstring::s_appCharEncoding and,
// when it has none, the connection's C type utilities), its type-conversion
// information over its own utilities and converter factory (associated with
// that factory) and its C value pool, then deletes the utility factory.
ValueModelServices CreateConnectionValueModel(AutoPtr<UtilityFactory> in_utilityFactory,
                                              DSI::IConnection& in_connection,
                                              IConversionFlagsSource& in_connectionFlags);

}  // namespace Support
}  // namespace Talvik
