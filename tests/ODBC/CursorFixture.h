// The forward-only cursor over an in-memory result, with the ARD of a test
// descriptor owner, for the cursor's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "DSIStatement.h"
#include "DSIStmtPropertyKey.h"
#include "DescriptorFixture.h"
#include "ForwardOnlyCursor.h"
#include "ICursorStatement.h"
#include "ODBCInternalException.h"
#include "OutputDataFixture.h"

namespace odbctest {

using Talvik::ODBC::ForwardOnlyCursor;
using Talvik::ODBC::NoDataException;

class CursorStatement : public Talvik::DSI::DSIStatement {
public:
    explicit CursorStatement(Talvik::DSI::IConnection* in_connection)
        : DSIStatement(in_connection, true)
    {
    }
    Talvik::DSI::IDataEngine* CreateDataEngine() override { return nullptr; }
};

struct Owner : Talvik::ODBC::ICursorStatement {
    explicit Owner(Talvik::DSI::IConnection& in_connection)
        : connection(in_connection), statement(&in_connection)
    {
    }
    Talvik::DSI::IStatement* GetDSIStatement() override { return &statement; }
    Talvik::DSI::IConnection& GetDSIConnection() override { return connection; }
    Talvik::Support::ILogger* GetLog() override { return connection.GetLog(); }
    Talvik::DSI::IConnection& connection;
    CursorStatement statement;
};

class CursorTest : public OutputDataTest {
protected:
    void SetUp() override
    {
        OutputDataTest::SetUp();
        m_owner.reset(new Owner(*m_connection));
        m_descriptors.reset(new TestOwner(*m_odbcConnection));
    }
    void TearDown() override
    {
        m_cursor.reset();
        m_descriptors.reset();
        m_owner.reset();
        OutputDataTest::TearDown();
    }
    ForwardOnlyCursor& Open()
    {
        m_cursor.reset(new ForwardOnlyCursor(*m_owner, m_result.get(), m_diag.get(), false, false));
        return *m_cursor;
    }
    AppDescriptor& Ard() { return *m_descriptors->GetARD(); }
    SQLRETURN Fetch(SQLULEN in_rowsetSize, SQLUSMALLINT* out_statuses = nullptr,
                    SQLULEN* out_fetched = nullptr, int16_t in_orientation = SQL_FETCH_NEXT,
                    int32_t in_offset = 0)
    {
        m_diag->Clear();
        return m_cursor->FetchRowset(in_orientation, in_offset, in_rowsetSize, Ard(),
                                     out_statuses, out_fetched);
    }
    // SQLGetData's outcome: "" for success, else the error's key.
    std::string GetData(uint16_t in_column, int16_t in_cType, void* out_target, SQLLEN in_length,
                        SQLLEN* out_indicator)
    {
        m_diag->Clear();
        try {
            m_cursor->GetData(Ard(), in_column, in_cType, out_target, in_length, out_indicator);
        } catch (const NoDataException&) {
            return "NO_DATA";
        } catch (const Talvik::Support::ErrorException& e) {
            return e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8);
        }
        return "";
    }
    std::vector<Record> Diags() { return Records(*m_diag); }
    void SetMaxRows(uintptr_t in_rows)
    {
        m_owner->statement.SetProperty(
            Talvik::DSI::DSI_STMT_MAX_ROWS,
            Talvik::Support::AttributeData::MakeNewUIntNativeAttributeData(in_rows));
    }
    // n rows of (INTEGER i, VARCHAR "row i").
    void IntegerAndText(int in_rows)
    {
        m_result->AddColumn(SQL_INTEGER);
        m_result->AddColumn(SQL_VARCHAR, Talvik::Support::ENC_UTF_8);
        for (int i = 1; i <= in_rows; ++i)
            m_result->rows.push_back({Fixed<int32_t>(i), Cell("row " + std::to_string(i))});
    }

    std::unique_ptr<Owner> m_owner;
    std::unique_ptr<TestOwner> m_descriptors;
    std::unique_ptr<ForwardOnlyCursor> m_cursor;
};

}  // namespace odbctest
