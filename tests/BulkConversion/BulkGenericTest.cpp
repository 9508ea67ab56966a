// The bulk converters over the SQL-to-C functors of the character, BIT,
// binary and interval sources: the state their builders give the functors,
// the cases of their conversions as data, their lifetime, and agreement with
// the row-by-row converters cell by cell.
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <set>

#include "AttributeData.h"
#include "BulkFromTextKit.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBinaryToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlCharToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"
#include "TypedDataWrapper/Conversions/SqlToCBuildRecipes.h"
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"
#include "TypedDataWrapper/TDWDayHourInterval.h"
#include "TypedDataWrapper/TDWDayMinuteInterval.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWHourMinuteInterval.h"
#include "TypedDataWrapper/TDWHourSecondInterval.h"
#include "TypedDataWrapper/TDWMinuteSecondInterval.h"
#include "TypedDataWrapper/TDWSecondInterval.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/TDWYearMonthInterval.h"

// Allocation failure on demand: the n-th allocation after arming throws.
namespace {
// The value is the number of allocations that still succeed: -1 leaves the heap alone, 0 makes the
// next allocation throw, and 2 lets two through and fails the third.
int g_allocationsUntilFailure = -1;
}  // namespace

void* operator new(std::size_t in_size)
{
    if (g_allocationsUntilFailure == 0) {
        // Disarming before the throw makes one arming give exactly one failure. The allocations
        // made while the exception is handled, and by the test framework afterwards, then succeed
        // again.
        g_allocationsUntilFailure = -1;
        throw std::bad_alloc();
    }
    if (g_allocationsUntilFailure > 0)
        --g_allocationsUntilFailure;
    // malloc(0) may return a null pointer, which would look like exhausted memory here, so a
    // zero-byte request takes one byte.
    if (void* p = std::malloc(in_size ? in_size : 1))
        return p;
    throw std::bad_alloc();
}
// Arrays go through the scalar form, so they take part in the same countdown and come from malloc,
// as the deletes below require.
void* operator new[](std::size_t in_size) { return operator new(in_size); }
// The no-throw forms come from the same heap, so that every delete pairs with
// its allocation (the standard library's temporary buffers use them).
void* operator new(std::size_t in_size, const std::nothrow_t&) noexcept
{
    // An armed failure reaches a no-throw caller as a null pointer. It uses up the arming just as
    // a thrown one does, because the countdown lives in the throwing form.
    try {
        return operator new(in_size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t in_size, const std::nothrow_t&) noexcept
{
    return operator new(in_size, std::nothrow);
}
// Each delete form ends in free because each new form above ends in malloc. Replacing one form
// alone would pair malloc with a foreign deallocator.
void operator delete(void* in_p) noexcept { std::free(in_p); }
void operator delete[](void* in_p) noexcept { std::free(in_p); }
void operator delete(void* in_p, std::size_t) noexcept { std::free(in_p); }
void operator delete[](void* in_p, std::size_t) noexcept { std::free(in_p); }

namespace {

using namespace Talvik::Support;
using fromtext_test::Outcome;
using fromtext_test::PostRecord;
using fromtext_test::RowListener;
using Talvik::PostgreSQLODBC::PGOBulkFunctorKind;
using Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFunctorMap;

// ---------------------------------------------------------------------------
// Functor state, read back by the converter's exact class.

// The state a builder fills, by the names of the converters' state table.
enum Field {
    // The enumerators index kFieldNames, so a new field needs its name at the same position, ahead
    // of FIELD_COUNT. They also serve as keys of State, where a missing key means that the functor
    // does not hold the field at all, which is different from holding zero.
    SOURCE_ENCODING,
    SOURCE_PRECISION,
    TARGET_SCALE,
    TARGET_PRECISION,
    TARGET_LEADING,
    PARSER,
    CAPACITY,
    DM_ENCODING,
    SOURCE_LEADING,
    PAD,
    FIELD_COUNT
};
const char* const kFieldNames[FIELD_COUNT] = {
    "source encoding", "source precision", "target scale", "target precision",
    "target leading precision", "interval parser", "target capacity",
    "driver-manager encoding", "source leading precision", "pad flag"};

using State = std::map<Field, long long>;

// Overload resolution picks the Read that fits the member block of a functor, so this set has to
// cover the blocks of the generic pairs. A functor without state leaves the map empty, and
// CheckState then demands that its table row lists no field.
void Read(const SqlToCMembersNone&, State&) {}
void Read(const SqlToCMembersSourceEncoding& m, State& s) { s[SOURCE_ENCODING] = m.m_sourceEncoding; }
void Read(const SqlToCMembersNumeric& m, State& s)
{
    s[TARGET_SCALE] = m.m_scale;
    s[TARGET_PRECISION] = m.m_precision;
}
void Read(const SqlToCMembersWideNumeric& m, State& s)
{
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
    s[TARGET_SCALE] = m.m_scale;
    s[TARGET_PRECISION] = m.m_precision;
}
// Fractional-seconds precision shares the TARGET_PRECISION key with the precision of a NUMERIC
// target. CheckState expects the target metadata's GetPrecision() for both, so one key is enough.
void Read(const SqlToCMembersTimestamp& m, State& s) { s[TARGET_PRECISION] = m.m_fractionalPrecision; }
void Read(const SqlToCMembersWideTimestamp& m, State& s)
{
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
    s[TARGET_PRECISION] = m.m_fractionalPrecision;
}
void Read(const SqlToCMembersTargetLength& m, State& s) { s[CAPACITY] = m.m_targetLength; }
void Read(const SqlToCMembersWideBinary& m, State& s)
{
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersTargetEncodingLength& m, State& s)
{
    // The target encoding is recorded under DM_ENCODING because the expected value is the
    // driver-manager encoding in force while the converter was built, not something taken from the
    // target metadata.
    s[DM_ENCODING] = m.m_targetEncoding;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersLeadingFractional& m, State& s)
{
    s[TARGET_LEADING] = m.m_leadingPrecision;
    s[TARGET_PRECISION] = m.m_fractionalPrecision;
}
void Read(const SqlToCMembersInterval& m, State& s)
{
    s[TARGET_LEADING] = m.m_leadingPrecision;
    s[TARGET_PRECISION] = m.m_fractionalPrecision;
    // The 1 records that this kind of functor has a parser member. The parser itself is not looked
    // at; its ownership is exercised by the lifetime test.
    s[PARSER] = 1;
}
void Read(const SqlToCMembersWideInterval& m, State& s)
{
    // The cast selects the overload for the narrow block. Without it the call would resolve to
    // this same function and recurse without end.
    Read(static_cast<const SqlToCMembersInterval&>(m), s);
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
}
void Read(const SqlToCMembersIntervalLeading& m, State& s)
{
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
    s[TARGET_LEADING] = m.m_leadingPrecision;
}
// The functor's own padding flag is not read: the converter passes its own.
void Read(const SqlToCMembersIntervalText& m, State& s)
{
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersSecondsIntervalText& m, State& s)
{
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
    s[SOURCE_PRECISION] = m.m_sourcePrecision;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersWideIntervalText& m, State& s)
{
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
    s[CAPACITY] = m.m_targetLength;
    s[DM_ENCODING] = m.m_targetEncoding;
}
void Read(const SqlToCMembersWideSecondsIntervalText& m, State& s)
{
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
    s[SOURCE_PRECISION] = m.m_sourcePrecision;
    s[CAPACITY] = m.m_targetLength;
    s[DM_ENCODING] = m.m_targetEncoding;
}
void Read(const SqlToCMembersIntervalNumeric& m, State& s)
{
    s[TARGET_SCALE] = m.m_scale;
    s[TARGET_PRECISION] = m.m_precision;
    s[SOURCE_LEADING] = m.m_sourceLeadingPrecision;
}
void Read(const SqlToCMembersSecondNumeric& m, State& s)
{
    s[SOURCE_PRECISION] = m.m_sourcePrecision;
    s[TARGET_SCALE] = m.m_scale;
    s[TARGET_PRECISION] = m.m_precision;
}

// False when the converter is not of the pair's class.
template <TDWType S, TDWType T>
bool ReadState(const ISqlToCBulkConverter& in_converter, State& out_state)
{
    using Converter = SqlToCBulkConverter<SqlToCFunctor<S, T, void>, false>;
    // The cast names the full converter class, functor included, so a converter built for another
    // pair gives null and the caller reports a wrong class instead of reading foreign members.
    const Converter* c = dynamic_cast<const Converter*>(&in_converter);
    if (!c)
        return false;
    // The member block is read first and the padding flag is added afterwards, from the converter
    // or from the functor according to the pair's traits. A pair with neither gets no PAD key.
    Read(c->m_functor, out_state);
    if constexpr (BulkConverterDetail::BulkTakesPadFlag<SqlToCFunctor<S, T, void>>::value)
        out_state[PAD] = c->m_padLeadingField;
    else if constexpr (BulkConverterDetail::BulkPadFlagInFunctor<SqlToCFunctor<S, T, void>>::value)
        out_state[PAD] = c->m_functor.m_padLeadingField;
    return true;
}

// Where a pair keeps the leading-field flag: in the converter, in the
// functor, or nowhere (-1).
template <TDWType S, TDWType T>
constexpr int PadFlagPlace()
{
    using F = SqlToCFunctor<S, T, void>;
    // A result of 2 means that both places claim the flag. No expectation in the test accepts it,
    // so a pair that stored the flag twice would fail there.
    if constexpr (BulkConverterDetail::BulkTakesPadFlag<F>::value)
        return BulkConverterDetail::BulkPadFlagInFunctor<F>::value ? 2 : 0;
    else
        return BulkConverterDetail::BulkPadFlagInFunctor<F>::value ? 1 : -1;
}

// One entry per pair of the source-pair list, with the pair's types erased into a plain function
// pointer so that a lookup by run-time numbers reaches the right ReadState. The pointer is null
// for pairs of the list that are not generic.
struct Reader {
    int source, target;
    bool (*read)(const ISqlToCBulkConverter&, State&);
};
template <TDWType S, TDWType T, bool Take>
constexpr bool (*PickReader())(const ISqlToCBulkConverter&, State&)
{
    // The branch not taken is discarded at compile time, so ReadState, and with it the converter
    // class, is not instantiated for a pair that is not generic.
    if constexpr (Take)
        return &ReadState<S, T>;
    else
        return nullptr;
}
#define READER(S, T, M, H, R) \
    Reader{S, T, PickReader<S, T, IsGenericBulkPair(S, T, R)>()},
// The list macro expands READER once per pair. Only the two types and the last argument are used
// here; the last one decides, through IsGenericBulkPair, whether the pair gets a reader.
const Reader kReaders[] = {PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(READER)};
#undef READER

// Returns false both for a pair without a reader and for a converter of another class. The caller
// treats either as a failure, and out_state stays as it was.
bool ReadAny(int in_s, int in_c, const ISqlToCBulkConverter& in_converter, State& out_state)
{
    for (const Reader& r : kReaders)
        if (r.read && r.source == in_s && r.target == in_c)
            return r.read(in_converter, out_state);
    return false;
}

// ---------------------------------------------------------------------------
// The converters' state table, transcribed: each row's pairs and fields.

std::vector<int> Span(int in_from, int in_to)
{
    // Both ends are included: Span(39, 41) gives 39, 40 and 41. A start above the end gives an
    // empty list.
    std::vector<int> v;
    for (int i = in_from; i <= in_to; ++i)
        v.push_back(i);
    return v;
}
std::vector<int> Join(std::initializer_list<std::vector<int>> in_parts)
{
    // Parts are appended in order and duplicates are kept. A code repeated by mistake in a table
    // row is therefore not hidden here but reported by RowsByPair as listed twice.
    std::vector<int> v;
    for (const auto& p : in_parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// A row stands for the cross product of sources and targets in each entry, and all pairs of the
// row share the same fields. For example, sources 46 to 48 with targets {0, 3} make six pairs. The
// order of the fields has no effect.
struct StateRow {
    std::vector<std::pair<std::vector<int>, std::vector<int>>> pairs;  // sources x targets
    std::vector<Field> fields;
};

// These constants are built by calls at start-up, in the order they are written, so each must stay
// below the functions it calls and above the code that reads it during initialisation.
const std::vector<int> kNarrow = Span(39, 41), kWide = Span(42, 44);
const std::vector<int> kPlainTargets = Join({{1}, Span(5, 14), Span(16, 19), {34}});
const std::vector<int> kDayTimeC = Join({Span(21, 29), {31}});

// The same-kind interval pairs (65 into 21 ... 77 into 33).
std::vector<std::pair<std::vector<int>, std::vector<int>>> SameKind()
{
    std::vector<std::pair<std::vector<int>, std::vector<int>>> v;
    // An interval source and the C type of its own kind lie 44 apart, so the loop yields 13 pairs.
    // OtherIntervalKinds and CheckState rely on the same distance.
    for (int s = 65; s <= 77; ++s)
        v.push_back({{s}, {s - 44}});
    return v;
}
std::vector<std::pair<std::vector<int>, std::vector<int>>> OtherIntervalKinds()
{
    std::vector<std::pair<std::vector<int>, std::vector<int>>> v;
    // Ten day-time sources meet the ten day-time C types, each leaving out its own kind, which
    // makes 90 pairs. For source 65 the type 21 is skipped, since SameKind already lists it and a
    // pair may appear only once.
    for (int s : Join({Span(65, 73), {75}})) {
        std::vector<int> t;
        for (int c : kDayTimeC)
            if (c != s - 44)
                t.push_back(c);
        v.push_back({{s}, t});
    }
    // The three remaining kinds, 74, 76 and 77, convert among themselves but not into day-time
    // kinds. Their own types would be 30, 32 and 33, so each gets the other two, which brings the
    // function to 96 pairs.
    v.push_back({{74}, {32, 33}});
    v.push_back({{76}, {30, 33}});
    v.push_back({{77}, {30, 32}});
    return v;
}

const std::vector<StateRow>& StateTable()
{
    // The table is a function-local static because RowsByPair hands out pointers to its rows. A
    // table returned by value would leave those pointers dangling.
    static const std::vector<StateRow> rows = {
        {{{kNarrow, kPlainTargets}, {{41}, {15}}}, {}},
        {{{kWide, kPlainTargets}}, {SOURCE_ENCODING}},
        {{{kNarrow, {4}}}, {SOURCE_PRECISION, TARGET_SCALE, TARGET_PRECISION}},
        {{{kWide, {4}}}, {SOURCE_ENCODING, SOURCE_PRECISION, TARGET_SCALE, TARGET_PRECISION}},
        {{{kNarrow, {20}}}, {TARGET_PRECISION}},
        {{{kWide, {20}}}, {SOURCE_ENCODING, TARGET_PRECISION}},
        {{{kNarrow, Span(21, 33)}}, {TARGET_LEADING, TARGET_PRECISION, PARSER}},
        {{{kWide, Span(21, 33)}}, {TARGET_LEADING, SOURCE_ENCODING, TARGET_PRECISION, PARSER}},
        {{{Join({Span(39, 44), Span(65, 77)}), {3}}, {Span(46, 48), {0, 3}}}, {CAPACITY}},
        {{{Span(45, 48), {2}}}, {DM_ENCODING, CAPACITY}},
        {{{{45}, Join({{0}, Span(3, 17)})},
          {{65, 69, 74, 75, 76}, Span(5, 15)},
          {{72}, Join({{5, 6}, Span(8, 15)})}},
         {CAPACITY}},
        {{{{45}, {1, 22, 23, 24, 26, 27, 29, 33}}}, {}},
        {{{{45}, {21, 25, 28, 30, 31, 32}}}, {TARGET_LEADING, TARGET_PRECISION}},
        {{{{65, 69, 72, 74, 76}, {4}}}, {TARGET_SCALE, TARGET_PRECISION, SOURCE_LEADING}},
        {{{{75}, {4}}}, {SOURCE_PRECISION, TARGET_SCALE, TARGET_PRECISION}},
        {SameKind(), {SOURCE_LEADING, TARGET_LEADING}},
        {OtherIntervalKinds(), {SOURCE_LEADING, TARGET_LEADING}},
        {{{{65, 66, 67, 69, 70, 72, 74, 76, 77}, {0}}}, {SOURCE_LEADING, CAPACITY, PAD}},
        {{{{65, 66, 67, 69, 70, 72, 74, 76, 77}, {2}}},
         {SOURCE_LEADING, CAPACITY, DM_ENCODING, PAD}},
        {{{{68, 71, 73, 75}, {0}}}, {SOURCE_LEADING, SOURCE_PRECISION, CAPACITY, PAD}},
        {{{{68, 71, 73, 75}, {2}}},
         {SOURCE_LEADING, SOURCE_PRECISION, CAPACITY, DM_ENCODING, PAD}},
    };
    return rows;
}

// Where a functor's own definition differs from the table (it holds): the
// table's source precision of character text into C NUMERIC is not held;
// wide text into C BINARY keeps its encoding, as every wide-source functor
// does (the table lists the capacity alone).
bool NotHeld(int in_s, int in_c, Field in_f)
{
    return in_f == SOURCE_PRECISION && in_s <= 44 && in_c == 4;
}
bool HeldBeyond(int in_s, int in_c, Field in_f)
{
    // This covers three pairs, sources 42 to 44 into target 3. CheckState adds the encoding to
    // their expectation, so losing it would fail the test just as an unlisted extra would.
    return in_f == SOURCE_ENCODING && in_s >= 42 && in_s <= 44 && in_c == 3;
}

std::map<std::pair<int, int>, const StateRow*> RowsByPair()
{
    // Flattens the rows into one map entry per pair, so that a test can walk all cells and find
    // the row that rules each. The pointers lead into the static table and stay valid for the
    // whole run.
    std::map<std::pair<int, int>, const StateRow*> byPair;
    for (const StateRow& row : StateTable())
        for (const auto& st : row.pairs)
            for (int s : st.first)
                for (int c : st.second) {
                    // A pair in two rows would have two conflicting sets of fields. It is reported
                    // here, and the later row then replaces the earlier one.
                    EXPECT_EQ(byPair.count({s, c}), 0u) << "listed twice: " << s << "," << c;
                    byPair[{s, c}] = &row;
                }
    return byPair;
}

// ---------------------------------------------------------------------------

struct GenericWorld : fromtext_test::FromTextWorld {
    // Build passes these flags straight to the builder. Converters made through the factory, as in
    // CheckState, take the padding setting from the connection property instead, so changing this
    // object does not steer them.
    tdw_test::SettableFlags flags;

    AutoPtr<ISqlToCBulkConverter> Build(int in_s, int in_c, const SqlTypeMetadata& in_source,
                                        const SqlCTypeMetadata& in_target)
    {
        // Goes to the shared builder directly, without the factory. A pair with no builder records
        // a failure and yields a null converter, so callers assert on the result before using it.
        const SqlToCBulkGenericBuilder b = GetGenericSqlToCBulkBuilder(in_s, in_c);
        EXPECT_TRUE(b) << in_s << "," << in_c;
        return b ? b(flags, in_source, in_target) : AutoPtr<ISqlToCBulkConverter>();
    }
};

class GenericBulk : public ::testing::Test, public GenericWorld {
};

// The table's rows cover the generic cells of the driver's table exactly
// once, and the shared builders are exactly those cells.
TEST_F(GenericBulk, TableCoversTheGenericCells)
{
    const auto byPair = RowsByPair();
    int generic = 0;
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_CUSTOM; ++s) {
        for (int c = 0; c <= TDW_C_DEFAULT; ++c) {
            // The variable is left unset because it is read only when KindOf returns true; the &&
            // below keeps that order.
            PGOBulkFunctorKind kind;
            const bool isGeneric = PGOSqlToCBulkConverterFunctorMap::KindOf(s, c, kind) &&
                                   kind == PGOBulkFunctorKind::GENERIC;
            generic += isGeneric;
            EXPECT_EQ(byPair.count({s, c}) == 1, isGeneric) << s << "," << c;
            EXPECT_EQ(GetGenericSqlToCBulkBuilder(s, c) != nullptr, isGeneric) << s << "," << c;
        }
    }
    // The total can be followed from the table. Character sources give 187 pairs with no field
    // beyond encoding, precision and parser, the remaining rows without interval-to-interval or
    // interval-to-text pairs add 130, those between intervals 109, and interval texts 26: 187 +
    // 130 + 109 + 26 = 452.
    EXPECT_EQ(generic, 452);
    // Together with the count of generic cells, the equal size proves that the table holds no pair
    // outside the ranges walked above.
    EXPECT_EQ(byPair.size(), 452u);
}

// The day and hour interval texts keep the flag in their functor, the
// converter holding nothing else; every other interval text's converter
// carries it beside the functor.
TEST(GenericBulkPadFlag, DayAndHourTextsKeepItInTheFunctor)
{
    std::map<std::pair<int, int>, int> places;
// The condition here is an ordinary if, so PadFlagPlace is compiled for the whole list, unlike the
// readers above. Non-generic pairs are dropped only at run time.
#define PLACE(S, T, M, H, R) \
    if (IsGenericBulkPair(S, T, R)) places[{int(S), int(T)}] = PadFlagPlace<S, T>();
    PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(PLACE)
#undef PLACE
    int inFunctor = 0, inConverter = 0;
    for (const auto& p : places) {
        const int s = p.first.first, c = p.first.second;
        const bool text = s >= TDW_SQL_INTERVAL_DAY && s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH &&
                          (c == TDW_C_CHAR || c == TDW_C_WCHAR);
        // Into C CHAR the sources 65 to 71 qualify, seven of them, and into C WCHAR the sources 65
        // to 69, five more. That is the 12 counted below, and the other 14 of the 26 interval
        // texts hold the flag in the converter.
        const bool dayHour = (c == TDW_C_CHAR && s >= 65 && s <= 71) ||
                             (c == TDW_C_WCHAR && s >= 65 && s <= 69);
        // Pairs that are not interval text must have no flag anywhere, so a flag that appeared in,
        // say, an interval-to-number converter would fail here.
        EXPECT_EQ(p.second, !text ? -1 : dayHour ? 1 : 0) << s << "," << c;
        inFunctor += p.second == 1;
        inConverter += p.second == 0;
    }
    EXPECT_EQ(12, inFunctor);
    EXPECT_EQ(14, inConverter);
    using DayText = SqlToCBulkConverter<SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_CHAR, void>, false>;
    // Checked at compile time: when the functor already has the flag, the converter must not
    // inherit a second storage for it.
    static_assert(!std::is_base_of<BulkConverterDetail::BulkPadFlag<true>, DayText>::value,
                  "the functor is the converter's only datum");
}

// The metadata a pass builds with. Zero fields: as the factories make them.
struct Pass {
    // One set of metadata applied to all cells. A zero precision, scale or leading precision means
    // that CheckState does not call the setter; the octet length, the encoding and the pad flag
    // are applied in any case.
    const char* name;
    EncodingType sourceEncoding;
    int16_t sourcePrecision;
    uint32_t sourceLeading;
    int16_t targetPrecision, targetScale;
    uint32_t targetLeading, octetLength;
    int32_t fixedCapacity;  // 0: the type's own
    bool cDefault, pad;
};

// Builds one converter through the factory and compares the functor's state with the row in both
// directions: listed fields must be present with the value expected from the metadata, and fields
// that are present must be listed. The ASSERT macros leave this function only, so the caller goes
// on with the next cell.
void CheckState(GenericBulk& w, const Pass& p, int s, int c, const StateRow& row)
{
    SCOPED_TRACE(std::string(p.name) + " " + std::to_string(s) + "," + std::to_string(c));
    AutoPtr<SqlTypeMetadata> source = w.SourceMeta(s);
    source->SetEncoding(p.sourceEncoding);
    if (p.sourcePrecision)
        source->SetPrecision(p.sourcePrecision);
    if (p.sourceLeading)
        source->SetLengthOrIntervalPrecision(p.sourceLeading);
    // For C DEFAULT the target keeps that type and the factory has to resolve it, while c already
    // names the resolved type. Reading the converter as pair (s, c) below thus checks the
    // resolution as well.
    AutoPtr<SqlCTypeMetadata> target = w.TargetMeta(p.cDefault ? TDW_C_DEFAULT : c);
    // C TINYINT, SHORT and LONG have cells of their own.
    if (!p.cDefault)
        target->SetTDWType(static_cast<TDWType>(c));
    target->SetOctetLength(p.octetLength);
    if (p.targetPrecision)
        target->SetPrecision(p.targetPrecision);
    if (p.targetScale)
        target->SetScale(p.targetScale);
    if (p.targetLeading)
        target->SetLengthOrIntervalPrecision(p.targetLeading);
    if (p.fixedCapacity)
        target->SetFixedCapacity(p.fixedCapacity);

    // The property must be set before Create, since the converter takes the flag at that moment.
    // It is set in every pass because the previous call leaves the opposite value behind.
    w.world.connection->SetProperty(Talvik::DSI::DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                                    AttributeData::MakeNewUInt32AttributeData(p.pad ? 1 : 0));
    const EncodingType dm = talvik_wstring::s_driverManagerEncoding;
    // A fixed encoding makes the expectation independent of the platform's own. The global is put
    // back right after Create and before the first ASSERT, so a failing check cannot leave it
    // changed for later tests.
    talvik_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
    tdw_test::RecordingWarningListener warnings;
    AutoPtr<ISqlToCBulkConverter> converter = w.factory.Create(*source, *target, warnings);
    // Later changes reach no existing converter.
    talvik_wstring::s_driverManagerEncoding = dm;
    // The flag is turned to its opposite before the state is read. A converter that asked the
    // connection late would now show the wrong value.
    w.world.connection->SetProperty(Talvik::DSI::DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                                    AttributeData::MakeNewUInt32AttributeData(p.pad ? 0 : 1));
    ASSERT_TRUE(converter.Get());
    EXPECT_TRUE(converter->UsesODBCConventionsForOutputLengths());
    State state;
    // The state is read only now, after both the encoding and the flag have changed, so the values
    // found can only have been captured at build time.
    ASSERT_TRUE(ReadAny(s, c, *converter, state)) << "not the pair's class";

    const bool sameKind = s >= 65 && c == s - 44;
    std::map<Field, long long> expected;
    for (Field f : row.fields) {
        switch (f) {
        case SOURCE_ENCODING: expected[f] = source->GetEncoding(); break;
        case SOURCE_PRECISION: expected[f] = source->GetPrecision(); break;
        case TARGET_SCALE: expected[f] = target->GetScale(); break;
        case TARGET_PRECISION: expected[f] = target->GetPrecision(); break;
        case TARGET_LEADING:
            // The C default pass sets a target leading precision of 6, yet source 65 with C
            // DEFAULT must hold 2. With type 21 bound explicitly, the "changed" pass sets 7 and
            // expects 7.
            expected[f] = sameKind && p.cDefault ? 2 : target->GetLengthOrIntervalPrecision();
            break;
        case PARSER: expected[f] = 1; break;
        case CAPACITY:
            // A fixed-length target is measured by its fixed capacity and other targets by the
            // bound octet length. Both are read from the target itself, so the pass with capacity
            // 33 and octet length 64 tells the two apart.
            expected[f] = target->IsFixedLength() ? target->GetFixedCapacity()
                                                  : static_cast<long long>(p.octetLength);
            break;
        case DM_ENCODING: expected[f] = ENC_UTF_32LE; break;
        case SOURCE_LEADING: expected[f] = source->GetLengthOrIntervalPrecision(); break;
        case PAD: expected[f] = p.pad; break;
        default: break;
        }
    }
    if (HeldBeyond(s, c, SOURCE_ENCODING))
        expected[SOURCE_ENCODING] = source->GetEncoding();
    for (const auto& e : expected) {
        if (NotHeld(s, c, e.first)) {
            // The field remains among the expected ones although it must be absent. If the functor
            // came to hold it, this check reports it, and the loop for unlisted fields does not
            // report it again.
            EXPECT_EQ(state.count(e.first), 0u) << kFieldNames[e.first];
            continue;
        }
        // This has to be an ASSERT, because at() would throw on a missing key.
        ASSERT_EQ(state.count(e.first), 1u) << "no " << kFieldNames[e.first];
        EXPECT_EQ(state.at(e.first), e.second) << kFieldNames[e.first];
    }
    // The reverse direction: a member added to a functor and to its Read, but not to the table, is
    // reported here.
    for (const auto& held : state) {
        if (expected.count(held.first))
            continue;
        ADD_FAILURE() << "unlisted " << kFieldNames[held.first];
    }
}

TEST_F(GenericBulk, FunctorStateFollowsTheMetadataAtBuildTime)
{
    // The first pass leaves the metadata as the factories make it apart from encoding and length,
    // and the second changes the values to distinct numbers, so that two swapped members show up.
    // The third separates fixed capacity from octet length.
    const Pass passes[] = {
        {"defaults", ENC_UTF_8, 0, 0, 0, 0, 0, 64, 0, false, false},
        {"changed", ENC_UTF_16LE, 3, 5, 4, 2, 7, 41, 0, false, true},
        {"fixed capacity", ENC_UTF_8, 0, 0, 0, 0, 0, 64, 33, false, true},
    };
    const auto byPair = RowsByPair();
    for (const Pass& p : passes)
        for (const auto& cell : byPair)
            CheckState(*this, p, cell.first.first, cell.first.second, *cell.second);

    // C DEFAULT: each source's default C type, with leading precision 2 for
    // the interval of its own kind whatever the target metadata holds.
    const Pass cDefault{"C default", ENC_UTF_8, 0, 4, 0, 0, 6, 64, 0, true, true};
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_INTERVAL_YEAR_TO_MONTH; ++s) {
        const int c = TypeConversionInfo::GetCDefaultType(static_cast<TDWType>(s));
        // Some sources have a default C type whose cell is not generic. These are not in the map
        // and are passed over.
        const auto row = byPair.find({s, c});
        if (row != byPair.end())
            CheckState(*this, cDefault, s, c, *row->second);
    }
}

// ---------------------------------------------------------------------------
// Conversions through the bulk walk.

const std::string kNull = "\x7fNULL";  // marks a NULL cell

// Runs one segment of cells (kind 2, or kind 1 strided when in_strided).
Outcome RunCells(ISqlToCBulkConverter& in_converter, const std::vector<std::string>& in_cells,
                 int in_element, bool in_strided, uint32_t in_counter = 0)
{
    // Elements lie further apart than their size, and the gap keeps the guard pattern. A write
    // past one element then shows up in its own gap instead of being covered by the next row. The
    // extra byte in the buffer keeps it non-empty for a segment without cells.
    const size_t stride = static_cast<size_t>(in_element) + fromtext_test::GUARD_BYTES;
    std::vector<unsigned char> buffer(stride * in_cells.size() + 1, fromtext_test::GUARD);
    // The slots start with a recognisable pattern, so a length that the converter never wrote does
    // not pass for a plausible zero.
    std::vector<SQLLEN> slots(in_cells.size(), static_cast<SQLLEN>(0x5A5A5A5A));
    std::vector<DataLengthColumn> cells;
    // Starting at 1 keeps the value stride above zero even when all cells are empty.
    size_t widest = 1;
    for (const std::string& c : in_cells) {
        // The cells point into the caller's strings, which must live until Convert returns. A NULL
        // cell is told by its length alone; its pointer still leads to the marker text.
        cells.push_back({c.data(), c == kNull ? COLSEG_NULL_LENGTH : static_cast<int32_t>(c.size())});
        widest = std::max(widest, c.size());
    }
    // The strided form: values at a fixed stride, lengths beside them.
    std::vector<char> values(widest * in_cells.size());
    std::vector<int32_t> lengths;
    for (size_t r = 0; r < in_cells.size(); ++r) {
        // Shorter values leave zero bytes up to the stride, so the lengths are what bounds a
        // value. For "ab" beside "abcdefgh" the stride is 8 and the lengths are 2 and 8.
        std::memcpy(values.data() + r * widest, in_cells[r].data(),
                    std::min(widest, in_cells[r].size()));
        lengths.push_back(cells[r].m_length);
    }
    AbstractColumnSegment segment{};
    segment.m_rowCount = static_cast<uint32_t>(cells.size());
    // Both forms describe the same cells, so a converter has to give the same result for either.
    // The segment only borrows the vectors above.
    if (in_strided) {
        segment.m_kind = COLSEG_STRIDED;
        segment.m_strided.m_values = values.data();
        segment.m_strided.m_valueStride = static_cast<int32_t>(widest);
        segment.m_strided.m_lengths = lengths.data();
        segment.m_strided.m_lengthStride = sizeof(int32_t);
    } else {
        segment.m_kind = COLSEG_DATA_LENGTH;
        segment.m_cells = cells.data();
    }
    RowListener listener;
    // The listener counts rows on from this value. Starting at 10, three cells are posted as rows
    // 10, 11 and 12 and the counter ends at 13.
    listener.counter = in_counter;
    Outcome out;
    in_converter.Convert(segment, buffer.data(), in_element, static_cast<int>(stride), slots.data(),
                         sizeof(SQLLEN), listener);
    // Each element is copied together with its guard gap, so that tests can look at the bytes
    // behind the value too.
    for (size_t r = 0; r < in_cells.size(); ++r)
        out.elements.emplace_back(buffer.begin() + r * stride, buffer.begin() + (r + 1) * stride);
    out.slots = slots;
    out.posts = listener.posts;
    out.counter = listener.counter;
    return out;
}

template <typename T>
std::string Bytes(const T& in_value)
{
    return fromtext_test::BytesOf(in_value);
}
std::string U16(const std::string& in_ascii)
{
    std::string out;
    // A zero byte after each character gives UTF-16LE for ASCII input only: "05" becomes 30 00 35
    // 00 in hexadecimal. Other characters would need a real conversion.
    for (char ch : in_ascii) {
        out += ch;
        out += '\0';
    }
    return out;
}
std::string Day(uint32_t in_days, bool in_negative)
{
    return Bytes(TDWSingleFieldInterval(in_days, in_negative));
}
std::string Interval(SQLINTERVAL in_type, uint32_t in_lead, int in_sign = 0)
{
    SQL_INTERVAL_STRUCT v;
    // The whole structure is compared byte by byte, so padding and the unused parts of its union
    // must be zero on the expected side.
    std::memset(&v, 0, sizeof v);
    v.interval_type = in_type;
    v.interval_sign = static_cast<SQLSMALLINT>(in_sign);
    // The leading value goes into the day member whatever the type, which fits the SQL_IS_DAY
    // cases that use this helper.
    v.intval.day_second.day = in_lead;
    return Bytes(v);
}

// A case: the cell, the binding and what the row gets. -2 in the fields of
// the metadata: as made; bytes compared from offset `at` when not empty.
struct Edge {
    const char* name;
    int s, c;
    std::string cell;
    // The size of the bound element in bytes. It is given to the metadata as octet length and to
    // Convert as element size, so both agree on the room.
    int element;
    SQLLEN slot;
    int state;  // -1: nothing posted
    int spec;   // -1: any specifier
    std::string bytes;
    // Lets a case leave out leading bytes. The NUMERIC case for day 123 starts at 1 and so skips
    // the precision byte: it compares scale 0, sign 1 and the value byte 7b, which is 123.
    size_t at;
    bool untouched;
    bool pad;
    int32_t sourceLead, sourcePrecision, targetLead, targetPrecision, targetScale;
    EncodingType sourceEncoding;
};

// NONE and ANY have the same value but belong to different fields: NONE in the state requires that
// nothing was posted, ANY in the specifier leaves it unchecked. AS_MADE has to differ from values
// that a case sets, zero among them.
constexpr int NONE = -1, ANY = -1, AS_MADE = -2;
constexpr int OOR = CONV_NUMERIC_OUT_OF_RANGE, TRUNC = CONV_STRING_TRUNCATION,
              FRAC = CONV_FRACTIONAL_TRUNCATION, IFO = CONV_INTERVAL_FIELD_OVERFLOW,
              BADCHAR = CONV_INVALID_CHAR_VAL_FOR_CAST;

// Fills in the common case: metadata as made, no padding, UTF-8 source. The helpers below take an
// Edge by value and return the changed copy, so they can be nested around one call.
Edge E(const char* n, int s, int c, std::string cell, int element, SQLLEN slot, int state, int spec,
       std::string bytes, size_t at = 0)
{
    return Edge{n, s, c, std::move(cell), element, slot, state, spec, std::move(bytes), at, false,
                false, AS_MADE, AS_MADE, AS_MADE, AS_MADE, AS_MADE, ENC_UTF_8};
}
Edge Untouched(Edge e)
{
    e.untouched = true;
    return e;
}
Edge Pad(Edge e)
{
    e.pad = true;
    return e;
}
// Passing AS_MADE for the leading precision changes the precision alone, as the day-second case
// without a fraction does.
Edge Source(Edge e, int32_t in_lead, int32_t in_precision = AS_MADE)
{
    e.sourceLead = in_lead;
    e.sourcePrecision = in_precision;
    return e;
}
Edge Target(Edge e, int32_t in_lead, int32_t in_precision = AS_MADE, int32_t in_scale = AS_MADE)
{
    e.targetLead = in_lead;
    e.targetPrecision = in_precision;
    e.targetScale = in_scale;
    return e;
}

std::vector<Edge> EdgeCases()
{
    const std::string ym = Bytes(TDWYearMonthInterval(7, 3, false));
    const std::string ymNeg = Bytes(TDWYearMonthInterval(7, 3, true));
    // The length is given explicitly, since the bytes are data and not text. As hexadecimal they
    // read 01AB02CD03EF, which needs 12 characters and a terminator, so an element of 13 holds
    // them and one of 10 cuts them after nine digits.
    const std::string bin("\x01\xAB\x02\xCD\x03\xEF", 6);
    const double inf = HUGE_VAL;
    const auto slong = [](int32_t v) { return Bytes(v); };
    tagDATE_STRUCT date{2024, 1, 2};
    // The fraction counts billionths of a second. At precision 3 the text .123456789 becomes
    // 123000000 with a truncation post; at precision 9 it stays 123456789 and nothing is posted.
    tagTIMESTAMP_STRUCT ts3{2024, 1, 2, 3, 4, 5, 123000000};
    tagTIMESTAMP_STRUCT ts9{2024, 1, 2, 3, 4, 5, 123456789};
    // Expected texts are built with an explicit length so that the terminator is compared too. For
    // the cuts, "3 04:05:06.123456" has 17 characters: an element of 15 keeps 14 of them, which
    // leaves three fraction digits, or two behind a minus sign. An element of 8 keeps "3 04:05",
    // and one of 10 would end inside the seconds and is therefore out of range.
    return {
        // Interval text with the converter's padding flag.
        Pad(Source(E("year-month padded", 77, 0, ym, 20, 7, NONE, ANY, std::string("0007-03\0", 8)), 4)),
        Source(E("year-month unpadded", 77, 0, ym, 20, 4, NONE, ANY, std::string("7-03\0", 5)), 4),
        Pad(Source(E("negative padded", 77, 0, ymNeg, 20, 8, NONE, ANY, std::string("-0007-03\0", 9)), 4)),
        Source(E("negative unpadded", 77, 0, ymNeg, 20, 5, NONE, ANY, std::string("-7-03\0", 6)), 4),
        Pad(Source(E("full leading field", 77, 0, Bytes(TDWYearMonthInterval(1234, 5, false)), 20, 7,
                     NONE, ANY, std::string("1234-05\0", 8)), 4)),
        Untouched(Pad(E("NULL interval", 77, 0, kNull, 20, -1, NONE, ANY, ""))),
        Pad(E("day padded", 65, 0, Day(5, true), 8, 3, NONE, ANY, std::string("-05\0", 4))),
        E("day unpadded", 65, 0, Day(5, true), 8, 2, NONE, ANY, std::string("-5\0", 3)),
        Untouched(Pad(E("day padded, no room", 65, 0, Day(5, true), 3, ANY, OOR, ANY, ""))),
        E("day unpadded fits 3", 65, 0, Day(5, true), 3, 2, NONE, ANY, std::string("-5\0", 3)),
        Source(E("day-second without fraction", 68, 0,
                 Bytes(TDWDaySecondInterval(1, 2, 3, 4, 0, false)), 20, 10, NONE, ANY,
                 std::string("1 02:03:04\0", 11)), AS_MADE, 0),
        // The kinds with seconds are cut to the element, whole fields or
        // fraction digits; a cut that splits a field's digits would be
        // misread, so that element is out of range.
        Source(E("day-second cut to whole fields", 68, 0,
                 Bytes(TDWDaySecondInterval(3, 4, 5, 6, 123456, false)), 8, 7, FRAC,
                 CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN, std::string("3 04:05\0", 8)), 2, 6),
        Source(E("day-second fraction cut", 68, 0, Bytes(TDWDaySecondInterval(3, 4, 5, 6, 123456, false)),
                 15, 14, FRAC, CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN,
                 std::string("3 04:05:06.123\0", 15)), 2, 6),
        Source(E("negative fraction cut", 68, 0, Bytes(TDWDaySecondInterval(3, 4, 5, 6, 123456, true)),
                 15, 14, FRAC, CONV_FRACTIONAL_TRUNCATION_ROUNDED_UP,
                 std::string("-3 04:05:06.12\0", 15)), 2, 6),
        Untouched(Source(E("day-second cut splitting the seconds", 68, 0,
                           Bytes(TDWDaySecondInterval(3, 4, 5, 6, 123456, false)), 10, ANY, OOR, ANY,
                           ""), 2, 6)),
        Pad(E("day into wide text", 65, 2, Day(5, false), 16, 4, NONE, ANY, U16("05") + std::string(2, '\0'))),
        // Interval numbers.
        E("day 200 into stinyint", 65, 5, Day(200, false), 1, ANY, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
        E("day -128 into stinyint", 65, 5, Day(128, true), 1, 1, NONE, ANY, "\x80"),
        E("day -129 into stinyint", 65, 5, Day(129, true), 1, ANY, OOR, CONV_OVERFLOW_TOO_SMALL, ""),
        E("negative day into utinyint", 65, 6, Day(1, true), 1, ANY, OOR, CONV_OVERFLOW_TOO_SMALL, ""),
        Target(E("day 123 into numeric(2)", 65, 4, Day(123, false), 19, 19, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
               AS_MADE, 2, 0),
        Target(E("day 123 into numeric(5,2)", 65, 4, Day(123, false), 19, 19, NONE, ANY,
                 std::string("\x00\x01\x7b\x00", 4), 1), AS_MADE, 5, 2),
        // The stored image: the field, the sign byte, zero padding.
        E("day into binary", 65, 3, Day(9, true), 8, 8, NONE, ANY,
          std::string("\x09\0\0\0\x01\0\0\0", 8)),
        E("day into short binary", 65, 3, Day(9, true), 4, 4, OOR, ANY, ""),
        // BIT.
        E("bit 2 into char", 45, 0, "\x02", 8, 1, NONE, ANY, std::string("1\0", 2)),
        E("bit 2 into slong", 45, 13, "\x02", 4, 4, NONE, ANY, slong(2)),
        Untouched(E("bit into 1-byte char", 45, 0, "\x01", 1, 1, OOR, ANY, "")),
        E("bit into wchar", 45, 2, "\x00", 8, 2, NONE, ANY, std::string("0\0\0\0", 4)),
        E("bit into day-to-second", 45, 24, "\x01", 28, 28, IFO, CONV_OVERFLOW_UNKNOWN, ""),
        Target(E("bit into day, leading 0", 45, 21, "\x01", 28, 28, IFO, CONV_OVERFLOW_TOO_LARGE,
                 Interval(SQL_IS_DAY, 0)), 0),
        E("bit into day", 45, 21, "\x01", 28, 28, NONE, ANY, Interval(SQL_IS_DAY, 1)),
        E("bit into numeric", 45, 4, "\x01", 19, 19, NONE, ANY, std::string("\x01\x00\x01\x01\x00", 5)),
        // Binary. A cut hex text fills the element, ending on a byte's first
        // digit when the room is odd, as the row-by-row fetch and its
        // SQLGetData pieces cut it (BinaryToHexChar), not at a whole byte.
        E("binary into short char", 47, 0, bin, 10, 12, TRUNC, ANY, std::string("01AB02CD0\0", 10)),
        E("binary into char", 47, 0, bin, 13, 12, NONE, ANY, std::string("01AB02CD03EF\0", 13)),
        E("binary into short wchar", 47, 2, bin, 12, 24, TRUNC, ANY, U16("01AB0") + std::string(2, '\0')),
        E("empty binary into char", 47, 0, "", 8, 0, NONE, ANY, std::string(1, '\0')),
        E("empty binary into binary", 47, 3, "", 8, 0, NONE, ANY, ""),
        E("binary into short binary", 46, 3, bin, 4, 6, TRUNC, ANY, bin.substr(0, 4)),
        // Character text.
        E("blanks around 42", 40, 13, " 42 ", 4, 4, NONE, ANY, slong(42)),
        E("4.7 into slong", 40, 13, "4.7", 4, 4, FRAC, ANY, slong(4)),
        Untouched(E("letters into slong", 40, 13, "abc", 4, ANY, BADCHAR, ANY, "")),
        E("300 into utinyint", 40, 6, "300", 1, ANY, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
        E("-1 into utinyint", 40, 6, "-1", 1, ANY, OOR, CONV_OVERFLOW_TOO_SMALL, ""),
        E("inf into slong", 40, 13, "inf", 4, ANY, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
        E("Infinity into slong", 40, 13, "Infinity", 4, ANY, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
        E("INFINITY into slong", 40, 13, "INFINITY", 4, ANY, OOR, CONV_OVERFLOW_TOO_LARGE, ""),
        E("-inf into slong", 40, 13, "-inf", 4, ANY, OOR, CONV_OVERFLOW_TOO_SMALL, ""),
        E("nan into slong", 40, 13, "nan", 4, ANY, OOR, CONV_OVERFLOW_UNKNOWN, ""),
        E("in into slong", 40, 13, "in", 4, ANY, BADCHAR, ANY, ""),
        E("infinityx into slong", 40, 13, "infinityx", 4, ANY, BADCHAR, ANY, ""),
        E("inf into double", 40, 17, "inf", 8, 8, NONE, ANY, Bytes(inf)),
        E("nan into double", 40, 17, "nan", 8, 8, NONE, ANY, ""),
        E("empty into slong", 40, 13, "", 4, ANY, BADCHAR, ANY, ""),
        E("empty into numeric", 40, 4, "", 19, ANY, BADCHAR, ANY, ""),
        E("empty into double", 40, 17, "", 8, ANY, BADCHAR, ANY, ""),
        E("empty into time", 40, 19, "", 6, ANY, BADCHAR, ANY, ""),
        E("empty into bit", 40, 1, "", 1, ANY, OOR, CONV_OVERFLOW_UNKNOWN, ""),
        // Empty text is no date or timestamp: 22018 as ODBC answers text
        // that holds no date, not the 22003 of a number out of range.
        E("empty into date", 40, 18, "", 6, ANY, BADCHAR, ANY, ""),
        E("empty into timestamp", 40, 20, "", 16, ANY, BADCHAR, ANY, ""),
        E("empty into binary", 40, 3, "", 8, 0, NONE, ANY, ""),
        E("long text into binary", 40, 3, "0123456789", 8, 10, TRUNC, ANY, "01234567"),
        E("0.5 into bit", 40, 1, "0.5", 1, 1, FRAC, ANY, std::string(1, '\0')),
        E("1.5 into bit", 40, 1, "1.5", 1, 1, FRAC, ANY, "\x01"),
        E("2 into bit", 40, 1, "2", 1, ANY, OOR, ANY, ""),
        E("date with a time", 40, 18, "2024-01-02 10:00:00", 6, 6, FRAC, ANY, Bytes(date)),
        E("two-digit year", 40, 18, "24-01-02", 6, ANY, BADCHAR, ANY, ""),
        Target(E("nine digits at 3", 40, 20, "2024-01-02 03:04:05.123456789", 16, 16, FRAC, ANY,
                 Bytes(ts3)), AS_MADE, 3),
        Target(E("nine digits at 9", 40, 20, "2024-01-02 03:04:05.123456789", 16, 16, NONE, ANY,
                 Bytes(ts9)), AS_MADE, 9),
        Target(E("123 days at leading 2", 40, 21, "123", 28, ANY, IFO, ANY, ""), 2),
        Target(E("123 days at leading 3", 40, 21, "123", 28, 28, NONE, ANY, Interval(SQL_IS_DAY, 123)), 3),
        E("C LONG of long text", 41, 15, "7", 4, 4, NONE, ANY, slong(7)),
        E("wide text, UTF-8", 43, 13, " 42 ", 4, 4, NONE, ANY, slong(42)),
        [] {
            // E fixes the encoding at UTF-8 and no helper changes it, so this case sets the member
            // itself.
            Edge e = E("wide text, UTF-16LE", 43, 13, U16(" 42 "), 4, 4, NONE, ANY, Bytes(int32_t(42)));
            e.sourceEncoding = ENC_UTF_16LE;
            return e;
        }(),
        Untouched(E("NULL text", 43, 21, kNull, 28, -1, NONE, ANY, "")),
    };
}

TEST_F(GenericBulk, EdgeCases)
{
    for (const Edge& e : EdgeCases()) {
        SCOPED_TRACE(e.name);
        AutoPtr<SqlTypeMetadata> source = SourceMeta(e.s);
        source->SetEncoding(e.sourceEncoding);
        if (e.sourceLead != AS_MADE)
            source->SetLengthOrIntervalPrecision(static_cast<uint32_t>(e.sourceLead));
        if (e.sourcePrecision != AS_MADE)
            source->SetPrecision(static_cast<int16_t>(e.sourcePrecision));
        AutoPtr<SqlCTypeMetadata> target = TargetMeta(e.c);
        target->SetTDWType(static_cast<TDWType>(e.c));
        target->SetOctetLength(static_cast<uint32_t>(e.element));
        if (e.targetLead != AS_MADE)
            target->SetLengthOrIntervalPrecision(static_cast<uint32_t>(e.targetLead));
        if (e.targetPrecision != AS_MADE)
            target->SetPrecision(static_cast<int16_t>(e.targetPrecision));
        if (e.targetScale != AS_MADE)
            target->SetScale(static_cast<int16_t>(e.targetScale));
        // The flag is set before Build because the converter keeps the value it finds then. It is
        // assigned for each case, so no case inherits padding from the one before.
        flags.padInterval = e.pad;
        AutoPtr<ISqlToCBulkConverter> converter = Build(e.s, e.c, *source, *target);
        ASSERT_TRUE(converter.Get());
        // The cell between two NULL rows: the walk's conventions hold around it.
        const Outcome out = RunCells(*converter, {kNull, e.cell, kNull}, e.element, e.s == 45, 10);
        EXPECT_EQ(out.slots[0], -1);
        EXPECT_EQ(out.slots[2], -1);
        // A NULL row gets its length slot and nothing else; its element must still hold the guard
        // pattern.
        EXPECT_TRUE(out.Untouched(0) && out.Untouched(2));
        EXPECT_EQ(out.counter, 13u);
        if (e.slot != ANY) {
            EXPECT_EQ(out.slots[1], e.slot);
        }
        if (e.state == NONE) {
            // The streamed operand is evaluated only when the expectation fails, that is, when
            // there is a first post to read.
            EXPECT_TRUE(out.posts.empty()) << out.posts[0].state;
        } else {
            ASSERT_EQ(out.posts.size(), 1u);
            EXPECT_EQ(out.posts[0].row, 11u);
            EXPECT_EQ(out.posts[0].state, e.state);
            if (e.spec != ANY) {
                // A fractional truncation carries its direction in the truncation specifier, while
                // the other states that name a specifier use the overflow one. The case stores
                // whichever applies in a single field.
                EXPECT_EQ(out.posts[0].state == FRAC ? out.posts[0].truncation
                                                     : out.posts[0].overflow,
                          e.spec);
            }
        }
        if (!e.bytes.empty()) {
            // Takes the bytes from the start up to the end of the expected part and then drops the
            // first `at` of them.
            EXPECT_EQ(out.Bytes(1, e.at + e.bytes.size()).substr(e.at), e.bytes);
        }
        if (e.untouched) {
            EXPECT_TRUE(out.Untouched(1));
        }
        // Nothing past the element.
        for (size_t i = static_cast<size_t>(e.element); i < out.elements[1].size(); ++i)
            EXPECT_EQ(out.elements[1][i], fromtext_test::GUARD) << "byte " << i;
    }
}

// Truncations land on their own rows, counted from the segment's first row.
TEST_F(GenericBulk, PostsNameTheirRows)
{
    AutoPtr<SqlTypeMetadata> source = SourceMeta(47);
    AutoPtr<SqlCTypeMetadata> target = TargetMeta(3);
    target->SetOctetLength(4);
    AutoPtr<ISqlToCBulkConverter> converter = Build(47, 3, *source, *target);
    const Outcome out =
        RunCells(*converter, {"ab", "abcdefgh", kNull, "abcd", "abcdefgh", ""}, 4, false, 7);
    // Binary has no terminator, so "abcd" fills the element of 4 exactly and posts nothing. The
    // two eight-byte cells at indexes 1 and 4 are cut and posted as 7 + 1 = 8 and 7 + 4 = 11.
    // Their slots still report the full length 8, and the NULL cell counts as a row.
    ASSERT_EQ(out.posts.size(), 2u);
    EXPECT_EQ(out.posts[0].row, 8u);
    EXPECT_EQ(out.posts[1].row, 11u);
    EXPECT_EQ(out.slots, (std::vector<SQLLEN>{2, 8, -1, 4, 8, 0}));
    EXPECT_EQ(out.counter, 13u);
}

// The padding flag is the connection's when the converter is made: a later
// change reaches only converters made after it, and every segment of one
// converter is padded alike.
TEST_F(GenericBulk, PaddingFollowsTheConnectionAtBuildTime)
{
    // Goes through the factory, because the fixture's own flags would bypass the connection
    // property under test.
    const auto make = [&](uint32_t in_pad) {
        world.connection->SetProperty(Talvik::DSI::DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                                      AttributeData::MakeNewUInt32AttributeData(in_pad));
        AutoPtr<SqlTypeMetadata> source = SourceMeta(65);
        // Three digits of leading precision make the padding visible: 7 becomes 007 and -42
        // becomes -042.
        source->SetLengthOrIntervalPrecision(3);
        AutoPtr<SqlCTypeMetadata> target = TargetMeta(0);
        target->SetOctetLength(8);
        tdw_test::RecordingWarningListener warnings;
        return factory.Create(*source, *target, warnings);
    };
    AutoPtr<ISqlToCBulkConverter> padded = make(1);
    // Made after the property went back to 0, while the padded converter already exists. If that
    // one read the property during conversion, it would now print without zeros.
    AutoPtr<ISqlToCBulkConverter> plain = make(0);
    for (int segment = 0; segment < 2; ++segment) {
        const Outcome p = RunCells(*padded, {Day(7, false), Day(42, true)}, 8, false);
        EXPECT_EQ(p.Bytes(0, 4), std::string("007\0", 4));
        EXPECT_EQ(p.Bytes(1, 5), std::string("-042\0", 5));
        const Outcome u = RunCells(*plain, {Day(7, false), Day(42, true)}, 8, false);
        EXPECT_EQ(u.Bytes(0, 2), std::string("7\0", 2));
        EXPECT_EQ(u.Bytes(1, 4), std::string("-42\0", 4));
    }
}

// ---------------------------------------------------------------------------
// Lifetime: converters owning an interval parser, and failing builders.

TEST_F(GenericBulk, ParserOwnersAreFreedWhateverHappens)
{
    // One narrow and one wide character source, since the two have different functor state around
    // the same parser.
    for (int s : {40, 43}) {
        for (int c = TDW_C_INTERVAL_DAY; c <= TDW_C_INTERVAL_YEAR_TO_MONTH; ++c) {
            AutoPtr<SqlTypeMetadata> source = SourceMeta(s);
            AutoPtr<SqlCTypeMetadata> target = TargetMeta(c);
            target->SetTDWType(static_cast<TDWType>(c));
            {
                // Destroyed without having converted anything, so the parser must be freed even if
                // it was never used.
                AutoPtr<ISqlToCBulkConverter> unused = Build(s, c, *source, *target);
                ASSERT_TRUE(unused.Get());
            }
            AutoPtr<ISqlToCBulkConverter> used = Build(s, c, *source, *target);
            // Valid texts, a text that no interval accepts and a NULL share one segment, and a
            // second segment follows. The parser thus has to survive failed parses and be reused
            // before it is freed.
            RunCells(*used, {"1", "-2 03:04:05.6", "garbage", kNull, "1-2"}, 28, false);
            RunCells(*used, {"12:34"}, 28, false);
        }
    }
    // Every allocation of a parser-owning builder failing in turn: the
    // failure passes out and nothing is left behind (LeakSanitizer).
    AutoPtr<SqlTypeMetadata> source = SourceMeta(40);
    // The metadata is made before arming, so the countdown covers the allocations of Build alone.
    AutoPtr<SqlCTypeMetadata> target = TargetMeta(24);
    int failures = 0;
    // The number n lets n allocations succeed. If Build makes k of them, the runs with n from 0 to
    // k - 1 fail one after the other and the run with n = k ends the loop, so failures equals k.
    for (int n = 0;; ++n) {
        g_allocationsUntilFailure = n;
        try {
            AutoPtr<ISqlToCBulkConverter> c = Build(40, 24, *source, *target);
            // In the successful run the counter stands at 0 and the next allocation would throw,
            // so it must be disarmed before anything else allocates. A failed run has already
            // disarmed itself in operator new.
            g_allocationsUntilFailure = -1;
            EXPECT_TRUE(c.Get());
            break;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
    }
    EXPECT_GE(failures, 2);  // the converter and its parser
    // A failing flag query frees the interval-text converter.
    flags.doThrow = true;
    AutoPtr<SqlTypeMetadata> interval = SourceMeta(68);
    AutoPtr<SqlCTypeMetadata> text = TargetMeta(0);
    // The expected exception is the one from the flags object, not bad_alloc. It must come out of
    // Build unchanged, with no converter returned.
    EXPECT_THROW(Build(68, 0, *interval, *text), std::runtime_error);
    flags.doThrow = false;
}

// ---------------------------------------------------------------------------
// Bulk against row by row, cell by cell.

// Texts as PostgreSQL 15 prints its types (intervals in the postgres and
// sql_standard styles), and edge texts.
const std::vector<std::string>& Texts()
{
    // ColumnsOf widens these texts with U16, which handles ASCII only, so a new text must stay
    // within ASCII.
    static const std::vector<std::string> texts = {
        "0", "1", "-1", "42", " 42 ", "127", "128", "255", "256", "-129", "32767", "-32768",
        "65535", "2147483647", "-2147483648", "4294967295", "9223372036854775807",
        "-9223372036854775808", "18446744073709551615", "99999999999999999999", "4.7", "-4.5",
        "0.5", "1e3", "1.5e-3", "3.14159265358979", "1.7976931348623157e+308", "1e309",
        "-12345.678900", "inf", "-inf", "Infinity", "-Infinity", "NaN", "nan", "in", "infinityx",
        "abc", "", "   ", "t", "f", "true", "false", "2024-02-29", "1999-12-31 23:59:59.999999",
        "2024-01-02 03:04:05.123456789", "2024-01-02 10:00:00", "24-01-02", "2024-13-01",
        "12:34:56", "25:00:00", "{d '2024-01-02'}", "{ts '2024-01-02 03:04:05'}",
        "{t '03:04:05'}", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
        "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}", "1 year 2 mons", "-1 years -2 mons",
        "3 days 04:05:06", "3 days", "04:05:06.5", "-00:00:01", "1-2", "-1-2", "3 4:05:06",
        "-3 4:05:06", "4:05", "123", "12:34", "1 02:03", "10 12:00:00.123456", "100 00:00:00",
    };
    return texts;
}

std::vector<std::string> IntervalRecords(int in_s)
{
    std::vector<std::string> cells;
    // Both signs are used for every value, zero included, so that a negative zero has to be
    // treated alike by both kinds of converter.
    for (bool negative : {false, true}) {
        switch (in_s) {
        case 65: case 69: case 72: case 74: case 76:
            // The values sit at the limits of narrow targets: 128 is one past a signed byte, 255
            // the last unsigned byte and 65536 one past sixteen unsigned bits. The largest has
            // nine digits, far beyond a leading precision of 2.
            for (uint32_t v : {0u, 7u, 42u, 99u, 128u, 255u, 65536u, 999999999u})
                cells.push_back(Bytes(TDWSingleFieldInterval(v, negative)));
            break;
        case 66: cells.push_back(Bytes(TDWDayHourInterval(3, 4, negative)));
                 cells.push_back(Bytes(TDWDayHourInterval(123, 23, negative))); break;
        case 67: cells.push_back(Bytes(TDWDayMinuteInterval(3, 4, 5, negative)));
                 cells.push_back(Bytes(TDWDayMinuteInterval(0u, 0u, 59u, negative))); break;
        case 68: cells.push_back(Bytes(TDWDaySecondInterval(3, 4, 5, 6, 123456, negative)));
                 // The largest value that fits a leading precision of 2 with six fraction digits,
                 // which is what the comparison below sets in the metadata.
                 cells.push_back(Bytes(TDWDaySecondInterval(99, 23, 59, 59, 999999, negative)));
                 cells.push_back(Bytes(TDWDaySecondInterval(0u, 0u, 0u, 1u, 0u, negative))); break;
        case 70: cells.push_back(Bytes(TDWHourMinuteInterval(13, 59, negative)));
                 // 1000 has four leading digits, more than the two that the metadata will allow,
                 // so the overflow path is compared as well.
                 cells.push_back(Bytes(TDWHourMinuteInterval(1000, 1, negative))); break;
        case 71: cells.push_back(Bytes(TDWHourSecondInterval(13, 4, 5, 7, negative)));
                 cells.push_back(Bytes(TDWHourSecondInterval(0u, 0u, 0u, 500000u, negative))); break;
        case 73: cells.push_back(Bytes(TDWMinuteSecondInterval(61, 5, 250000, negative)));
                 cells.push_back(Bytes(TDWMinuteSecondInterval(0u, 59u, 0u, negative))); break;
        case 75: cells.push_back(Bytes(TDWSecondInterval(59, 999999, negative)));
                 cells.push_back(Bytes(TDWSecondInterval(3600, 1, negative))); break;
        case 77: cells.push_back(Bytes(TDWYearMonthInterval(12, 11, negative)));
                 cells.push_back(Bytes(TDWYearMonthInterval(0u, 1u, negative))); break;
        default: break;
        }
    }
    return cells;
}

// The encoding describes how the cells are stored, so the two must be changed together.
struct Column {
    EncodingType encoding;
    std::vector<std::string> cells;
};

std::vector<Column> ColumnsOf(int in_s)
{
    // Narrow text is compared once. Wide text runs twice, in UTF-8 and widened to UTF-16LE,
    // because the wide functors choose their reading by the source encoding.
    if (in_s <= 41)
        return {{ENC_UTF_8, Texts()}};
    if (in_s <= 44) {
        std::vector<std::string> wide;
        for (const std::string& t : Texts())
            wide.push_back(U16(t));
        return {{ENC_UTF_8, Texts()}, {ENC_UTF_16LE, wide}};
    }
    if (in_s == 45)
        return {{ENC_UTF_8, {std::string(1, '\0'), "\x01", "\x02", "\xff"}}};
    // The cells cover an empty value, an embedded zero byte, sixteen bytes and a long value. Forty
    // bytes need 80 hexadecimal digits, so their text is cut even in an element of 64.
    if (in_s <= 48)
        return {{ENC_UTF_8,
                 {"", std::string("\x01\xab\x00\xff", 4), "0123456789abcdef",
                  std::string(40, '\x5a')}}};
    // What remains are interval sources. IntervalRecords returns an empty list for a source it
    // does not know, and such a source would be passed over without a comparison.
    return {{ENC_UTF_8, IntervalRecords(in_s)}};
}

TEST_F(GenericBulk, AgreesWithRowByRow)
{
    tdw_test::FilledSqlToCTable rowTable;
    int compared = 0;
    for (const auto& cell : RowsByPair()) {
        const int s = cell.first.first, c = cell.first.second;
        const SqlConverterFactory::SqlToCBuilder rowBuilder = rowTable.At(s, c);
        ASSERT_TRUE(rowBuilder) << s << "," << c;
        for (const Column& column : ColumnsOf(s)) {
            // Intervals also at elements that cut their text.
            const std::vector<int> elements =
                s >= 65 ? std::vector<int>{64, 3, 8, 16} : std::vector<int>{64, 3};
            for (int element : elements) {
                // Padding is on at the element of 3 and off at the others, so both settings are
                // compared without another loop.
                const bool pad = element == 3;
                SCOPED_TRACE(std::to_string(s) + "," + std::to_string(c) + " element " +
                             std::to_string(element) + " encoding " +
                             std::to_string(column.encoding));
                tdw_test::Source source = env.MakeSource(s);
                source.meta->SetEncoding(column.encoding);
                if (s >= 65) {
                    // Both converters read the same metadata. Six digits match the microsecond
                    // fractions of the records, and two leading digits make some of the records
                    // overflow.
                    source.meta->SetLengthOrIntervalPrecision(2);
                    source.meta->SetPrecision(6);
                }
                tdw_test::Target target(env.m_cMeta, c, static_cast<uint32_t>(element));
                target.Meta().SetTDWType(static_cast<TDWType>(c));
                // A fixed-size C type is bound at its own size.
                if (target.Meta().IsFixedLength() && element != 64)
                    continue;
                // The capacity is worked out for this source and target, so for a fixed-size type
                // the comparison covers that type's bytes and not the 64 given as octet length.
                const int length = SqlToCBuild::TargetCapacity(*source.meta, target.Meta());
                flags.padInterval = pad;
                AutoPtr<ISqlToCBulkConverter> bulk = Build(s, c, *source.meta, target.Meta());
                ASSERT_TRUE(bulk.Get());
                // The row converter gets the same flags object as the bulk one, so a difference in
                // padding comes from the conversion and not from the setup.
                AutoPtr<ISqlToCConverter> row = rowBuilder(*source.meta, target.Meta(), &flags);
                for (size_t r = 0; r < column.cells.size(); ++r) {
                    SCOPED_TRACE("row " + std::to_string(r));
                    // A value the text cannot hold throws on both roads.
                    bool bulkThrew = false, rowThrew = false;
                    Outcome out;
                    try {
                        // One cell per call ties a post or an exception to that cell. A longer
                        // segment would stop at the first throw and leave the cells behind it
                        // uncompared.
                        out = RunCells(*bulk, {column.cells[r]}, length, s == 45);
                    } catch (const ErrorException&) {
                        bulkThrew = true;
                    }
                    source.SetBytes(column.cells[r]);
                    // Both buffers are compared over the whole capacity, including bytes that a
                    // short result leaves alone. That works because the two fill patterns must
                    // agree, and because the row buffer is refilled for each cell.
                    std::fill(target.bytes.begin(), target.bytes.end(), tdw_test::Target::FILL);
                    AutoPtr<ConversionResult> result;
                    try {
                        result.Attach(row->Convert(*source.data, target.data));
                    } catch (const ErrorException&) {
                        rowThrew = true;
                    }
                    ++compared;
                    // Both must throw or neither. After a throw there is no result to compare, so
                    // the loop goes on with the next cell.
                    ASSERT_EQ(bulkThrew, rowThrew);
                    if (bulkThrew)
                        continue;
                    // The row converter returns a result object only when there is something to
                    // report, and that must correspond to exactly one post of the bulk converter.
                    ASSERT_EQ(out.posts.size(), result.Get() ? 1u : 0u);
                    if (result.Get()) {
                        EXPECT_EQ(out.posts[0].state, static_cast<int>(result->m_conversionState));
                        EXPECT_EQ(out.posts[0].overflow,
                                  static_cast<int>(result->m_overflowSpecifier));
                        EXPECT_EQ(out.posts[0].truncation,
                                  static_cast<int>(result->m_fractionalTruncationSpecifier));
                    }
                    EXPECT_EQ(out.slots[0], target.data.GetConvertedLength());
                    // The output is compared as raw bytes over the full capacity, so a difference
                    // behind a terminator also counts.
                    EXPECT_EQ(out.Bytes(0, static_cast<size_t>(length)),
                              std::string(target.bytes.begin(), target.bytes.begin() + length));
                }
            }
        }
    }
    // Guards against an empty table or empty columns, with which the loops would pass without
    // comparing anything.
    EXPECT_GT(compared, 0);
}

}  // namespace
