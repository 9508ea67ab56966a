// Text buffers, message framing and socket reads/writes over a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Checks the lower layers of a database client connection, from the growing text buffer up to
// whole query sends. The socket tests put a connection on one end of a local socket pair and read
// the other end raw, or feed bytes straight into the connection's input. Expected messages are
// spelled out from small builders for integers, strings and framed messages, so the comparison is
// byte for byte. As no server answers, the tests set the connection back to idle by hand before a
// further send.
TEST(WireExpBuffer, GrowsBreaksAndRecovers) {
  PQExpBufferData b;
  initPQExpBuffer(&b);
  EXPECT_EQ(b.capacity, 256);
  std::string big(1000, 'a');
  // The text is 1000 + 2 characters and does not fit the first 256 bytes, so the buffer has to
  // grow in the middle of a formatted append.
  appendPQExpBuffer(&b, "%s-%d", big.c_str(), 7);
  EXPECT_EQ(std::string(b.chars), big + "-7");
  EXPECT_EQ(b.used, 1002);
  // The printf form replaces the content; the append forms add to it.
  printfPQExpBuffer(&b, "%s", "x");
  EXPECT_STREQ(b.chars, "x");
  // The length is given, so the NUL inside is kept: 1 + 4 = 5 bytes used, with a terminator of its
  // own after them.
  appendBinaryPQExpBuffer(&b, "ab\0c", 4);
  EXPECT_EQ(b.used, 5);
  EXPECT_EQ(b.chars[5], '\0');

  markPQExpBufferBroken(&b);
  EXPECT_TRUE(PQExpBufferDataBroken(b));
  // Appends to a broken buffer do nothing, and its text still reads as an empty string, so a
  // caller can append several times and test for failure once at the end.
  appendPQExpBufferStr(&b, "ignored");
  appendPQExpBuffer(&b, "%d", 1);
  EXPECT_STREQ(b.chars, "");
  EXPECT_EQ(enlargePQExpBuffer(&b, 1), 0);
  // A reset gives a broken buffer fresh storage of the starting size and makes it usable again.
  resetPQExpBuffer(&b);
  EXPECT_EQ(b.capacity, 256);
  appendPQExpBufferChar(&b, 'z');
  EXPECT_STREQ(b.chars, "z");
  // A request beyond INT_MAX breaks the buffer.
  EXPECT_EQ(enlargePQExpBuffer(&b, static_cast<size_t>(INT_MAX)), 0);
  EXPECT_TRUE(PQExpBufferDataBroken(b));
  termPQExpBuffer(&b);
}

// Fixture with a connection on fds[0] and the test playing the server on fds[1]. A test that
// closes the peer itself must set fds[1] to -1, or TearDown would close that number a second time.
class WireSocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    conn = ParserConn();
    conn->sock = fds[0];
    // A read with nothing to fetch must come back at once instead of hanging the test.
    ASSERT_TRUE(pg_set_noblock(fds[0]));
    // Notices are collected in the sink, so tests can check their text and number.
    PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  }
  void TearDown() override {
    if (fds[1] >= 0) close(fds[1]);
    conn.reset();
  }
  // Takes what has arrived without waiting. An empty string means that nothing was there, which
  // lets tests assert that data is still queued in the connection.
  std::string Peer(size_t max = 1 << 20) {
    std::string out(max, '\0');
    ssize_t n = recv(fds[1], &out[0], max, MSG_DONTWAIT);
    out.resize(n > 0 ? n : 0);
    return out;
  }
  int fds[2] = {-1, -1};
  ConnPtr conn;
  NoticeSink sink;
};

TEST_F(WireSocketPair, FramingSendsWholeBlocksAsMessagesComplete) {
  // 1 type byte + 4 length bytes + body: 8191 bytes stay queued, 8192 go out at once.
  ASSERT_EQ(pqPutMsgStart('Q', false, conn.get()), 0);
  // The five bytes taken off are the type and length, so the whole message is 8191 bytes.
  std::string body(8191 - 5, 'a');
  ASSERT_EQ(pqPutMsgBytes(body.data(), body.size(), conn.get()), 0);
  ASSERT_EQ(pqPutMsgEnd(conn.get()), 0);
  EXPECT_EQ(conn->outCount, 8191);
  EXPECT_EQ(Peer(), "");
  ASSERT_EQ(pqFlush(conn.get()), 0);
  std::string sent = Peer();
  EXPECT_EQ(sent, Msg('Q', body));

  ASSERT_EQ(pqPutMsgStart('Q', false, conn.get()), 0);
  body.push_back('b');
  ASSERT_EQ(pqPutMsgBytes(body.data(), body.size(), conn.get()), 0);
  ASSERT_EQ(pqPutMsgEnd(conn.get()), 0);
  // The message is now 8192 bytes and has left without a call to pqFlush.
  EXPECT_EQ(conn->outCount, 0);
  EXPECT_EQ(Peer(), Msg('Q', body));

  // An untyped message with a forced length word (start-up packets).
  ASSERT_EQ(pqPutMsgStart(0, true, conn.get()), 0);
  ASSERT_EQ(pqPutInt(196608, 4, conn.get()), 0);
  ASSERT_EQ(pqPuts("user", conn.get()), 0);
  ASSERT_EQ(pqPutMsgEnd(conn.get()), 0);
  ASSERT_EQ(pqFlush(conn.get()), 0);
  // The length word counts itself but no type byte: 4 + 4 + 5 for "user" with its NUL is 13.
  EXPECT_EQ(Peer(), I32(13) + I32(196608) + Z("user"));
}

TEST_F(WireSocketPair, TypedReadsNeverConsumePartialData) {
  Feed(conn.get(), std::string("\x01\x02", 2) + "abc");
  conn->inCursor = 0;
  int v = 0;
  ASSERT_EQ(pqGetInt(&v, 2, conn.get()), 0);
  EXPECT_EQ(v, 0x0102);
  // A string without its NUL is not consumed.
  EXPECT_EQ(pqGets(&conn->workBuffer, conn.get()), EOF);
  // The cursor stays behind the two bytes of the integer, so the same read can be repeated once
  // more data is in.
  EXPECT_EQ(conn->inCursor, 2);
  // The rest of the string arrives, and the repeated read returns both pieces as one.
  Feed(conn.get(), std::string("d\0", 2));
  ASSERT_EQ(pqGets(&conn->workBuffer, conn.get()), 0);
  EXPECT_STREQ(conn->workBuffer.chars, "abcd");
  EXPECT_EQ(pqGetInt(&v, 4, conn.get()), EOF);
  // Unsupported sizes send a notice.
  EXPECT_EQ(pqGetInt(&v, 8, conn.get()), EOF);
  // One notice only: the earlier reads that ran out of data also returned EOF but said nothing.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "integer of size 8 not supported by pqGetInt\n");
  EXPECT_EQ(pqPutInt(1, 3, conn.get()), EOF);
  EXPECT_EQ(sink.messages.back(), "integer of size 3 not supported by pqPutInt\n");
  // A 2-byte value is unsigned.
  Feed(conn.get(), "\xff\xfe");
  ASSERT_EQ(pqGetInt(&v, 2, conn.get()), 0);
  // The high byte comes first, and the value is not sign-extended to a negative int.
  EXPECT_EQ(v, 0xfffe);
}

TEST_F(WireSocketPair, ReadDataLoopsOnLongMessagesAndReportsEof) {
  std::string chunk(40000, 'x');
  ASSERT_EQ(send(fds[1], chunk.data(), chunk.size(), 0), static_cast<ssize_t>(chunk.size()));
  // The first read pass moves 40000 bytes (more than 32768) and then would block: 1.
  int total = 0;
  while (total < 40000) {
    int rc = pqReadData(conn.get());
    ASSERT_EQ(rc, 1);
    total = conn->inEnd;
  }
  // No data but an open peer gives 0, which callers must keep apart from the -1 of a closed
  // connection below.
  EXPECT_EQ(pqReadData(conn.get()), 0);
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(pqReadData(conn.get()), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()),
               "server closed the connection unexpectedly\n\tThis probably means the server terminated "
               "abnormally\n\tbefore or while processing the request.\n");
  EXPECT_EQ(conn->status, CONN_BAD);
  EXPECT_EQ(conn->sock, -1);
  // Input that arrived before the close is kept.
  EXPECT_EQ(conn->inEnd - conn->inStart, 40000);
  EXPECT_EQ(pqReadData(conn.get()), -1);
  // The new message replaces the one about the closed connection instead of being added to it.
  EXPECT_STREQ(PQerrorMessage(conn.get()), "connection not open\n");
}

TEST_F(WireSocketPair, WaitTimedWithPastDeadline) {
  // The deadline passed five seconds ago, so the call reports a timeout at once. The 1 stands for
  // failure here, whereas in the ready checks below it means ready.
  EXPECT_EQ(pqWaitTimed(1, 0, conn.get(), time(nullptr) - 5), 1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "timeout expired\n");
  EXPECT_EQ(pqReadReady(conn.get()), 0);
  EXPECT_EQ(pqWriteReady(conn.get()), 1);
  send(fds[1], "x", 1, 0);
  // With a byte waiting, even a wait without a deadline (-1) returns at once, with 0 for success.
  EXPECT_EQ(pqWaitTimed(1, 0, conn.get(), -1), 0);
  conn->sock = -1;
  EXPECT_EQ(pqSocketCheck(conn.get(), 1, 0, 0), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "invalid socket\n");
  // Gives the descriptor back to the connection, since TearDown closes only the peer's end itself.
  conn->sock = fds[0];
}

// A deadline about 50 days away: its milliseconds do not fit an int (the cut
// value waited 0.7 s). The wait goes on until the peer writes.
TEST_F(WireSocketPair, FarDeadlineDoesNotEndTheWaitEarly) {
  std::thread writer([this] {
    // 4294968 s are 4294968000 ms, which cut to 32 bits leave 704 ms. Writing after 900 ms means a
    // cut deadline would have ended the wait with 0 first.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    send(fds[1], "x", 1, 0);
  });
  EXPECT_EQ(pqSocketPoll(fds[0], 1, 0, time(nullptr) + 4294968), 1);
  // The thread uses fds of the fixture, so it must end before the test does.
  writer.join();
}

TEST_F(WireSocketPair, ProtocolTrace) {
  FILE* trace = tmpfile();
  ASSERT_NE(trace, nullptr);
  conn->traceFile = trace;
  conn->asyncStatus = PGASYNC_IDLE;
  // The traced length counts the type byte too: 1 + 4 + 2 for "x" with its NUL is 7.
  ASSERT_EQ(PQsendQuery(conn.get(), "x"), 1);
  Feed(conn.get(), Msg('C', Z("SELECT 0")) + Msg('Z', "I"));
  // Skips the type and length of the first message, so the string read starts at its body.
  conn->inCursor = conn->inStart + 5;
  ASSERT_EQ(pqGets(&conn->workBuffer, conn.get()), 0);
  int v;
  // Skips the type byte of the second message. The integer read next is its length word, 4 + 1 =
  // 5, as the trace shows.
  conn->inCursor += 1;
  ASSERT_EQ(pqGetInt(&v, 4, conn.get()), 0);
  pqSaveParameterStatus(conn.get(), "a", "b");
  // Tracing is detached before the file is read and closed, so the connection never writes to a
  // closed file.
  conn->traceFile = nullptr;
  rewind(trace);
  std::string text;
  char buf[256];
  while (fgets(buf, sizeof(buf), trace)) text += buf;
  fclose(trace);
  EXPECT_EQ(text,
            "To backend> Msg Q\n"
            "To backend> \"x\"\n"
            "To backend> Msg complete, length 7\n"
            "From backend> \"SELECT 0\"\n"
            "From backend (#4)> 5\n"
            "pqSaveParameterStatus: 'a' = 'b'\n");
}

TEST_F(WireSocketPair, SendQueryFramesTheProtocolMessages) {
  conn->asyncStatus = PGASYNC_IDLE;
  ASSERT_EQ(PQsendQuery(conn.get(), "select 1"), 1);
  EXPECT_EQ(Peer(), Msg('Q', Z("select 1")));
  conn->asyncStatus = PGASYNC_IDLE;
  const char* vals[2] = {"ab", nullptr};
  ASSERT_EQ(PQsendQueryParams(conn.get(), "select $1, $2", 2, nullptr, vals, nullptr, nullptr, 1), 1);
  // One call sends Parse, Bind, Describe, Execute and Sync. With no lengths given, the size of
  // "ab" is measured; the null value goes out as length -1 with no bytes after it.
  std::string expect = Msg('P', Z("") + Z("select $1, $2") + I16(0)) +
                       Msg('B', Z("") + Z("") + I16(0) + I16(2) + I32(2) + "ab" + I32(-1) + I16(1) + I16(1)) +
                       Msg('D', "P" + Z("")) + Msg('E', Z("") + I32(0)) + Msg('S', "");
  EXPECT_EQ(Peer(), expect);
  conn->asyncStatus = PGASYNC_IDLE;
  // The count travels in 16 bits, so 65536 is the first value that cannot be sent.
  EXPECT_EQ(PQsendQueryParams(conn.get(), "x", 65536, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "number of parameters must be between 0 and 65535\n");
  EXPECT_EQ(PQsendQuery(conn.get(), nullptr), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "command string is a null pointer\n");
  EXPECT_EQ(PQsendPrepare(conn.get(), nullptr, nullptr, 0, nullptr), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "statement name is a null pointer\n");
  // No reset to idle was needed, as the refused sends above left the connection idle. A null
  // portal name is sent as the empty name.
  ASSERT_EQ(PQsendDescribePortal(conn.get(), nullptr), 1);
  EXPECT_EQ(Peer(), Msg('D', "P" + Z("")) + Msg('S', ""));
}

// The extended-protocol sends write their messages in one pass when they fit
// the buffer: the bytes are those the message-by-message path (taken while a
// trace is on) writes, for every shape of parameters, and a send too large for
// one pass still goes out whole.
TEST_F(WireSocketPair, OnePassSendsWriteTheBytesOfTheMessageByMessagePath) {
  struct Case {
    const char* name;
    bool prepared;  // Bind of a named statement, no Parse
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths;  // empty: none given
    std::vector<int> formats;  // empty: none given
    int resultFormat;
  };
  // Parse, Bind and the rest of a one-value send of "select $1" take 59 bytes
  // besides the value: 8191 bytes in all stay below the first block.
  const std::string big(8191 - 59, 'v');
  const std::string bigger(8192 - 59, 'w');
  const std::string huge(9000, 'h');
  const Case cases[] = {
      {"no parameters", false, {}, {}, {}, {}, 0},
      {"types, lengths, a NULL", false, {23, 25}, {"42", nullptr}, {2, 0}, {}, 0},
      {"binary and text, negative length", false, {17, 0, 25}, {"\x01\x00\x02", "t", "u"},
       {3, 1, -5}, {1, 0, 0}, 1},
      {"no lengths (strlen)", false, {}, {"abc", "de"}, {}, {}, 0},
      {"prepared", true, {}, {"7", nullptr, "x"}, {1, 0, 1}, {0, 0, 0}, 0},
      {"just below the block", false, {}, {big.c_str()}, {static_cast<int>(big.size())}, {}, 0},
      {"at the block", false, {}, {bigger.c_str()}, {static_cast<int>(bigger.size())}, {}, 0},
      {"beyond the block", false, {25}, {huge.c_str()}, {static_cast<int>(huge.size())}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.values.size());
    // Sends the current case and returns all that reached the peer. Both runs use it, so they
    // differ only in whether a trace is set.
    auto send = [&] {
      conn->asyncStatus = PGASYNC_IDLE;
      const int* lengths = c.lengths.empty() ? nullptr : c.lengths.data();
      const int* formats = c.formats.empty() ? nullptr : c.formats.data();
      const char* const* values = n ? c.values.data() : nullptr;
      const int sent =
          c.prepared ? PQsendQueryPrepared(conn.get(), "s1", n, values, lengths, formats, c.resultFormat)
                     : PQsendQueryParams(conn.get(), "select $1", n, c.types.empty() ? nullptr : c.types.data(),
                                         values, lengths, formats, c.resultFormat);
      EXPECT_EQ(sent, 1);
      // Nothing may stay queued after a send, even when the total is below one block.
      EXPECT_EQ(conn->outCount, 0);
      std::string out;
      for (std::string part = Peer(); !part.empty(); part = Peer()) out += part;
      return out;
    };
    FILE* trace = tmpfile();
    ASSERT_NE(trace, nullptr);
    // Setting the trace is what selects the message-by-message path; the trace text itself is not
    // looked at.
    conn->traceFile = trace;
    const std::string messageByMessage = send();
    conn->traceFile = nullptr;
    fclose(trace);
    const std::string onePass = send();
    EXPECT_EQ(onePass, messageByMessage);
    EXPECT_EQ(onePass.substr(0, 1), c.prepared ? "B" : "P");
    // Sync has no body, so it is exactly the last five bytes: the type and a length of 4.
    EXPECT_EQ(onePass.substr(onePass.size() - 5), Msg('S', ""));
  }
  // One case spelled out: Parse with types, Bind with formats and a NULL.
  conn->asyncStatus = PGASYNC_IDLE;
  const Oid types[2] = {23, 17};
  const char* vals[2] = {"5", nullptr};
  // The 0 given for the null value is not used: its length goes out as -1.
  const int lengths[2] = {1, 0};
  const int formats[2] = {0, 1};
  ASSERT_EQ(PQsendQueryParams(conn.get(), "q", 2, types, vals, lengths, formats, 0), 1);
  EXPECT_EQ(Peer(), Msg('P', Z("") + Z("q") + I16(2) + I32(23) + I32(17)) +
                        Msg('B', Z("") + Z("") + I16(2) + I16(0) + I16(1) + I16(2) + I32(1) + "5" + I32(-1) +
                                     I16(1) + I16(0)) +
                        Msg('D', "P" + Z("")) + Msg('E', Z("") + I32(0)) + Msg('S', ""));
}

// A frame's Close of the portal goes before the Sync and its commands around
// the statement as the unnamed statement and portal, the same bytes on both
// paths; without a frame the bytes are the plain send's.
TEST_F(WireSocketPair, FramedSendsPutThePortalsCloseAndCommandsBeforeTheSync) {
  // The commands of a frame bind with no result format and are not described, unlike the main
  // statement below, which sends one format and a Describe.
  const std::string unnamed = Msg('B', Z("") + Z("") + I16(0) + I16(0) + I16(0)) + Msg('E', Z("") + I32(0));
  const std::string query = Msg('B', Z("") + Z("s1") + I16(0) + I16(0) + I16(1) + I16(0)) + Msg('D', "P" + Z("")) +
                            Msg('E', Z("") + I32(0));
  // The first member asks for the portal's Close; the other two are the commands before and after
  // the statement, and null leaves them out.
  const PQexecutionFrame closing = {true, nullptr, nullptr};
  const PQexecutionFrame around = {true, "before", "after"};
  const struct {
    const PQexecutionFrame* frame;
    std::string bytes;
  } cases[] = {
      {&closing, query + Msg('C', "P" + Z("")) + Msg('S', "")},
      {&around, Msg('P', Z("") + Z("before") + I16(0)) + unnamed + query + Msg('C', "P" + Z("")) +
                    Msg('P', Z("") + Z("after") + I16(0)) + unnamed + Msg('S', "")},
      {nullptr, query + Msg('S', "")},
  };
  // The expected bytes do not depend on the path, so the same table serves both runs.
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "message by message" : "one pass");
    FILE* trace = traced ? tmpfile() : nullptr;
    conn->traceFile = trace;
    for (const auto& c : cases) {
      conn->asyncStatus = PGASYNC_IDLE;
      ASSERT_EQ(PQsendQueryPreparedFramed(conn.get(), c.frame, "s1", 0, nullptr, nullptr, nullptr, 0), 1);
      EXPECT_EQ(Peer(), c.bytes);
    }
    conn->asyncStatus = PGASYNC_IDLE;
    // The form with parameters parses its query first. The Close must again come after Execute and
    // before Sync.
    ASSERT_EQ(PQsendQueryParamsFramed(conn.get(), &closing, "q", 0, nullptr, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(Peer(), Msg('P', Z("") + Z("q") + I16(0)) + Msg('B', Z("") + Z("") + I16(0) + I16(0) + I16(1) + I16(0)) +
                          Msg('D', "P" + Z("")) + Msg('E', Z("") + I32(0)) + Msg('C', "P" + Z("")) + Msg('S', ""));
    conn->traceFile = nullptr;
    if (trace)
      fclose(trace);
  }
}

}  // namespace
