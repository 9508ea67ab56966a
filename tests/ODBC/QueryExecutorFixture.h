// A statement stand-in for the query executor and its parameter sets: an
// implicit APD and an IPD over an allocated connection of the test data
// store, its diagnostics, and answers the tests set (ODBC version, semantics).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DescriptorFixture.h"
#include "ImplDescriptorFixture.h"
#include "ImplParamDescriptor.h"
#include "ODBCSemantics.h"
#include "QueryExecutorStatement.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace odbctest {

using Talvik::ODBC::ImplParamDescriptor;
using Talvik::ODBC::ImplParamDescriptorRecord;

// Semantics whose status-array hook answers what the test sets.
struct ScriptedSemantics : Talvik::DSI::ODBCSemantics {
    bool HandleParameterSetStatuses(Talvik::DSI::IQueryExecutor&, unsigned short*, unsigned short*,
                                    uint32_t) override
    {
        ++statusHookCalls;
        return privateStatuses;
    }
    bool privateStatuses = false;
    int statusHookCalls = 0;
};

class FakeStatement : public Talvik::ODBC::IDescriptorOwner,
                      public Talvik::ODBC::QueryExecutorStatement {
public:
    explicit FakeStatement(Connection& io_connection)
        : m_connection(io_connection),
          m_diagManager(io_connection.GetDiagManager().GetMessageSource()),
          m_attributes(&m_diagManager),
          m_apd(Handle(0x5001), &io_connection.GetDiagManager().GetMessageSource(),
                io_connection.GetLog(), false, this),
          m_ipd(Handle(0x5002), &io_connection.GetDiagManager().GetMessageSource(),
                io_connection.GetLog(), this)
    {
        m_diagManager.SetODBCVersion(SQL_OV_ODBC3);
    }

    // IDescriptorOwner
    Talvik::Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    Talvik::ODBC::Attributes* GetAttributes() override { return &m_attributes; }
    DiagManager& GetDiagManager() override { return m_diagManager; }
    Connection* GetParentConnection() override { return &m_connection; }
    void DropDescriptor(Descriptor*) override {}

    // QueryExecutorStatement
    AppDescriptor* GetAPD() override { return &m_apd; }
    ImplParamDescriptor* GetIPD() override { return &m_ipd; }
    Talvik::DSI::IConnection& GetDSIConnection() override { return *m_connection.GetDSIConnection(); }
    Talvik::Support::IWarningListener* GetDSIWarningListener() override { return &m_diagManager; }
    Talvik::Support::ILogger* GetLog() override { return m_connection.GetLog(); }
    uint32_t GetODBCVersion() override { return odbcVersion; }
    Talvik::DSI::ODBCSemantics& GetSemantics() override { return semantics; }
    bool ShouldZORQHandlePushedParamsFor(const Talvik::Support::SqlTypeMetadata& in_sql,
                                         const AppDescriptorRecord& in_record) const override
    {
        const auto textLike = [](bool in_char, bool in_binary) { return in_char || in_binary; };
        const bool sqlText = textLike(in_sql.IsAnyCharacterType(), in_sql.IsBinaryType());
        const Talvik::Support::SqlCTypeMetadata* c = in_record.GetCMetadata();
        if (in_record.GetConciseType() == SQL_C_DEFAULT)
            return !sqlText;
        return sqlText ? !textLike(c->IsAnyCharacterType(), c->IsBinaryType()) : true;
    }

    // Binds parameter in_param as SQLBindParameter does, on both descriptors;
    // without an indicator array the length array serves as both.
    void Bind(uint16_t in_param, int16_t in_ioType, int16_t in_cType, int16_t in_sqlType,
              SQLULEN in_columnSize, void* in_data, SQLLEN in_bufferLength, SQLLEN* in_lengths,
              SQLLEN* in_indicators = nullptr)
    {
        const auto arg = [](intptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); };
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_CONCISE_TYPE, arg(in_cType), 0));
        ASSERT_EQ(SQL_SUCCESS,
                  m_apd.SQLSetDescFieldW(in_param, SQL_DESC_OCTET_LENGTH, arg(in_bufferLength), 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_OCTET_LENGTH_PTR, in_lengths, 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_INDICATOR_PTR,
                                                      in_indicators ? in_indicators : in_lengths, 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_param, SQL_DESC_DATA_PTR, in_data, 0));
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_CONCISE_TYPE, arg(in_sqlType), 0));
        ASSERT_EQ(SQL_SUCCESS,
                  m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_PARAMETER_TYPE, arg(in_ioType), 0));
        if (in_columnSize) {
            ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(in_param, SQL_DESC_LENGTH,
                                                          arg(static_cast<intptr_t>(in_columnSize)), 0));
        }
    }
    void SetArraySize(SQLULEN in_rows)
    {
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE,
                                                      reinterpret_cast<SQLPOINTER>(in_rows), 0));
    }
    void SetOperations(SQLUSMALLINT* in_operations)
    {
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_operations, 0));
    }
    void SetStatuses(SQLUSMALLINT* in_statuses)
    {
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_statuses, 0));
    }
    void SetProcessed(SQLULEN* in_processed)
    {
        ASSERT_EQ(SQL_SUCCESS, m_ipd.SQLSetDescFieldW(0, SQL_DESC_ROWS_PROCESSED_PTR, in_processed, 0));
    }

    uint32_t odbcVersion = SQL_OV_ODBC3;
    ScriptedSemantics semantics;

private:
    Connection& m_connection;
    Talvik::Support::CriticalSection m_criticalSection;
    DiagManager m_diagManager;
    StmtAttributes m_attributes;
    ImplicitAppDescriptor m_apd;
    ImplParamDescriptor m_ipd;
};

class QueryExecutorTest : public DescriptorTest {
protected:
    void SetUp() override
    {
        DescriptorTest::SetUp();
        m_statement.reset(new FakeStatement(*m_connection));
    }
    void TearDown() override
    {
        m_statement.reset();
        DescriptorTest::TearDown();
    }

    // The key of the ErrorException the call throws, "" when it throws none.
    static std::string KeyOf(const std::function<void()>& in_call)
    {
        try {
            in_call();
        } catch (const Talvik::Support::ErrorException& error) {
            return error.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        }
        return "";
    }

    std::unique_ptr<FakeStatement> m_statement;
};

}  // namespace odbctest
