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
#include "TypedDataWrapper/Conversions/SqlToCBulkGenericBuilders.h"

// Allocation failure on demand: the n-th allocation after arming throws.
namespace {
int g_allocationsUntilFailure = -1;
}  // namespace

void* operator new(std::size_t in_size)
{
    if (g_allocationsUntilFailure == 0) {
        g_allocationsUntilFailure = -1;
        throw std::bad_alloc();
    }
    if (g_allocationsUntilFailure > 0)
        --g_allocationsUntilFailure;
    if (void* p = std::malloc(in_size ? in_size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t in_size) { return operator new(in_size); }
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
void Read(const SqlToCMembersTimestamp& m, State& s) { s[TARGET_PRECISION] = m.m_fractionalPrecision; }
void Read(const SqlToCMembersWideTimestamp& m, State& s)
{
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
    s[TARGET_PRECISION] = m.m_fractionalPrecision;
}
void Read(const SqlToCMembersTargetLength& m, State& s) { s[CAPACITY] = m.m_targetLength; }
void Read(const SqlToCMembersWideTargetLength& m, State& s)
{
    s[SOURCE_ENCODING] = m.m_sourceEncoding;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersTargetEncodingLength& m, State& s)
{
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
    s[PARSER] = 1;
}
void Read(const SqlToCMembersWideInterval& m, State& s)
{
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
    s[SOURCE_PRECISION] = m.m_sourcePrecision;
    s[CAPACITY] = m.m_targetLength;
}
void Read(const SqlToCMembersWideIntervalText& m, State& s)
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
    const Converter* c = dynamic_cast<const Converter*>(&in_converter);
    if (!c)
        return false;
    Read(c->m_functor, out_state);
    if constexpr (BulkConverterDetail::BulkTakesPadFlag<SqlToCFunctor<S, T, void>>::value)
        out_state[PAD] = c->m_padLeadingField;
    return true;
}

struct Reader {
    int source, target;
    bool (*read)(const ISqlToCBulkConverter&, State&);
};
template <TDWType S, TDWType T, bool Take>
constexpr bool (*PickReader())(const ISqlToCBulkConverter&, State&)
{
    if constexpr (Take)
        return &ReadState<S, T>;
    else
        return nullptr;
}
#define READER(S, T, M, H, R) \
    Reader{S, T, PickReader<S, T, IsGenericBulkPair(S, T, R)>()},
const Reader kReaders[] = {PLENTH_SQLTOC_BULK_GENERIC_SOURCE_PAIRS(READER)};
#undef READER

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
    std::vector<int> v;
    for (int i = in_from; i <= in_to; ++i)
        v.push_back(i);
    return v;
}
std::vector<int> Join(std::initializer_list<std::vector<int>> in_parts)
{
    std::vector<int> v;
    for (const auto& p : in_parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

struct StateRow {
    std::vector<std::pair<std::vector<int>, std::vector<int>>> pairs;  // sources x targets
    std::vector<Field> fields;
};

const std::vector<int> kNarrow = Span(39, 41), kWide = Span(42, 44);
const std::vector<int> kPlainTargets = Join({{1}, Span(5, 14), Span(16, 19), {34}});
const std::vector<int> kDayTimeC = Join({Span(21, 29), {31}});

// The same-kind interval pairs (65 into 21 ... 77 into 33).
std::vector<std::pair<std::vector<int>, std::vector<int>>> SameKind()
{
    std::vector<std::pair<std::vector<int>, std::vector<int>>> v;
    for (int s = 65; s <= 77; ++s)
        v.push_back({{s}, {s - 44}});
    return v;
}
std::vector<std::pair<std::vector<int>, std::vector<int>>> OtherIntervalKinds()
{
    std::vector<std::pair<std::vector<int>, std::vector<int>>> v;
    for (int s : Join({Span(65, 73), {75}})) {
        std::vector<int> t;
        for (int c : kDayTimeC)
            if (c != s - 44)
                t.push_back(c);
        v.push_back({{s}, t});
    }
    v.push_back({{74}, {32, 33}});
    v.push_back({{76}, {30, 33}});
    v.push_back({{77}, {30, 32}});
    return v;
}

const std::vector<StateRow>& StateTable()
{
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
// wide text into C BINARY keeps its encoding; interval text of the kinds
// without seconds holds a source precision of 0.
bool NotHeld(int in_s, int in_c, Field in_f)
{
    return in_f == SOURCE_PRECISION && in_s <= 44 && in_c == 4;
}
bool HeldBeyond(int in_s, int in_c, Field in_f)
{
    if (in_f == SOURCE_ENCODING && in_s >= 42 && in_s <= 44 && in_c == 3)
        return true;
    return in_f == SOURCE_PRECISION && (in_c == 0 || in_c == 2) &&
           (in_s == 65 || in_s == 66 || in_s == 67 || in_s == 69 || in_s == 70 || in_s == 72 ||
            in_s == 74 || in_s == 76 || in_s == 77);
}

std::map<std::pair<int, int>, const StateRow*> RowsByPair()
{
    std::map<std::pair<int, int>, const StateRow*> byPair;
    for (const StateRow& row : StateTable())
        for (const auto& st : row.pairs)
            for (int s : st.first)
                for (int c : st.second) {
                    EXPECT_EQ(byPair.count({s, c}), 0u) << "listed twice: " << s << "," << c;
                    byPair[{s, c}] = &row;
                }
    return byPair;
}

// ---------------------------------------------------------------------------

struct GenericWorld : fromtext_test::FromTextWorld {
    tdw_test::SettableFlags flags;

    AutoPtr<ISqlToCBulkConverter> Build(int in_s, int in_c, const SqlTypeMetadata& in_source,
                                        const SqlCTypeMetadata& in_target)
    {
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
            PGOBulkFunctorKind kind;
            const bool isGeneric = PGOSqlToCBulkConverterFunctorMap::KindOf(s, c, kind) &&
                                   kind == PGOBulkFunctorKind::GENERIC;
            generic += isGeneric;
            EXPECT_EQ(byPair.count({s, c}) == 1, isGeneric) << s << "," << c;
            EXPECT_EQ(GetGenericSqlToCBulkBuilder(s, c) != nullptr, isGeneric) << s << "," << c;
        }
    }
    EXPECT_EQ(generic, 452);
    EXPECT_EQ(byPair.size(), 452u);
}

// The metadata a pass builds with. Zero fields: as the factories make them.
struct Pass {
    const char* name;
    EncodingType sourceEncoding;
    int16_t sourcePrecision;
    uint32_t sourceLeading;
    int16_t targetPrecision, targetScale;
    uint32_t targetLeading, octetLength;
    int32_t fixedCapacity;  // 0: the type's own
    bool cDefault, pad;
};

void CheckState(GenericBulk& w, const Pass& p, int s, int c, const StateRow& row)
{
    SCOPED_TRACE(std::string(p.name) + " " + std::to_string(s) + "," + std::to_string(c));
    AutoPtr<SqlTypeMetadata> source = w.SourceMeta(s);
    source->SetEncoding(p.sourceEncoding);
    if (p.sourcePrecision)
        source->SetPrecision(p.sourcePrecision);
    if (p.sourceLeading)
        source->SetLengthOrIntervalPrecision(p.sourceLeading);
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

    w.world.connection->SetProperty(Talvik::DSI::DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                                    AttributeData::MakeNewUInt32AttributeData(p.pad ? 1 : 0));
    const EncodingType dm = talvik_wstring::s_driverManagerEncoding;
    talvik_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
    tdw_test::RecordingWarningListener warnings;
    AutoPtr<ISqlToCBulkConverter> converter = w.factory.Create(*source, *target, warnings);
    // Later changes reach no existing converter.
    talvik_wstring::s_driverManagerEncoding = dm;
    w.world.connection->SetProperty(Talvik::DSI::DSI_CONN_PAD_LEADING_INTERVAL_FIELD,
                                    AttributeData::MakeNewUInt32AttributeData(p.pad ? 0 : 1));
    ASSERT_TRUE(converter.Get());
    EXPECT_TRUE(converter->UsesODBCConventionsForOutputLengths());
    State state;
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
            expected[f] = sameKind && p.cDefault ? 2 : target->GetLengthOrIntervalPrecision();
            break;
        case PARSER: expected[f] = 1; break;
        case CAPACITY:
            expected[f] = target->IsFixedLength() ? target->GetFixedCapacity()
                                                  : static_cast<long long>(p.octetLength);
            break;
        case DM_ENCODING: expected[f] = ENC_UTF_32LE; break;
        case SOURCE_LEADING: expected[f] = source->GetLengthOrIntervalPrecision(); break;
        case PAD: expected[f] = p.pad; break;
        default: break;
        }
    }
    for (const auto& e : expected) {
        if (NotHeld(s, c, e.first)) {
            EXPECT_EQ(state.count(e.first), 0u) << kFieldNames[e.first];
            continue;
        }
        ASSERT_EQ(state.count(e.first), 1u) << "no " << kFieldNames[e.first];
        EXPECT_EQ(state.at(e.first), e.second) << kFieldNames[e.first];
    }
    for (const auto& held : state) {
        if (expected.count(held.first))
            continue;
        EXPECT_TRUE(HeldBeyond(s, c, held.first)) << "unlisted " << kFieldNames[held.first];
        const long long beyond = held.first == SOURCE_ENCODING ? source->GetEncoding() : 0;
        EXPECT_EQ(held.second, beyond) << kFieldNames[held.first];
    }
}

TEST_F(GenericBulk, FunctorStateFollowsTheMetadataAtBuildTime)
{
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
        const auto row = byPair.find({s, c});
        if (row != byPair.end())
            CheckState(*this, cDefault, s, c, *row->second);
    }
}

}  // namespace
