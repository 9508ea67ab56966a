// Protocol 2.0 against the fake backend: the fallback from a refused 3.0 start-up, the
// 2.0 start-up packet and MD5 answer, the settings exchange, rows with a null bitmap,
// COPY in both directions and the fast-path call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FakeBackend.h"
#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Fills the 32-byte user field of the 2.0 start-up packet completely, the one width at which no
// terminator fits.
const char kUser32[] = "u2345678901234567890123456789012";  // exactly 32 bytes

// Every test gets a new fake session and an open 2.0 connection, so a transaction or COPY left
// behind by one test can't reach the next.
class WireProto2 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The overrides must still be in force when PQconnectdb runs, because the connection takes its
    // datestyle, timezone and geqo settings from these variables.
    ScopedEnv env({{"PGDATESTYLE", "ISO"}, {"PGTZ", "UTC'; drop table x; --\\"}, {"PGGEQO", "Default"}});
    ASSERT_TRUE(fake.Start("proto2_session"));
    // With sslmode=disable no TLS request comes before the start-up packets. The database name and
    // options are shorter than their fields, which lets the packet test check the zero padding.
    std::string ci = "host=127.0.0.1 port=" + std::to_string(fake.Port()) + " user=" + kUser32 +
                     " dbname=db2 password=pw2 sslmode=disable client_encoding=LATIN1 options=-cgeqo=off";
    conn.reset(PQconnectdb(ci.c_str()));
    ASSERT_EQ(PQstatus(conn.get()), CONN_OK) << PQerrorMessage(conn.get());
    PQsetNoticeReceiver(conn.get(), NoticeSink::Receive, &notices);
  }
  // The connection goes first: it holds a pointer to notices, which is declared after conn and
  // would otherwise be destroyed before it.
  void TearDown() override {
    conn.reset();
    fake.Stop();
  }
  // The result may be null, for instance when the query is refused because a COPY is still open.
  ResultPtr Exec(const char* sql) { return ResultPtr(PQexec(conn.get(), sql)); }
  FakeBackend fake;
  ConnPtr conn;
  NoticeSink notices;
};

TEST_F(WireProto2, FallbackStartupPacketAndSettingsExchange) {
  EXPECT_EQ(PQprotocolVersion(conn.get()), 2);
  EXPECT_EQ(PQbackendPID(conn.get()), 4243);
  EXPECT_STREQ(PQparameterStatus(conn.get(), "server_version"), "7.3.4");
  // Three-part versions take two digits for each later part: 7 * 10000 + 3 * 100 + 4 = 70304.
  EXPECT_EQ(PQserverVersion(conn.get()), 70304);
  EXPECT_STREQ(PQparameterStatus(conn.get(), "client_encoding"), "LATIN1");
  EXPECT_EQ(PQclientEncoding(conn.get()), PG_LATIN1);

  std::string rec = fake.Received();
  // The 2.0 packet follows the refused 3.0 one: length 296, version 2.0, fixed fields.
  std::string head = I32(296) + I32(0x20000);
  size_t at = rec.find(head);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(rec.size(), at + 296);
  // Skips the length word, so the offsets below count from the version word: 4 + 64 (database) +
  // 32 (user) + 64 (options) + 128 (zeros) = 292.
  std::string packet = rec.substr(at + 4, 292);
  EXPECT_EQ(packet.substr(4, 64), std::string("db2") + std::string(61, '\0'));
  EXPECT_EQ(packet.substr(68, 32), kUser32);  // full width: no terminator
  EXPECT_EQ(packet.substr(100, 64), std::string("-cgeqo=off") + std::string(54, '\0'));
  EXPECT_EQ(packet.substr(164, 128), std::string(128, '\0'));
  // The MD5 answer has a length word but no type byte.
  std::string md5Answer = rec.substr(at + 296, 4);
  // The length counts its own 4 bytes plus 36 for the answer: "md5", 32 hex digits and a
  // terminator.
  EXPECT_EQ(md5Answer, I32(4 + 36));

  // The settings go out in order, every environment value quoted as a literal.
  const char* expected[] = {"QSET client_encoding = 'LATIN1'",
                            "QSET datestyle = 'ISO'",
                            "QSET timezone = 'UTC''; drop table x; --\\\\'",
                            "QSET geqo = DEFAULT",
                            "Qbegin; select version(); end",
                            "Qbegin; select pg_catalog.pg_client_encoding(); end"};
  // Each search starts at the previous match, so a setting sent out of order is not found. In the
  // timezone value both the quote and the backslash must come out doubled, which keeps the whole
  // text inside one literal.
  size_t pos = at;
  for (const char* q : expected) {
    size_t found = rec.find(Z(q), pos);
    ASSERT_NE(found, std::string::npos) << q;
    pos = found;
  }
}

// Nine columns need a null bitmap of two bytes, so the last column tests the step to the second
// byte.
TEST_F(WireProto2, RowsWithNullBitmapAndBinaryRows) {
  ResultPtr r = Exec("select nine");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(r.get());
  ASSERT_EQ(PQnfields(r.get()), 9);
  ASSERT_EQ(PQntuples(r.get()), 2);
  EXPECT_EQ(PQftype(r.get(), 0), 25u);
  EXPECT_EQ(PQfsize(r.get(), 0), -1);
  EXPECT_EQ(PQfmod(r.get(), 0), -1);
  // A 2.0 row description carries no table OID, so the accessor reports 0.
  EXPECT_EQ(PQftable(r.get(), 0), 0u);
  const char* first[] = {"v0", nullptr, "v2", nullptr, nullptr, nullptr, nullptr, nullptr, "v8"};
  for (int i = 0; i < 9; i++) {
    if (first[i]) {
      EXPECT_STREQ(PQgetvalue(r.get(), 0, i), first[i]) << i;
    } else {
      EXPECT_EQ(PQgetisnull(r.get(), 0, i), 1) << i;
    }
  }
  // A length word of 4 and one below 4 both give an empty, non-null value.
  EXPECT_EQ(PQgetisnull(r.get(), 1, 0), 0);
  EXPECT_EQ(PQgetlength(r.get(), 1, 0), 0);
  EXPECT_EQ(PQgetisnull(r.get(), 1, 1), 0);
  EXPECT_EQ(PQgetlength(r.get(), 1, 1), 0);
  // The last column still reads correctly, which shows that the short length words before it did
  // not shift the parser's position.
  EXPECT_STREQ(PQgetvalue(r.get(), 1, 8), "h");
  EXPECT_STREQ(PQcmdStatus(r.get()), "SELECT");

  ResultPtr b = Exec("select binary");
  ASSERT_EQ(PQresultStatus(b.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQbinaryTuples(b.get()), 1);
  EXPECT_EQ(PQfformat(b.get(), 0), 1);
  ASSERT_EQ(PQgetlength(b.get(), 0, 0), 4);
  // The value is a raw four-byte integer containing zero bytes, so it is compared by length and
  // not as a C string.
  EXPECT_EQ(std::string(PQgetvalue(b.get(), 0, 0), 4), I32(42));
}

TEST_F(WireProto2, ErrorsTransactionsAndNotifications) {
  ResultPtr begin = Exec("begin");
  EXPECT_EQ(PQresultStatus(begin.get()), PGRES_COMMAND_OK);
  // The ready message of 2.0 has no transaction status. The client derives it from command tags
  // and errors: "begin" opens the block, and the failure below marks it as failed.
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_INTRANS);
  ResultPtr r = Exec("bad");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorMessage(r.get()), "ERROR:  relation \"nope\" does not exist\n\tsecond line\n");
  // A 2.0 error is one plain text. Severity, primary message and detail are cut out of it at the
  // first colon and the line break, and the tab before the detail is dropped.
  EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SEVERITY), "ERROR");
  EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY), "relation \"nope\" does not exist");
  EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_DETAIL), "second line");
  EXPECT_EQ(PQtransactionStatus(conn.get()), PQTRANS_INERROR);

  ResultPtr n = Exec("notify");
  EXPECT_EQ(PQresultStatus(n.get()), PGRES_COMMAND_OK);
  pg_notify* note = PQnotifies(conn.get());
  ASSERT_NE(note, nullptr);
  EXPECT_STREQ(note->channel, "chan");
  EXPECT_STREQ(note->payload, "");
  EXPECT_EQ(note->backendPid, 77);
  // PQnotifies hands the notification over to the caller, who frees it.
  PQfreemem(note);
  // The extended protocol does not exist under 2.0.
  EXPECT_EQ(PQsendQueryParams(conn.get(), "select 1", 0, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "function requires at least protocol version 3.0\n");
}

TEST_F(WireProto2, CopyOutAndIn) {
  ResultPtr r = Exec("copy out");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_OUT);
  // A new query while COPY OUT is unfinished is refused under 2.0.
  EXPECT_EQ(PQexec(conn.get(), "select 1"), nullptr);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "COPY OUT state must be terminated first\n");

  char* line = nullptr;
  // The refused query left the COPY intact, so its first row is still there: "1\tone\n" is 6
  // bytes, newline included.
  ASSERT_EQ(PQgetCopyData(conn.get(), &line, 0), 6);
  EXPECT_STREQ(line, "1\tone\n");
  PQfreemem(line);
  char buf[64];
  EXPECT_EQ(PQgetline(conn.get(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "2\ttwo");
  // A line longer than the buffer comes in pieces: 1 while it continues.
  std::string longLine;
  // A 40-byte buffer holds at most 39 characters and the terminator, so 100 characters need at
  // least three calls. The last piece comes with 0 and is appended after the loop.
  int rc;
  while ((rc = PQgetline(conn.get(), buf, 40)) == 1) longLine += buf;
  ASSERT_EQ(rc, 0);
  longLine += buf;
  EXPECT_EQ(longLine, std::string(100, 'x'));
  ASSERT_EQ(PQgetline(conn.get(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "\\.");
  EXPECT_EQ(PQendcopy(conn.get()), 0);

  ResultPtr in = Exec("copy in");
  ASSERT_EQ(PQresultStatus(in.get()), PGRES_COPY_IN);
  EXPECT_EQ(PQputCopyData(conn.get(), "a\tb\n", 4), 1);
  EXPECT_EQ(PQputline(conn.get(), "c\td\n"), 0);
  // The refused call must not end the COPY: the plain end below still succeeds.
  EXPECT_EQ(PQputCopyEnd(conn.get(), "failing"), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "function requires at least protocol version 3.0\n");
  EXPECT_EQ(PQputCopyEnd(conn.get(), nullptr), 1);
  ResultPtr done(PQgetResult(conn.get()));
  EXPECT_EQ(PQresultStatus(done.get()), PGRES_COMMAND_OK);
  EXPECT_STREQ(PQcmdStatus(done.get()), "COPY");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  ResultPtr copied = Exec("select copied");
  ASSERT_EQ(PQresultStatus(copied.get()), PGRES_TUPLES_OK);
  // The backend received both rows followed by the "\\." line, which PQputCopyEnd added itself.
  EXPECT_STREQ(PQgetvalue(copied.get(), 0, 0), "a\tb\nc\td\n\\.\n");
}

TEST_F(WireProto2, FastPath) {
  pg_fn_arg args[2] = {IntArg(40), IntArg(2)};
  // The odd start value of outLen proves that the call writes it.
  int out = 0, outLen = -5;
  ResultPtr r(PQfn(conn.get(), 177, &out, &outLen, 1, args, 2));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQerrorMessage(conn.get());
  EXPECT_EQ(out, 42);
  EXPECT_EQ(outLen, 4);

  ResultPtr none(PQfn(conn.get(), 1, &out, &outLen, 1, nullptr, 0));
  EXPECT_EQ(PQresultStatus(none.get()), PGRES_COMMAND_OK);
  // A function without a result must reset the length, which still holds 4 from the call before.
  EXPECT_EQ(outLen, 0);

  ResultPtr bad(PQfn(conn.get(), 999, &out, &outLen, 1, nullptr, 0));
  EXPECT_EQ(PQresultStatus(bad.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorMessage(bad.get()), "ERROR:  function 999 does not exist\n");
  // The connection is still usable afterwards.
  ResultPtr again(PQfn(conn.get(), 177, &out, &outLen, 1, args, 2));
  EXPECT_EQ(PQresultStatus(again.get()), PGRES_COMMAND_OK);
}

}  // namespace
