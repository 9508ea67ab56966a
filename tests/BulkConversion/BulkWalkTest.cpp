// The column-segment walk over a recording functor: segment kinds, NULL and
// negative lengths, the row counter, null targets, strides, throws, and the
// normalising of custom walks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BulkTestKit.h"
#include "TestEnv.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataTestUtil.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"

using namespace Talvik::Support;
using bulk_test::CountingListener;

namespace {

struct Call {
    const void* source;
    int32_t length;
    void* target;
    int32_t slotIn;
};

struct Script {
    std::vector<Call> calls;
    int32_t storeLength = 5;  // stored into the slot; INT32_MIN: leave the slot alone
    int postAtCall = -1;
    int throwAtCall = -1;
};

// Writes one byte 'A' + call index and the scripted length.
struct RecordingFunctor {
    Script* script = nullptr;
    void operator()(const void* in_source, int32_t in_length, void* out_target,
                    int32_t& io_length, IConversionListener& in_listener)
    {
        const int index = static_cast<int>(script->calls.size());
        script->calls.push_back({in_source, in_length, out_target, io_length});
        if (index == script->postAtCall)
            in_listener.Post(ConversionResult::MAKE_INVALID_DATA());
        if (out_target)
            *static_cast<char*>(out_target) = static_cast<char>('A' + index);
        if (index == script->throwAtCall) {
            io_length = 99;
            throw std::runtime_error("bad cell");
        }
        if (script->storeLength != INT32_MIN)
            io_length = script->storeLength;
    }
};

using Recorder = SqlToCBulkConverter<RecordingFunctor, false>;

struct Fixture {
    Script script;
    Recorder converter;
    CountingListener listener;
    std::vector<std::string> texts;
    std::vector<DataLengthColumn> cells;
    char buffer[64];
    SQLLEN slots[8];
    AbstractColumnSegment segment{};

    Fixture() { converter.m_functor.script = &script; Fill(); }
    void Fill()
    {
        std::memset(buffer, '.', sizeof buffer);
        std::memset(slots, 0xAA, sizeof slots);
    }
    void Cells(const std::vector<int32_t>& in_lengths)
    {
        texts.assign(in_lengths.size(), "cell");
        cells.clear();
        for (size_t i = 0; i < in_lengths.size(); ++i)
            cells.push_back({texts[i].data(), in_lengths[i]});
        segment.m_kind = COLSEG_DATA_LENGTH;
        segment.m_rowCount = static_cast<uint32_t>(cells.size());
        segment.m_cells = cells.data();
    }
    int Run(void* in_target, int in_stride = 8, int in_lengthStride = sizeof(SQLLEN))
    {
        return converter.Convert(segment, in_target, 8, in_stride, slots, in_lengthStride,
                                 listener);
    }
    SQLLEN Stale() const
    {
        SQLLEN s;
        std::memset(&s, 0xAA, sizeof s);
        return s;
    }
};

TEST(BulkWalk, CellRowsAndLengthCodes)
{
    struct Case {
        const char* name;
        std::vector<int32_t> lengths;
        int32_t stored;
        std::vector<SQLLEN> slots;
        int calls;
    };
    const Case cases[] = {
        {"empty segment", {}, 5, {}, 0},
        {"lengths pass", {4, 0, -5}, 5, {5, 5, 5}, 3},
        {"all NULL", {COLSEG_NULL_LENGTH, COLSEG_NULL_LENGTH}, 5, {-1, -1}, 0},
        {"NULL among values", {4, COLSEG_NULL_LENGTH, 2}, 3, {3, -1, 3}, 2},
        {"negative stored is no total", {4, 4}, -1, {-4, -4}, 2},
        {"other negative stored", {4}, -77, {-4}, 1},
        {"slot kept at target length", {4, 1}, INT32_MIN, {8, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.script.storeLength = c.stored;
        f.Cells(c.lengths);
        f.listener.counter = 7;
        EXPECT_EQ(f.Run(f.buffer), static_cast<int>(c.lengths.size()));
        EXPECT_EQ(f.listener.sourceCalls, 1);
        EXPECT_EQ(f.listener.counter, 7u + c.lengths.size());
        ASSERT_EQ(static_cast<int>(f.script.calls.size()), c.calls);
        size_t call = 0;
        for (size_t row = 0; row < c.lengths.size(); ++row) {
            EXPECT_EQ(f.slots[row], c.slots[row]) << "row " << row;
            if (c.lengths[row] == COLSEG_NULL_LENGTH) {
                EXPECT_EQ(f.buffer[row * 8], '.') << "NULL row's buffer untouched";
                continue;
            }
            const Call& got = f.script.calls[call++];
            EXPECT_EQ(got.source, f.texts[row].data());
            EXPECT_EQ(got.length, c.lengths[row]);
            EXPECT_EQ(got.target, f.buffer + row * 8);
            EXPECT_EQ(got.slotIn, 8);
        }
        // Nothing past the handled rows.
        EXPECT_EQ(f.slots[c.lengths.size()], f.Stale());
        EXPECT_EQ(f.buffer[c.lengths.size() * 8], '.');
    }
}

TEST(BulkWalk, CounterNamesTheRowOfEachPost)
{
    Fixture f;
    f.script.postAtCall = 1;
    f.Cells({1, 1, 1});
    f.listener.counter = 7;
    EXPECT_EQ(f.Run(f.buffer), 3);
    EXPECT_EQ(f.listener.PostRows(), std::vector<uint32_t>{8});
    EXPECT_EQ(f.listener.counter, 10u);
}

// Rows past the top of the counter are converted like any other; the
// counter wraps to 0 and goes on.
TEST(BulkWalk, EveryRowIsWalkedWhenTheCounterWraps)
{
    for (uint32_t kind : {uint32_t(COLSEG_DATA_LENGTH), uint32_t(COLSEG_STRIDED)}) {
        SCOPED_TRACE(kind);
        Fixture f;
        f.Cells({1, 1, 1});
        const int32_t lengths[] = {1, 1, 1};
        if (kind == COLSEG_STRIDED)
            f.segment.m_strided = {"abc", 1, lengths, 4};
        f.segment.m_kind = kind;
        f.script.postAtCall = 2;
        f.listener.counter = 0xFFFFFFFEu;
        EXPECT_EQ(f.Run(f.buffer), 3);
        EXPECT_EQ(f.listener.counter, 1u);
        EXPECT_EQ(f.listener.PostRows(), std::vector<uint32_t>{0});
        EXPECT_EQ(f.script.calls.size(), 3u);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(f.slots[row], 5) << row;
            EXPECT_EQ(f.buffer[row * 8], 'A' + row) << row;
        }
        EXPECT_EQ(f.slots[3], f.Stale());
    }
}

TEST(BulkWalk, NullTargetAndZeroStrides)
{
    Fixture f;
    f.Cells({1, 2, 3});
    EXPECT_EQ(f.Run(nullptr), 3);
    ASSERT_EQ(f.script.calls.size(), 3u);
    for (const Call& c : f.script.calls)
        EXPECT_EQ(c.target, nullptr);
    EXPECT_EQ(f.slots[2], 5);

    // Stride 0 writes every row into the first place and slot.
    Fixture g;
    g.Cells({1, COLSEG_NULL_LENGTH});
    EXPECT_EQ(g.Run(g.buffer, 0, 0), 2);
    EXPECT_EQ(g.buffer[0], 'A');
    EXPECT_EQ(g.buffer[1], '.');
    EXPECT_EQ(g.slots[0], -1);
    EXPECT_EQ(g.slots[1], g.Stale());
}

TEST(BulkWalk, StridedSegment)
{
    Fixture f;
    // Values 3 bytes apart; lengths interleaved with padding (stride 8).
    const char values[] = "abcdefghi";
    const int32_t lengths[] = {1, 0, COLSEG_NULL_LENGTH, 0, 3, 0};
    f.segment.m_kind = COLSEG_STRIDED;
    f.segment.m_rowCount = 3;
    f.segment.m_strided = {values, 3, lengths, 8};
    // Column-wise 32-bit-strided lengths would misalign SQLLEN: use a wide stride.
    EXPECT_EQ(f.Run(f.buffer, 16, 2 * sizeof(SQLLEN)), 3);
    ASSERT_EQ(f.script.calls.size(), 2u);
    EXPECT_EQ(f.script.calls[0].source, values);
    EXPECT_EQ(f.script.calls[0].length, 1);
    EXPECT_EQ(f.script.calls[1].source, values + 6);
    EXPECT_EQ(f.script.calls[1].length, 3);
    EXPECT_EQ(f.script.calls[1].target, f.buffer + 32);
    EXPECT_EQ(f.slots[0], 5);
    EXPECT_EQ(f.slots[1], f.Stale());
    EXPECT_EQ(f.slots[2], -1);
    EXPECT_EQ(f.slots[4], 5);
    EXPECT_EQ(f.buffer[16], '.');
}

TEST(BulkWalk, ThrowAtRowThreeLeavesEarlierRowsAndResumes)
{
    Fixture f;
    f.script.throwAtCall = 3;
    f.Cells({1, 1, 1, 1, 1, 1});
    f.listener.counter = 20;
    EXPECT_THROW(f.Run(f.buffer), std::runtime_error);
    EXPECT_EQ(f.listener.counter, 23u) << "counter stays on the failing row";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(f.slots[row], 5);
    EXPECT_EQ(f.slots[3], 99) << "failing row keeps what the functor stored";
    EXPECT_EQ(f.slots[4], f.Stale());
    EXPECT_EQ(f.buffer[4 * 8], '.');

    // The caller resumes after the bad row.
    const AbstractColumnSegment rest = SliceColumnSegment(f.segment, 4);
    EXPECT_EQ(rest.m_rowCount, 2u);
    f.listener.counter = 24;
    EXPECT_EQ(f.converter.Convert(rest, f.buffer + 32, 8, 8, f.slots + 4, sizeof(SQLLEN),
                                  f.listener),
              2);
    EXPECT_EQ(f.script.calls.back().source, f.texts[5].data());
    EXPECT_EQ(f.slots[5], 5);
    EXPECT_EQ(f.listener.counter, 26u);
    EXPECT_EQ(SliceColumnSegment(f.segment, 9).m_rowCount, 0u);

    const int32_t lengths[] = {1, 2, 3};
    AbstractColumnSegment strided{};
    strided.m_kind = COLSEG_STRIDED;
    strided.m_rowCount = 3;
    strided.m_strided = {"xyz", 1, lengths, 4};
    const AbstractColumnSegment tail = SliceColumnSegment(strided, 2);
    EXPECT_EQ(tail.m_rowCount, 1u);
    EXPECT_EQ(*static_cast<const char*>(tail.m_strided.m_values), 'z');
    EXPECT_EQ(*tail.m_strided.m_lengths, 3);
}

std::vector<std::string> Params(const ErrorException& e)
{
    std::vector<std::string> out;
    for (const auto& p : e.GetMessageParams())
        out.push_back(tdw_test::U8(p));
    return out;
}

// Runs a one-row segment of in_kind, which must be refused with E; returns
// the key and parameters.
template <class E>
std::vector<std::string> Refusal(uint32_t in_kind)
{
    Fixture f;
    f.Cells({1});
    f.segment.m_kind = in_kind;
    std::vector<std::string> got;
    try {
        f.Run(f.buffer);
        ADD_FAILURE() << "kind " << in_kind;
    } catch (const E& e) {
        got = Params(e);
        got.insert(got.begin(), tdw_test::U8(e.GetMessageKeyOrText()));
    }
    EXPECT_EQ(f.listener.sourceCalls, 0);
    EXPECT_EQ(f.slots[0], f.Stale());
    EXPECT_TRUE(f.script.calls.empty());
    return got;
}

// The refusals name the header without its extension and fixed lines, and
// below the source root with no build folder's "../../../" in front (the
// interface's form; the path is defined beside the converter's code).
TEST(BulkWalk, InvalidAndCustomKinds)
{
    const std::string header = "Include/Support/TypedDataWrapper/SqlToCBulkConverter";
    for (uint32_t kind : {0u, 3u, 0x7FFFu}) {
        EXPECT_EQ(Refusal<InvalidArgumentException>(kind),
                  (std::vector<std::string>{"InvalidArgument", header, "114"}));
        AbstractColumnSegment segment{};
        segment.m_kind = kind;
        EXPECT_THROW(SliceColumnSegment(segment, 0), InvalidArgumentException);
    }
    for (uint32_t kind : {0x8000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Refusal<InvalidOperationException>(kind),
                  (std::vector<std::string>{"InvalidOperation",
                                            "SqlToCBulkConverter::ConvertCustom", header, "369"}));
    }
}

// A converter whose custom walk writes raw codes.
class CustomRecorder : public Recorder {
public:
    std::vector<SQLLEN> codes;
    int ConvertCustom(const AbstractColumnSegment&, void*, int, int, SQLLEN* out_lengths,
                      int in_lengthStride, IBulkConversionListener&) override
    {
        for (size_t i = 0; i < codes.size(); ++i)
            *reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(out_lengths) +
                                       i * in_lengthStride) = codes[i];
        return static_cast<int>(codes.size());
    }
};

TEST(BulkWalk, CustomWalkIsNormalised)
{
    CustomRecorder converter;
    CountingListener listener;
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_CUSTOM_FIRST;
    SQLLEN slots[5];
    std::memset(slots, 0xAA, sizeof slots);
    const SQLLEN stale = slots[4];
    // Codes stored as 32-bit patterns and sign-extended read alike.
    converter.codes = {static_cast<SQLLEN>(0x80000000u), 12, -1, static_cast<int32_t>(0x80000003u)};
    EXPECT_EQ(converter.Convert(segment, nullptr, 0, 0, slots, sizeof(SQLLEN), listener), 4);
    EXPECT_EQ(slots[0], -1);
    EXPECT_EQ(slots[1], 12);
    EXPECT_EQ(slots[2], -4);
    EXPECT_EQ(slots[3], static_cast<int32_t>(0x80000003u));
    EXPECT_EQ(slots[4], stale);
    EXPECT_EQ(listener.sourceCalls, 0);

    converter.codes.clear();
    std::memset(slots, 0xAA, sizeof slots);
    EXPECT_EQ(converter.Convert(segment, nullptr, 0, 0, slots, sizeof(SQLLEN), listener), 0);
    EXPECT_EQ(slots[0], stale);
}

struct PlainConverter : ISqlToCBulkConverter {
    int Convert(const AbstractColumnSegment&, void*, int, int, SQLLEN*, int,
                IBulkConversionListener&) override { return 0; }
    int ConvertCustom(const AbstractColumnSegment&, void*, int, int, SQLLEN*, int,
                      IBulkConversionListener&) override { return 0; }
};

TEST(BulkWalk, OdbcConventionsAnswer)
{
    Recorder recorder;
    PlainConverter plain;
    const ISqlToCBulkConverter& r = recorder;
    const ISqlToCBulkConverter& p = plain;
    EXPECT_TRUE(r.UsesODBCConventionsForOutputLengths());
    EXPECT_FALSE(p.UsesODBCConventionsForOutputLengths());
}

// The refusal is traced when the trace is on, and is the same refusal either way.
TEST(BulkWalk, RefusalTrace)
{
    if (getenv("TR4CE"))
        GTEST_SKIP() << "TR4CE is set in the test environment";
    const std::string path = plenth_test::MakeTempDir("bulktrace") + "/stderr";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        setenv("TR4CE", "1", 1);
        talvik_trace_mode.store(TRACE_MODE_UNREAD);
        talvik_trace_enabled(1);
        Fixture f;
        f.Cells({1});
        f.segment.m_kind = 5;
        int status = 1;
        try {
            f.Run(f.buffer);
        } catch (const InvalidArgumentException&) {
            status = 0;
        }
        fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Throwing: InvalidArgumentException"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("Convert:114\t"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ZORQ_LOCALIZABLE_STRING_VEC2("), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("NumberConverter::ConvertIntNativeToWString(114)"), std::string::npos)
        << text.str();

    // Off: no line, same exception.
    talvik_trace_mode.store(0);
    Fixture f;
    f.Cells({1});
    f.segment.m_kind = 5;
    EXPECT_THROW(f.Run(f.buffer), InvalidArgumentException);
    talvik_trace_mode.store(TRACE_MODE_UNREAD);
}

}  // namespace
