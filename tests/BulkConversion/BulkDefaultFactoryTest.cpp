// The data-store connection's default bulk factory: one per connection, its
// two parts split at FLOAT, its table against the counts and pairs written
// down here, the connection's conversion flags, and every cell against the
// row-by-row converters on typed values.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <atomic>
#include <deque>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "BulkFromTextKit.h"
#include "BulkTestKit.h"
#include "Client/DSIMultiPartDefaultSqlToCBulkConverterFactory.h"
#include "DSIConnPropertyKey.h"
#include "TypedDataWrapper/ConversionFunctors/SqlApproxNumToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlGuidToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntegerToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlNumericToCFunctor.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TDWTimestamp.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

using namespace Talvik::Support;
using namespace Talvik::DSI;
using fromtext_test::Outcome;
using fromtext_test::RowListener;

namespace {

using Range = std::vector<std::pair<int, int>>;

using bulk_test::TranscribedPairs;

// Tests the bulk converter factory that a connection hands out by default. The expected table is
// written down first as pairs of source and C type numbers, and helper maps lead from such a pair
// to the template instantiation that can inspect its converter. The tests then check the factory's
// identity and its two parts, compare its cells with these pairs and with the driver's table, and
// read the inputs and flags kept by the functors. The last ones convert values, most broadly by
// running the supported pairs through both the bulk and the row-by-row converters. The fixture
// DefaultFactory supplies the metadata and fails a test whose builds post warnings.
std::set<std::pair<int, int>> Supported()
{
    // A set, so overlapping ranges would not inflate the count of 885 that the table test asserts.
    std::set<std::pair<int, int>> pairs;
    for (const auto& row : TranscribedPairs())
        for (const auto& r : row.second)
            for (int c = r.first; c <= r.second; ++c)
                pairs.insert({row.first, c});
    return pairs;
}

// The default table's filled cells per row.
const std::map<int, int> kCellsPerRow = {
    {39, 34}, {40, 34}, {41, 35}, {42, 34}, {43, 34}, {44, 34}, {45, 31}, {46, 3}, {47, 3},
    {48, 3}, {49, 30}, {50, 30}, {51, 31}, {52, 31}, {53, 31}, {54, 31}, {55, 31}, {56, 31},
    {57, 31}, {58, 31}, {59, 31}, {60, 31}, {61, 31}, {62, 5}, {63, 5}, {64, 6}, {65, 25},
    {66, 13}, {67, 13}, {68, 13}, {69, 25}, {70, 13}, {71, 13}, {72, 24}, {73, 13}, {74, 18},
    {75, 25}, {76, 18}, {77, 6}, {78, 4}, {79, 0}, {80, 0}};

// The typed converters by source: NUMERIC to FLOAT, then the member tables
// of DOUBLE, DATE, TIME, TIMESTAMP and GUID. SINTEGER (55) keeps C
// INTERVAL_MINUTE_TO_SECOND (29) like the other integer sources, as the
// driver's table does (IsDefaultTypedBulkPair says why).
std::set<std::pair<int, int>> TypedPairs()
{
    // The ranges include both ends. They add up to the 421 asserted below: 30 cells for each of
    // the two exact sources, which lack column 15, 31 for each of the eleven sources from 51 to
    // 61, and 5, 5, 6 and 4 for sources 62, 63, 64 and 78.
    std::map<int, Range> t;
    for (int s : {49, 50}) t[s] = {{0, 14}, {16, 17}, {21, 33}};
    for (int s : {51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61}) t[s] = {{0, 17}, {21, 33}};
    t[62] = {{0, 0}, {2, 3}, {18, 18}, {20, 20}};
    t[63] = {{0, 0}, {2, 3}, {19, 20}};
    t[64] = {{0, 0}, {2, 3}, {18, 20}};
    t[78] = {{0, 0}, {2, 3}, {34, 34}};
    std::set<std::pair<int, int>> pairs;
    for (const auto& row : t)
        for (const auto& r : row.second)
            for (int c = r.first; c <= r.second; ++c)
                pairs.insert({row.first, c});
    return pairs;
}

// Whether a converter runs the generic functor of (S, T); by the functor list.
using GenericCheck = bool (*)(const ISqlToCBulkConverter&);
// The functor's types are part of the converter's type, so the cast succeeds just for this one
// pair. A converter for the same pair that is built on another functor gives false.
template <TDWType S, TDWType T>
bool IsGeneric(const ISqlToCBulkConverter& in_converter)
{
    return dynamic_cast<const SqlToCBulkConverter<SqlToCFunctor<S, T, void>, false>*>(
               &in_converter) != nullptr;
}
// Turns pairs known at run time into template instantiations: the list macro expands once per pair
// and stores the address of the matching IsGeneric. A lookup with at() throws for a pair that the
// list lacks.
std::map<std::pair<int, int>, GenericCheck> GenericChecks()
{
    std::map<std::pair<int, int>, GenericCheck> checks;
#define CHECK_OF(S, T, M, H, R) checks[{int(S), int(T)}] = &IsGeneric<S, T>;
    PLENTH_SQLTOC_ALL_PAIRS(CHECK_OF)
#undef CHECK_OF
    return checks;
}

// Casting to a reference throws std::bad_cast when the converter has another type, so a wrong
// converter fails the test here. The result refers into the converter and must not outlive it.
template <TDWType S, TDWType T>
const SqlToCFunctor<S, T, void>& FunctorOf(const AutoPtr<ISqlToCBulkConverter>& in_c)
{
    return dynamic_cast<const SqlToCBulkConverter<SqlToCFunctor<S, T, void>, false>&>(*in_c).m_functor;
}

// A test connection that answers the five conversion flags from `answers`
// and records the questions in order.
class FlagConnection : public conntest::TestConnection {
public:
    using conntest::TestConnection::TestConnection;
    // Can be changed between two builds; the overrides below read it afresh at each question.
    tdw_test::SettableFlags answers;
    // Shows which flags a build asks for, in what order and how often. Tests clear it before the
    // build they look at.
    std::vector<std::string> asked;

    bool ShouldNumericToStringKeepLeadingZero() override
    {
        asked.push_back("keepLeadingZero");
        return answers.keepLeadingZero;
    }
    bool ShouldNumericToStringTruncateZero() override
    {
        asked.push_back("truncateZero");
        return answers.truncateZero;
    }
    bool IsPaddingIntervalLeadingField() override
    {
        asked.push_back("padInterval");
        return answers.padInterval;
    }
    bool IsKeepTimestampZeroFraction() override
    {
        asked.push_back("keepTimestampZero");
        return answers.keepTimestampZero;
    }
    bool IsKeepTimeZeroFraction() override
    {
        asked.push_back("keepTimeZero");
        return answers.keepTimeZero;
    }
};

class DefaultFactory : public ::testing::Test, public fromtext_test::FromTextWorld {
protected:
    tdw_test::RecordingWarningListener warnings;
    // Runs after each test of the fixture, so a build that posts a warning fails the test even if
    // the test itself does not look.
    void TearDown() override { EXPECT_TRUE(warnings.posts.empty()); }

    static const DSIDefaultSqlToCBulkConverterFactory& Multi(ISqlToCBulkConverterFactory* in_f)
    {
        auto* multi = dynamic_cast<DSIDefaultSqlToCBulkConverterFactory*>(in_f);
        EXPECT_NE(multi, nullptr);
        return *multi;
    }
    // A source of TDWType in_s (the SQL code's own type replaced when the
    // code has no type of that number) and a target of C TDWType in_c.
    AutoPtr<SqlTypeMetadata> Src(int in_s)
    {
        // From this number on there is no SQL code to create metadata from, so a VARCHAR's
        // metadata is made and its type number replaced.
        if (in_s >= TDW_SQL_NOTYPE) {
            AutoPtr<SqlTypeMetadata> s = SourceMeta(TDW_SQL_VARCHAR);
            s->SetTDWType(static_cast<TDWType>(in_s));
            return s;
        }
        return SourceMeta(in_s);
    }
    // Both branches set the type number explicitly, so that the factory looks up exactly the
    // column asked for. Numbers above TDW_C_DEFAULT start from C CHAR metadata.
    AutoPtr<SqlCTypeMetadata> Tgt(int in_c)
    {
        if (in_c > TDW_C_DEFAULT) {
            AutoPtr<SqlCTypeMetadata> c = TargetMeta(TDW_C_CHAR);
            c->SetTDWType(static_cast<TDWType>(in_c));
            return c;
        }
        AutoPtr<SqlCTypeMetadata> c = TargetMeta(in_c);
        c->SetTDWType(static_cast<TDWType>(in_c));
        return c;
    }
};

// ---------------------------------------------------------------------------
// The connection's factory.

TEST_F(DefaultFactory, OnePerConnectionAlsoWhenThreadsAskFirst)
{
    ISqlToCBulkConverterFactory* first = world.connection->GetSqlToCBulkConverterFactory();
    ASSERT_NE(first, nullptr);
    // Called for its check alone: the factory must be of the two-part class.
    Multi(first);
    EXPECT_EQ(first, world.connection->GetSqlToCBulkConverterFactory());

    // Another connection has its own, whose builders get that connection.
    conntest::TestConnection other(&world.environment);
    ISqlToCBulkConverterFactory* second = other.GetSqlToCBulkConverterFactory();
    EXPECT_NE(first, second);

    // Threads that all ask a fresh connection first end up with one factory.
    // (The lock is what makes this hold: run under ThreadSanitizer to see.)
    for (int round = 0; round < 20; ++round) {
        // A new connection per round, since the race can happen only on a connection's first
        // request. Twenty rounds give the threads more chances to collide.
        conntest::TestConnection fresh(&world.environment);
        const int kThreads = 6;
        std::vector<ISqlToCBulkConverterFactory*> seen(kThreads, nullptr);
        // Works as a starting gate: each thread counts itself in and yields until all six have
        // arrived, so that their requests overlap as closely as possible.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // Each thread writes its own element and the vector is read after the joins, so
                // seen needs no lock.
                seen[i] = fresh.GetSqlToCBulkConverterFactory();
            });
        for (std::thread& t : threads)
            t.join();
        for (ISqlToCBulkConverterFactory* f : seen)
            EXPECT_EQ(f, seen[0]);
        // A later request on this thread must also return the factory that the racing threads got.
        EXPECT_EQ(seen[0], fresh.GetSqlToCBulkConverterFactory());
    }
    // Every factory goes with its connection (LeakSanitizer checks the rest).
}

TEST_F(DefaultFactory, PartsSplitAtFloat)
{
    const DSIDefaultSqlToCBulkConverterFactory& multi =
        Multi(world.connection->GetSqlToCBulkConverterFactory());
    const auto* low =
        dynamic_cast<const DSIDefaultSqlToCBulkConverterFactory_CharToFloat*>(&multi.GetLowPart());
    const auto* high =
        dynamic_cast<const DSIDefaultSqlToCBulkConverterFactory_DoubleToMax*>(&multi.GetHighPart());
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    // FLOAT is the low part's last row, DOUBLE the high part's first: the
    // other part has no row for them.
    AutoPtr<SqlCTypeMetadata> text = Tgt(TDW_C_CHAR);
    AutoPtr<ISqlToCBulkConverter> f = multi.Create(*Src(TDW_SQL_FLOAT), *text, warnings);
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE(f.Get() && (IsGeneric<TDW_SQL_FLOAT, TDW_C_CHAR>(*f)));
    AutoPtr<ISqlToCBulkConverter> d = multi.Create(*Src(TDW_SQL_DOUBLE), *text, warnings);
    EXPECT_TRUE(d.Get() && (IsGeneric<TDW_SQL_DOUBLE, TDW_C_CHAR>(*d)));
    // The parts treat foreign rows differently: the low one returns null for a row past its end,
    // the high one stops at an assertion for a row before its start. EXPECT_DEATH runs that call
    // in a child process, so the test itself goes on.
    EXPECT_TRUE(low->Create(*Src(TDW_SQL_DOUBLE), *text, warnings).IsNull());
    EXPECT_DEATH(high->Create(*Src(TDW_SQL_FLOAT), *text, warnings), "sourceType >= StartSqlType");
}

// NOTYPE and CUSTOM: no converter for any C type; C DEFAULT throws for
// NOTYPE (no default C type) and finds the empty C BINARY cell for CUSTOM.
// C DEFAULT is looked up as the source's default type while the builder
// sees 35; C types beyond 35 have no converter.
TEST_F(DefaultFactory, DefaultsAndTypesWithoutConverters)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    for (int s : {TDW_SQL_NOTYPE, TDW_SQL_CUSTOM})
        for (int c = 0; c <= TDW_C_GUID; ++c)
            EXPECT_TRUE(f.Create(*Src(s), *Tgt(c), warnings).IsNull()) << s << "," << c;
    // Kept for the whole test and bound to several sources, so the C type that results must come
    // from the source.
    AutoPtr<SqlCTypeMetadata> def = Tgt(TDW_C_DEFAULT);
    EXPECT_THROW(f.Create(*Src(TDW_SQL_NOTYPE), *def, warnings), InvalidArgumentException);
    EXPECT_TRUE(f.Create(*Src(TDW_SQL_CUSTOM), *def, warnings).IsNull());

    // An interval column bound as C DEFAULT: its own C interval type, with
    // the default leading precision 2 whatever the binding says.
    def->SetLengthOrIntervalPrecision(9);
    AutoPtr<ISqlToCBulkConverter> year = f.Create(*Src(TDW_SQL_INTERVAL_YEAR), *def, warnings);
    ASSERT_TRUE(year.Get() && (IsGeneric<TDW_SQL_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR>(*year)));
    // The binding was given 9 just above, so a 2 here can only be the default.
    EXPECT_EQ((FunctorOf<TDW_SQL_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR>(year).m_leadingPrecision), 2u);
    // The type was resolved without changing the caller's metadata; otherwise the next source
    // bound to it would no longer see C DEFAULT.
    EXPECT_EQ(def->GetTDWType(), TDW_C_DEFAULT);
    // Typed sources resolve to their default C types.
    struct Default { int s, c; };
    // Source and expected C type. Most keep their own kind, but NUMERIC goes to text.
    for (const Default& d : {Default{TDW_SQL_NUMERIC, TDW_C_CHAR}, Default{TDW_SQL_SINTEGER, TDW_C_SLONG},
                             Default{TDW_SQL_DOUBLE, TDW_C_DOUBLE}, Default{TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                             Default{TDW_SQL_GUID, TDW_C_GUID}}) {
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(d.s), *def, warnings);
        ASSERT_TRUE(conv.Get()) << d.s;
        EXPECT_TRUE(GenericChecks().at({d.s, d.c})(*conv)) << d.s;
    }
    for (int c : {36, 38, 60, 80})
        EXPECT_TRUE(f.Create(*Src(TDW_SQL_SINTEGER), *Tgt(c), warnings).IsNull()) << c;
}

// A null target still gives each row's length: a DATE's text is 10
// characters, 11 with the sign of a year before 1.
TEST_F(DefaultFactory, NullTargetGivesLengthsOnly)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_TYPE_DATE), *Tgt(TDW_C_CHAR), warnings);
    ASSERT_TRUE(conv.Get());
    // The texts are 2024-03-15, with 10 characters, and the same layout for year -44 with a minus
    // sign in front, with 11.
    const TDWDate dates[] = {TDWDate(2024, 3, 15), TDWDate(-44, 3, 15)};
    const int32_t lengths[] = {sizeof(TDWDate), sizeof(TDWDate)};
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_STRIDED;
    segment.m_rowCount = 2;
    // The strided form: the values lie one after another in an array, and so do their lengths,
    // each array with its own step in bytes. The other tests use one pointer and length per cell
    // instead.
    segment.m_strided = {dates, sizeof(TDWDate), lengths, sizeof(int32_t)};
    SQLLEN slots[2] = {0, 0};
    RowListener listener;
    EXPECT_EQ(2, conv->Convert(segment, nullptr, 64, 64, slots, sizeof(SQLLEN), listener));
    EXPECT_EQ(10, slots[0]);
    EXPECT_EQ(11, slots[1]);
    EXPECT_EQ(2u, listener.counter);
}

// ---------------------------------------------------------------------------
// The table.

// The builder a shared cell holds, or null for a pair the cell lacks.
template <TDWType S, TDWType T, bool Take>
SqlToCBulkBuilder OwnBuilder()
{
    // Only the chosen branch is instantiated, so DefaultSqlToCBulkBuilder is not named for a pair
    // that may have no builder. An ordinary if would compile both branches.
    if constexpr (Take)
        return &DefaultSqlToCBulkBuilder<S, T>::Builder;
    else
        return nullptr;
}

TEST_F(DefaultFactory, TableMatchesTheTranscription)
{
    const DSIDefaultSqlToCBulkConverterFactory& multi =
        Multi(world.connection->GetSqlToCBulkConverterFactory());
    const auto& low = dynamic_cast<const DSIDefaultSqlToCBulkConverterFactory_CharToFloat&>(multi.GetLowPart());
    const auto& high = dynamic_cast<const DSIDefaultSqlToCBulkConverterFactory_DoubleToMax&>(multi.GetHighPart());
    const std::set<std::pair<int, int>> supported = Supported();
    const std::set<std::pair<int, int>> typed = TypedPairs();
    // The written-down sets are counted first, so that a slip in them fails here and is not blamed
    // on the factory.
    ASSERT_EQ(supported.size(), 885u);
    ASSERT_EQ(typed.size(), 421u);
    int lowCells = 0, highCells = 0;
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s) {
        int row = 0;
        for (int c = 0; c < SQLTOC_BULK_COLUMNS; ++c) {
            // The same split as in the factory: rows up to FLOAT are read from the low part, the
            // rest from the high part, whose first row is DOUBLE.
            const bool filled =
                (s <= TDW_SQL_FLOAT ? low.GetBuilder(s, c) : high.GetBuilder(s, c)) != nullptr;
            // Works both ways: a missing cell fails, and so does one filled without being listed.
            EXPECT_EQ(filled, supported.count({s, c}) == 1) << s << "," << c;
            row += filled;
        }
        EXPECT_EQ(row, kCellsPerRow.at(s)) << s;
        (s <= TDW_SQL_FLOAT ? lowCells : highCells) += row;
    }
    // Together with the 270 below this makes the 885 supported pairs.
    EXPECT_EQ(lowCells, 615);
    EXPECT_EQ(highCells, 270);

    // Cell for cell against the driver's table: the same gaps; the same
    // converter but at the 421 typed cells, where the default one runs the
    // generic functor of the pair on the typed value.
    const std::map<std::pair<int, int>, GenericCheck> generic = GenericChecks();
    int differing = 0;
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s)
        for (int c = 0; c < SQLTOC_BULK_COLUMNS; ++c) {
            const SqlToCBulkBuilder mine = s <= TDW_SQL_FLOAT ? low.GetBuilder(s, c) : high.GetBuilder(s, c);
            // Here factory is the fixture's copy of the driver's table, held against the
            // connection's default one.
            const SqlToCBulkBuilder drivers = factory.GetBuilder(s, c);
            // Once both are known to be null or both set, testing one of them is enough to skip a
            // gap.
            ASSERT_EQ(mine != nullptr, drivers != nullptr) << s << "," << c;
            if (!mine)
                continue;
            AutoPtr<SqlTypeMetadata> source = Src(s);
            AutoPtr<SqlCTypeMetadata> target = Tgt(c);
            // The character builders choose between copying and transcoding by encoding, so both
            // tables are asked with the same one.
            target->SetEncoding(ENC_UTF_8);
            AutoPtr<ISqlToCBulkConverter> a = mine(*world.connection, *source, *target);
            AutoPtr<ISqlToCBulkConverter> b = drivers(*world.connection, *source, *target);
            ASSERT_TRUE(a.Get() && b.Get()) << s << "," << c;
            // typeid of the dereferenced pointer gives the object's real type, not the
            // interface's. Outside the typed cells the two must be equal, within them different.
            const bool same = std::type_index(typeid(*a)) == std::type_index(typeid(*b));
            EXPECT_EQ(same, typed.count({s, c}) == 0) << s << "," << c;
            if (typed.count({s, c})) {
                ++differing;
                // Being different is not enough: the default table's converter must run the
                // generic functor of exactly this pair.
                EXPECT_TRUE(generic.at({s, c})(*a)) << s << "," << c;
            }
        }
    EXPECT_EQ(differing, 421);

    // The shared cells hold their pair's own builder.
    int shared = 0;
    // A null expectation marks a pair that is not a shared cell; it is skipped and left out of the
    // count.
    const auto check = [&](int s, int c, SqlToCBulkBuilder in_expected) {
        if (!in_expected)
            return;
        // Compares function addresses, which is stricter than the type comparison above: two
        // builders could return the same converter type and still read their inputs differently.
        EXPECT_EQ(s <= TDW_SQL_FLOAT ? low.GetBuilder(s, c) : high.GetBuilder(s, c), in_expected)
            << s << "," << c;
        ++shared;
    };
// IsGenericBulkPair is evaluated at compile time and picks the OwnBuilder branch, so one list
// serves for pairs with and without a generic builder.
#define SHARED_CELL(S, T, M, H, R) check(S, T, OwnBuilder<S, T, IsGenericBulkPair(S, T, R)>());
    PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(SHARED_CELL)
#undef SHARED_CELL
#define CHARACTER_CELL(S, T) check(S, T, OwnBuilder<S, T, true>());
    PLENTH_SQLTOC_CHAR_TO_CHAR_CELLS(CHARACTER_CELL)
#undef CHARACTER_CELL
    EXPECT_EQ(shared, 464);
}

// ---------------------------------------------------------------------------
// Functor inputs of the typed cells.

TEST_F(DefaultFactory, TypedCellsTakeTheirInputsAtBuildTime)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    // The four values differ from one another, so a functor that took precision for scale, or
    // scale for the leading precision, would show it.
    fromtext_test::Binding b;
    b.octetLength = 40;
    b.precision = 7;
    b.scale = 3;
    b.leading = 5;
    // Converters stay alive to the end: their functors are read by reference.
    std::deque<AutoPtr<ISqlToCBulkConverter>> kept;
    // For the two optional arguments -1 means that nothing is set. The returned reference points
    // into kept, and a deque does not move its elements when one is added at the end. Keeping the
    // converters also makes the last check sound: the address of a destroyed one could be used
    // again.
    auto make = [&](int s, int c, const fromtext_test::Binding& in_b, int32_t in_fixed = -1,
                    int16_t in_sourcePrecision = -1) -> const AutoPtr<ISqlToCBulkConverter>& {
        AutoPtr<SqlTypeMetadata> source = SourceMeta(s, in_b);
        if (in_sourcePrecision >= 0)
            source->SetPrecision(in_sourcePrecision);
        AutoPtr<SqlCTypeMetadata> target = TargetMeta(c, in_b);
        target->SetEncoding(ENC_UTF_32LE);
        if (in_fixed >= 0)
            target->SetFixedCapacity(in_fixed);
        kept.push_back(f.Create(*source, *target, warnings));
        return kept.back();
    };
    // Integers into text and binary: the capacity, a fixed one first.
    EXPECT_EQ((FunctorOf<TDW_SQL_SINTEGER, TDW_C_CHAR>(make(55, 0, b)).m_targetLength), 40);
    // The fixed capacity of 12 wins over the binding's 40 bytes.
    EXPECT_EQ((FunctorOf<TDW_SQL_SINTEGER, TDW_C_CHAR>(make(55, 0, b, 12)).m_targetLength), 12);
    EXPECT_EQ((FunctorOf<TDW_SQL_UBIGINT, TDW_C_BINARY>(make(58, 3, b, 6)).m_targetLength), 6);
    const auto& wide = FunctorOf<TDW_SQL_STINYINT, TDW_C_WCHAR>(make(51, 2, b));
    EXPECT_EQ(wide.m_targetLength, 40);
    EXPECT_EQ(wide.m_targetEncoding, ENC_UTF_32LE);
    // Numbers into C NUMERIC: the target's precision and scale.
    const auto& num = FunctorOf<TDW_SQL_DOUBLE, TDW_C_NUMERIC>(make(61, 4, b));
    EXPECT_EQ(num.m_precision, 7);
    EXPECT_EQ(num.m_scale, 3);
    // The source's precision is set to 11 and the binding's is 7, so the two fields below cannot
    // be swapped without failing.
    const auto& dec = FunctorOf<TDW_SQL_DECIMAL, TDW_C_NUMERIC>(make(50, 4, b, -1, 11));
    EXPECT_EQ(dec.m_sourcePrecision, 11);
    EXPECT_EQ(dec.m_precision, 7);
    // Single-field intervals: the leading precision; exact and floating
    // sources keep the seconds precision too.
    EXPECT_EQ((FunctorOf<TDW_SQL_SBIGINT, TDW_C_INTERVAL_DAY>(make(57, 21, b)).m_leadingPrecision), 5u);
    const auto& sec = FunctorOf<TDW_SQL_REAL, TDW_C_INTERVAL_SECOND>(make(59, 31, b));
    EXPECT_EQ(sec.m_leadingPrecision, 5u);
    // The seconds precision comes from the binding's precision of 7.
    EXPECT_EQ(sec.m_fractionalPrecision, 7);
    const auto& exactHour = FunctorOf<TDW_SQL_NUMERIC, TDW_C_INTERVAL_HOUR>(make(49, 25, b));
    EXPECT_EQ(exactHour.m_leadingPrecision, 5u);
    EXPECT_EQ(exactHour.m_fractionalPrecision, 7);
    // Timestamps into text: C WCHAR takes no target precision, C CHAR does.
    const auto& tsWide = FunctorOf<TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR>(make(64, 2, b, -1, 4));
    EXPECT_EQ(tsWide.m_sourcePrecision, 4);
    EXPECT_EQ(tsWide.m_targetEncoding, ENC_UTF_32LE);
    // Unlike the C WCHAR case above, this functor holds two precisions: 4 from the column and 7
    // from the binding.
    const auto& tsText = FunctorOf<TDW_SQL_TYPE_TIMESTAMP, TDW_C_CHAR>(make(64, 0, b, -1, 4));
    EXPECT_EQ(tsText.m_sourcePrecision, 4);
    EXPECT_EQ(tsText.m_fractionalPrecision, 7);
    // GUIDs into C WCHAR: the driver-manager encoding, not the target's.
    const auto& guid = FunctorOf<TDW_SQL_GUID, TDW_C_WCHAR>(make(78, 2, b));
    EXPECT_EQ(guid.m_targetEncoding, talvik_wstring::s_driverManagerEncoding);
    // Only the encoding is replaced; the room still comes from the binding.
    EXPECT_EQ(guid.m_targetLength, 40);
    // Two requests give two converters.
    EXPECT_NE(make(61, 0, b).Get(), make(61, 0, b).Get());
}

// ---------------------------------------------------------------------------
// The connection's conversion flags.

// The flags a text converter keeps, by its pair; the questions asked.
struct FlagPair {
    int s, c;
    // The names as FlagConnection records them, in the order in which the build must ask.
    std::vector<std::string> asked;
};
// Sources 49 and 50, then 63 and 64, then the thirteen interval sources 65 to 77, each into C
// types 0 and 2: 4 + 4 + 26 = 34 pairs.
std::vector<FlagPair> FlagPairs()
{
    std::vector<FlagPair> pairs;
    for (int s : {49, 50})
        for (int c : {0, 2})
            pairs.push_back({s, c, {"keepLeadingZero", "truncateZero"}});
    for (int c : {0, 2}) {
        pairs.push_back({63, c, {"keepTimeZero"}});
        pairs.push_back({64, c, {"keepTimestampZero"}});
    }
    for (int s = 65; s <= 77; ++s)
        for (int c : {0, 2})
            pairs.push_back({s, c, {"padInterval"}});
    return pairs;
}

// The kept flags, all in one vector (empty for a pair without flags).
template <TDWType S, TDWType T>
std::vector<bool> KeptFlags(const ISqlToCBulkConverter& in_c)
{
    using C = SqlToCBulkConverter<SqlToCFunctor<S, T, void>, false>;
    // As in FunctorOf, a converter of another type throws std::bad_cast here.
    const C& c = dynamic_cast<const C&>(in_c);
    // With if constexpr each instantiation names only the members its own functor has. For
    // intervals the flag sits either in the functor or in the converter around it, and the trait
    // tells which, so a reader for the wrong place would not compile.
    if constexpr (S == TDW_SQL_NUMERIC || S == TDW_SQL_DECIMAL)
        return {c.m_functor.m_keepLeadingZero, c.m_functor.m_truncateZero};
    else if constexpr (S == TDW_SQL_TYPE_TIME || S == TDW_SQL_TYPE_TIMESTAMP)
        return {c.m_functor.m_keepZeroFraction};
    else if constexpr (BulkConverterDetail::BulkPadFlagInFunctor<SqlToCFunctor<S, T, void>>::value)
        return {c.m_functor.m_padLeadingField};
    else
        return {c.m_padLeadingField};
}
using FlagReader = std::vector<bool> (*)(const ISqlToCBulkConverter&);
// Needed because KeptFlags takes its types at compile time while the pairs come from a list at run
// time. The 17 sources with two text targets each give the same 34 pairs as FlagPairs.
std::map<std::pair<int, int>, FlagReader> FlagReaders()
{
    std::map<std::pair<int, int>, FlagReader> readers;
#define READER(S, T) readers[{int(S), int(T)}] = &KeptFlags<S, T>;
#define TEXT_READERS(S) READER(S, TDW_C_CHAR) READER(S, TDW_C_WCHAR)
    TEXT_READERS(TDW_SQL_NUMERIC) TEXT_READERS(TDW_SQL_DECIMAL) TEXT_READERS(TDW_SQL_TYPE_TIME)
    TEXT_READERS(TDW_SQL_TYPE_TIMESTAMP) TEXT_READERS(TDW_SQL_INTERVAL_DAY)
    TEXT_READERS(TDW_SQL_INTERVAL_DAY_TO_HOUR) TEXT_READERS(TDW_SQL_INTERVAL_DAY_TO_MINUTE)
    TEXT_READERS(TDW_SQL_INTERVAL_DAY_TO_SECOND) TEXT_READERS(TDW_SQL_INTERVAL_HOUR)
    TEXT_READERS(TDW_SQL_INTERVAL_HOUR_TO_MINUTE) TEXT_READERS(TDW_SQL_INTERVAL_HOUR_TO_SECOND)
    TEXT_READERS(TDW_SQL_INTERVAL_MINUTE) TEXT_READERS(TDW_SQL_INTERVAL_MINUTE_TO_SECOND)
    TEXT_READERS(TDW_SQL_INTERVAL_MONTH) TEXT_READERS(TDW_SQL_INTERVAL_SECOND)
    TEXT_READERS(TDW_SQL_INTERVAL_YEAR) TEXT_READERS(TDW_SQL_INTERVAL_YEAR_TO_MONTH)
#undef TEXT_READERS
#undef READER
    return readers;
}

TEST_F(DefaultFactory, TextTargetsFollowTheConnectionsFlags)
{
    FlagConnection connection(&world.environment);
    // Taken from the recording connection, not from the fixture's own, so the questions of the
    // builders reach it.
    ISqlToCBulkConverterFactory& f = *connection.GetSqlToCBulkConverterFactory();
    const std::vector<FlagPair> pairs = FlagPairs();
    ASSERT_EQ(pairs.size(), 34u);
    const std::map<std::pair<int, int>, FlagReader> readers = FlagReaders();
    std::set<std::pair<int, int>> withFlags;
    // Both values are tried, each with the opposite in the metadata's flags. A converter that
    // reads the metadata, or holds a constant, fails in at least one round.
    for (bool value : {true, false}) {
        // The metadata's own flags source answers the opposite.
        env.m_metaFlags.keepLeadingZero = env.m_metaFlags.truncateZero = !value;
        env.m_metaFlags.keepTimeZero = env.m_metaFlags.keepTimestampZero = !value;
        connection.answers.keepLeadingZero = connection.answers.truncateZero = value;
        connection.answers.keepTimeZero = connection.answers.keepTimestampZero = value;
        connection.answers.padInterval = value;
        for (const FlagPair& p : pairs) {
            SCOPED_TRACE(std::to_string(p.s) + "," + std::to_string(p.c));
            // Collected for the second half, which must leave these pairs out.
            withFlags.insert({p.s, p.c});
            // Clears the questions of the previous pair, so the comparison below sees those of
            // this build alone.
            connection.asked.clear();
            AutoPtr<ISqlToCBulkConverter> conv = f.Create(*SourceMeta(p.s), *TargetMeta(p.c), warnings);
            ASSERT_TRUE(conv.Get());
            EXPECT_EQ(connection.asked, p.asked);
            for (bool kept : readers.at({p.s, p.c})(*conv))
                EXPECT_EQ(kept, value);
        }
    }
    // No other cell asks the connection anything.
    for (const std::pair<int, int>& p : Supported()) {
        if (withFlags.count(p))
            continue;
        // The remaining pairs are built one by one, and the list must still be empty afterwards.
        connection.asked.clear();
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(p.first), *Tgt(p.second), warnings);
        ASSERT_TRUE(conv.Get()) << p.first << "," << p.second;
        EXPECT_TRUE(connection.asked.empty()) << p.first << "," << p.second;
    }
}

// Through the connection's properties: a NUMERIC column into C CHAR formats
// with the flags of the time its converter was built.
TEST_F(DefaultFactory, FlagChangedLaterReachesOnlyNewConverters)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    AutoPtr<SqlTypeMetadata> source = SourceMeta(TDW_SQL_NUMERIC);
    AutoPtr<SqlCTypeMetadata> target = TargetMeta(TDW_C_CHAR);
    env.m_metaFlags.keepLeadingZero = true;  // overruled by the connection
    // The first converter is built while the property is 0, the second after it has become 1;
    // source and target stay the same. A difference between the two can so come only from the time
    // of building.
    world.connection->SetProperty(DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO,
                                  AttributeData::MakeNewUInt32AttributeData(0));
    AutoPtr<ISqlToCBulkConverter> before = f.Create(*source, *target, warnings);
    world.connection->SetProperty(DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO,
                                  AttributeData::MakeNewUInt32AttributeData(1));
    AutoPtr<ISqlToCBulkConverter> after = f.Create(*source, *target, warnings);
    const TDWExactNumericType half(5, 1);  // 0.5
    const std::string cell(reinterpret_cast<const char*>(&half), sizeof half);
    // Converts the one value 0.5 into a fresh zeroed buffer and cuts the result to the reported
    // length.
    auto run = [&](ISqlToCBulkConverter& in_c) {
        const DataLengthColumn c{&half, static_cast<int32_t>(sizeof half)};
        AbstractColumnSegment segment{};
        segment.m_kind = COLSEG_DATA_LENGTH;
        segment.m_rowCount = 1;
        segment.m_cells = &c;
        char text[16] = {};
        SQLLEN length = 0;
        RowListener listener;
        in_c.Convert(segment, text, sizeof text, sizeof text, &length, sizeof length, listener);
        return std::string(text, static_cast<size_t>(length));
    };
    // The first converter runs once before and once after the second one. Both times it must give
    // ".5", though the property was already 1 at its first run: the flag is read when building,
    // not when converting.
    EXPECT_EQ(run(*before), ".5");
    EXPECT_EQ(run(*after), "0.5");
    EXPECT_EQ(run(*before), ".5");
}

// ---------------------------------------------------------------------------
// Every cell against the row-by-row converters, on typed values.

template <typename T>
std::string Bytes(const T& in_value)
{
    return fromtext_test::BytesOf(in_value);
}

// One list holds values of a single type, so the cells of a column all have the same size.
template <typename T>
std::vector<std::string> AllBytes(std::initializer_list<T> in_values)
{
    std::vector<std::string> cells;
    for (const T& v : in_values)
        cells.push_back(Bytes(v));
    return cells;
}

// Listed values lie at and next to the limits of 8, 16 and 32 bits and of nine digits. Those that
// T cannot hold are left out; the limits of T are added at the end and may repeat a listed value.
template <typename T>
std::vector<std::string> IntegerCells()
{
    using L = std::numeric_limits<T>;
    std::vector<std::string> cells;
    // The lower bound is compared as signed. The upper one is compared as unsigned, because the
    // largest unsigned long long does not fit a long long; negative values skip that test. For
    // unsigned char, -1 fails the first test and 256 the second.
    for (long long v : {0LL, 1LL, 2LL, -1LL, 7LL, 127LL, 128LL, -128LL, -129LL, 255LL, 256LL,
                        32767LL, 32768LL, -32768LL, 65535LL, 65536LL, 999999999LL, 1000000000LL,
                        2147483647LL, -2147483648LL})
        if (v >= static_cast<long long>(L::min()) &&
            (v < 0 || static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(L::max())))
            cells.push_back(Bytes(static_cast<T>(v)));
    cells.push_back(Bytes(L::min()));
    cells.push_back(Bytes(L::max()));
    return cells;
}

template <typename T>
std::vector<std::string> FloatingCells()
{
    using L = std::numeric_limits<T>;
    std::vector<std::string> cells;
    for (double v : {0.0, 1.0, -1.0, 0.5, 0.999, 1.5, 2.0, -0.5, 127.9, -128.5, 255.5, 65535.9,
                     123456.789, 999999999.5, 1e9, 1e10, 2147483648.0, 9.2233720368547758e18,
                     1.8446744073709552e19, 1e15, 0.1, 1e-5, 123456789012345.678, 1e300, -1e300})
        cells.push_back(Bytes(static_cast<T>(v)));
    // The special values: negative zero, both ends of the range, the smallest normal and denormal
    // numbers, NaN and both infinities.
    for (T v : {-static_cast<T>(0), L::max(), L::lowest(), L::min(), L::denorm_min(),
                L::quiet_NaN(), L::infinity(), -L::infinity()})
        cells.push_back(Bytes(v));
    return cells;
}

std::vector<std::string> NumericCells()
{
    std::vector<std::string> cells;
    // Includes 4294967296 and 18446744073709551616, one more than the largest unsigned 32-bit and
    // 64-bit values, numbers with 38 digits before or after the point, and fractions on both sides
    // of zero.
    for (const char* text :
         {"0", "1", "-1", "0.5", "-0.5", "1.50", "100.000", "127", "128", "-129", "255.9", "65535",
          "2147483647.5", "-2147483648", "4294967296", "999999999", "1000000000",
          "9223372036854775807", "18446744073709551616", "12345678901234567890123456789012345678",
          "-1234567890123456789012345678.9012345678", "0.00000000000000000000000000000000000001",
          "-0.000123"})
        cells.push_back(Bytes(TDWExactNumericType(text, true)));
    return cells;
}

// Values set field by field, so that invalid ones can be held too.
TDWDate D(int16_t in_y, uint16_t in_m, uint16_t in_d)
{
    // Filled member by member, so that 2023-02-29 or a month 13 can be held as well.
    TDWDate d;
    d.Year = in_y;
    d.Month = in_m;
    d.Day = in_d;
    return d;
}
// The fraction counts billionths of a second, so 100000000 stands for .1 and 999999999 is the
// largest valid value.
TDWTime T(uint16_t in_h, uint16_t in_m, uint16_t in_s, uint32_t in_f)
{
    TDWTime t;
    t.Hour = in_h;
    t.Minute = in_m;
    t.Second = in_s;
    t.Fraction = in_f;
    return t;
}
TDWTimestamp TS(int16_t in_y, uint16_t in_mo, uint16_t in_d, uint16_t in_h, uint16_t in_mi,
                uint16_t in_s, uint32_t in_f)
{
    TDWTimestamp t;
    t.Year = in_y;
    t.Month = in_mo;
    t.Day = in_d;
    t.Hour = in_h;
    t.Minute = in_mi;
    t.Second = in_s;
    t.Fraction = in_f;
    return t;
}

// Makes the cells for DATE or TIME, and for TIMESTAMP for any other number, so the caller must
// pass one of these three.
std::vector<std::string> TemporalCells(int in_s)
{
    // Fractions of 0 to 9 digits.
    const uint32_t fractions[] = {0u, 100000000u, 120000000u, 123000000u, 123400000u, 123450000u,
                                  123456000u, 123456700u, 123456780u, 123456789u};
    std::vector<std::string> cells;
    if (in_s == TDW_SQL_TYPE_DATE) {
        // Ordinary dates, both ends of the year range, the years 0 and -1, and two dates that do
        // not exist. The impossible ones let the comparison cover how both converters refuse.
        for (const TDWDate& d : {D(2024, 2, 29), D(1, 1, 1), D(9999, 12, 31), D(-9999, 1, 1),
                                 D(-1, 6, 15), D(0, 1, 1), D(2023, 2, 29), D(2024, 13, 1)})
            cells.push_back(Bytes(d));
    } else if (in_s == TDW_SQL_TYPE_TIME) {
        for (uint32_t f : fractions)
            cells.push_back(Bytes(T(12, 34, 56, f)));
        // Second 61, hour 25 and a fraction of a full billion lie outside the usual ranges; the
        // first two times are the ends of the day.
        for (const TDWTime& t : {T(0, 0, 0, 0), T(23, 59, 59, 999999999), T(23, 59, 61, 0),
                                 T(25, 0, 0, 0), T(1, 2, 3, 1000000000u)})
            cells.push_back(Bytes(t));
    } else {
        for (uint32_t f : fractions)
            cells.push_back(Bytes(TS(2024, 1, 2, 3, 4, 5, f)));
        for (const TDWTimestamp& t :
             {TS(-9999, 1, 1, 0, 0, 0, 0), TS(9999, 12, 31, 23, 59, 59, 999999999),
              TS(-1, 12, 31, 23, 59, 59, 5), TS(1970, 1, 1, 0, 0, 0, 1), TS(2024, 2, 29, 23, 59, 61, 0),
              TS(2024, 2, 30, 0, 0, 0, 0), TS(2024, 1, 1, 25, 0, 0, 0)})
            cells.push_back(Bytes(t));
    }
    return cells;
}

// Builds each value with both signs, including a negative zero for the single-field sources. Each
// multi-field source has its own C++ type, so the number must lead to the matching constructor.
std::vector<std::string> IntervalCells(int in_s)
{
    std::vector<std::string> cells;
    for (bool negative : {false, true}) {
        switch (in_s) {
        case 65: case 69: case 72: case 74: case 76:
            // 99 is the largest leading field with two digits; the values after it have three,
            // five and nine.
            for (uint32_t v : {0u, 7u, 99u, 128u, 65536u, 999999999u})
                cells.push_back(Bytes(TDWSingleFieldInterval(v, negative)));
            break;
        case 66: cells.push_back(Bytes(TDWDayHourInterval(123, 23, negative))); break;
        case 67: cells.push_back(Bytes(TDWDayMinuteInterval(3, 4, 5, negative))); break;
        case 68: cells.push_back(Bytes(TDWDaySecondInterval(99, 23, 59, 59, 999999, negative))); break;
        case 70: cells.push_back(Bytes(TDWHourMinuteInterval(1000, 1, negative))); break;
        case 71: cells.push_back(Bytes(TDWHourSecondInterval(13, 4, 5, 7, negative))); break;
        case 73: cells.push_back(Bytes(TDWMinuteSecondInterval(61, 5, 250000, negative))); break;
        case 75: cells.push_back(Bytes(TDWSecondInterval(3600, 1, negative))); break;
        case 77: cells.push_back(Bytes(TDWYearMonthInterval(12, 11, negative))); break;
        default: break;
        }
    }
    return cells;
}

// Appends a zero byte to every character, which is UTF-16LE for ASCII input only.
std::string U16(const std::string& in_ascii)
{
    std::string out;
    for (char ch : in_ascii) {
        out += ch;
        out += '\0';
    }
    return out;
}

// The cells of a source with their encoding (the character sources also as
// UTF-16 when wide).
struct Column {
    EncodingType encoding;
    // Raw bytes as the source's buffer holds them: text for character sources, the C++ object
    // itself for typed ones.
    std::vector<std::string> cells;
};
// Chooses values of the C++ type that the source number stands for. The bytes are later read as
// that type, so a wrong width here would make both converters read garbage.
std::vector<Column> ColumnsOf(int in_s)
{
    // Every text is tried against each C type its source supports, so for a given target most of
    // them are refusals; the agreement must hold for these too.
    static const std::vector<std::string> texts = {
        "0", "1", "-1", "42", "4.7", "1e3", "abc", "", "2024-02-29", "2024-01-02 03:04:05.123456789",
        "12:34:56", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "3 days 04:05:06", "1-2", "inf", "NaN",
        "99999999999999999999"};
    static const unsigned char guidBytes[8] = {0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
    static const unsigned char ones[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    switch (in_s) {
    case 39: case 40: case 41: return {{ENC_UTF_8, texts}};
    case 42: case 43: case 44: {
        std::vector<std::string> wide;
        for (const std::string& t : texts)
            wide.push_back(U16(t));
        // These sources run twice, with the same texts in UTF-8 and in UTF-16LE.
        return {{ENC_UTF_8, texts}, {ENC_UTF_16LE, wide}};
    }
    // The zero byte is built with a count, since a plain literal would end at it and give an empty
    // cell.
    case 45: return {{ENC_UTF_8, {std::string(1, '\0'), "\x01"}}};
    case 46: case 47: case 48:
        // An empty cell, one with a zero byte in the middle, hence the explicit length, and one of
        // 40 bytes, which is more than the two smaller elements can hold.
        return {{ENC_UTF_8, {"", std::string("\x01\xab\x00\xff", 4), std::string(40, '\x5a')}}};
    case 49: case 50: return {{ENC_UTF_8, NumericCells()}};
    case 51: return {{ENC_UTF_8, IntegerCells<signed char>()}};
    case 52: return {{ENC_UTF_8, IntegerCells<unsigned char>()}};
    case 53: return {{ENC_UTF_8, IntegerCells<short>()}};
    case 54: return {{ENC_UTF_8, IntegerCells<unsigned short>()}};
    case 55: return {{ENC_UTF_8, IntegerCells<int>()}};
    case 56: return {{ENC_UTF_8, IntegerCells<unsigned int>()}};
    case 57: return {{ENC_UTF_8, IntegerCells<long long>()}};
    case 58: return {{ENC_UTF_8, IntegerCells<unsigned long long>()}};
    case 59: return {{ENC_UTF_8, FloatingCells<float>()}};
    case 60: case 61: return {{ENC_UTF_8, FloatingCells<double>()}};
    case 62: case 63: case 64: return {{ENC_UTF_8, TemporalCells(in_s)}};
    case 78:
        return {{ENC_UTF_8, AllBytes({TDWGuid(0x01234567u, 0x89ab, 0xcdef, guidBytes), TDWGuid(),
                                      TDWGuid(0xffffffffu, 0xffff, 0xffff, ones)})}};
    // What remains are the interval sources 65 to 77; numbers 79 and 80 have no supported pair and
    // so do not get here.
    default: return {{ENC_UTF_8, IntervalCells(in_s)}};
    }
}

// One cell through a bulk converter: the value is read where the row-by-row
// converter reads it, from the source's own buffer.
Outcome RunOne(ISqlToCBulkConverter& in_converter, const SqlData& in_value, int in_element)
{
    // The converter is told of in_element bytes only. The guard bytes behind them are there to
    // show a write past the end.
    const size_t stride = static_cast<size_t>(in_element) + fromtext_test::GUARD_BYTES;
    std::vector<unsigned char> buffer(stride, fromtext_test::GUARD);
    SQLLEN slot = 0x5A5A5A5A;
    // Points into the source's own buffer, so the bulk converter reads the very bytes that the
    // row-by-row one gets. The cast is needed because GetBuffer is not const.
    const DataLengthColumn cell{const_cast<SqlData&>(in_value).GetBuffer(),
                                static_cast<int32_t>(in_value.GetLength())};
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = 1;
    segment.m_cells = &cell;
    RowListener listener;
    in_converter.Convert(segment, buffer.data(), in_element, static_cast<int>(stride), &slot,
                         sizeof slot, listener);
    Outcome out;
    // The element is kept together with its guard bytes, so the caller can check these later.
    out.elements.push_back(buffer);
    out.slots.push_back(slot);
    out.posts = listener.posts;
    out.counter = listener.counter;
    return out;
}

TEST_F(DefaultFactory, AgreesWithRowByRowOnEveryPair)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    tdw_test::FilledSqlToCTable rowTable;
    std::set<std::pair<int, int>> covered;
    int compared = 0;
    for (const std::pair<int, int>& pair : Supported()) {
        const int s = pair.first, c = pair.second;
        // The reference: the same pair's builder from the row-by-row table. A pair without one
        // ends the test, as there would be nothing to compare with.
        const SqlConverterFactory::SqlToCBuilder rowBuilder = rowTable.At(s, c);
        ASSERT_TRUE(rowBuilder) << s << "," << c;
        const bool temporal = s == TDW_SQL_TYPE_TIME || s == TDW_SQL_TYPE_TIMESTAMP;
        for (const Column& column : ColumnsOf(s)) {
            // Precision 3 is run only for TIME, TIMESTAMP and INTERVAL_SECOND sources; the other
            // sources run once, with 9.
            for (int16_t precision : {int16_t(9), int16_t(3)}) {
                if (precision != 9 && !temporal && s != TDW_SQL_INTERVAL_SECOND)
                    continue;
                // 64 bytes have room for most texts, 7 cut many of them, and 1 has room for a
                // narrow terminator at most.
                for (int element : {64, 7, 1}) {
                    SCOPED_TRACE(std::to_string(s) + "," + std::to_string(c) + " element " +
                                 std::to_string(element) + " precision " + std::to_string(precision) +
                                 " encoding " + std::to_string(column.encoding));
                    tdw_test::Source source = env.MakeSource(s);
                    source.meta->SetEncoding(column.encoding);
                    // Interval columns get a leading precision of 2 and a seconds precision of 6,
                    // the same for both converters.
                    if (s >= TDW_SQL_INTERVAL_DAY && s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH) {
                        source.meta->SetLengthOrIntervalPrecision(2);
                        source.meta->SetPrecision(6);
                    }
                    if (temporal)
                        source.meta->SetPrecision(precision);
                    tdw_test::Target target(env.m_cMeta, c, static_cast<uint32_t>(element));
                    target.Meta().SetTDWType(static_cast<TDWType>(c));
                    target.Meta().SetPrecision(precision);
                    // A fixed-size C type is bound at its own size.
                    if (target.Meta().IsFixedLength() && element != 64)
                        continue;
                    // The room as the converters see it: the same number bounds the bulk call and
                    // says how many bytes are compared below.
                    const int length = SqlToCBuild::TargetCapacity(*source.meta, target.Meta());
                    AutoPtr<ISqlToCBulkConverter> bulk = f.Create(*source.meta, target.Meta(), warnings);
                    ASSERT_TRUE(bulk.Get());
                    AutoPtr<ISqlToCConverter> row =
                        rowBuilder(*source.meta, target.Meta(), world.connection.get());
                    // TIME into C TIMESTAMP takes today's date: only the time is compared.
                    const size_t from = s == TDW_SQL_TYPE_TIME && c == TDW_C_TYPE_TIMESTAMP ? 6 : 0;
                    for (size_t r = 0; r < column.cells.size(); ++r) {
                        SCOPED_TRACE("row " + std::to_string(r));
                        // One source object is refilled for each row, so both converters, built
                        // once per combination, are also used repeatedly.
                        source.SetBytes(column.cells[r]);
                        // A refusal by exception is a valid outcome as long as both sides agree.
                        // Other exception types are not caught and fail the test.
                        bool bulkThrew = false, rowThrew = false;
                        Outcome out;
                        try {
                            out = RunOne(*bulk, *source.data, length);
                        } catch (const ErrorException&) {
                            bulkThrew = true;
                        }
                        // Wipes the previous row's bytes; otherwise the target could match by
                        // leftovers.
                        std::fill(target.bytes.begin(), target.bytes.end(), tdw_test::Target::FILL);
                        AutoPtr<ConversionResult> result;
                        try {
                            // Attach takes over the returned object. A null result means that the
                            // row converted without a warning.
                            result.Attach(row->Convert(*source.data, target.data));
                        } catch (const ErrorException&) {
                            rowThrew = true;
                        }
                        ++compared;
                        covered.insert(pair);
                        // After this line one flag speaks for both. When both threw there is no
                        // output to compare, so the row ends there.
                        ASSERT_EQ(bulkThrew, rowThrew);
                        if (bulkThrew)
                            continue;
                        // The row-by-row side returns at most one result, so the bulk side must
                        // post exactly one warning or none.
                        ASSERT_EQ(out.posts.size(), result.Get() ? 1u : 0u);
                        if (result.Get()) {
                            EXPECT_EQ(out.posts[0].state, static_cast<int>(result->m_conversionState));
                            EXPECT_EQ(out.posts[0].overflow, static_cast<int>(result->m_overflowSpecifier));
                            EXPECT_EQ(out.posts[0].truncation,
                                      static_cast<int>(result->m_fractionalTruncationSpecifier));
                        }
                        // Compares the length slots, which must agree for cut and refused rows
                        // too.
                        EXPECT_EQ(out.slots[0], target.data.GetConvertedLength());
                        // Compares the whole capacity, not just the converted length, so filler
                        // bytes that one side overwrites show up. For TIME into C TIMESTAMP the
                        // first 6 bytes, which are year, month and day at 2 bytes each, are left
                        // out on both sides.
                        EXPECT_EQ(out.Bytes(0, static_cast<size_t>(length)).substr(from),
                                  std::string(target.bytes.begin(), target.bytes.begin() + length)
                                      .substr(from));
                        EXPECT_TRUE(out.Untouched(0, static_cast<size_t>(length)));
                    }
                }
            }
        }
    }
    // Shows that the skips above dropped no pair altogether: a fixed-size target is passed over at
    // 7 and 1 but still runs at 64.
    EXPECT_EQ(covered.size(), 885u);
    EXPECT_GT(compared, 0);
}

// ---------------------------------------------------------------------------
// The numeric members' own edge cases.

// Rows of raw values through a converter; in_null marks the NULL rows.
Outcome RunValues(ISqlToCBulkConverter& in_converter, const std::vector<std::string>& in_values,
                  const std::vector<bool>& in_null, int in_element)
{
    // The cells point into in_values, so that vector must live through the conversion; a temporary
    // in the caller's expression does. The NULL marks may be shorter than the values, and rows
    // without a mark are not NULL.
    std::vector<DataLengthColumn> cells;
    for (size_t r = 0; r < in_values.size(); ++r)
        cells.push_back({in_values[r].data(), r < in_null.size() && in_null[r]
                                                  ? COLSEG_NULL_LENGTH
                                                  : static_cast<int32_t>(in_values[r].size())});
    const Outcome out = fromtext_test::RunDataLengthCells(in_converter, cells, in_element);
    EXPECT_EQ(out.thrownAtRow, -1) << out.thrownKey;
    // The listener's row counter must have moved past every row, the NULL ones included.
    EXPECT_EQ(out.counter, cells.size());
    return out;
}

TEST_F(DefaultFactory, NumericSetGapsAndFixedSizeMembers)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    // Every number source has a member into C INTERVAL_MINUTE_TO_SECOND, as
    // into the other multi-field intervals, SINTEGER too: without it an int4
    // column answered 07006 even for a NULL, where int2, int8 and numeric
    // give SQL_NULL_DATA. The two exact sources alone have none into C LONG,
    // though both have C SLONG.
    for (int s = TDW_SQL_NUMERIC; s <= TDW_SQL_FLOAT; ++s) {
        EXPECT_FALSE(f.Create(*Src(s), *Tgt(TDW_C_INTERVAL_MINUTE_TO_SECOND), warnings).IsNull()) << s;
        const bool exact = s == TDW_SQL_NUMERIC || s == TDW_SQL_DECIMAL;
        // Null is expected for the two exact sources and a converter for the others, hence the
        // comparison with the flag instead of a plain true or false.
        EXPECT_EQ(f.Create(*Src(s), *Tgt(TDW_C_LONG), warnings).IsNull(), exact) << s;
        EXPECT_FALSE(f.Create(*Src(s), *Tgt(TDW_C_SLONG), warnings).IsNull()) << s;
    }

    // Into a multi-field interval: every non-null row refused with an
    // interval field overflow of unknown direction, its slot left at the
    // buffer length; a NULL row -1 and no post.
    const int element = static_cast<int>(sizeof(SQL_INTERVAL_STRUCT));
    for (int c : {TDW_C_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND}) {
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_SINTEGER), *Tgt(c), warnings);
        ASSERT_TRUE(conv.Get()) << c;
        // The values 5 and -7 are small, so the refusal comes from the kind of target and not from
        // the size of the number. The middle row's 0 is never looked at, as the row is marked
        // NULL.
        const Outcome out = RunValues(*conv, {Bytes(int32_t(5)), Bytes(int32_t(0)), Bytes(int32_t(-7))},
                                      {false, true, false}, element);
        EXPECT_EQ(out.slots, (std::vector<SQLLEN>{element, -1, element})) << c;
        ASSERT_EQ(out.posts.size(), 2u) << c;
        for (size_t i = 0; i < 2; ++i) {
            // The two posts belong to rows 0 and 2; the NULL row between them has none.
            EXPECT_EQ(out.posts[i].row, i * 2) << c;
            EXPECT_EQ(out.posts[i].state, CONV_INTERVAL_FIELD_OVERFLOW) << c;
            EXPECT_EQ(out.posts[i].overflow, CONV_OVERFLOW_UNKNOWN) << c;
        }
    }

    // REAL into C DOUBLE: widened exactly, 8 in every slot.
    {
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_REAL), *Tgt(TDW_C_DOUBLE), warnings);
        ASSERT_TRUE(conv.Get());
        // 16777217 is 2 to the 24th plus 1, which a float cannot hold, so the literal is already
        // rounded. The expected double is made from the same float and thus carries the same
        // rounding.
        const float values[] = {0.1f, -3.4e38f, std::numeric_limits<float>::denorm_min(), 16777217.0f};
        std::vector<std::string> cells;
        for (float v : values)
            cells.push_back(Bytes(v));
        const Outcome out = RunValues(*conv, cells, {}, 8);
        EXPECT_TRUE(out.posts.empty());
        for (size_t r = 0; r < cells.size(); ++r) {
            EXPECT_EQ(out.slots[r], 8) << r;
            EXPECT_EQ(out.Bytes(r, 8), Bytes(static_cast<double>(values[r]))) << r;
        }
    }

    // C TINYINT: UTINYINT copies the byte unchecked; the other integer
    // sources write a signed byte and refuse what lies outside -128..127.
    {
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_UTINYINT), *Tgt(TDW_C_TINYINT), warnings);
        ASSERT_TRUE(conv.Get());
        const Outcome out = RunValues(*conv, {Bytes(uint8_t(200)), Bytes(uint8_t(5))}, {}, 1);
        EXPECT_TRUE(out.posts.empty());
        // 200 does not fit a signed byte; its bit pattern read as signed is 200 - 256 = -56.
        EXPECT_EQ(static_cast<signed char>(out.elements[0][0]), -56);
        EXPECT_EQ(out.elements[1][0], 5);
    }
    {
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_SSMALLINT), *Tgt(TDW_C_TINYINT), warnings);
        ASSERT_TRUE(conv.Get());
        // 200 lies above 127 and -129 just below -128, so the two refusals differ in direction;
        // -128 itself still fits.
        const Outcome out =
            RunValues(*conv, {Bytes(int16_t(200)), Bytes(int16_t(-129)), Bytes(int16_t(-128))}, {}, 1);
        ASSERT_EQ(out.posts.size(), 2u);
        EXPECT_EQ(out.posts[0].state, CONV_NUMERIC_OUT_OF_RANGE);
        EXPECT_EQ(out.posts[0].overflow, CONV_OVERFLOW_TOO_LARGE);
        EXPECT_EQ(out.posts[1].state, CONV_NUMERIC_OUT_OF_RANGE);
        EXPECT_EQ(out.posts[1].overflow, CONV_OVERFLOW_TOO_SMALL);
        EXPECT_EQ(static_cast<signed char>(out.elements[2][0]), -128);
    }
}

// Text that does not fit a C CHAR buffer of 5: an integer is out of range;
// an exact number is out of range only when its whole digits do not fit,
// else keeps its head with a string truncation; a floating-point number
// likewise with a fractional truncation. The next row converts as usual.
TEST_F(DefaultFactory, NumericTextIntoASmallBuffer)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    struct Case {
        int source;
        std::vector<std::string> cells;
        std::vector<int> states;  // per row, -1: no post
    };
    // Five bytes hold four characters and a terminator. "123456" would need seven and cannot be
    // cut without losing whole digits. "12.3456" keeps its whole digits and loses only part of its
    // fraction. The exact and the floating source share their values, so the different truncation
    // states come from the source type.
    const Case cases[] = {
        {TDW_SQL_SINTEGER, {Bytes(int32_t(123456)), Bytes(int32_t(42))}, {CONV_NUMERIC_OUT_OF_RANGE, -1}},
        {TDW_SQL_NUMERIC,
         {Bytes(TDWExactNumericType("123456", true)), Bytes(TDWExactNumericType("12.3456", true)),
          Bytes(TDWExactNumericType("42", true))},
         {CONV_NUMERIC_OUT_OF_RANGE, CONV_STRING_TRUNCATION, -1}},
        {TDW_SQL_FLOAT,
         {Bytes(123456.0), Bytes(12.3456), Bytes(42.0)},
         {CONV_NUMERIC_OUT_OF_RANGE, CONV_FRACTIONAL_TRUNCATION, -1}},
    };
    for (const Case& c : cases) {
        // Integer sources are bounded by the binding's capacity, the others by
        // the length Convert is given: both are 5.
        AutoPtr<SqlCTypeMetadata> target = Tgt(TDW_C_CHAR);
        target->SetOctetLength(5);
        AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(c.source), *target, warnings);
        ASSERT_TRUE(conv.Get()) << c.source;
        const Outcome out = RunValues(*conv, c.cells, {}, 5);
        // Walks through the posts alongside the rows. A row marked -1 does not advance it, so an
        // unexpected warning shows up either as a wrong row number or in the final count.
        size_t post = 0;
        for (size_t r = 0; r < c.cells.size(); ++r) {
            if (c.states[r] < 0)
                continue;
            // Asserted because the next lines index the posts with it.
            ASSERT_LT(post, out.posts.size()) << c.source << " row " << r;
            EXPECT_EQ(out.posts[post].row, r) << c.source;
            EXPECT_EQ(out.posts[post].state, c.states[r]) << c.source << " row " << r;
            ++post;
        }
        EXPECT_EQ(post, out.posts.size()) << c.source;
        // Only the cases with three rows have a cut fraction in the middle. Their first three
        // bytes must be the whole digits and the point.
        if (c.cells.size() == 3) {
            EXPECT_EQ(out.Bytes(1, 3), "12.") << c.source;
        }
        // The last row follows a refused or cut one and must convert as if nothing had happened:
        // length 2, the text "42" and its terminator.
        const size_t last = c.cells.size() - 1;
        EXPECT_EQ(out.slots[last], 2) << c.source;
        EXPECT_EQ(out.Bytes(last, 3), std::string("42\0", 3)) << c.source;
    }
}

}  // namespace

namespace {

// A timestamp into a C CHAR buffer that cuts its fraction: the length is the
// whole text's, and non-zero digits cut by the buffer are a string
// truncation (as row by row), cut zeros none.
TEST_F(DefaultFactory, TimestampFractionCutByTheBuffer)
{
    ISqlToCBulkConverterFactory& f = *world.connection->GetSqlToCBulkConverterFactory();
    AutoPtr<SqlCTypeMetadata> target = Tgt(TDW_C_CHAR);
    // 22 bytes hold 21 characters and a terminator: 19 for the date and time, the point, and one
    // fraction digit.
    target->SetOctetLength(22);
    AutoPtr<ISqlToCBulkConverter> conv = f.Create(*Src(TDW_SQL_TYPE_TIMESTAMP), *target, warnings);
    ASSERT_TRUE(conv.Get());
    // Both rows end up with the same text. The first loses the digits 23000, which are not all
    // zero, and so posts a warning; the second loses only zeros and posts none.
    const Outcome out = RunValues(
        *conv, {Bytes(TS(2024, 1, 2, 3, 4, 5, 123000000u)), Bytes(TS(2024, 1, 2, 3, 4, 5, 100000000u))},
        {}, 22);
    ASSERT_EQ(out.posts.size(), 1u);
    EXPECT_EQ(out.posts[0].row, 0u);
    EXPECT_EQ(out.posts[0].state, CONV_STRING_TRUNCATION);
    EXPECT_EQ(out.slots[0], 26);  // six fraction digits, at the column's precision
    EXPECT_EQ(out.Bytes(0, 22), std::string("2024-01-02 03:04:05.1\0", 22));
    EXPECT_EQ(out.Bytes(1, 22), std::string("2024-01-02 03:04:05.1\0", 22));
}

}  // namespace
