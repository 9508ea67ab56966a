// DescriptorRecord: the base of the application records and of the
// implementation parameter records, with the rules by which SQL_DESC_TYPE,
// SQL_DESC_CONCISE_TYPE and SQL_DESC_DATETIME_INTERVAL_CODE set one another.
#pragma once

#include <cstdint>

namespace Talvik {
namespace Support {
class SqlCDataTypeUtilities;
class SqlDataTypeUtilities;
class TypeMetadata;
}  // namespace Support
namespace DSI {
class IConnection;
}  // namespace DSI

namespace ODBC {

class DescriptorRecord {
public:
    // Borrows the connection and both of its data-type utilities.
    DescriptorRecord(DSI::IConnection& in_connection, int16_t in_type, int16_t in_intervalCode);
    virtual ~DescriptorRecord();

    // Whether the kind accepts the type as a concise type of its own family.
    virtual bool IsLegalGeneralType(int16_t in_type) const = 0;
    // Checks and stores the concise type, then the type and code; true when
    // the concise type changed.
    virtual bool SetConciseType(int16_t in_conciseType) = 0;

    bool IsLegalType(int16_t in_type, int16_t in_conciseType) const;
    bool IsLegalConciseType(int16_t in_conciseType) const;
    // HY021 (or HY104 for a bad precision or scale of the metadata) when the
    // type fields and the metadata do not agree; changes nothing.
    void CheckConsistency(int16_t in_conciseType, const Support::TypeMetadata* in_metadata) const;
    // The type and code that the concise type implies.
    void SetTypeAndIntervalCode(int16_t in_conciseType);
    // SQL_DATETIME and SQL_INTERVAL take the concise type from the current
    // code; a failure leaves type and code as they were.
    void SetType(int16_t in_type);

    int16_t GetType() const { return m_type; }
    int16_t GetDatetimeIntervalCode() const { return m_datetimeIntervalCode; }
    void SetDatetimeIntervalCode(int16_t in_code) { m_datetimeIntervalCode = in_code; }
    DSI::IConnection& GetConnection() const { return *m_connection; }

protected:
    DescriptorRecord(const DescriptorRecord&) = default;
    DescriptorRecord& operator=(const DescriptorRecord&) = default;

    int16_t m_type;
    int16_t m_datetimeIntervalCode;
    DSI::IConnection* m_connection;
    Support::SqlDataTypeUtilities* m_sqlTypeUtilities;
    Support::SqlCDataTypeUtilities* m_cTypeUtilities;
};

}  // namespace ODBC
}  // namespace Talvik
