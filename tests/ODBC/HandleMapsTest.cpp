// Thread check, run by hand (not in the default run):
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLENTH_BUILD_TESTS=ON
//         -DPLENTH_SERVER_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread
//         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
//   cmake --build build/tsan -j3 --target odbc_handles_test
//   build/tsan/tests/ODBC/odbc_handles_test --gtest_filter='*Threads*'
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "HandleMap.h"

using namespace Talvik::ODBC;
using Talvik::Support::ErrorException;

// The maps hold pointers only; the tests stand objects of their own in for the
// ODBC objects.
namespace Talvik {
namespace ODBC {
class Environment {};
class Connection {};
class Statement {};
class AppDescriptor {};
class Descriptor {};
}  // namespace ODBC
}  // namespace Talvik

namespace {

uintptr_t Value(void* in_handle)
{
    return reinterpret_cast<uintptr_t>(in_handle);
}

void* Handle(uintptr_t in_value)
{
    return reinterpret_cast<void*>(in_value);
}

}  // namespace

TEST(HandleGenerator, FreedValuesComeBackOldestFirstBeforeFreshOnes)
{
    HandleGenerator<void*> generator;
    EXPECT_EQ(Value(generator.GenerateHandle()), 1u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 2u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 3u);
    generator.RemoveHandle(Handle(2));
    generator.RemoveHandle(Handle(1));
    EXPECT_EQ(Value(generator.GenerateHandle()), 2u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 1u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 4u);
    // Freed between takes: the queue keeps its order across refills.
    generator.RemoveHandle(Handle(3));
    generator.RemoveHandle(Handle(1));
    EXPECT_EQ(Value(generator.GenerateHandle()), 3u);
    generator.RemoveHandle(Handle(4));
    EXPECT_EQ(Value(generator.GenerateHandle()), 1u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 4u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 5u);
}

TEST(HandleGenerator, RunsOutAtTheLast32BitValue)
{
    HandleGenerator<void*> generator(4294967294u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 4294967294u);
    EXPECT_EQ(Value(generator.GenerateHandle()), 4294967295u);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            generator.GenerateHandle();
            ADD_FAILURE() << "no exception";
        } catch (const ErrorException& e) {
            EXPECT_EQ(e.GetStateKey(), Talvik::Support::DIAG_LIMIT_ON_NUM_HANDLES_EXCEEDED);
            EXPECT_EQ(e.GetComponentId(), Talvik::Support::ODBC_ERROR);
            EXPECT_STREQ(Talvik::Support::SQLState(e.GetStateKey()).c_str(), "HY014");
            EXPECT_EQ(e.GetMessageKeyOrText().GetAsAnsiString(Talvik::Support::ENC_UTF_8),
                      "TooManyHandles");
        }
    }
    generator.RemoveHandle(Handle(4294967294u));
    EXPECT_EQ(Value(generator.GenerateHandle()), 4294967294u);
    EXPECT_THROW(generator.GenerateHandle(), ErrorException);
}

// A statement takes and gives back its descriptors' values at once: the
// batch gives what as many single calls would, and takes none when fewer
// are left.
TEST(HandleGenerator, BatchesKeepTheOrderOfSingleCalls)
{
    HandleGenerator<void*> generator(4294967289u);  // seven values left
    void* taken[4];
    generator.GenerateHandles(taken, 4);
    EXPECT_EQ(Value(taken[0]), 4294967289u);
    EXPECT_EQ(Value(taken[3]), 4294967292u);
    // Null entries (descriptors never made) are skipped, the others queued in order.
    void* const back[] = {taken[2], nullptr, taken[0]};
    generator.RemoveHandles(back, 3);
    generator.RemoveHandle(taken[1]);
    generator.GenerateHandles(taken, 4);
    EXPECT_EQ(Value(taken[0]), 4294967291u);
    EXPECT_EQ(Value(taken[1]), 4294967289u);
    EXPECT_EQ(Value(taken[2]), 4294967290u);
    EXPECT_EQ(Value(taken[3]), 4294967293u);
    // Two values left (4294967294 and 4294967295): a batch of three takes none.
    EXPECT_THROW(generator.GenerateHandles(taken, 3), ErrorException);
    EXPECT_EQ(Value(generator.GenerateHandle()), 4294967294u);
    generator.RemoveHandle(Handle(4294967289u));
    generator.GenerateHandles(taken, 2);
    EXPECT_EQ(Value(taken[0]), 4294967289u);
    EXPECT_EQ(Value(taken[1]), 4294967295u);
    EXPECT_THROW(generator.GenerateHandles(taken, 1), ErrorException);
}

TEST(HandleGenerator, FreeingAValueNeverHandedOutStopsTheProcess)
{
    HandleGenerator<void*> generator;
    generator.GenerateHandle();
    EXPECT_DEATH(generator.RemoveHandle(Handle(2)), "Freeing handle 0x2 that was never generated");
}

TEST(HandleMaps, OneNumberingAcrossKinds)
{
    HandleGenerator<void*> generator;
    EnvironmentHandleMap environments(generator);
    ConnectionHandleMap connections(generator);
    StatementHandleMap statements(generator);
    AppDescriptorHandleMap appDescriptors(generator);
    ImplDescriptorHandleMap implDescriptors(generator);
    Environment env;
    Connection conn;
    Statement stmt;
    AppDescriptor ard;
    Descriptor ird;

    void* envHandle = environments.AddEnvironment(&env);
    void* connHandle = connections.AddConnection(&conn);
    EXPECT_EQ(Value(envHandle), 1u);
    EXPECT_EQ(Value(connHandle), 2u);
    void* stmtHandle = statements.GenerateStatementHandle();
    EXPECT_EQ(statements.MapStatementHandle(stmtHandle), nullptr);  // not added yet
    statements.AddStatement(stmtHandle, &stmt);
    void* ardHandle = appDescriptors.GenerateDescriptorHandle();
    appDescriptors.AddDescriptor(ardHandle, &ard);
    void* irdHandle = implDescriptors.GenerateDescriptorHandle();
    implDescriptors.AddDescriptor(irdHandle, &ird);
    EXPECT_EQ(Value(irdHandle), 5u);

    EXPECT_EQ(environments.MapEnvironmentHandle(envHandle), &env);
    EXPECT_EQ(connections.MapConnectionHandle(connHandle), &conn);
    EXPECT_EQ(statements.MapStatementHandle(stmtHandle), &stmt);
    EXPECT_EQ(appDescriptors.MapDescriptorHandle(ardHandle), &ard);
    EXPECT_EQ(implDescriptors.MapDescriptorHandle(irdHandle), &ird);
    // Null, another kind's handle and values beyond the table answer null.
    EXPECT_EQ(statements.MapStatementHandle(nullptr), nullptr);
    EXPECT_EQ(statements.MapStatementHandle(connHandle), nullptr);
    EXPECT_EQ(connections.MapConnectionHandle(Handle(1000)), nullptr);

    // A freed connection value handed out again to a statement.
    connections.RemoveConnection(connHandle);
    EXPECT_EQ(connections.MapConnectionHandle(connHandle), nullptr);
    void* reused = statements.GenerateStatementHandle();
    EXPECT_EQ(reused, connHandle);
    Statement other;
    statements.AddStatement(reused, &other);
    EXPECT_EQ(statements.MapStatementHandle(reused), &other);
    EXPECT_EQ(connections.MapConnectionHandle(reused), nullptr);
}

TEST(HandleMaps, TableGrowsForALargeHandleAndNeverShrinks)
{
    HandleGenerator<void*> generator(200);
    HandleMap<Statement> map(generator);
    Statement stmt;
    void* handle = map.Generate();
    map.AssociateHandle(handle, &stmt);
    EXPECT_EQ(map.GetTableSize(), 200u);
    EXPECT_EQ(map.Map(handle), &stmt);
    map.Remove(handle);
    EXPECT_EQ(map.GetTableSize(), 200u);
    EXPECT_EQ(map.Map(handle), nullptr);
}

TEST(HandleMaps, ExhaustedGeneratorRegistersNothing)
{
    HandleGenerator<void*> generator(4294967295u);
    ConnectionHandleMap connections(generator);
    Connection conn;
    generator.GenerateHandle();
    EXPECT_THROW(connections.AddConnection(&conn), ErrorException);
}

// Eight threads add, look up and remove at once; values stay unique and every
// lookup finds its own object.
TEST(HandleMaps, ThreadsAddLookUpAndRemove)
{
    HandleGenerator<void*> generator;
    ConnectionHandleMap connections(generator);
    StatementHandleMap statements(generator);
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            std::vector<Connection> conns(50);
            std::vector<Statement> stmts(50);
            for (int round = 0; round < 40; ++round) {
                std::vector<void*> connHandles;
                std::vector<void*> stmtHandles;
                for (size_t i = 0; i < conns.size(); ++i) {
                    connHandles.push_back(connections.AddConnection(&conns[i]));
                    void* h = statements.GenerateStatementHandle();
                    statements.AddStatement(h, &stmts[i]);
                    stmtHandles.push_back(h);
                }
                for (size_t i = 0; i < conns.size(); ++i) {
                    if (connections.MapConnectionHandle(connHandles[i]) != &conns[i] ||
                        statements.MapStatementHandle(stmtHandles[i]) != &stmts[i] ||
                        statements.MapStatementHandle(connHandles[i]) != nullptr)
                        ++failures;
                }
                for (size_t i = 0; i < conns.size(); ++i) {
                    connections.RemoveConnection(connHandles[i]);
                    statements.RemoveStatement(stmtHandles[i]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Freed values are reused: the numbering never went past what was live at once.
    EXPECT_LE(Value(generator.GenerateHandle()), 8u * 100u);
}

// A call's lookup holds the handle's slot: the removal waits for the holds
// taken before it, and takes none after it began, so a caller that keeps
// looking the handle up never holds it.
TEST(HandleMaps, RemovalWaitsForEarlierHoldsAndRefusesLaterOnes)
{
    HandleGenerator<void*> generator(16);
    StatementHandleMap statements(generator);
    Statement stmt;
    void* handle = statements.GenerateStatementHandle();
    statements.AddStatement(handle, &stmt);

    HandleSlotHold hold;
    ASSERT_EQ(statements.EnterStatementHandle(handle, hold), &stmt);
    ASSERT_TRUE(hold.IsHeld());
    std::atomic<bool> removed(false);
    std::thread remover([&] {
        statements.RemoveStatement(handle);
        removed.store(true);
    });
    // The removal has begun once the handle stops resolving.
    while (statements.MapStatementHandle(handle))
        std::this_thread::yield();
    HandleSlotHold later;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(statements.EnterStatementHandle(handle, later), nullptr);
        EXPECT_FALSE(later.IsHeld());
    }
    EXPECT_FALSE(removed.load());
    hold.Release();
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(statements.EnterStatementHandle(handle, later), nullptr);
}

// Holds on different handles are independent: each handle's removal waits
// only for its own.
TEST(HandleMaps, HoldsOfOtherHandlesDoNotDelayARemoval)
{
    HandleGenerator<void*> generator(16);
    StatementHandleMap statements(generator);
    Statement first;
    Statement second;
    void* firstHandle = statements.GenerateStatementHandle();
    void* secondHandle = statements.GenerateStatementHandle();
    statements.AddStatement(firstHandle, &first);
    statements.AddStatement(secondHandle, &second);
    HandleSlotHold hold;
    ASSERT_EQ(statements.EnterStatementHandle(secondHandle, hold), &second);
    statements.RemoveStatement(firstHandle);
    EXPECT_EQ(statements.MapStatementHandle(firstHandle), nullptr);
    EXPECT_EQ(statements.MapStatementHandle(secondHandle), &second);
    hold.Release();
    statements.RemoveStatement(secondHandle);
}
