// The single-value C-to-SQL converter and the builder frame, over a scripted
// functor: null state, first sizing, the functor call, length fix-up, shrink,
// the result handed over, and clean-up when something throws.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <vector>

#include "CToSqlBuilderFrame.h"
#include "CToSqlTestKit.h"
#include "SupportException.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlFixedLengthType.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypedDataWrapper/ZorqCToSqlConverter.h"

using namespace Talvik::Support;

namespace {

// What the functor does and what it saw.
struct Script {
    // Becomes the functor's reported length; it may be negative or larger than the size the
    // functor was given, which is how the fix-up cases are driven.
    int32_t reply = 0;
    std::vector<const ConversionResult*> posts;
    bool throwAfter = false;
    int calls = 0;
    const void* source = nullptr;
    int32_t sourceLength = 0;
    int32_t inLength = 0;
    void* buffer = nullptr;
};

// The converter builds its own functor, so the observations go to a Script outside it that the
// test can still read afterwards. The destroyed flag is likewise outside, because it has to
// outlive the object that sets it.
struct ScriptedFunctor {
    Script* script = nullptr;
    uint32_t initial = 0;
    bool* destroyed = nullptr;
    ~ScriptedFunctor()
    {
        if (destroyed)
            *destroyed = true;
    }
    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_length, IConversionListener& in_listener)
    {
        Script& s = *script;
        ++s.calls;
        s.source = in_source;
        s.sourceLength = in_sourceLength;
        s.inLength = io_length;
        s.buffer = out_target;
        // Posting comes before the throw and the reply comes after it, so a throwing run leaves
        // posted results behind but does not change io_length.
        for (const ConversionResult* r : s.posts)
            in_listener.Post(*r);
        if (s.throwAfter)
            throw std::runtime_error("functor failed");
        io_length = s.reply;
    }
};

// A functor with a named entry: the converter must go through it.
struct EntryFunctor {
    // Counting the named entry apart from operator() shows which of the two the converter called:
    // a direct call would leave entries at 0 while calls still reached 1.
    int entries = 0;
    int calls = 0;
    void Convert(const void* s, int32_t n, void* t, int32_t& io, IConversionListener& l)
    {
        ++entries;
        (*this)(s, n, t, io, l);
    }
    void operator()(const void*, int32_t, void*, int32_t& io, IConversionListener&)
    {
        ++calls;
        io = 1;
    }
};

}  // namespace

namespace Talvik {
namespace Support {
// Supplies the size L that the converter gives the target before the functor runs. An explicit
// specialization has to be declared before the first use that would instantiate the template, so
// both stand ahead of the fixture and tests.
template <>
struct CToSqlInitialLength<ScriptedFunctor> {
    static uint32_t Get(ScriptedFunctor& f, const SqlCData&) { return f.initial; }
};
template <>
struct CToSqlInitialLength<EntryFunctor> {
    static uint32_t Get(EntryFunctor&, const SqlCData&) { return 4; }
};
}  // namespace Support
}  // namespace Talvik

namespace {

class CToSqlFrameTest : public ctosql_test::CToSqlFixture {
protected:
    // Members are initialised in declaration order, and m_varchar is created from this metadata,
    // so the metadata has to stay first.
    AutoPtr<SqlTypeMetadata> m_varcharMeta{
        m_metadataFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_OWNED)};
    AutoPtr<SqlData> m_varchar = m_dataFactory.CreateNewSqlData(*m_varcharMeta);
    SqlCData m_source{m_cFactory, SQL_C_CHAR};
    char m_bytes[16] = "0123456789abcde";
    Script m_script;

    void SetUp() override
    {
        // With offset 3 and length 7 the value is "3456789", so a converter that ignored the
        // offset or measured the whole buffer would hand the functor visibly different arguments.
        m_source.SetBuffer(m_bytes);
        m_source.SetOffset(3);
        m_source.SetLength(7);
    }
    ZorqCToSqlConverter<ScriptedFunctor> Converter(uint32_t in_initial)
    {
        // The callback reads in_initial by reference, so it may run only before this function
        // returns. m_script belongs to the fixture and outlives the converter.
        return ZorqCToSqlConverter<ScriptedFunctor>([&](ScriptedFunctor& f) {
            f.script = &m_script;
            f.initial = in_initial;
        });
    }
};

TEST_F(CToSqlFrameTest, NullSourceSetsNullAndCallsNothing)
{
    // Lengths 5 and 9 differ from each other and from the initial size 10, so any sizing or length
    // fix-up on the null path would show.
    m_varchar->SetLength(5);
    m_varchar->SetConvertedLength(9);
    auto converter = Converter(10);
    m_source.SetNull(true);
    EXPECT_EQ(converter.Convert(m_source, *m_varchar), nullptr);
    EXPECT_TRUE(m_varchar->IsNull());
    EXPECT_EQ(m_varchar->GetLength(), 5u);
    EXPECT_EQ(m_varchar->GetConvertedLength(), 9u);
    EXPECT_EQ(m_script.calls, 0);
}

TEST_F(CToSqlFrameTest, FunctorSeesValueLengthAndSizedBuffer)
{
    // The target starts out null to show that a value which is not null clears the flag.
    m_varchar->SetNull(true);
    m_script.reply = 6;
    auto converter = Converter(10);
    EXPECT_EQ(converter.Convert(m_source, *m_varchar), nullptr);
    EXPECT_FALSE(m_varchar->IsNull());
    EXPECT_EQ(m_script.calls, 1);
    EXPECT_EQ(m_script.source, m_bytes + 3);
    EXPECT_EQ(m_script.sourceLength, 7);
    // io_length arrives holding the first size 10 and leaves holding the reply 6, which then
    // becomes both the target's length and its converted length.
    EXPECT_EQ(m_script.inLength, 10);
    EXPECT_EQ(m_script.buffer, m_varchar->GetBuffer());
    EXPECT_EQ(m_varchar->GetLength(), 6u);
    EXPECT_EQ(m_varchar->GetConvertedLength(), 6u);
}

TEST_F(CToSqlFrameTest, ReturnedLengthsFixUpAndShrink)
{
    struct Case {
        int32_t reply;
        uint32_t converted;
        uint32_t length;
    };
    // The cases share one target, so they also show that it is sized to 10 again before the
    // functor runs: -5 gives length 5 right after a case that ended at 0. A negative reply counts
    // by its magnitude down to -2147483642; from -2147483643 on the result is 0. The length ends
    // up as the smaller of 10 and the converted length.
    const Case cases[] = {
        {4, 4, 4},
        {10, 10, 10},
        {15, 15, 10},  // above L: recorded, the target stays at L
        {0, 0, 0},
        {-5, 5, 5},
        {-2147483642, 2147483642u, 10},
        {-2147483643, 0, 0},
        {-2147483647 - 1, 0, 0},
    };
    auto converter = Converter(10);
    for (const Case& c : cases) {
        m_script.reply = c.reply;
        EXPECT_EQ(converter.Convert(m_source, *m_varchar), nullptr);
        EXPECT_EQ(m_varchar->GetConvertedLength(), c.converted) << c.reply;
        EXPECT_EQ(m_varchar->GetLength(), c.length) << c.reply;
    }
    // L of 2^31 or more is always larger than a fixed-up length.
    auto huge = Converter(0x80000000u);
    m_script.reply = 2147483647;
    // Reports one byte as its buffer whatever length is set, so a size of 2 GiB needs no memory.
    // That works because the scripted functor does not write to the buffer.
    struct Recording : SqlData {
        std::vector<uint32_t> sizes;
        unsigned char byte = 0;
        Recording() : SqlData(nullptr) {}
        void* GetBuffer() override { return &byte; }
        void SetLength(uint32_t n) override
        {
            sizes.push_back(n);
            m_length = n;
        }
    } recording;
    huge.Convert(m_source, recording);
    // The first entry is the sizing, the second the shrink to the reply. A signed comparison would
    // take 0x80000000 for a negative number and skip the shrink.
    EXPECT_EQ(recording.sizes, (std::vector<uint32_t>{0x80000000u, 2147483647u}));
}

TEST_F(CToSqlFrameTest, FixedTargetKeepsItsLength)
{
    // The converted length may fall to 2 while a fixed-size value keeps its four bytes, so the two
    // lengths part here, unlike in the character cases that shrink.
    SqlFixedLengthType<int32_t> integer(nullptr);
    m_script.reply = 2;
    auto converter = Converter(4);
    EXPECT_EQ(converter.Convert(m_source, integer), nullptr);
    EXPECT_EQ(integer.GetLength(), 4u);
    EXPECT_EQ(integer.GetConvertedLength(), 2u);
    EXPECT_EQ(m_script.buffer, integer.GetBuffer());
}

TEST_F(CToSqlFrameTest, ResultIsTheMostSevereCopy)
{
    auto converter = Converter(10);
    m_script.reply = 3;
    // Here the later of two warnings wins; the second half posts an error first and a warning
    // last, which rules out a converter that simply keeps the last post.
    m_script.posts = {&ConversionResult::MAKE_STRING_TRUNCATION(),
                      &ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_UNKNOWN)};
    AutoPtr<ConversionResult> two(converter.Convert(m_source, *m_varchar));
    ASSERT_TRUE(two.Get());
    EXPECT_EQ(two->m_conversionState, CONV_FRACTIONAL_TRUNCATION);
    // The caller owns and deletes the result, so it must be a separate object and not the shared
    // one that was posted.
    EXPECT_NE(two.Get(), &ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_UNKNOWN));
    // A later warning does not hide an error.
    m_script.posts = {&ConversionResult::MAKE_STRING_TRUNCATION_ERR(),
                      &ConversionResult::MAKE_STRING_TRUNCATION()};
    AutoPtr<ConversionResult> error(converter.Convert(m_source, *m_varchar));
    ASSERT_TRUE(error.Get());
    EXPECT_EQ(error->m_conversionState, CONV_STRING_TRUNCATION_ERR);
}

TEST_F(CToSqlFrameTest, ThrowsPropagateAndLeaveNoResult)
{
    auto converter = Converter(10);
    // The error is posted before the throw, so a result already exists when the exception passes
    // through. The null flag has been cleared by then, which the last check of this half relies
    // on.
    m_script.posts = {&ConversionResult::MAKE_STRING_TRUNCATION_ERR()};
    m_script.throwAfter = true;
    m_varchar->SetNull(true);
    EXPECT_THROW(converter.Convert(m_source, *m_varchar), std::runtime_error);
    EXPECT_FALSE(m_varchar->IsNull());

    // An attached holder cannot be resized: the functor never runs.
    m_script = Script();
    AutoPtr<SqlTypeMetadata> attachedMeta(
        m_metadataFactory.CreateNewSqlTypeMetadata(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED));
    AutoPtr<SqlData> attached = m_dataFactory.CreateNewSqlData(*attachedMeta);
    // Eight bytes are fewer than the first size of 10, so the failure comes from the sizing step,
    // ahead of the functor call.
    unsigned char outside[8];
    attached->AttachBuffer(outside, sizeof(outside));
    tdw_test::ExpectThrows<InvalidOperationException>(
        [&] { converter.Convert(m_source, *attached); }, "InvalidOperation");
    EXPECT_EQ(m_script.calls, 0);
    EXPECT_FALSE(attached->IsNull());
}

TEST_F(CToSqlFrameTest, NamedEntryIsCalled)
{
    ZorqCToSqlConverter<EntryFunctor> converter([](EntryFunctor&) {});
    // The initial length is 4 and operator() reports 1, so the converted length also shows that
    // the reply came back through the named entry.
    EXPECT_EQ(converter.Convert(m_source, *m_varchar), nullptr);
    EXPECT_EQ(converter.GetFunctor().entries, 1);
    EXPECT_EQ(converter.GetFunctor().calls, 1);
    EXPECT_EQ(m_varchar->GetConvertedLength(), 1u);
}

TEST_F(CToSqlFrameTest, BuilderCleansUpWhatThrows)
{
    // The builder takes a callback that sets up the functor, an optional flags source, and a
    // second callback that refines the functor from that source. The three calls below fail in the
    // first, fail in the second, and leave the source out.
    tdw_test::NeutralConversionFlags flags;
    bool destroyed = false;
    // A failed construction frees the memory (ASan checks the leak).
    EXPECT_THROW(BuildCToSqlConverter<ScriptedFunctor>(
                     [](ScriptedFunctor&) { throw std::runtime_error("metadata"); }, &flags,
                     [](ScriptedFunctor&, IConversionFlagsSource&) {}),
                 std::runtime_error);
    // A failing caller's flags source deletes the complete converter.
    EXPECT_THROW(BuildCToSqlConverter<ScriptedFunctor>(
                     [&](ScriptedFunctor& f) { f.destroyed = &destroyed; }, &flags,
                     [](ScriptedFunctor&, IConversionFlagsSource&) {
                         // By now the first callback has stored the pointer to destroyed, so the
                         // functor's destructor can report that the converter was deleted.
                         throw std::runtime_error("flags");
                     }),
                 std::runtime_error);
    EXPECT_TRUE(destroyed);
    // Without a caller's source the refinement is not run.
    destroyed = false;
    int refined = 0;
    {
        // The inner scope ends the converter's life before destroyed is checked.
        AutoPtr<ICToSqlConverter> built = BuildCToSqlConverter<ScriptedFunctor>(
            [&](ScriptedFunctor& f) { f.destroyed = &destroyed; }, nullptr,
            [&](ScriptedFunctor&, IConversionFlagsSource&) { ++refined; });
        ASSERT_TRUE(built.Get());
    }
    EXPECT_EQ(refined, 0);
    EXPECT_TRUE(destroyed);
}

}  // namespace
