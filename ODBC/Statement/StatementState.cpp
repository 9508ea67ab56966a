/*
 * Carries out the ODBC statement calls shared by the state classes and refuses those a state has
 * to take over itself. Statement text goes through InternalPrepare, which builds a query manager,
 * and InternalExecute, which runs it and lets CompleteExecution refill the IRD; the describing
 * calls then read their answers from that descriptor. Catalog functions reach the same point with
 * a manager built around a metadata result. The methods work on the shared Statement and enter a
 * descriptor's critical section before using its records. No method here builds a new state: they
 * return null for no change, and the choice of the next state is left to their callers.
 */
#include "StatementState.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>
#include <new>

#include "AppDescriptor.h"
#include "AppDescriptorRecord.h"
#include "AttributeData.h"
#include "CatalogFunctionInfo.h"
#include "CatalogFunctionUtilities.h"
#include "CatalogQueryManager.h"
#include "Connection.h"
#include "DSIDriverSingleton.h"
#include "DescFieldType.h"
#include "DescriptorHelper.h"
#include "Driver.h"
#include "ErrorException.h"
#include "GeneralError.h"
#include "IColumns.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IDriver.h"
#include "ILogger.h"
#include "IResult.h"
#include "IStatement.h"
#include "ImplParamDescriptor.h"
#include "ImplParamDescriptorRecord.h"
#include "ImplRowDescriptor.h"
#include "ODBCInternalException.h"
#include "ODBCSemantics.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "QueryManager.h"
#include "SQLQueryManager.h"
#include "Statement.h"
#include "StatementAttributes.h"
#include "TalvikAbort.h"
#include "TalvikNumberCast.h"
#include "TalvikWStringHelper.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "trace.h"
#include "TalvikThrow.h"

namespace Talvik {
namespace ODBC {

using Support::CriticalSectionLock;
using Support::ErrorException;
using Support::talvik_wstring;

namespace {

const char* const FILE_NAME = "Statement/StatementState.cpp";
const char* const NS = "Talvik::ODBC";
const char* const CLS = "StatementState";

// Data-store driver properties read here.
const DSI::DSIDriverPropertyKey NATIVE_SQL_REWRITE_PROPERTY = 10;
const DSI::DSIDriverPropertyKey APPROXIMATE_PRECISION_AS_SIZE_PROPERTY = 30;
const DSI::DSIDriverPropertyKey LOG_PREPARED_TEXT_PROPERTY = 40;

// The largest value an SQLSMALLINT can hold.
const SQLSMALLINT MAX_REPORTED_STRING_LENGTH = 32767;

// The longest statement text whose buffer a statement keeps for the next.
const int32_t KEPT_TEXT_UNITS = 4096;

// Gives in_default when there is no driver object or the property has no value. A signed property
// is cast, so -1 would come back as 4294967295; a property of another type is read as an unsigned
// 32-bit number.
uint32_t DriverProperty(DSI::DSIDriverPropertyKey in_key, uint32_t in_default)
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    Support::AttributeData* value = driver ? driver->GetProperty(in_key) : nullptr;
    if (!value)
        return in_default;
    return value->GetType() == Support::ATTR_INT32 ? static_cast<uint32_t>(value->GetInt32Value())
                                                   : value->GetUInt32Value();
}

// The interval types with a seconds part. For these SQLBindParameter stores the decimal digits as
// the precision of the fractional seconds.
bool IsSecondsIntervalType(int16_t in_type)
{
    return in_type == SQL_INTERVAL_SECOND || in_type == SQL_INTERVAL_DAY_TO_SECOND ||
           in_type == SQL_INTERVAL_HOUR_TO_SECOND || in_type == SQL_INTERVAL_MINUTE_TO_SECOND;
}

// T has to have the width of the field, because GetField writes through an untyped pointer: a
// 32-bit field read as int16_t would write past value. No diagnostics manager is passed, and value
// starts at 0 in case nothing is written.
template <typename T>
T ReadField(const Descriptor& in_descriptor, uint16_t in_record, int16_t in_field)
{
    T value = 0;
    in_descriptor.GetField(nullptr, in_record, in_field, &value, 0, nullptr, false);
    return value;
}

int16_t GetInt16Field(const Descriptor& in_descriptor, uint16_t in_record, int16_t in_field)
{
    return ReadField<int16_t>(in_descriptor, in_record, in_field);
}

// Before each state object: the statement whose spare block holds it, or
// null for one of the heap's.
struct alignas(std::max_align_t) StateBlockHeader {
    // Read by operator delete to decide where the block goes back to, so it has to be written
    // before the object is built.
    Statement* owner;
};
// The header is aligned for std::max_align_t, which makes its size a multiple of that alignment,
// so the object behind it is aligned as well as the block is. With 16-byte alignment a bare 8-byte
// pointer would put the object at offset 8.
const std::size_t STATE_HEADER_SIZE = sizeof(StateBlockHeader);

// Writes the header and returns the address just behind it, where the state object is built.
// operator delete steps back by the same size, so the two have to change together.
void* PlaceState(void* in_block, Statement* in_owner)
{
    new (in_block) StateBlockHeader{in_owner};
    return static_cast<unsigned char*>(in_block) + STATE_HEADER_SIZE;
}

}  // namespace

// Puts a state object in one of the statement's spare blocks, so that frequent state changes need
// not go to the heap. The block is marked with its owner even when it comes fresh from the heap,
// which lets operator delete offer it to the statement later.
void* StatementState::operator new(std::size_t in_size, Statement* in_owner)
{
    // The unqualified call is this class's one-argument form, which writes a header with a null
    // owner. The global operator new would give storage without a header, and operator delete
    // would then read in front of the block.
    if (!in_owner || in_size > Statement::StateBlocks::BLOCK_SIZE - STATE_HEADER_SIZE)
        return operator new(in_size);
    // With no spare block to take, a new one is made at the full BLOCK_SIZE and not at in_size,
    // because once given back it has to hold any state that passes the size test above.
    void* block = in_owner->m_stateBlocks.Take();
    if (!block)
        block = ::operator new(Statement::StateBlocks::BLOCK_SIZE);
    return PlaceState(block, in_owner);
}

// Adds room for the header to the request, so that operator delete finds one in front of heap
// objects too.
void* StatementState::operator new(std::size_t in_size)
{
    return PlaceState(::operator new(STATE_HEADER_SIZE + in_size), nullptr);
}

// Steps back to the header and offers the block to its owner; a block without an owner, or one the
// owner does not take, goes to the heap. The owner is used here, so a statement must outlive the
// state objects built in its blocks.
void StatementState::operator delete(void* in_object)
{
    // Stepping back from null would give a bad non-null address, so null has to be sorted out
    // first.
    if (!in_object)
        return;
    void* block = static_cast<unsigned char*>(in_object) - STATE_HEADER_SIZE;
    Statement* owner = static_cast<StateBlockHeader*>(block)->owner;
    if (!owner || !owner->m_stateBlocks.Give(block))
        ::operator delete(block);
}

// The counterpart of the operator new that takes a Statement. The language calls it when the
// constructor of a state built that way throws.
void StatementState::operator delete(void* in_object, Statement*) { operator delete(in_object); }

// Throws in all cases. Callers rely on that and write no return after it, even in functions that
// have a result.
void StatementState::Refuse(Support::DiagState in_state, const char* in_key)
{
    TALVIK_THROW(ErrorException(in_state, Support::ODBC_ERROR, talvik_wstring(in_key), -1, -1));
}

void StatementState::LogEntrance(const char* in_class, const char* in_function) const
{
    // Inside an operation its frame has looked at the level already.
    if (0 == m_statement->EntranceLinesTraced())
        return;
    TALVIK_LOG_FUNCTION_ENTRANCE(m_statement->GetLog(), FILE_NAME, NS, in_class, in_function);
}

// A descriptor may share the statement's own critical section, which is then held already, and in
// that case io_lock stays empty and releases nothing. Otherwise the section stays entered for as
// long as the caller keeps io_lock.
void StatementState::EnterDescriptorSection(std::optional<CriticalSectionLock>& io_lock,
                                            Support::CriticalSection& io_section,
                                            Statement& in_statement)
{
    if (&io_section != &in_statement.GetCriticalSection())
        io_lock.emplace(io_section);
}

void StatementState::ThrowFunctionSequenceError()
{
    Refuse(Support::DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

void StatementState::ThrowInvalidCursorState()
{
    Refuse(Support::DIAG_INVALID_CURSOR_STATE, "InvalidCursorState");
}

// Has to run inside a catch block, since the exception is not passed along but picked up as the
// current one.
void StatementState::PostCurrentException(const char* in_class, const char* in_function,
                                          int in_outOfMemoryState)
{
    PostCurrentExceptionTo(m_statement->GetDiagManager(), m_statement->GetLog(), FILE_NAME, NS,
                           in_class, in_function, in_outOfMemoryState);
}

// A buffer binds the column, a null buffer unbinds it. On failure inside the locked part the
// column ends up unbound even if an earlier call had bound it, and the exception goes on to the
// caller.
void StatementState::SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_value,
                                SQLLEN in_bufferLength, SQLLEN* in_indicator)
{
    LogEntrance(CLS, "SQLBindCol");
    // Column 0 is the bookmark column in ODBC.
    if (in_column == 0)
        Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "BookmarkColumnNotSupported");
    DSI::IConnection* dsiConnection = m_statement->GetConnection()->GetDSIConnection();
    // The C type matters just for a real binding; a call that unbinds may pass any type.
    if (in_value && !dsiConnection->GetTypeConversionInfo()->IsSupportedCType(in_cType))
        Refuse(Support::DIAG_OPTL_FEAT_NOT_IMPLD, "SqlCTypeNotSupported");
    AppDescriptor* ard = m_statement->GetARD();
    if (!ard)
        TALVIK_ABORT("Assertion Failed: %s", "desc");
    CriticalSectionLock lock(ard->GetCriticalSection());
    try {
        Support::AttributeData* maxColumns =
            m_statement->GetConnection()->GetInfo(SQL_MAX_COLUMNS_IN_SELECT);
        // 0 stands for no limit and is also used when the connection has no value. With a limit of
        // 100, column 100 is accepted and column 101 refused.
        const uint16_t limit = maxColumns ? maxColumns->GetUInt16Value() : 0;
        if (limit != 0 && limit < in_column)
            Refuse(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
        // SQLBindCol has one pointer for both the length and the null indicator, so in_indicator
        // is passed twice.
        if (in_value)
            ard->SqlBindCol(in_column, in_cType, in_bufferLength, in_value, in_indicator,
                            in_indicator);
        else
            ard->DropRecord(in_column);
    } catch (...) {
        // Logging and dropping each have their own handler, so a failure in one does not prevent
        // the other. Both handlers are finished by the time of the final throw, which therefore
        // passes on the original exception.
        try {
            ErrorException::LogCurrentException(m_statement->GetLog(), FILE_NAME, NS, CLS,
                                                "SQLBindCol", __LINE__);
        } catch (...) {
        }
        try {
            ard->DropRecord(in_column);
        } catch (...) {
        }
        throw;
    }
}

// Works in two halves: checks that can refuse the call before a descriptor is touched, then the
// fields of both descriptors under their locks. The APD gets the application's buffer and C type,
// the IPD the SQL type and its sizes.
void StatementState::SQLBindParameter(SQLUSMALLINT in_number, SQLSMALLINT in_ioType,
                                      SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                                      SQLULEN in_columnSize, SQLSMALLINT in_digits,
                                      SQLPOINTER in_value, SQLLEN in_bufferLength,
                                      SQLLEN* in_indicator)
{
    LogEntrance(CLS, "SQLBindParameter");
    DSI::ODBCSemantics& semantics = Driver::GetDriverUnchecked()->GetSemantics();
    DSI::IStatement& dsiStatement = *m_statement->GetDSIStatement();
    // The pre-hook gets these copies, and the rest of the function reads them instead of the
    // arguments. Whatever the hook leaves in them is what gets checked and bound.
    uint16_t number = in_number;
    int16_t ioType = in_ioType;
    int16_t cType = in_cType;
    int16_t sqlType = in_sqlType;
    unsigned long columnSize = in_columnSize;
    int16_t digits = in_digits;
    void* value = in_value;
    long bufferLength = in_bufferLength;
    long* indicator = in_indicator;
    semantics.SqlBindParameterPreHook(dsiStatement, number, ioType, cType, sqlType, columnSize,
                                      digits, value, bufferLength, indicator);

    DSI::IConnection* dsiConnection = m_statement->GetConnection()->GetDSIConnection();
    const Support::TypeConversionInfo& conversions = *dsiConnection->GetTypeConversionInfo();
    if (!conversions.IsSupportedCType(cType))
        Refuse(Support::DIAG_INVALID_APP_BUFFER_TYPE, "SqlCTypeNotSupported");
    if (!conversions.IsSupportedSQLType(sqlType))
        Refuse(Support::DIAG_INVALID_SQL_DATA_TYPE, "SqlTypeNotSupported");
    // Both types can be supported on their own and still have no conversion between them, so the
    // pair needs a test of its own.
    if (!conversions.CanConvertCToSql(cType, sqlType))
        Refuse(Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, "DataConvNotSupported");
    // An output parameter that states a buffer length but gives no buffer is refused. The test
    // covers character and binary C types; with a length of 0 the call passes.
    if (ioType == SQL_PARAM_OUTPUT && !value && (cType == SQL_C_CHAR || cType == SQL_C_BINARY) &&
        bufferLength > 0)
        Refuse(Support::DIAG_INVALID_NULL_PTR, "InvalidArgumentValue");

    AppDescriptor* apd = m_statement->GetAPD();
    ImplParamDescriptor* ipd = m_statement->GetIPD();
    CriticalSectionLock apdLock(apd->GetCriticalSection());
    CriticalSectionLock ipdLock(ipd->GetCriticalSection());
    // The counts from before the change let the handler below tell whether this call added a
    // record.
    int16_t apdCount = 0;
    int16_t ipdCount = 0;
    apd->GetHeaderField(SQL_DESC_COUNT, &apdCount, nullptr);
    ipd->GetHeaderField(SQL_DESC_COUNT, &ipdCount, nullptr);
    try {
        SQLLEN octetLength = bufferLength;
        apd->SetField(number, SQL_DESC_OCTET_LENGTH_PTR, indicator, 0);
        apd->SetField(number, SQL_DESC_INDICATOR_PTR, indicator, 0);
        apd->SetField(number, SQL_DESC_CONCISE_TYPE, &cType, 0);
        apd->SetField(number, SQL_DESC_OCTET_LENGTH, &octetLength, 0);
        ipd->SetField(number, SQL_DESC_CONCISE_TYPE, &sqlType, 0);
        ipd->SetField(number, SQL_DESC_PARAMETER_TYPE, &ioType, 0);

        const Support::SqlDataTypeUtilities& types = *dsiConnection->GetSqlDataTypeUtilities();
        // The meaning of columnSize and digits depends on the SQL type. An exact numeric with 10
        // and 2 gets precision 10 and scale 2; SQL_INTERVAL_SECOND with 6 digits gets precision 6
        // and its column size is not stored. A character type takes columnSize as its length and
        // ignores digits.
        if (types.IsCharacterOrBinaryType(sqlType)) {
            SQLULEN length = columnSize;
            ipd->SetField(number, SQL_DESC_LENGTH, &length, 0);
        } else if (types.IsExactNumericType(sqlType)) {
            int16_t precision = static_cast<int16_t>(columnSize);
            ipd->SetField(number, SQL_DESC_PRECISION, &precision, 0);
            ipd->SetField(number, SQL_DESC_SCALE, &digits, 0);
        } else if (types.IsIntegerType(sqlType)) {
            // For an input parameter the C type can decide whether the integer is unsigned.
            // ChangeSignedness compares the metadata of both records, so it has to run after both
            // concise types are set. Other parameter directions leave SQL_DESC_UNSIGNED alone.
            if (ioType == SQL_PARAM_INPUT) {
                bool isUnsigned = false;
                AppDescriptorRecord* apdRecord = apd->FindOrCreateRecord(number);
                ImplParamDescriptorRecord* ipdRecord = ipd->FindOrCreateRecord(number);
                if (dsiConnection->GetSqlCDataTypeUtilities()->ChangeSignedness(
                        *apdRecord->GetCMetadata(), *ipdRecord->GetMetadata(), isUnsigned)) {
                    int16_t flag = isUnsigned ? SQL_TRUE : SQL_FALSE;
                    ipd->SetField(number, SQL_DESC_UNSIGNED, &flag, 0);
                }
            }
        } else if (types.IsApproximateNumericType(sqlType)) {
            int16_t precision = static_cast<int16_t>(columnSize);
            ipd->SetField(number, SQL_DESC_PRECISION, &precision, 0);
        } else if (types.IsTimeType(sqlType) || IsSecondsIntervalType(sqlType)) {
            ipd->SetField(number, SQL_DESC_PRECISION, &digits, 0);
        }
        // The data pointer comes last. In ODBC, changing a field such as the type of an
        // application record unbinds it, and setting this pointer is what binds it again, so the
        // other fields have to be in place first.
        apd->SetField(number, SQL_DESC_DATA_PTR, value, 0);

        ImplParamDescriptorRecord* ipdRecord = ipd->FindOrCreateRecord(number);
        AppDescriptorRecord* apdRecord = apd->FindOrCreateRecord(number);
        // Runs with the fields complete and both sections still held. An exception from it ends in
        // the handler below, like one from SetField.
        semantics.SqlBindParameterPostHook(
            dsiStatement, number, static_cast<DSI::DSIParameterType>(ipdRecord->GetParameterType()),
            cType, sqlType, static_cast<uint32_t>(columnSize), digits, value == nullptr,
            static_cast<int32_t>(bufferLength), *ipdRecord->GetMetadata(), *apdRecord->GetCMetadata());
    } catch (...) {
        try {
            ErrorException::LogCurrentException(m_statement->GetLog(), FILE_NAME, NS, CLS,
                                                "SQLBindParameter", __LINE__);
        } catch (...) {
        }
        try {
            // A changed count means the call extended the descriptor, and the new record is
            // dropped. With two parameters bound, a failed bind of number 3 raises the count to 3
            // and loses record 3; a failed rebind of number 2 leaves the count at 2 and the record
            // stays, with the fields set so far. Each descriptor is judged by its own count, since
            // the failure may have come between them.
            int16_t count = 0;
            apd->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
            if (count != apdCount)
                apd->DropRecord(number);
            ipd->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
            if (count != ipdCount)
                ipd->DropRecord(number);
        } catch (...) {
        }
        throw;
    }
}

// Acts just while a cancelable function is being canceled: the driver hears of it first, then the
// query manager, if there is one. In other cases the call succeeds without effect, and the state
// stays as it is either way.
StatementState* StatementState::SQLCancel()
{
    LogEntrance(CLS, "SQLCancel");
    if (m_statement->IsCancelingCancelableFunction()) {
        m_statement->GetDSIStatement()->OnCancel();
        if (QueryManager* manager = m_statement->GetQueryManager())
            manager->CancelOperation(true);
    }
    return nullptr;
}

// The answer for a state that does not override this: there is no cursor to close, which ODBC
// treats as an error here, though not for SQLFreeStmt with SQL_CLOSE.
StatementState* StatementState::SQLCloseCursor()
{
    LogEntrance(CLS, "SQLCloseCursor");
    ThrowInvalidCursorState();
}

void StatementState::SQLDescribeColW(SQLUSMALLINT in_column, SQLWCHAR* out_name,
                                     SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength,
                                     SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                     SQLSMALLINT* out_digits, SQLSMALLINT* out_nullable)
{
    LogEntrance(CLS, "SQLDescribeColW");
    ImplRowDescriptor& ird = *m_statement->GetIRD();
    // Held to the end, so that the name, type, size and digits come from the same description of
    // the column.
    CriticalSectionLock lock(ird.GetCriticalSection());
    if (!ird.HasRecord(in_column))
        Refuse(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
    // The name is read when either output is given, so an application can ask for its length alone
    // with a null out_name.
    if (out_name || out_nameLength) {
        int32_t length = 0;
        ird.GetField(&m_statement->GetDiagManager(), in_column, SQL_DESC_NAME, out_name,
                     in_bufferLength, &length, true);
        if (out_nameLength)
            *out_nameLength = static_cast<SQLSMALLINT>(length);
    }
    const int16_t type = GetInt16Field(ird, in_column, SQL_DESC_CONCISE_TYPE);
    if (out_dataType)
        *out_dataType = type;
    const Support::SqlDataTypeUtilities& types =
        *m_statement->GetConnection()->GetDSIConnection()->GetSqlDataTypeUtilities();
    if (out_columnSize) {
        // An approximate numeric reports its precision as the column size while the property is 1,
        // which is also the default; with another value it reports SQL_DESC_LENGTH like the other
        // types.
        if (types.IsApproximateNumericType(type) &&
            DriverProperty(APPROXIMATE_PRECISION_AS_SIZE_PROPERTY, 1) == 1) {
            // SQL_NO_TOTAL is -4, which the cast would turn into 18446744073709551612 on a 64-bit
            // build. ODBC uses 0 for a size that cannot be determined.
            const int16_t precision = GetInt16Field(ird, in_column, SQL_DESC_PRECISION);
            *out_columnSize = precision == SQL_NO_TOTAL ? 0 : static_cast<SQLULEN>(precision);
        } else {
            SQLULEN length = 0;
            ird.GetField(nullptr, in_column, SQL_DESC_LENGTH, &length, 0, nullptr, false);
            *out_columnSize = length;
        }
    }
    if (out_digits) {
        // For times the decimal digits are those of the fractional seconds, which the descriptor
        // keeps as precision; for other types they are the scale. SQL_TIME and SQL_TIMESTAMP are
        // the ODBC 2 codes of the same types.
        const bool isTime = type == SQL_TIME || type == SQL_TIMESTAMP || type == SQL_TYPE_TIME ||
                            type == SQL_TYPE_TIMESTAMP;
        *out_digits = GetInt16Field(ird, in_column, isTime ? SQL_DESC_PRECISION : SQL_DESC_SCALE);
    }
    if (out_nullable)
        *out_nullable = GetInt16Field(ird, in_column, SQL_DESC_NULLABLE);
}

// Refused unless a state overrides it, as are SQLExtendedFetch, SQLParamData and SQLPutData below.
void StatementState::SQLDescribeParam(SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
                                      SQLSMALLINT*)
{
    LogEntrance(CLS, "SQLDescribeParam");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementState::SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*,
                                                      SQLUSMALLINT*)
{
    LogEntrance(CLS, "SQLExtendedFetch");
    ThrowFunctionSequenceError();
}

StatementState* StatementState::SQLFreeStmt(SQLUSMALLINT in_option)
{
    LogEntrance(CLS, "SQLFreeStmt");
    switch (in_option) {
    // With no cursor to close this is a success, so an application may use SQL_CLOSE without
    // knowing whether a cursor is open. A state that has one needs its own version.
    case SQL_CLOSE:
        break;
    case SQL_DROP:
        TALVIK_ABORT("%s", "SQLFreeStmt(SQL_DROP) should have been mapped to SQLFreeHandle by DM "
                           "or CInterface.cpp");
    case SQL_UNBIND: {
        AppDescriptor* ard = m_statement->GetARD();
        CriticalSectionLock lock(ard->GetCriticalSection());
        // Setting the count to 0 removes all the column bindings at once, which is how ODBC
        // defines SQL_UNBIND.
        int16_t zero = 0;
        ard->SetHeaderField(SQL_DESC_COUNT, &zero);
        break;
    }
    case SQL_RESET_PARAMS: {
        // The bindings live in the APD, so that is the descriptor to empty; the IPD is not
        // touched.
        AppDescriptor* apd = m_statement->GetAPD();
        CriticalSectionLock lock(apd->GetCriticalSection());
        int16_t zero = 0;
        apd->SetHeaderField(SQL_DESC_COUNT, &zero);
        break;
    }
    default:
        Refuse(Support::DIAG_INVALID_ATTR_OPT_IDENT, "InvalidFreeStmtOptionIdent");
    }
    return nullptr;
}

void StatementState::SQLGetCursorNameW(SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                       SQLSMALLINT* out_length)
{
    LogEntrance(CLS, "SQLGetCursorNameW");
    TalvikWStringHelper::ExtractWStringForODBCReturnValue(m_statement->GetCursorName(), true,
                                                          out_name, in_bufferLength, out_length,
                                                          &m_statement->GetDiagManager(), nullptr);
}

void StatementState::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value,
                                     SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    LogEntrance(CLS, "SQLGetStmtAttrW");
    m_statement->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength,
                                                   out_length);
}

// For states whose cursor stands on no row. The calling state passes its own class name, so the
// log shows the state and not this base.
void StatementState::GetStmtAttrWithoutRow(const char* in_class, SQLINTEGER in_attribute,
                                           SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                           SQLINTEGER* out_length)
{
    LogEntrance(in_class, "SQLGetStmtAttrW");
    // Only a cursor standing on a row has a row number.
    if (in_attribute == SQL_ATTR_ROW_NUMBER)
        ThrowInvalidCursorState();
    m_statement->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength,
                                                   out_length);
}

void StatementState::SQLNumParams(SQLSMALLINT* out_count)
{
    LogEntrance(CLS, "SQLNumParams");
    // A null out_count is no error, and the test comes first, so a missing query manager goes
    // unreported in that case.
    if (!out_count)
        return;
    QueryManager* manager = m_statement->GetQueryManager();
    if (!manager)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidQueryMgr")));
    *out_count = static_cast<SQLSMALLINT>(manager->GetNumParams());
}

void StatementState::SQLNumResultCols(SQLSMALLINT* out_count)
{
    LogEntrance(CLS, "SQLNumResultCols");
    if (!out_count)
        return;
    ImplRowDescriptor& ird = *m_statement->GetIRD();
    CriticalSectionLock lock(ird.GetCriticalSection());
    int16_t count = 0;
    // A descriptor without this header value means there are no result columns, and 0 is ODBC's
    // answer for a statement that returns no rows.
    try {
        ird.GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
    } catch (const NoDataException&) {
        count = 0;
    }
    *out_count = count;
}

// StatementState8 and StatementState10 replace this refusal; SQLPutData below is replaced by
// StatementState9 and StatementState10.
StatementStateResult StatementState::SQLParamData(SQLPOINTER*)
{
    LogEntrance(CLS, "SQLParamData");
    ThrowFunctionSequenceError();
}

StatementStateResult StatementState::SQLPrepareW(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    LogEntrance(CLS, "SQLPrepareW");
    Connection* connection = m_statement->GetConnection();
    // The server runs some statements only outside a transaction block
    // (VACUUM, CREATE DATABASE, ALTER SYSTEM, ...): in manual-commit mode
    // an implicit BEGIN before them would make them fail whatever the
    // application does, so they are marked and open none when none is open.
    // The begin also runs as the holder of the statement's own rows where
    // they still hold the session, rather than wait for itself.
    m_statement->SetOutsideTransaction(connection->IsRefusedInTransaction(in_text, in_length));
    // The begin comes before the old query manager is dropped, so when it fails the earlier query
    // is still in place. The failure arrives as a return value here, not as an exception.
    if (!connection->BeginTransactionInCall(*m_statement, m_statement->GetOutsideTransaction()))
        return StatementStateResult(nullptr, SQL_ERROR);
    // The old manager goes before the new one is built, so the two do not exist side by side. If
    // InternalPrepare throws, the statement is left without a manager and does not fall back to
    // the earlier query.
    m_statement->ReplaceQueryManager(nullptr);
    m_statement->ReplaceQueryManager(InternalPrepare(in_text, in_length, false));
    // Set after the prepare has succeeded. The need-data states read it to choose their error for
    // an attribute that cannot be changed.
    m_statement->SetPreparedBySQLPrepare(true);
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

StatementStateResult StatementState::SQLPutData(SQLPOINTER, SQLLEN)
{
    LogEntrance(CLS, "SQLPutData");
    ThrowFunctionSequenceError();
}

void StatementState::SQLRowCount(SQLLEN* out_count)
{
    LogEntrance(CLS, "SQLRowCount");
    if (!out_count)
        return;
    QueryManager* manager = m_statement->GetQueryManager();
    if (!manager)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidQueryMgr")));
    // A query that has been prepared but has no current result cannot answer, and that is an
    // internal error here, not a count of -1.
    DSI::IResult* result = manager->GetCurrentResult();
    if (!result)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidExecResults")));
    uint64_t count = 0;
    // False means the driver does not know the count, which ODBC reports as -1.
    if (!result->GetRowCount(count)) {
        *out_count = -1;
        return;
    }
    // The limit is that of SQLLEN, which is pointer-sized: a 64-bit build
    // reports counts of 2^31 and more that a 32-bit build cannot.
    if (count > static_cast<uint64_t>(std::numeric_limits<SQLLEN>::max())) {
        TALVIK_TRACE(2,
                     "Rowcount returned from DSII (%llu) was truncated. Returning ROW_COUNT_UNKNOWN "
                     "instead.",
                     static_cast<unsigned long long>(count));
        // The warning carries the exact number, so it is not lost. On a 32-bit build a count of
        // 3000000000 is above 2147483647: the application gets -1 and a warning that names
        // 3000000000.
        const talvik_wstring text(std::to_string(count));
        m_statement->GetDiagManager().PostWarning(
            Support::DIAG_GENERAL_WARNING, Support::ODBC_ERROR,
            talvik_wstring("SQLRowcountTruncation"), std::vector<talvik_wstring>(1, text), -1, -1);
        *out_count = -1;
        return;
    }
    *out_count = static_cast<SQLLEN>(count);
}

void StatementState::SQLSetCursorNameW(SQLWCHAR* in_name, SQLSMALLINT in_length)
{
    LogEntrance(CLS, "SQLSetCursorNameW");
    talvik_wstring name;
    Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
        in_name, in_length, false, name, false);
    // The name goes through the connection because ODBC wants cursor names to be unique among the
    // statements of a connection.
    m_statement->GetConnection()->SetCursorNameForStatement(name, m_statement);
}

void StatementState::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value,
                                     SQLINTEGER in_length)
{
    LogEntrance(CLS, "SQLSetStmtAttrW");
    m_statement->GetAttributes()->SetAttribute(in_attribute, in_value, in_length);
}

// Names the descriptor fields that SQLColAttribute cannot return. An unknown number gives true and
// is left to the field look-up to refuse.
bool StatementState::IsSQLColAttributeField(SQLUSMALLINT in_field)
{
    switch (in_field) {
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
    case SQL_DESC_ROWS_PROCESSED_PTR:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
    case SQL_DESC_ALLOC_TYPE:
        return false;
    default:
        return true;
    }
}

// Finds out how the descriptor stores the field, reads it in exactly that width and widens it to
// SQLLEN. Strings go to out_charAttr and numbers to out_numericAttr, while out_stringLength is
// filled for both kinds.
StatementStateResult StatementState::DoColAttributeAllFields(
    SQLUSMALLINT in_column, SQLUSMALLINT in_field, SQLPOINTER out_charAttr,
    SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttr)
{
    if (!IsSQLColAttributeField(in_field))
        Refuse(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidColAttrFieldIdent");
    // A header field: ODBC ignores the column number for it, so column 0 or
    // one past the last answers the count as well.
    if (in_field == SQL_DESC_COUNT)
        return DoColAttributeOnlyCount(in_field, out_stringLength, out_numericAttr);
    ImplRowDescriptor& ird = *m_statement->GetIRD();
    CriticalSectionLock lock(ird.GetCriticalSection());
    try {
        DSI::IConnection* dsiConnection = m_statement->GetConnection()->GetDSIConnection();
        const Support::SqlDataTypeUtilities& types = *dsiConnection->GetSqlDataTypeUtilities();
        int16_t field = static_cast<int16_t>(in_field);
        // Two length questions are answered from other fields: the length of an approximate
        // numeric is its precision, and the octet length of an exact numeric its display size.
        // From here on field, and not in_field, decides what is read and what the hook is told.
        if (out_numericAttr && (field == SQL_DESC_LENGTH || field == SQL_DESC_OCTET_LENGTH)) {
            const int16_t type = GetInt16Field(ird, in_column, SQL_DESC_CONCISE_TYPE);
            if (field == SQL_DESC_LENGTH && types.IsApproximateNumericType(type))
                field = SQL_DESC_PRECISION;
            else if (field == SQL_DESC_OCTET_LENGTH && types.IsExactNumericType(type))
                field = SQL_DESC_DISPLAY_SIZE;
        }
        // The length reported for a numeric field; reading a string overwrites it.
        int32_t stringLength = 4;
        const DescFieldType kind = DescriptorHelper::GetFieldType(field, types);
        // Read whether or not the application asked for the value: reading
        // is what refuses a field the descriptor does not have (HY091).
        SQLLEN numeric = 0;
        switch (kind) {
        case DESC_FIELD_WSTRING:
            ird.GetField(&m_statement->GetDiagManager(), in_column, field, out_charAttr,
                         in_bufferLength, &stringLength, false);
            break;
        case DESC_FIELD_INT16:
            numeric = ReadField<int16_t>(ird, in_column, field);
            break;
        case DESC_FIELD_UINT16:
            numeric = ReadField<uint16_t>(ird, in_column, field);
            break;
        case DESC_FIELD_INT32:
            numeric = ReadField<int32_t>(ird, in_column, field);
            break;
        case DESC_FIELD_UINT32:
            // Checked, though SQLLEN is 64 bits on x86_64: every 32-bit
            // unsigned value fits, so a value with its top bit set is kept
            // where a 32-bit SQLLEN would refuse it.
            numeric = TALVIK_NUMBER_CAST(SQLLEN, ReadField<uint32_t>(ird, in_column, field));
            break;
        case DESC_FIELD_INT_NATIVE:
        case DESC_FIELD_UINT_NATIVE:
            // numeric has the native width already, signed or unsigned, so GetField can write into
            // it directly.
            ird.GetField(nullptr, in_column, field, &numeric, 0, nullptr, false);
            break;
        default:
            Refuse(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
        }
        if (kind != DESC_FIELD_WSTRING && out_numericAttr)
            *out_numericAttr = numeric;
        if (out_stringLength) {
            // A plain cast to SQLSMALLINT would turn a length of 40000 into -25536. The reported
            // length is cut to 32767 and the cut is logged; the string already written is not
            // changed.
            if (stringLength > MAX_REPORTED_STRING_LENGTH) {
                TALVIK_LOG_WARNING(m_statement->GetLog(), FILE_NAME, NS, CLS, "SQLColAttributeW",
                                   "Output string length truncated from %d to %d", stringLength,
                                   static_cast<int>(MAX_REPORTED_STRING_LENGTH));
                stringLength = MAX_REPORTED_STRING_LENGTH;
            }
            *out_stringLength = static_cast<SQLSMALLINT>(stringLength);
        }
        if (kind != DESC_FIELD_WSTRING && out_numericAttr) {
            // The driver's hook gets the number in a local of its own, and whatever it leaves
            // there is what the application sees. This happens with the IRD's section still held,
            // since the column object is passed along.
            long value = *out_numericAttr;
            Driver::GetDriverUnchecked()->GetSemantics().SQLColAttributeNumericPostHook(
                *m_statement->GetDSIStatement(), *ird.GetColumn(in_column),
                static_cast<uint16_t>(field), value);
            *out_numericAttr = value;
        }
    } catch (const NoDataException&) {
        // The descriptor signals a missing record with NoDataException. The application gets the
        // invalid index error instead, the same one SQLDescribeColW gives for such a column.
        Refuse(Support::DIAG_INVALID_DSCPTR_INDEX, "InvalidDescIndex");
    }
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

// Answers SQL_DESC_COUNT and refuses the other fields, which suits a state that can give the
// number of columns but not their details. The IRD's section is entered just when the count itself
// is wanted.
StatementStateResult StatementState::DoColAttributeOnlyCount(SQLUSMALLINT in_field,
                                                             SQLSMALLINT* out_stringLength,
                                                             SQLLEN* out_numericAttr)
{
    if (in_field != SQL_DESC_COUNT)
        Refuse(Support::DIAG_INVALID_DSCPTR_FIELD_IDENT, "InvalidDescFieldIdent");
    if (out_stringLength)
        *out_stringLength = 4;
    if (out_numericAttr) {
        ImplRowDescriptor& ird = *m_statement->GetIRD();
        CriticalSectionLock lock(ird.GetCriticalSection());
        int16_t count = 0;
        try {
            ird.GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
        } catch (const NoDataException&) {
            count = 0;
        }
        *out_numericAttr = count;
    }
    return StatementStateResult(nullptr, SQL_SUCCESS);
}

// Turns the application's text into a query manager that is ready to execute. The caller owns the
// returned object and passes it to ReplaceQueryManager at once.
SQLQueryManager* StatementState::InternalPrepare(SQLWCHAR* in_text, SQLINTEGER in_length,
                                                 bool in_isDirect)
{
    // The statement's own text buffer, whose storage serves the next
    // prepare of the handle; the conversion sets all of it. A long text is
    // not kept past the call.
    talvik_wstring& text = m_statement->GetStatementTextBuffer();
    // The destructor covers the exits by exception too. It runs after the return value has been
    // built, so the query manager's constructor still sees the full text. A text of 4096 units is
    // kept, one of 4097 is cleared.
    struct KeepShortText {
        talvik_wstring& text;
        ~KeepShortText()
        {
            if (text.GetLength() > KEPT_TEXT_UNITS)
                text.Clear();
        }
    } keepShort{text};
    Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
        in_text, in_length, false, text, true);
    // The level first: the property is looked up only for a line taken.
    if (Support::Impl::WillLogOrTr4ce(m_statement->GetLog(), Support::LOG_INFO) &&
        DriverProperty(LOG_PREPARED_TEXT_PROPERTY, 4) == 4)
        TALVIK_LOG_INFO(m_statement->GetLog(), FILE_NAME, NS, CLS, "InternalPrepare",
                        "Preparing query: %s", text.GetAsAnsiString(Support::ENC_UTF_8).c_str());
    if (DriverProperty(NATIVE_SQL_REWRITE_PROPERTY, 0) == 1) {
        // The rewritten text goes to a string of its own, so text is not both input and output of
        // the call. The log line above therefore shows the text as it was before the rewriting.
        talvik_wstring native;
        m_statement->GetDSIStatement()->GetParentConnection()->ToNativeSQL(text, native);
        text = native;
    }
    DSI::IDataEngine* engine = m_statement->GetOrCreateDataEngine();
    // Direct execution has a single mode; SQL_ATTR_ENABLE_AUTO_IPD is looked up for a prepare
    // alone.
    QueryExecutor::Mode mode = QueryExecutor::MODE_EXECUTE_DIRECT;
    if (!in_isDirect)
        mode = m_statement->GetAttributes()->GetUIntNative(SQL_ATTR_ENABLE_AUTO_IPD) == SQL_TRUE
                   ? QueryExecutor::MODE_PREPARE_AUTO_IPD
                   : QueryExecutor::MODE_PREPARE;
    // The manager is built in a spare block of the statement. Running out of memory is turned into
    // an ErrorException, so the application receives a diagnostic record like that of any other
    // failure.
    try {
        return new (m_statement->GetSpareBlocks(QueryExecutorStatement::SPARE_QUERY_MANAGER)) SQLQueryManager(mode, *engine, text, *m_statement);
    } catch (const std::bad_alloc&) {
        TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                    talvik_wstring("MemAllocErr"), -1, -1));
    }
}

// Prepares and executes in one step and keeps the query manager unless that fails. After SQL_ERROR
// or an exception the statement has no manager, so no query is left for a later SQLExecute.
SQLRETURN StatementState::DoExecDirect(SQLWCHAR* in_text, SQLINTEGER in_length)
{
    m_statement->SetPreparedBySQLPrepare(false);
    // Marked here, when the direct execution runs, and not on the call's
    // entry: an SQLExecDirect a state refuses leaves the mark of the
    // prepared statement it kept (see SQLPrepareW).
    m_statement->SetOutsideTransaction(
        m_statement->GetConnection()->IsRefusedInTransaction(in_text, in_length));
    m_statement->ReplaceQueryManager(nullptr);
    try {
        m_statement->ReplaceQueryManager(InternalPrepare(in_text, in_length, true));
        const SQLRETURN code = InternalExecute(*m_statement->GetQueryManager());
        // SQL_NEED_DATA has to keep the manager, because StatementState8 and its successors
        // continue the execution through its executor.
        if (code == SQL_ERROR)
            m_statement->ReplaceQueryManager(nullptr);
        return code;
    } catch (...) {
        try {
            ErrorException::LogCurrentException(m_statement->GetLog(), FILE_NAME, NS, CLS,
                                                "DoExecDirect", __LINE__);
        } catch (...) {
        }
        m_statement->ReplaceQueryManager(nullptr);
        throw;
    }
}

// Runs the manager that SQLPrepareW left. A failure does not drop it, unlike in DoExecDirect, so
// the statement can be executed again.
SQLRETURN StatementState::DoExecute()
{
    QueryManager* manager = m_statement->GetQueryManager();
    if (!manager)
        TALVIK_THROW(ODBCInternalException(talvik_wstring("InvalidQueryMgr")));
    return InternalExecute(*manager);
}

// Keeps both descriptor sections entered until the execution is over, so that another thread
// cannot change the bindings while the parameters are read. Leaves the IRD describing the new
// result on success.
SQLRETURN StatementState::InternalExecute(QueryManager& in_manager)
{
    AppDescriptor* apd = m_statement->GetAPD();
    std::optional<CriticalSectionLock> apdLock;
    EnterDescriptorSection(apdLock, apd->GetCriticalSection(), *m_statement);
    std::optional<CriticalSectionLock> ipdLock;
    EnterDescriptorSection(ipdLock, m_statement->GetIPD()->GetCriticalSection(), *m_statement);
    QueryExecutor* executor = in_manager.GetQueryExecutor();
    if (!executor)
        TALVIK_ABORT("Assertion Failed: %s", "queryExec");
    // Comes before the IRD is refilled, so an exception here leaves the column descriptions as
    // they were.
    executor->ResetAndCheckExecuteErrors();
    // The last execution's results are gone: until this one gives its own,
    // the columns described are the prepared statement's. Otherwise a
    // failed execution (SQL_ERROR fills nothing) would leave the IRD
    // describing the results of the run before, and a prepared batch run
    // again would be described by that run's last result.
    m_statement->GetIRD()->PopulateRecords(in_manager.GetPrepareMetadata());
    // The descriptor's section is held here (above, or as the statement's own).
    SQLLEN* offset = apd->GetHeader().m_bindOffsetPtr;
    // The offset is read through the application's pointer at each execution and not when binding,
    // so one changed number moves all the bindings: with *offset at 64, a buffer bound at address
    // 1000 is used at 1064. Without a pointer the offset is 0.
    apd->SetBindOffset(offset ? *offset : 0);
    // The last look at a cancel before the work starts; if it throws, nothing has been executed.
    m_statement->CheckAndThrowCanceledOperation();
    const SQLRETURN code = executor->Execute();
    CompleteExecution(in_manager, code);
    return code;
}

// Brings the IRD into line with the outcome. SQL_NEED_DATA and SQL_ERROR leave it as
// InternalExecute set it, describing the prepared statement.
void StatementState::CompleteExecution(QueryManager& in_manager, SQLRETURN in_code)
{
    ImplRowDescriptor& ird = *m_statement->GetIRD();
    switch (in_code) {
    case SQL_NEED_DATA:
    case SQL_ERROR:
        break;
    // No result is there to describe, so the columns from the prepare have to go.
    case SQL_NO_DATA:
        ird.PopulateRecords(nullptr);
        break;
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO: {
        DSI::IResult* result = in_manager.GetCurrentResult();
        // Success without a result object is possible, and the IRD is then given no columns
        // instead of keeping those of the prepare.
        if (result) {
            m_statement->GetDiagManager().OnNewResult(*result);
            ird.PopulateRecords(result->GetSelectColumns());
        } else {
            ird.PopulateRecords(nullptr);
        }
        break;
    }
    default:
        // Another code, such as SQL_STILL_EXECUTING, is not expected from an executor.
        TALVIK_ABORT("Unexpected return value %d", static_cast<int>(in_code));
    }
}

// Checks the arguments, picks a metadata table, lets the data engine make the result and wraps
// that in a query manager. A call refused by the checks leaves the statement's earlier query
// alone; a failure after ReplaceQueryManager leaves it without one.
void StatementState::DoExecuteCatalogFunction(CatalogFunctionId in_id,
                                              const std::vector<Support::Variant>& in_arguments)
{
    // With SQL_ATTR_METADATA_ID set, the arguments are identifiers and not search patterns, so "%"
    // loses its special meaning in the test for SQLTables below.
    const bool isIdentifier =
        m_statement->GetAttributes()->GetUIntNative(SQL_ATTR_METADATA_ID) == SQL_TRUE;
    CatalogFunctionUtilities::ValidateParametersForCatalogFunction(*m_statement, in_id,
                                                                   in_arguments, isIdentifier);
    CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(*m_statement, in_id,
                                                                               in_arguments);
    CatalogFunctionId id = in_id;
    if (in_id == CATALOG_TABLES && !isIdentifier && in_arguments.size() >= 4) {
        const talvik_wstring percent("%");
        const talvik_wstring empty("");
        const talvik_wstring& catalog = in_arguments[0].GetWStringValue();
        const talvik_wstring& schema = in_arguments[1].GetWStringValue();
        const talvik_wstring& table = in_arguments[2].GetWStringValue();
        const talvik_wstring& tableType = in_arguments[3].GetWStringValue();
        // SQLTables has three special forms in ODBC that list just the catalogs, the schemas or
        // the table types. A catalog of "%" with schema and table equal to empty selects the
        // catalogs; the table type counts for the third form alone. Other combinations remain an
        // ordinary table search.
        if (catalog == percent && schema == empty && table == empty)
            id = CATALOG_TABLES_CATALOGS;
        else if (catalog == empty && schema == percent && table == empty)
            id = CATALOG_TABLES_SCHEMAS;
        else if (catalog == empty && schema == empty && table == empty && tableType == percent)
            id = CATALOG_TABLES_TABLE_TYPES;
    }
    const DSI::DSIMetadataTableID table =
        CatalogFunctionInfo::GetInstance().GetDSIMetadataTableIdForCatalogFunctionId(id);
    m_statement->ReplaceQueryManager(nullptr);
    DSI::IDataEngine* engine = m_statement->GetOrCreateDataEngine();
    Connection& connection = *m_statement->GetConnection();
    Support::AttributeData* escapeInfo = connection.GetInfo(SQL_SEARCH_PATTERN_ESCAPE);
    Support::AttributeData* quoteInfo = connection.GetInfo(SQL_IDENTIFIER_QUOTE_CHAR);
    const talvik_wstring escape = escapeInfo ? *escapeInfo->GetWStringValue() : talvik_wstring("");
    const talvik_wstring quote = quoteInfo ? *quoteInfo->GetWStringValue() : talvik_wstring("");
    m_statement->CheckAndThrowCanceledOperation();
    DSI::IResult* result;
    if (table == DSI::DSI_META_SCHEMAS_ONLY) {
        // The arguments are const, so a copy is made in which the catalog, the first entry, is
        // replaced by the filter. The other metadata tables get the arguments as they came.
        std::vector<Support::Variant> arguments(in_arguments);
        arguments[0] = Support::Variant(CatalogFunctionUtilities::GetFilterForNullCatalog(
            DSI::DSI_META_SCHEMAS_ONLY, *m_statement, false));
        result = engine->MakeNewMetadataResult(table, arguments, escape, quote, isIdentifier);
    } else {
        result = engine->MakeNewMetadataResult(table, in_arguments, escape, quote, isIdentifier);
    }
    CatalogQueryManager* manager;
    // The result belongs to this function until the manager has been built around it, so an
    // exception from either step deletes it here. Deleting a null result does nothing.
    try {
        m_statement->GetIRD()->PopulateRecords(result ? result->GetSelectColumns() : nullptr);
        manager = new CatalogQueryManager(result, *m_statement);
    } catch (...) {
        delete result;
        throw;
    }
    // Installed after everything that can fail, so the statement does not get a half-built
    // manager. A catalog result was not prepared by the application, hence the cleared flag.
    m_statement->ReplaceQueryManager(manager);
    m_statement->SetPreparedBySQLPrepare(false);
}

}  // namespace ODBC
}  // namespace Talvik
