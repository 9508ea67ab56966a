// libFuzzer entry over the parameter conversions: random C and SQL types,
// length and indicator values, null pointers and SQLPutData piece sequences
// through the query executor into a scripted data store. Every application
// buffer is a heap block of exactly its size (plus a zero code unit), so
// AddressSanitizer sees any read or write outside it. Errors are expected;
// aborts and out-of-bounds access are not.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BoundaryTextFuzz.h"
#include "OdbcTestUtil.h"
#include "QueryExecutor.h"
#include "QueryExecutorFixture.h"

namespace {

using plenth_test::FuzzInput;

// Builds the one connection that every fuzz input shares. The static's initializer runs on the
// first call alone, so driver, environment and connection outlive a round, while statement, engine
// and query are made anew in Round.
Talvik::ODBC::Connection* Connection()
{
    static Talvik::ODBC::Connection* s_connection = [] {
        // A TALVIKINI already set is kept, but the file it names is truncated and rewritten below
        // just the same, so a preset value must name a file that may be lost.
        if (!std::getenv("TALVIKINI")) {
            static std::string ini = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                     "/query_executor_fuzz.ini";
            setenv("TALVIKINI", ini.c_str(), 1);
        }
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the driver is first asked for.
        std::ofstream(std::getenv("TALVIKINI"), std::ios::binary | std::ios::trunc)
            << "[Driver]\nDRIVERMANAGERENCODING=UTF-16\nERRORMESSAGESPATH=" PLENTH_MESSAGES_DIR "\n";
        void* environmentHandle = nullptr;
        Talvik::ODBC::Driver::GetDriver()->CreateEnvironment(&environmentHandle);
        Talvik::ODBC::Environment* environment =
            Talvik::ODBC::Driver::GetDriverUnchecked()->GetEnvironment(environmentHandle);
        // ODBC wants the version set before a connection is allocated from the environment. The
        // number itself travels in the pointer argument.
        environment->SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        void* connectionHandle = nullptr;
        environment->SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &connectionHandle);
        Talvik::ODBC::Connection* connection =
            Talvik::ODBC::Driver::GetDriverUnchecked()->GetConnectionHandleMap().MapConnectionHandle(
                connectionHandle);
        Talvik::DSI::IConnection* store = connection->GetDSIConnection();
        odbctest::FactoryTables::Fill(*store->GetSqlConverterFactory(), store);
        return connection;
    }();
    return s_connection;
}

// One byte picks the kind: remainders 0 to 6 give the special forms, 7 and 8 an ordinary length.
// The result can exceed in_size, so callers cut it back to their buffer.
SQLLEN PickLength(FuzzInput& io_in, SQLLEN in_size)
{
    switch (io_in.Byte() % 9) {
    case 0:
        return SQL_NTS;
    case 1:
        return SQL_NULL_DATA;
    case 2:
        return SQL_DEFAULT_PARAM;
    case 3:
        return SQL_DATA_AT_EXEC;
    case 4:
        // The macro gives -100 minus the length, so 0 becomes -100 and 64 becomes -164.
        return SQL_LEN_DATA_AT_EXEC(io_in.Int(0, 64));
    case 5:
        // Some of these small negatives repeat named constants, such as -1 for SQL_NULL_DATA and
        // -3 for SQL_NTS; others, such as -7, are no valid length.
        return -io_in.Int(1, 12);
    case 6:
        return in_size + io_in.Int(0, 3);  // past the buffer only when the buffer is larger
    default:
        return io_in.Int(0, static_cast<int32_t>(in_size));
    }
}

// Plays one input as one statement with a single parameter of one to three rows. The order in
// which bytes are drawn from io_in gives a saved input its meaning, so moving or adding a draw
// changes what existing corpus files do.
void Round(FuzzInput& io_in)
{
    static const int16_t kCTypes[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_SLONG, SQL_C_DEFAULT,
                                      SQL_C_DOUBLE};
    static const int16_t kSqlTypes[] = {SQL_VARCHAR, SQL_WVARCHAR, SQL_VARBINARY, SQL_INTEGER,
                                        SQL_BINARY, SQL_DOUBLE, SQL_LONGVARCHAR};
    odbctest::FakeStatement statement(*Connection());
    const SQLULEN rows = static_cast<SQLULEN>(io_in.Int(1, 3));
    // The divisors 6 and 7 are the sizes of the two tables above; a type added to a table is not
    // picked until its divisor grows too.
    const int16_t cType = kCTypes[io_in.Byte() % 6];
    const int16_t sqlType = kSqlTypes[io_in.Byte() % 7];
    const SQLULEN columnSize = static_cast<SQLULEN>(io_in.Int(0, 40));
    // Column-wise arrays, each element exactly its size; a zero unit after the last.
    // SQL_C_DEFAULT of a fixed-size SQL type reads that type's C size, as the
    // application promised by binding it.
    const bool fixedDefault = cType == SQL_C_DEFAULT && (sqlType == SQL_INTEGER || sqlType == SQL_DOUBLE);
    const SQLLEN elementSize = cType == SQL_C_SLONG                     ? 4
                               : cType == SQL_C_DOUBLE || fixedDefault ? 8
                                                                       : io_in.Int(0, 24);
    const bool nullData = io_in.Byte() % 8 == 0;
    // The four spare bytes end a SQL_NTS scan of the last row, even for UTF-16 units in an element
    // of odd size: with one row of 5 bytes, the unit at offset 6 lies wholly within the zeros.
    std::unique_ptr<unsigned char[]> data(new unsigned char[elementSize * rows + 4]);
    for (SQLLEN i = 0; i < elementSize * static_cast<SQLLEN>(rows); ++i)
        data[i] = io_in.Byte();
    for (int i = 0; i < 4; ++i)
        data[elementSize * rows + i] = 0;
    std::unique_ptr<SQLLEN[]> lengths(new SQLLEN[rows]);
    std::unique_ptr<SQLLEN[]> indicators(new SQLLEN[rows]);
    for (SQLULEN r = 0; r < rows; ++r) {
        lengths[r] = PickLength(io_in, elementSize);
        // SQL_NTS past the buffer end would be the application's fault.
        if (lengths[r] == SQL_NTS && r + 1 < rows)
            lengths[r] = elementSize;
        // Cuts back lengths that run up to 3 over. The comparison is signed, so the negative
        // special values pass unchanged.
        if (lengths[r] > elementSize)
            lengths[r] = elementSize;
        indicators[r] = io_in.Byte() % 2 ? lengths[r] : PickLength(io_in, elementSize);
        if (indicators[r] > elementSize)
            indicators[r] = elementSize;
    }
    statement.Bind(1, SQL_PARAM_INPUT, cType, sqlType, columnSize, nullData ? nullptr : data.get(),
                   elementSize, lengths.get(), io_in.Byte() % 4 ? indicators.get() : nullptr);
    statement.SetArraySize(rows);

    odbctest::ScriptedEngine engine;
    engine.next->numParams = 1;
    engine.next->continueOnError = io_in.Byte() % 2;
    engine.next->pushedMode = io_in.Byte() % 4 == 0 ? 1 : 0;
    // One request per row for parameter 1, in rising order, because a streaming store that asks
    // for a row already passed gets an error.
    for (SQLULEN r = 1; r <= rows; ++r)
        engine.next->requests.emplace_back(static_cast<uint32_t>(r), 1);
    // ErrorException is the one expected outcome besides a normal return; another exception type
    // leaves this function and stops the fuzzer.
    try {
        Talvik::ODBC::QueryExecutor query(Talvik::ODBC::QueryExecutor::MODE_PREPARE, engine,
                                          Talvik::Support::talvik_wstring("x"), statement);
        query.ResetAndCheckExecuteErrors();
        if (query.Execute() != SQL_NEED_DATA)
            return;
        // One parameter over three rows at most should end well before 16 steps; the bound keeps a
        // sequence that does not end from hanging the run.
        for (int steps = 0; steps < 16; ++steps) {
            bool more = false;
            query.GetNextNeedDataPtr(more);
            if (!more) {
                query.CompleteExecution();
                return;
            }
            const int pieces = io_in.Int(0, 3);
            for (int p = 0; p < pieces; ++p) {
                // A fixed-size C value is read whole, whatever the length says.
                const bool fixedC = cType == SQL_C_SLONG || cType == SQL_C_DOUBLE || fixedDefault;
                // Eight bytes cover the widest fixed C value used here, a double, so a whole read
                // stays inside the piece even when the length says less.
                const SQLLEN size = io_in.Int(fixedC ? 8 : 0, 48);
                std::unique_ptr<unsigned char[]> piece(new unsigned char[size + 4]);
                for (SQLLEN i = 0; i < size; ++i)
                    piece[i] = io_in.Byte();
                for (int i = 0; i < 4; ++i)
                    piece[size + i] = 0;
                SQLLEN length = PickLength(io_in, size);
                if (length > size)
                    length = size;
                const bool nullPiece = io_in.Byte() % 8 == 0;
                try {
                    // A null piece keeps its length, so null with a positive length is tried as
                    // well. The piece is freed at the end of this pass, so a pointer kept beyond
                    // the call would show as a use after free.
                    query.PutData(nullPiece ? nullptr : piece.get(), length);
                } catch (const Talvik::Support::ErrorException&) {
                    query.CancelExecute(false);
                    return;
                }
            }
        }
        query.CancelExecute(false);
    } catch (const Talvik::Support::ErrorException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    plenth_test::InitUtf16Platform();
    FuzzInput input(in_data, in_size);
    Round(input);
    return 0;
}
