// The single-value SQL-to-C converter with a scripted functor, the builders'
// capacity and flag rules, and the character identity builder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "SqlToCConverterKit.h"
#include "TypedDataWrapper/ConversionFunctors/CharToCharFunctors.h"
#include "TypedDataWrapper/ConversionFunctors/SqlBitToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlDateTimeToCFunctor.h"
#include "TypedDataWrapper/ConversionFunctors/SqlIntervalToCFunctor.h"
#include "TypedDataWrapper/TDWSingleFieldInterval.h"
#include "TypedDataWrapper/Conversions/SqlToCConverterTableBuilder.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/ZorqSqlToCConverter.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

// What the scripted functor does and saw.
struct Script {
    // Not owned. The tests store addresses of results that the MAKE_ functions return by
    // reference.
    std::vector<const ConversionResult*> posts;
    bool throwAfterPosts = false;
    int32_t report = 0;

    // The values from here on are recorded by the functor. They start at 0, -1 or null, so a call
    // that never happened can be told from one that passed real arguments.
    int calls = 0;
    const void* source = nullptr;
    int32_t sourceLength = -1;
    void* target = nullptr;
    int32_t lengthIn = -1;
    bool padding = false;
};

// Keeps its state in a Script outside itself, because the converter holds its own functor object
// and the test needs to read what that object saw.
struct ScriptedFunctor {
    explicit ScriptedFunctor(Script* in_script) : m_script(in_script) {}

    void operator()(const void* in_source, int32_t in_sourceLength, void* out_target,
                    int32_t& io_targetLength, IConversionListener& in_listener)
    {
        Script& s = *m_script;
        // Everything is recorded before anything is posted or thrown, so a failing call leaves its
        // trace too.
        ++s.calls;
        s.source = in_source;
        s.sourceLength = in_sourceLength;
        s.target = out_target;
        s.lengthIn = io_targetLength;
        for (const ConversionResult* r : s.posts)
            in_listener.Post(*r);
        if (s.throwAfterPosts)
            throw std::runtime_error("functor failed");
        // Reached only without a throw: a failing call leaves the length as it came in.
        io_targetLength = s.report;
    }

    Script* m_script;
};

// An interval-text-like functor: the converter hands it its stored flag.
struct ScriptedPaddingFunctor : ScriptedFunctor {
    using ScriptedFunctor::ScriptedFunctor;
    // Notes the flag it was handed, then runs the scripted call operator of the base, so posts,
    // throw and report behave as in the plain functor.
    void Convert(const void* in_source, int32_t in_sourceLength, void* out_target,
                 int32_t& io_targetLength, IConversionListener& in_listener, bool in_pad)
    {
        m_script->padding = in_pad;
        (*this)(in_source, in_sourceLength, out_target, io_targetLength, in_listener);
    }
    bool m_padLeadingField = false;
};

// Drives a converter made directly around the scripted functor, without a builder. The members
// depend on their order: the environment must exist before the source and target made from it, and
// the script before the converter that gets its address.
class SqlToCConverterFrameTest : public ::testing::Test {
protected:
    ConverterEnvironment m_env;
    Source m_source = m_env.MakeSource(55);  // SINTEGER
    Target m_target{m_env.m_cMeta, 0, 32};
    Script m_script;
    ZorqSqlToCConverter<ScriptedFunctor> m_converter{&m_script};

    // Sets by hand what a builder would take from the target's metadata; 32 matches the target's
    // octet length.
    void SetUp() override { m_converter.SetInitialTargetLength(32); }
};

TEST_F(SqlToCConverterFrameTest, NullSourceOnlyMarksTheTarget)
{
    m_source.data->SetNull(true);
    // An arbitrary marker: finding 77 again shows that the NULL path does not store a length.
    m_target.data.SetConvertedLength(77);
    // If the functor did run for a NULL, this post would surface as a non-null result.
    m_script.posts = {&ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_UNKNOWN)};
    EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
    EXPECT_TRUE(m_target.data.IsNull());
    EXPECT_EQ(m_target.data.GetConvertedLength(), 77);
    EXPECT_EQ(m_script.calls, 0);
    EXPECT_TRUE(m_target.Untouched());

    // A value after the NULL clears the flag again.
    m_source.data->SetNull(false);
    m_script.posts.clear();
    // Differs from the marker 77, so the length check below proves that a new value was stored.
    m_script.report = 11;
    EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
    EXPECT_FALSE(m_target.data.IsNull());
    EXPECT_EQ(m_target.data.GetConvertedLength(), 11);
}

TEST_F(SqlToCConverterFrameTest, HandsOverSourceTargetAndInitialLength)
{
    // The offset moves the address alone: the functor gets the buffer start plus 8, but still the
    // full initial length of 32.
    m_target.data.SetOffset(8);
    m_script.report = 5;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
        EXPECT_EQ(m_script.source, m_source.data->GetBuffer());
        EXPECT_EQ(m_script.sourceLength, 4);
        EXPECT_EQ(m_script.target, m_target.Bytes() + 8);
        // Every call starts from the build-time length, not the last report.
        EXPECT_EQ(m_script.lengthIn, 32);
        EXPECT_EQ(m_target.data.GetConvertedLength(), 5);
    }
}

TEST_F(SqlToCConverterFrameTest, WithoutBufferOnlyTheLengthIsReported)
{
    m_script.report = 19;
    // The buffer stays attached here, so the null address the functor sees comes from the write
    // flag.
    m_target.data.SetWriteData(false);
    EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
    EXPECT_EQ(m_script.target, nullptr);
    EXPECT_EQ(m_target.data.GetConvertedLength(), 19);

    // Writing asked for, but no buffer attached: still no address.
    m_target.data.SetWriteData(true);
    // With no buffer, adding the offset to a null base would give a non-null address of 4. The
    // functor must get plain null so that it can tell there is nothing to write to.
    m_target.data.SetOffset(4);
    m_target.data.DetachBuffer();
    EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
    EXPECT_EQ(m_script.target, nullptr);
}

// Runs one converter through all the cases, which also shows that results posted in one call do
// not carry over into the next.
TEST_F(SqlToCConverterFrameTest, ReturnsTheMostSevereResultPosted)
{
    const ConversionResult& warning = ConversionResult::MAKE_STRING_TRUNCATION();
    const ConversionResult& error = ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE);
    struct Case {
        std::vector<const ConversionResult*> posts;
        std::string state;
    } cases[] = {
        {{}, ""},
        {{&warning}, "01004"},
        {{&warning, &error}, "22003"},
        {{&error, &warning}, "22003"},
        {{&warning, &ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_TRUNCATION_ROUNDED_DOWN)},
         "01S07"},
    };
    // The warning and error pair appears in both orders and gives 22003 each time, so severity
    // decides and not position. In the last case two truncation warnings meet and the fractional
    // one, posted second, is returned. No posts means a null result, which CheckedState turns into
    // "".
    for (const Case& c : cases) {
        m_script.posts = c.posts;
        // The caller owns the returned result and deletes it here. The posted objects are used
        // again by later cases, so what comes back must be a separate object.
        AutoPtr<ConversionResult> result(m_converter.Convert(*m_source.data, m_target.data));
        EXPECT_EQ(CheckedState(result.Get()), c.state) << c.posts.size();
    }
}

TEST_F(SqlToCConverterFrameTest, ThrowingFunctorLeavesNoResultAndStaysUsable)
{
    // The target starts out as NULL with length 3. After the throw the NULL flag is gone but the 3
    // is still there: the flag is cleared before the functor runs, and the length is stored only
    // once it has returned.
    m_target.data.SetNull(true);
    m_target.data.SetConvertedLength(3);
    // Posted before the throw, so the converter already holds a result when the exception passes
    // through. It must drop it, or the next call, which posts nothing, would not return null.
    m_script.posts = {&ConversionResult::MAKE_STRING_TRUNCATION()};
    m_script.throwAfterPosts = true;
    EXPECT_THROW(m_converter.Convert(*m_source.data, m_target.data), std::runtime_error);
    EXPECT_FALSE(m_target.data.IsNull());
    EXPECT_EQ(m_target.data.GetConvertedLength(), 3);

    m_script.throwAfterPosts = false;
    m_script.posts.clear();
    m_script.report = 4;
    EXPECT_EQ(m_converter.Convert(*m_source.data, m_target.data), nullptr);
    EXPECT_EQ(m_target.data.GetConvertedLength(), 4);
}

TEST_F(SqlToCConverterFrameTest, PaddingFunctorGetsItsStoredFlag)
{
    ZorqSqlToCConverter<ScriptedPaddingFunctor> converter(&m_script);
    for (bool pad : {true, false}) {
        // Changed on the finished converter between calls, so the flag has to be read at each
        // conversion and not copied when the converter is made.
        converter.GetFunctor().m_padLeadingField = pad;
        // Preset to the opposite value, so the check fails if the functor is never handed a flag.
        m_script.padding = !pad;
        EXPECT_EQ(converter.Convert(*m_source.data, m_target.data), nullptr);
        EXPECT_EQ(m_script.padding, pad);
    }
}

// The same with a real interval-to-text functor: its stored flag decides.
TEST_F(SqlToCConverterFrameTest, IntervalTextGetsThePaddingFlag)
{
    Source day = m_env.MakeSource(65);
    day.As<TDWSingleFieldInterval>() = TDWSingleFieldInterval(7, false);
    ZorqSqlToCConverter<SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_CHAR>> converter;
    // Leading precision 3 gives the padded width: 7 days become "007" with the flag and "7"
    // without it.
    converter.GetFunctor().m_sourceLeadingPrecision = 3;
    // No builder is involved, so the capacity has to be set in both places, in the functor and in
    // the converter.
    converter.GetFunctor().m_targetLength = 32;
    converter.SetInitialTargetLength(32);
    for (bool pad : {true, false}) {
        converter.GetFunctor().m_padLeadingField = pad;
        AutoPtr<ConversionResult> r(converter.Convert(*day.data, m_target.data));
        EXPECT_EQ(r.Get(), nullptr);
        // Read up to the terminator, so the shorter "7" also has to end the text itself; without
        // that, the digits left by the padded round would show.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(m_target.Bytes())), pad ? "007" : "7");
    }
}

// The builders through a filled table.
class SqlToCBuilderTest : public ::testing::Test {
protected:
    // Looks up the cell by the type numbers found in the metadata and calls its builder. A null
    // cell is reported with ADD_FAILURE, since the ASSERT macros cannot be used in a function that
    // returns a value. The caller then gets an empty pointer.
    AutoPtr<ISqlToCConverter> Build(const Source& in_source, Target& in_target,
                                    IConversionFlagsSource* in_flags = nullptr)
    {
        const TDWType s = in_source.meta->GetTDWType();
        const TDWType t = in_target.Meta().GetTDWType();
        SqlConverterFactory::SqlToCBuilder builder = m_table.At(s, t);
        if (!builder) {
            ADD_FAILURE() << "no builder for " << s << ", " << t;
            return AutoPtr<ISqlToCConverter>();
        }
        return builder(*in_source.meta, in_target.Meta(), in_flags);
    }

    // Suits only text that fits. On truncation the converted length is the full length, such as 10
    // for a 6-byte buffer, and this would read past what was written.
    std::string Text(Target& in_target)
    {
        return std::string(reinterpret_cast<const char*>(in_target.Bytes()),
                           static_cast<size_t>(in_target.data.GetConvertedLength()));
    }

    ConverterEnvironment m_env;
    FilledSqlToCTable m_table;
};

TEST_F(SqlToCBuilderTest, CapacityIsTheFixedSizeElseTheOctetLength)
{
    Source bit = m_env.MakeSource(45);
    // The octet length of 100 is a decoy: a C SLONG has a fixed size of 4, and both the converter
    // and its functor must get that 4.
    Target slong(m_env.m_cMeta, 13, 100);
    AutoPtr<ISqlToCConverter> c = Build(bit, slong);
    // The cast checks the cell as well: it yields null unless the table chose the converter for
    // exactly this pair of types.
    auto* toSlong = dynamic_cast<ZorqSqlToCConverter<SqlToCFunctor<TDW_SQL_BIT, TDW_C_SLONG>>*>(c.Get());
    ASSERT_NE(toSlong, nullptr);
    EXPECT_EQ(toSlong->GetInitialTargetLength(), 4);
    EXPECT_EQ(toSlong->GetFunctor().m_targetLength, 4);

    // For character targets the octet length counts even when it is 0; no default takes its place.
    Target text(m_env.m_cMeta, 0, 0);
    c = Build(bit, text);
    auto* toChar = dynamic_cast<ZorqSqlToCConverter<SqlToCFunctor<TDW_SQL_BIT, TDW_C_CHAR>>*>(c.Get());
    ASSERT_NE(toChar, nullptr);
    EXPECT_EQ(toChar->GetInitialTargetLength(), 0);

    // The capacity is taken once: a later octet length changes nothing.
    Target later(m_env.m_cMeta, 0, 10);
    c = Build(bit, later);
    // The text "1" needs two bytes with its terminator. If the converter read the octet length
    // again, it would see a capacity of 1 instead of 10 and could not write both.
    later.Meta().SetOctetLength(1);
    bit.As<unsigned char>() = 1;
    AutoPtr<ConversionResult> r(c->Convert(*bit.data, later.data));
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_EQ(Text(later), "1");
    // The buffer was filled with 0xA5, so a zero here was really written as the terminator.
    EXPECT_EQ(later.Bytes()[1], 0);
}

// TIME to C CHAR keeps a zero fraction only when the flag says so; a passed
// flags source overrides the metadata's, which is still asked.
TEST_F(SqlToCBuilderTest, ZeroFractionFlagTakenInTwoSteps)
{
    Source time = m_env.MakeSource(63);
    // Three fraction digits, so a kept zero fraction reads ".000".
    time.meta->SetPrecision(3);
    time.As<TDWTime>() = TDWTime(12, 34, 56, 0);
    SettableFlags passed;
    struct Case {
        bool own;
        bool usePassed;
        bool passedValue;
        const char* text;
    } cases[] = {
        {false, true, true, "12:34:56.000"},
        {false, false, false, "12:34:56"},
        {true, false, false, "12:34:56.000"},
        {true, true, false, "12:34:56"},
    };
    for (const Case& k : cases) {
        m_env.m_metaFlags.keepTimeZero = k.own;
        // Reset for each build, so the count of 1 below belongs to this build alone. It holds with
        // a passed source too.
        m_env.m_metaFlags.asked = 0;
        passed.keepTimeZero = k.passedValue;
        Target text(m_env.m_cMeta, 0, 32);
        AutoPtr<ISqlToCConverter> c = Build(time, text, k.usePassed ? &passed : nullptr);
        EXPECT_EQ(m_env.m_metaFlags.asked, 1);
        AutoPtr<ConversionResult> r(c->Convert(*time.data, text.data));
        EXPECT_EQ(CheckedState(r.Get()), "");
        EXPECT_EQ(Text(text), k.text) << k.own << k.usePassed << k.passedValue;
    }

    // Metadata made by a factory without a flags source: the flag is false
    // unless the passed source answers.
    m_env.m_sqlMeta.AssociateConversionFlagsSource(nullptr);
    // Made after the association was removed, because the metadata created earlier came from a
    // factory that still had a source.
    Source bare = m_env.MakeSource(63);
    bare.meta->SetPrecision(3);
    bare.As<TDWTime>() = TDWTime(1, 2, 3, 0);
    Target text(m_env.m_cMeta, 0, 32);
    AutoPtr<ISqlToCConverter> c = Build(bare, text);
    AutoPtr<ConversionResult> r(c->Convert(*bare.data, text.data));
    EXPECT_EQ(Text(text), "01:02:03");
    passed.keepTimeZero = true;
    c = Build(bare, text, &passed);
    // Attach replaces the result of the previous conversion, so one variable serves both.
    r.Attach(c->Convert(*bare.data, text.data));
    EXPECT_EQ(Text(text), "01:02:03.000");
}

// A throwing flags source, in either step, leaves no converter (and no leak
// under the sanitizer); pairs without flags never ask.
TEST_F(SqlToCBuilderTest, ThrowingFlagsSourceLeavesNothing)
{
    Source ts = m_env.MakeSource(64);
    Target text(m_env.m_cMeta, 2, 64);
    SettableFlags passed;
    passed.doThrow = true;
    // Here just the passed source throws. The count of 1 on the metadata's source shows that it
    // was asked first and had already answered.
    EXPECT_THROW(Build(ts, text, &passed), std::runtime_error);
    EXPECT_EQ(m_env.m_metaFlags.asked, 1);
    // Now the metadata's own source throws, and no second source is involved.
    m_env.m_metaFlags.doThrow = true;
    EXPECT_THROW(Build(ts, text, nullptr), std::runtime_error);

    // A date has no fraction to keep. Both sources are still set to throw, so a single question to
    // either would make this build fail.
    Source date = m_env.MakeSource(62);
    // Clears the question counted when the passed source threw above.
    passed.asked = 0;
    AutoPtr<ISqlToCConverter> c = Build(date, text, &passed);
    EXPECT_NE(c.Get(), nullptr);
    EXPECT_EQ(passed.asked, 0);
}

class SqlToCIdentityTest : public SqlToCBuilderTest {
protected:
    // The encoding has to be in the metadata before Build is called, because the builder compares
    // it with the target's to choose between copying and transcoding.
    Source Char(int in_type, EncodingType in_encoding, const std::string& in_bytes)
    {
        Source s = m_env.MakeSource(in_type);
        s.meta->SetEncoding(in_encoding);
        s.SetBytes(in_bytes);
        return s;
    }
};

TEST_F(SqlToCIdentityTest, SameEncodingCopiesCodeUnits)
{
    Source s = Char(39, ENC_UTF_8, "abcdefghij");
    // Six bytes for ten characters: five are copied and the sixth is the terminator. The reported
    // length is still the full 10, so an application can tell how much it missed.
    Target t(m_env.m_cMeta, 0, 6);
    t.Meta().SetEncoding(ENC_UTF_8);
    AutoPtr<ISqlToCConverter> c = Build(s, t);
    ASSERT_NE(dynamic_cast<ZorqSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>*>(c.Get()), nullptr);
    AutoPtr<ConversionResult> r(c->Convert(*s.data, t.data));
    EXPECT_EQ(CheckedState(r.Get()), "01004");
    EXPECT_EQ(t.data.GetConvertedLength(), 10);
    // Both strings are built with an explicit length of 6, so the terminator is part of the
    // comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.Bytes()), 6), std::string("abcde\0", 6));
    EXPECT_TRUE(t.CanaryIntact(6));

    // The unit width picks the functor and the byte order does not: both UTF-16 encodings share
    // the 2-byte one and both UTF-32 encodings the 4-byte one.
    struct Width {
        EncodingType encoding;
        int unit;
    } widths[] = {{ENC_UTF_16LE, 2}, {ENC_UTF_16BE, 2}, {ENC_UTF_32LE, 4}, {ENC_UTF_32BE, 4}};
    for (const Width& w : widths) {
        // Three code units made of 'x' bytes. For UTF-32 each unit is 0x78787878, which is no
        // valid code point, yet it passes without a result because units are copied and not
        // decoded.
        Source ws = Char(43, w.encoding, std::string(static_cast<size_t>(w.unit) * 3, 'x'));
        Target wt(m_env.m_cMeta, 2, 64);
        wt.Meta().SetEncoding(w.encoding);
        c = Build(ws, wt);
        if (w.unit == 2)
            EXPECT_NE(dynamic_cast<ZorqSqlToCConverter<CharToCharIdentEncCvtFunctor<2>>*>(c.Get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<ZorqSqlToCConverter<CharToCharIdentEncCvtFunctor<4>>*>(c.Get()), nullptr);
        r.Attach(c->Convert(*ws.data, wt.data));
        EXPECT_EQ(r.Get(), nullptr);
        // Counted in bytes, not units: 6 for UTF-16 and 12 for UTF-32.
        EXPECT_EQ(wt.data.GetConvertedLength(), w.unit * 3);
    }
}

TEST_F(SqlToCIdentityTest, DifferentEncodingsTranscodeWithAConverterMadeAtFirstValue)
{
    // Six bytes for five characters, since the accented letter takes two bytes in UTF-8.
    Source s = Char(40, ENC_UTF_8, "h\xC3\xA9llo");
    Target t(m_env.m_cMeta, 2, 64);
    // A precondition: the wide target takes UTF-16LE from the environment, and the expected bytes
    // at the end rest on it.
    ASSERT_EQ(t.Meta().GetEncoding(), ENC_UTF_16LE);
    AutoPtr<ISqlToCConverter> c = Build(s, t);
    auto* transcoding = dynamic_cast<ZorqSqlToCConverter<CharToFromWCharCvtFunctor>*>(c.Get());
    ASSERT_NE(transcoding, nullptr);
    EXPECT_EQ(transcoding->GetFunctor().m_sourceEncoding, ENC_UTF_8);
    EXPECT_EQ(transcoding->GetFunctor().m_targetEncoding, ENC_UTF_16LE);
    EXPECT_EQ(transcoding->GetInitialTargetLength(), 64);

    // A NULL goes first to show that it does not create the stream converter; the first real value
    // does.
    s.data->SetNull(true);
    AutoPtr<ConversionResult> r(c->Convert(*s.data, t.data));
    EXPECT_FALSE(transcoding->GetFunctor().m_streamConverter);

    s.data->SetNull(false);
    r.Attach(c->Convert(*s.data, t.data));
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_TRUE(transcoding->GetFunctor().m_streamConverter);
    // Five characters at two bytes each. The terminator is not counted.
    EXPECT_EQ(t.data.GetConvertedLength(), 10);
    // Compares 12 bytes, the 10 reported plus the two-byte terminator behind them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.Bytes()), 12),
              std::string("h\0\xE9\0l\0l\0o\0\0\0", 12));
}

}  // namespace
