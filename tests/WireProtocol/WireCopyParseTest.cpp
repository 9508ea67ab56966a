// The protocol 2.0 parser and the COPY readers on bytes put straight into the input
// buffer (no socket): partial messages, protocol errors, COPY pieces, state errors.
#include <gtest/gtest.h>

#include <string>

#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

ConnPtr Conn2() {
  ConnPtr c = ParserConn();
  c->protocolVersion = PG_PROTOCOL(2, 0);
  return c;
}

// Builds a 2.0 row description: "T", a two-byte column count, then for each column a terminated
// name, type 25 (text), size -1 and modifier -1. Version 2.0 messages carry no overall length, so
// RowDesc2(2) is just 1 + 2 + 2 * (3 + 4 + 2 + 4) = 29 bytes.
std::string RowDesc2(int n) {
  std::string m = "T" + I16(n);
  for (int i = 0; i < n; i++) m += Z("c" + std::to_string(i)) + I32(25) + I16(-1) + I32(-1);
  return m;
}

TEST(WireParse2, IncompleteMessageIsReadAgainFromItsStart) {
  // The highest bit of the bitmap is the first column, so 0xC0 marks both as present. The lengths
  // count their own four bytes: 5 means one byte of data and 6 means two. The whole input is 50
  // bytes.
  std::string msg = RowDesc2(2) + "D" + std::string(1, '\xC0') + I32(5) + "x" + I32(6) + "yz" + Z("CSELECT");
  // Every prefix leaves the message unconsumed; the whole input completes it.
  for (size_t cut = 1; cut < msg.size(); cut++) {
    // A fresh connection per cut, so that a result left by one split can't make the next one pass.
    ConnPtr c = Conn2();
    Feed(c.get(), msg.substr(0, cut));
    pqParseInput2(c.get());
    // The rest goes in behind the unread part. With cut 33, for instance, the first call ran out
    // two bytes into the length word of "x".
    Feed(c.get(), msg.substr(cut));
    pqParseInput2(c.get());
    ASSERT_EQ(c->asyncStatus, PGASYNC_READY) << cut;
    ASSERT_NE(c->result, nullptr);
    // One row, not two: a row begun in the first call must not be added again when its message is
    // reread.
    ASSERT_EQ(PQntuples(c->result), 1) << cut;
    EXPECT_STREQ(PQgetvalue(c->result, 0, 0), "x");
    EXPECT_STREQ(PQgetvalue(c->result, 0, 1), "yz");
  }
}

TEST(WireParse2, WideNullBitmapAndProtocolErrors) {
  ConnPtr conn = Conn2();
  // 600 columns: a 75-byte bitmap, read into a heap block. Only column 599 is present.
  std::string bitmap(75, '\0');
  // Column 599 is in byte 599 / 8 = 74, at bit 599 % 8 = 7 from the top, which is 0x80 >> 7 =
  // 0x01.
  bitmap[74] = '\x01';
  Feed(conn.get(), RowDesc2(600) + "D" + bitmap + I32(5) + "q" + Z("CSELECT 1") + "Z");
  pqParseInput2(conn.get());
  // The parser stops at the command tag with the result ready. The "Z" waits in the buffer until
  // the second PQgetResult below reads it and returns null.
  ASSERT_EQ(conn->asyncStatus, PGASYNC_READY);
  ResultPtr r(PQgetResult(conn.get()));
  ASSERT_EQ(PQntuples(r.get()), 1);
  EXPECT_EQ(PQgetisnull(r.get(), 0, 598), 1);
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 599), "q");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);

  // An unknown type while busy: error, everything buffered discarded.
  conn->asyncStatus = PGASYNC_BUSY;
  Feed(conn.get(), "Q" + Z("CSELECT"));
  pqParseInput2(conn.get());
  EXPECT_EQ(conn->asyncStatus, PGASYNC_READY);
  // Without message lengths there is no telling where the next message starts, so the "CSELECT"
  // behind the "Q" is dropped as well.
  EXPECT_EQ(conn->inStart, conn->inEnd);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "unexpected response from server; first received character was \"Q\"\n");
  // Takes the pending error off the connection without parsing further, which also means that no
  // result with columns is there for the "B" step below.
  ResultPtr e(pqPrepareAsyncResult(conn.get()));
  EXPECT_EQ(PQresultStatus(e.get()), PGRES_FATAL_ERROR);

  // Data without a row description: a notice and the input dropped.
  NoticeSink sink;
  PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  conn->asyncStatus = PGASYNC_BUSY;
  Feed(conn.get(), "B" + std::string(1, '\x80') + I32(1) + "x");
  pqParseInput2(conn.get());
  EXPECT_EQ(conn->inStart, conn->inEnd);
  // While idle only notices, notifications and errors (as notices) are expected.
  conn->asyncStatus = PGASYNC_IDLE;
  // An error that arrives while idle belongs to no request, so it goes to the notice receiver and
  // not into a result. The stray "C" is the 0x43 of the last message.
  Feed(conn.get(), Z("EERROR:  idle error\n") + Z("Cstray"));
  pqParseInput2(conn.get());
  EXPECT_EQ(conn->inStart, conn->inEnd);
  ASSERT_EQ(sink.messages.size(), 3u);
  EXPECT_EQ(sink.messages[0],
            "server sent binary data (\"B\" message) without prior row description (\"T\" message)\n");
  EXPECT_EQ(sink.messages[1], "ERROR:  idle error\n");
  EXPECT_EQ(sink.messages[2], "message type 0x43 arrived from server while idle\n");
}

TEST(WireParse2, EmptyQueryAndTransactionTags) {
  ConnPtr conn = Conn2();
  NoticeSink sink;
  PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  // An "I" is followed by an empty string, so a zero byte is due where the "x" stands. The
  // mismatch costs a notice, but the empty-query result is still made.
  Feed(conn.get(), std::string("Ix") + "Z");
  pqParseInput2(conn.get());
  ResultPtr r(pqPrepareAsyncResult(conn.get()));
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_EMPTY_QUERY);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "unexpected character x following empty query response (\"I\" message)\n");
  conn->asyncStatus = PGASYNC_BUSY;
  // No new input: this call reads the "Z" that was left behind the first result.
  pqParseInput2(conn.get());
  EXPECT_EQ(conn->asyncStatus, PGASYNC_IDLE);

  struct {
    const char* tag;
    PGTransactionStatusType status;
  } tags[] = {{"BEGIN", PQTRANS_INTRANS},
              {"*ABORT STATE*", PQTRANS_INERROR},
              {"ROLLBACK", PQTRANS_IDLE},
              {"START TRANSACTION", PQTRANS_INTRANS},
              {"INSERT 0 1", PQTRANS_INTRANS},
              {"COMMIT", PQTRANS_IDLE}};
  // Version 2.0 doesn't report the transaction state, so it is derived from the command tag. The
  // order of the table matters: "INSERT 0 1" changes nothing and passes just because "START
  // TRANSACTION" came before it.
  for (const auto& t : tags) {
    conn->asyncStatus = PGASYNC_BUSY;
    Feed(conn.get(), Z(std::string("C") + t.tag));
    pqParseInput2(conn.get());
    EXPECT_EQ(conn->xactStatus, t.status) << t.tag;
    ResultPtr c(pqPrepareAsyncResult(conn.get()));
    EXPECT_STREQ(PQcmdStatus(c.get()), t.tag);
  }
}

TEST(WireParse2, StartupPacketAndSetenvStates) {
  ConnPtr conn = Conn2();
  conn->dbname = strdup("d");
  conn->user = strdup("u");
  conn->tty = strdup(std::string(70, 't').c_str());  // cut to its 64 bytes
  int len = 0;
  char* p = pqBuildStartupPacket2(conn.get(), &len);
  ASSERT_NE(p, nullptr);
  // The packet has fixed fields: 4 (version) + 64 (database) + 32 (user) + 64 (options) + 64
  // (unused) + 64 (tty) = 292. The offsets 68, 100 and 228 below follow from these sizes.
  ASSERT_EQ(len, 292);
  std::string packet(p, 292);
  free(p);
  EXPECT_EQ(packet.substr(0, 4), I32(0x20000));
  EXPECT_EQ(packet.substr(4, 2), std::string("d\0", 2));
  EXPECT_EQ(packet.substr(68, 2), std::string("u\0", 2));
  EXPECT_EQ(packet.substr(100, 128), std::string(128, '\0'));  // no options, unused
  EXPECT_EQ(packet.substr(228, 64), std::string(64, 't'));

  conn->setenvState = static_cast<PGSetenvStatusType>(9);
  EXPECT_EQ(pqSetenvPoll(conn.get()), POLL_FAILED);
  // The bad state is printed as a character, and 9 is a tab. The failure also resets the state to
  // idle, which is why the second poll succeeds.
  EXPECT_STREQ(PQerrorMessage(conn.get()), "invalid setenv state \t, probably indicative of memory corruption\n");
  EXPECT_EQ(conn->setenvState, SETENV_STATE_IDLE);
  EXPECT_EQ(pqSetenvPoll(conn.get()), POLL_OK);
  EXPECT_EQ(pqSetenvPoll(nullptr), POLL_FAILED);
}

TEST(WireCopy2, LineReadersKeepTheEndMarkerRecognisable) {
  ConnPtr conn = Conn2();
  conn->asyncStatus = PGASYNC_COPY_OUT;
  Feed(conn.get(), "abc\n" + std::string(10, 'x'));
  char buf[8];
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "abc\n");
  // An unfinished line longer than the buffer: all but the last 3 bytes.
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, sizeof buf), 5);
  // The ten "x" didn't fit the 8-byte buffer, so the call before gave 8 - 3 = 5 of them. The
  // remaining five would fit, so the reader now waits for the line feed.
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, sizeof buf), 0);  // 5 left, no line feed
  Feed(conn.get(), "\n\\.\n");
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), "xxxxx\n");
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, sizeof buf), -1);

  conn->asyncStatus = PGASYNC_COPY_OUT;
  Feed(conn.get(), "row\n\\.\nC");
  char* line = nullptr;
  EXPECT_EQ(PQgetCopyData(conn.get(), &line, 1), 4);
  EXPECT_STREQ(line, "row\n");
  PQfreemem(line);
  // The end marker is consumed and the state goes back to busy, so the next byte to parse is the
  // "C" of the command tag.
  EXPECT_EQ(PQgetCopyData(conn.get(), &line, 1), -1);
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(conn->asyncStatus, PGASYNC_BUSY);
  EXPECT_EQ(conn->inBuffer[conn->inStart], 'C');
}

TEST(WireCopy3, CopyDataPiecesNoticesAndEnd) {
  ConnPtr conn = ParserConn();
  conn->asyncStatus = PGASYNC_COPY_OUT;
  NoticeSink sink;
  PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &sink);
  std::string notice = Msg('N', Z("SNOTICE") + Z("Min copy") + std::string(1, '\0'));
  Feed(conn.get(), notice + Msg('d', "abcdef") + Msg('d', "") + Msg('d', "gh\n") + Msg('c', "") +
                       Msg('C', Z("COPY 2")));
  char buf[4];
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // A read stops at the end of its CopyData message: 6 bytes through a 4-byte buffer come as 4 and
  // 2, never joined with the next message.
  EXPECT_EQ(PQgetlineAsync(conn.get(), buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "ef");
  ASSERT_EQ(sink.messages.size(), 1u);
  char* row = nullptr;
  EXPECT_EQ(PQgetCopyData(conn.get(), &row, 1), 3);  // the empty CopyData is skipped
  EXPECT_STREQ(row, "gh\n");
  PQfreemem(row);
  EXPECT_EQ(PQgetCopyData(conn.get(), &row, 1), -1);
  EXPECT_EQ(conn->asyncStatus, PGASYNC_BUSY);
  // CopyDone is left for the main parser, which passes over it.
  pqParseInput3(conn.get());
  ResultPtr r(pqPrepareAsyncResult(conn.get()));
  EXPECT_STREQ(PQcmdStatus(r.get()), "COPY 2");

  // A parameter report cut short inside its own length: out of step, never a wait.
  ConnPtr bad = ParserConn();
  bad->asyncStatus = PGASYNC_COPY_OUT;
  Feed(bad.get(), Msg('S', "no-terminator"));
  EXPECT_EQ(PQgetCopyData(bad.get(), &row, 1), -2);
  EXPECT_EQ(PQstatus(bad.get()), CONN_BAD);
}

TEST(WireCopy3, StateErrors) {
  ConnPtr conn = ParserConn();
  conn->asyncStatus = PGASYNC_IDLE;
  char* row = nullptr;
  EXPECT_EQ(PQputCopyData(conn.get(), "x", 1), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "no COPY in progress\n");
  EXPECT_EQ(PQputCopyEnd(conn.get(), nullptr), -1);
  // Here -1 would mean that the COPY has ended, so the error is -2, unlike in the two calls above.
  EXPECT_EQ(PQgetCopyData(conn.get(), &row, 0), -2);
  EXPECT_EQ(PQendcopy(conn.get()), 1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "no COPY in progress\n");
  char line[8] = "zz";
  EXPECT_EQ(PQgetline(conn.get(), line, 2), -1);  // too small for the end marker
  EXPECT_STREQ(line, "");
  EXPECT_EQ(PQgetline(conn.get(), line, sizeof line), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "PQgetline: not doing text COPY OUT\n");
  EXPECT_EQ(PQgetlineAsync(conn.get(), line, sizeof line), -1);
  EXPECT_EQ(PQputCopyData(nullptr, "x", 1), -1);
  EXPECT_EQ(PQendcopy(nullptr), 0);

  // The fast path needs an idle connection with a socket.
  int out = 0, outLen = 7;
  // outLen starts at 7 so that the 0 below proves the refused call wrote it.
  EXPECT_EQ(PQfn(conn.get(), 177, &out, &outLen, 1, nullptr, 0), nullptr);
  EXPECT_EQ(outLen, 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "connection in wrong state\n");
  EXPECT_EQ(PQfn(nullptr, 177, &out, &outLen, 1, nullptr, 0), nullptr);
}

}  // namespace
