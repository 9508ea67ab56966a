// The connection's bulk converter factory: made once per connection, also
// when several threads ask first; never replaced; destroyed with the
// connection; a failed making leaves nothing behind. The driver's own
// factory serves its table's cells.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "ClientTestUtil.h"
#include "ConnectionFixture.h"
#include "ErrorException.h"
#include "ISqlToCBulkConverterFactory.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "Latch.h"
#include "PGOConnection.h"
#include "PGOEnvironment.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "Platform.h"
#include "RecordingWarningListener.h"
#include "TypedDataWrapper/Conversions/TypeConversionInfo.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "SupportException.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime calls these hooks on every allocation and freeing.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define PLENTH_TEST_MALLOC_HOOKS 1
#endif

using namespace Talvik;
using namespace Talvik::PostgreSQLODBC;
using clienttest::U8;
using threads_test::Latch;

namespace {

#ifdef PLENTH_TEST_MALLOC_HOOKS
// Allocations made on this thread while t_counting is set.
thread_local bool t_counting = false;
thread_local int t_allocations = 0;
extern "C" void CountAllocation(const volatile void*, size_t)
{
    if (t_counting)
        ++t_allocations;
}
extern "C" void IgnoreFree(const volatile void*) {}
#endif

struct Counts {
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
};

class CountedFactory : public DSI::ISqlToCBulkConverterFactory {
public:
    explicit CountedFactory(Counts& io_counts) : m_counts(io_counts) { ++m_counts.made; }
    ~CountedFactory() override { ++m_counts.destroyed; }

    // No pair has a bulk converter: every column converts row by row.
    Support::AutoPtr<Support::ISqlToCBulkConverter> Create(
        const Support::SqlTypeMetadata&, const Support::SqlCTypeMetadata&,
        Support::IWarningListener&) const override
    {
        return Support::AutoPtr<Support::ISqlToCBulkConverter>();
    }

private:
    Counts& m_counts;
};

// A connection whose factory is a counted one. Each making can first fail
// (null or an allocation failure) and can wait for a latch.
class CountingConnection : public PGOConnection {
public:
    enum Failure { NONE, NO_FACTORY, NO_MEMORY };

    CountingConnection(DSI::IEnvironment* in_environment, Counts& io_counts)
        : PGOConnection(in_environment), m_counts(io_counts)
    {
    }

    std::vector<Failure> m_failures;  // one per making, from the front
    Latch* m_entered = nullptr;       // opened when a making starts
    Latch* m_proceed = nullptr;       // waited for before the factory is made

protected:
    DSI::ISqlToCBulkConverterFactory* CreateSqlToCBulkConverterFactory() override
    {
        const Failure failure = m_failures.empty() ? NONE : m_failures.front();
        if (!m_failures.empty())
            m_failures.erase(m_failures.begin());
        if (failure == NO_FACTORY)
            return nullptr;
        if (failure == NO_MEMORY)
            throw std::bad_alloc();
        if (m_entered)
            m_entered->Open();
        if (m_proceed) {
            EXPECT_TRUE(m_proceed->Wait());
        }
        return new CountedFactory(m_counts);
    }

private:
    Counts& m_counts;
};

class PGOBulkFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Support::Platform::InitializePlatform(false);
        clienttest::RecordProductInfo();
        m_environment.reset(new PGOEnvironment(&m_driver));
    }
    void TearDown() override
    {
        m_environment.reset();
        Support::Platform::UninitializePlatform();
    }
    std::unique_ptr<CountingConnection> NewConnection()
    {
        return std::unique_ptr<CountingConnection>(
            new CountingConnection(m_environment.get(), m_counts));
    }

    conntest::ConnDriver m_driver;
    std::unique_ptr<PGOEnvironment> m_environment;
    Counts m_counts;
};

TEST_F(PGOBulkFactoryTest, OneFactoryKeptAndDestroyedWithTheConnection)
{
    std::unique_ptr<CountingConnection> first = NewConnection();
    std::unique_ptr<CountingConnection> second = NewConnection();
    EXPECT_EQ(0, m_counts.made.load());  // nothing until the first bulk fetch

    DSI::ISqlToCBulkConverterFactory* factory = first->GetSqlToCBulkConverterFactory();
    ASSERT_NE(nullptr, factory);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(factory, first->GetSqlToCBulkConverterFactory());
    // Disconnecting without a session keeps it: it depends on no session.
    first->Disconnect();
    EXPECT_EQ(factory, first->GetSqlToCBulkConverterFactory());
    EXPECT_EQ(1, m_counts.made.load());

    // Each connection has its own.
    DSI::ISqlToCBulkConverterFactory* other = second->GetSqlToCBulkConverterFactory();
    EXPECT_NE(factory, other);
    EXPECT_EQ(2, m_counts.made.load());
    EXPECT_EQ(0, m_counts.destroyed.load());

    first.reset();
    EXPECT_EQ(1, m_counts.destroyed.load());
    EXPECT_EQ(other, second->GetSqlToCBulkConverterFactory());
    second.reset();
    EXPECT_EQ(2, m_counts.destroyed.load());
}

TEST_F(PGOBulkFactoryTest, FailedMakingLeavesTheSlotEmpty)
{
    std::unique_ptr<CountingConnection> connection = NewConnection();
    connection->m_failures = {CountingConnection::NO_FACTORY, CountingConnection::NO_MEMORY};
    try {
        connection->GetSqlToCBulkConverterFactory();
        ADD_FAILURE() << "no error";
    } catch (const Support::ErrorException& e) {
        EXPECT_EQ("FuncNotSupported", U8(e.GetMessageKeyOrText()));
    }
    EXPECT_THROW(connection->GetSqlToCBulkConverterFactory(), std::bad_alloc);
    EXPECT_EQ(0, m_counts.made.load());
    // The next request makes it.
    EXPECT_NE(nullptr, connection->GetSqlToCBulkConverterFactory());
    EXPECT_EQ(1, m_counts.made.load());
}

TEST_F(PGOBulkFactoryTest, ThreadsThatAskFirstShareOneFactory)
{
    std::unique_ptr<CountingConnection> connection = NewConnection();
    Latch entered;
    Latch proceed;
    connection->m_entered = &entered;
    connection->m_proceed = &proceed;

    // The first request is held inside the making while the others ask.
    const int kThreads = 4;
    std::vector<DSI::ISqlToCBulkConverterFactory*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    threads.emplace_back([&] { seen[0] = connection->GetSqlToCBulkConverterFactory(); });
    ASSERT_TRUE(entered.Wait());
    std::atomic<int> started{0};
    for (int i = 1; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++started;
            seen[i] = connection->GetSqlToCBulkConverterFactory();
        });
    while (started.load() < kThreads - 1)
        std::this_thread::yield();
    proceed.Open();
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(1, m_counts.made.load());
    ASSERT_NE(nullptr, seen[0]);
    for (DSI::ISqlToCBulkConverterFactory* factory : seen)
        EXPECT_EQ(seen[0], factory);
    EXPECT_EQ(0, m_counts.destroyed.load());
    connection.reset();
    EXPECT_EQ(1, m_counts.destroyed.load());
}

// The driver's factory through its connection: a cell gives a converter
// exactly when the table lists the pair and its functor kind has landed; C
// DEFAULT looks up the column's default C type.
TEST_F(PGOBulkFactoryTest, DriverFactoryServesItsTable)
{
    PGOConnection connection(m_environment.get());
    DSI::ISqlToCBulkConverterFactory* factory = connection.GetSqlToCBulkConverterFactory();
    ASSERT_NE(nullptr, factory);
    EXPECT_NE(nullptr, dynamic_cast<PGOSqlToCBulkConverterFactory*>(factory));
    EXPECT_EQ(factory, connection.GetSqlToCBulkConverterFactory());

    // TDWTypes are set directly where no ODBC code reaches them (C LONG,
    // NOTYPE, CUSTOM).
    struct Case {
        int16_t sqlType;
        int sqlTdw;  // -1: the SQL type's own TDWType
        int16_t cType;
        int cTdw;    // -1: the C type's own TDWType
        bool listed; // the table holds the pair
    };
    using namespace Support;
    const Case cases[] = {
        {SQL_VARCHAR, -1, SQL_C_CHAR, TDW_C_LONG, false},
        {SQL_VARCHAR, -1, SQL_C_SLONG, -1, true},
        {SQL_VARCHAR, -1, SQL_C_CHAR, -1, true},
        {SQL_VARCHAR, -1, SQL_C_DEFAULT, -1, true},  // C CHAR
        {SQL_INTEGER, -1, SQL_C_INTERVAL_MINUTE_TO_SECOND, -1, true},
        {SQL_INTEGER, -1, SQL_C_INTERVAL_HOUR_TO_SECOND, -1, true},
        {SQL_INTEGER, -1, SQL_C_CHAR, -1, true},
        {SQL_INTEGER, -1, SQL_C_DEFAULT, -1, true},  // C SLONG
        {SQL_NUMERIC, -1, SQL_C_DEFAULT, -1, true},  // C CHAR
        {SQL_VARCHAR, TDW_SQL_NOTYPE, SQL_C_CHAR, -1, false},
        {SQL_VARCHAR, TDW_SQL_CUSTOM, SQL_C_CHAR, -1, false},
    };
    Support::SqlTypeMetadataFactory& sqlFactory = *connection.GetSqlTypeMetadataFactory();
    Support::SqlCTypeMetadataFactory& cFactory = *connection.GetSqlCTypeMetadataFactory();
    tdw_test::RecordingWarningListener warnings;
    for (const Case& c : cases) {
        Support::AutoPtr<Support::SqlTypeMetadata> source(
            sqlFactory.CreateNewSqlTypeMetadata(c.sqlType, false, Support::TDW_BUFFER_OWNED));
        if (c.sqlTdw >= 0)
            source->SetTDWType(static_cast<Support::TDWType>(c.sqlTdw));
        Support::AutoPtr<Support::SqlCTypeMetadata> target = cFactory.CreateNewSqlCTypeMetadata(c.cType);
        target->SetOctetLength(32);
        if (c.cTdw >= 0)
            target->SetTDWType(static_cast<Support::TDWType>(c.cTdw));
        int cTdw = target->GetTDWType();
        if (cTdw == Support::TDW_C_DEFAULT)
            cTdw = Support::TypeConversionInfo::GetCDefaultType(source->GetTDWType());
        PGOBulkFunctorKind kind;
        const int sTdw = source->GetTDWType();
        EXPECT_EQ(c.listed, PGOSqlToCBulkConverterFunctorMap::KindOf(sTdw, cTdw, kind))
            << sTdw << "," << cTdw;
        EXPECT_EQ(c.listed, !factory->Create(*source, *target, warnings).IsNull())
            << sTdw << "," << c.cType;
    }
    EXPECT_TRUE(warnings.posts.empty());
}

// Types without a default C type: NOTYPE bound as C DEFAULT is refused,
// CUSTOM bound as C DEFAULT resolves to C BINARY, whose cell is empty.
TEST_F(PGOBulkFactoryTest, DefaultOfTypesWithoutConverters)
{
    PGOConnection connection(m_environment.get());
    DSI::ISqlToCBulkConverterFactory* factory = connection.GetSqlToCBulkConverterFactory();
    ASSERT_NE(nullptr, factory);
    Support::SqlTypeMetadataFactory& sqlFactory = *connection.GetSqlTypeMetadataFactory();
    Support::SqlCTypeMetadataFactory& cFactory = *connection.GetSqlCTypeMetadataFactory();
    tdw_test::RecordingWarningListener warnings;
    auto source = [&](Support::TDWType in_tdw) {
        Support::AutoPtr<Support::SqlTypeMetadata> s(
            sqlFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, Support::TDW_BUFFER_OWNED));
        s->SetTDWType(in_tdw);
        return s;
    };
    Support::AutoPtr<Support::SqlCTypeMetadata> target = cFactory.CreateNewSqlCTypeMetadata(SQL_C_DEFAULT);
    target->SetOctetLength(32);
    EXPECT_THROW(factory->Create(*source(Support::TDW_SQL_NOTYPE), *target, warnings),
                 Support::InvalidArgumentException);
    EXPECT_TRUE(factory->Create(*source(Support::TDW_SQL_CUSTOM), *target, warnings).IsNull());
    EXPECT_EQ(Support::TDW_C_DEFAULT, target->GetTDWType());
    EXPECT_TRUE(warnings.posts.empty());
}

// Asking for a converter allocates the converter and nothing else: the
// choice is one table index, made on the fetching thread for every column.
TEST_F(PGOBulkFactoryTest, CreateAllocatesOnlyTheConverter)
{
#ifndef PLENTH_TEST_MALLOC_HOOKS
    GTEST_SKIP() << "counting allocations needs the sanitizer allocator hooks";
#else
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) > 0;
    ASSERT_TRUE(hooked);
    PGOConnection connection(m_environment.get());
    DSI::ISqlToCBulkConverterFactory* factory = connection.GetSqlToCBulkConverterFactory();
    ASSERT_NE(nullptr, factory);
    Support::SqlTypeMetadataFactory& sqlFactory = *connection.GetSqlTypeMetadataFactory();
    Support::SqlCTypeMetadataFactory& cFactory = *connection.GetSqlCTypeMetadataFactory();
    tdw_test::RecordingWarningListener warnings;
    // A character copy, a text parse into an integer, into a timestamp and
    // into a GUID, and an integer's text into C CHAR.
    const int16_t pairs[][2] = {{SQL_VARCHAR, SQL_C_CHAR},
                                {SQL_VARCHAR, SQL_C_SLONG},
                                {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
                                {SQL_GUID, SQL_C_GUID},
                                {SQL_INTEGER, SQL_C_CHAR}};
    for (const auto& p : pairs) {
        Support::AutoPtr<Support::SqlTypeMetadata> source(
            sqlFactory.CreateNewSqlTypeMetadata(p[0], false, Support::TDW_BUFFER_OWNED));
        Support::AutoPtr<Support::SqlCTypeMetadata> target = cFactory.CreateNewSqlCTypeMetadata(p[1]);
        target->SetOctetLength(64);
        t_allocations = 0;
        t_counting = true;
        Support::AutoPtr<Support::ISqlToCBulkConverter> converter = factory->Create(*source, *target, warnings);
        t_counting = false;
        EXPECT_FALSE(converter.IsNull()) << p[0] << "," << p[1];
        EXPECT_EQ(1, t_allocations) << p[0] << "," << p[1];
    }
    EXPECT_TRUE(warnings.posts.empty());
#endif
}

}  // namespace
