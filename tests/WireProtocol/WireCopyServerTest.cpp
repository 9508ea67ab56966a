// COPY, fast-path calls and escaping against the PostgreSQL peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEnv.h"
#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Gives each test its own connection to the shared server, so temporary tables and settings made
// in one test don't reach another. If SetUp fails an assertion, the test body isn't run. The
// helpers work on conn and leave their request finished, apart from Exec, which can return with a
// COPY still open.
class WireCopyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    PgServer& srv = SharedPgServer();
    ASSERT_TRUE(srv.Running()) << srv.Error();
    conn.reset(PQconnectdb(srv.ConnInfo("trust_user", "sslmode=disable").c_str()));
    ASSERT_EQ(PQstatus(conn.get()), CONN_OK) << PQerrorMessage(conn.get());
  }
  ResultPtr Exec(const std::string& sql) { return ResultPtr(PQexec(conn.get(), sql.c_str())); }
  // A failed ASSERT here leaves just this helper. The test is marked as failed but carries on with
  // its next statement.
  void ExecOk(const std::string& sql) {
    ResultPtr r = Exec(sql);
    ASSERT_TRUE(PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        << sql << ": " << PQresultErrorMessage(r.get());
  }
  // Returns the first column of a one-row result, and a fixed text otherwise, because ASSERT can't
  // be used in a function that returns a value. The length is passed on so that zero bytes
  // survive. A null comes back as an empty string, the same as an empty value.
  std::string Value(const std::string& sql) {
    ResultPtr r = Exec(sql);
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(r.get());
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return "<no value>";
    return std::string(PQgetvalue(r.get(), 0, 0), PQgetlength(r.get(), 0, 0));
  }
  // Everything a COPY TO STDOUT sends, joined.
  std::string CopyOut(const std::string& sql) {
    ResultPtr r = Exec(sql);
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_COPY_OUT) << PQresultErrorMessage(r.get());
    return DrainCopyOut();
  }
  // The data of a started COPY OUT and its final result.
  std::string DrainCopyOut() {
    std::string all;
    char* buf = nullptr;
    int n;
    // With 0 as the last argument the call waits for data. Each buffer it hands out belongs to the
    // caller and has to be freed; the loop ends on -1 (finished) or -2 (error), which the check
    // below tells apart.
    while ((n = PQgetCopyData(conn.get(), &buf, 0)) > 0) {
      all.append(buf, static_cast<size_t>(n));
      PQfreemem(buf);
    }
    EXPECT_EQ(n, -1) << PQerrorMessage(conn.get());
    ResultPtr done(PQgetResult(conn.get()));
    EXPECT_EQ(PQresultStatus(done.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(done.get());
    // Reading on to the null result ends the request and makes the connection idle again.
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    return all;
  }
  // Sends data to a COPY FROM STDIN in pieces of `chunk` bytes; returns the final result.
  ResultPtr CopyIn(const std::string& sql, const std::string& data, size_t chunk) {
    ResultPtr r = Exec(sql);
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQresultErrorMessage(r.get());
    // The last piece may be shorter than the others, and empty data sends none. chunk must be
    // above zero or the loop wouldn't advance.
    for (size_t at = 0; at < data.size(); at += chunk) {
      std::string piece = data.substr(at, chunk);
      EXPECT_EQ(PQputCopyData(conn.get(), piece.data(), static_cast<int>(piece.size())), 1);
    }
    // A null message ends the COPY normally; a text here would make the server abort it.
    EXPECT_EQ(PQputCopyEnd(conn.get(), nullptr), 1);
    ResultPtr done(PQgetResult(conn.get()));
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    return done;
  }
  ConnPtr conn;
};

TEST_F(WireCopyServer, CopyInOfManyRowsThenCount) {
  ExecOk("create temp table many(id int, label text)");
  ResultPtr r = Exec("copy many from stdin");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQresultErrorMessage(r.get());
  const int kRows = 100000;
  // Nothing is read from the server during these 100000 calls, so the send path has to flush its
  // buffer by itself as it fills.
  for (int i = 0; i < kRows; i++) {
    std::string row = std::to_string(i) + "\tlabel " + std::to_string(i) + "\n";
    ASSERT_EQ(PQputCopyData(conn.get(), row.data(), static_cast<int>(row.size())), 1) << PQerrorMessage(conn.get());
  }
  ASSERT_EQ(PQputCopyEnd(conn.get(), nullptr), 1);
  ResultPtr done(PQgetResult(conn.get()));
  ASSERT_EQ(PQresultStatus(done.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(done.get());
  EXPECT_STREQ(PQcmdTuples(done.get()), "100000");
  EXPECT_EQ(PQgetResult(conn.get()), nullptr);
  EXPECT_EQ(Value("select count(*) from many"), "100000");
  EXPECT_EQ(Value("select label from many where id = 99999"), "label 99999");
}

TEST_F(WireCopyServer, CopyFailGivesAnErrorResult) {
  ExecOk("create temp table failing(id int)");
  // Both passes share one table. That works because a failed COPY leaves no row behind, so the
  // second pass starts from an empty table too.
  for (bool extended : {false, true}) {
    ResultPtr r(extended ? PQexecParams(conn.get(), "copy failing from stdin", 0, nullptr, nullptr, nullptr,
                                        nullptr, 0)
                         : PQexec(conn.get(), "copy failing from stdin"));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQresultErrorMessage(r.get());
    // The return values differ: PQputline gives 0 for success, PQputCopyEnd gives 1.
    ASSERT_EQ(PQputline(conn.get(), "1\n"), 0);
    ASSERT_EQ(PQputCopyEnd(conn.get(), "client gave up"), 1);
    ResultPtr done(PQgetResult(conn.get()));
    ASSERT_EQ(PQresultStatus(done.get()), PGRES_FATAL_ERROR);
    EXPECT_NE(std::string(PQresultErrorMessage(done.get())).find("client gave up"), std::string::npos);
    // 57014 is the server's code for a cancelled query, which is how it reports a COPY that the
    // client gave up.
    EXPECT_STREQ(PQresultErrorField(done.get(), PG_DIAG_SQLSTATE), "57014");
    // The request ends (for the extended protocol the Sync closes it).
    EXPECT_EQ(PQgetResult(conn.get()), nullptr);
    EXPECT_EQ(Value("select count(*) from failing"), "0");
  }
}

TEST_F(WireCopyServer, TextCopyRoundTrips) {
  ExecOk("create temp table src(id int, t text, b bytea)");
  // Row 1 has a tab, a line feed and a backslash, which COPY must escape to keep the row on one
  // line. Row 2 has nulls and row 3 an empty bytea, which must stay different. Row 4 holds the
  // text of the end marker as data; COPY doubles its backslash, so it isn't taken for the end.
  ExecOk("insert into src values (1, E'tab\\there\\nnew line \\\\ back', '\\x00ff'), (2, null, null), "
         "(3, 'ünïcødé ''quoted''', ''), (4, '\\.', 'x')");
  ExecOk("create temp table dst (like src)");
  std::string data = CopyOut("copy src to stdout");
  EXPECT_NE(data.find("tab\\there\\nnew line \\\\ back"), std::string::npos) << data;
  EXPECT_NE(data.find("2\t\\N\t\\N\n"), std::string::npos) << data;
  ResultPtr in = CopyIn("copy dst from stdin", data, 7);  // pieces cut across rows
  ASSERT_EQ(PQresultStatus(in.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(in.get());
  EXPECT_STREQ(PQcmdTuples(in.get()), "4");
  EXPECT_EQ(CopyOut("copy dst to stdout"), data);
  // EXCEPT treats nulls as equal, so the row of nulls matches its copy. It looks in one direction;
  // the row count of 4 above covers extra rows in dst.
  EXPECT_EQ(Value("select count(*) from (select * from src except select * from dst) d"), "0");

  // The line-oriented readers see the same text, then the end marker.
  ResultPtr r = Exec("copy src to stdout");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_OUT);
  std::string lines;
  char buf[16];
  int rc;
  // PQgetline returns 0 for the end of a line, with the line feed removed, and 1 when the buffer
  // filled up first. A line of 20 characters comes as 15 with 1 and then 5 with 0, so the line
  // feed is put back on 0 alone, or long lines would be broken up.
  while ((rc = PQgetline(conn.get(), buf, sizeof buf)) >= 0) {
    if (rc == 0 && strcmp(buf, "\\.") == 0) break;
    lines += buf;
    if (rc == 0) lines += "\n";
  }
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(lines, data);
  // The loop consumed the end marker, but the command's result is still due. PQendcopy collects it
  // and returns 0 on success.
  EXPECT_EQ(PQendcopy(conn.get()), 0);
  EXPECT_EQ(Value("select 'usable'"), "usable");
}

TEST_F(WireCopyServer, BinaryCopyRoundTrips) {
  ExecOk("create temp table bsrc(id int8, f float8, t text, n numeric)");
  // Every 50th row has an empty string, since g % 50 is 0 there, and the next insert adds a row of
  // nulls, so the two cases must be kept apart in binary form.
  ExecOk("insert into bsrc select g, g / 3.0, repeat('x', g % 50), g * 1.5 from generate_series(1, 2000) g");
  ExecOk("insert into bsrc values (null, null, null, null)");
  ExecOk("create temp table bdst (like bsrc)");
  ResultPtr r = Exec("copy bsrc to stdout (format binary)");
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_OUT);
  EXPECT_EQ(PQbinaryTuples(r.get()), 1);
  char line[16];
  // The text reader refuses a binary COPY without taking any data, so DrainCopyOut below still
  // gets the stream from its first byte.
  EXPECT_EQ(PQgetline(conn.get(), line, sizeof line), -1);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "PQgetline: not doing text COPY OUT\n");
  std::string data = DrainCopyOut();
  // The signature ends in a zero byte, so the count of 11 is given explicitly; a plain string
  // comparison would stop before it.
  EXPECT_EQ(data.compare(0, 11, "PGCOPY\n\377\r\n\0", 11), 0);

  ResultPtr in = CopyIn("copy bdst from stdin (format binary)", data, 4096);
  ASSERT_EQ(PQresultStatus(in.get()), PGRES_COMMAND_OK) << PQresultErrorMessage(in.get());
  EXPECT_STREQ(PQcmdTuples(in.get()), "2001");
  EXPECT_EQ(CopyOut("copy bdst to stdout (format binary)"), data);
}

TEST_F(WireCopyServer, FastPathCalls) {
  // The function is looked up by name, so no number has to be fixed in the test.
  Oid int4pl = static_cast<Oid>(std::stoul(Value("select 'int4pl'::regproc::oid")));
  pg_fn_arg args[2] = {IntArg(40), IntArg(-2147483646)};
  int out = 0, outLen = 0;
  ResultPtr r(PQfn(conn.get(), static_cast<int>(int4pl), &out, &outLen, 1, args, 2));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQerrorMessage(conn.get());
  EXPECT_EQ(outLen, 4);
  // 40 + -2147483646 = -2147483606. A large negative value uses all four bytes and the sign.
  EXPECT_EQ(out, -2147483606);

  // Bytes in, bytes out.
  Oid textcat = static_cast<Oid>(std::stoul(Value("select 'textcat'::regproc::oid")));
  std::string a = "fast", b = "-path";
  pg_fn_arg targs[2];
  targs[0].length = static_cast<int>(a.size());
  targs[0].isInteger = 0;
  // The argument type wants an int pointer even for plain bytes. It points into a and b, which
  // therefore have to outlive the calls.
  targs[0].value.ptr = reinterpret_cast<int*>(&a[0]);
  targs[1].length = static_cast<int>(b.size());
  targs[1].isInteger = 0;
  targs[1].value.ptr = reinterpret_cast<int*>(&b[0]);
  // PQfn isn't told how large the result buffer is, so it must be big enough beforehand: 64 bytes
  // here for the 9 of "fast-path". The result has no terminator, so outLen gives its end.
  int text[16] = {0};
  ResultPtr t(PQfn(conn.get(), static_cast<int>(textcat), text, &outLen, 0, targs, 2));
  ASSERT_EQ(PQresultStatus(t.get()), PGRES_COMMAND_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(outLen)), "fast-path");

  // A null argument to a strict function: a null result.
  targs[1].length = -1;
  ResultPtr nul(PQfn(conn.get(), static_cast<int>(textcat), text, &outLen, 0, targs, 2));
  ASSERT_EQ(PQresultStatus(nul.get()), PGRES_COMMAND_OK);
  EXPECT_EQ(outLen, -1);

  // An overflow is the server's error; the connection stays usable.
  args[1].value.integer = 2147483647;
  // 40 + 2147483647 doesn't fit in four bytes. The server answers with 22003, numeric value out of
  // range.
  ResultPtr err(PQfn(conn.get(), static_cast<int>(int4pl), &out, &outLen, 1, args, 2));
  EXPECT_EQ(PQresultStatus(err.get()), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorField(err.get(), PG_DIAG_SQLSTATE), "22003");
  EXPECT_EQ(Value("select 'still here'"), "still here");

  // The result is deliberately not collected, so the connection is busy and PQfn must refuse
  // before sending anything. The loop at the end then reads the pending result.
  ASSERT_EQ(PQsendQuery(conn.get(), "select 1"), 1);
  EXPECT_EQ(PQfn(conn.get(), static_cast<int>(int4pl), &out, &outLen, 1, args, 2), nullptr);
  EXPECT_STREQ(PQerrorMessage(conn.get()), "connection in wrong state\n");
  while (pg_result* rest = PQgetResult(conn.get())) PQclear(rest);
}

// Strings that break careless quoting: quotes, backslashes before a quote or at the very end,
// comment and dollar signs, line breaks, multi-byte UTF-8 and the empty string. They are measured
// with strlen, so an entry can't contain a zero byte.
const char* const kHostile[] = {"plain",
                                "it's",
                                "''",
                                "\\",
                                "\\'",
                                "trailing\\",
                                "'; drop table victims; --",
                                "\\'; select 'injected'; --",
                                "E'\\x41'",
                                "$$dollar$$ $q$",
                                "tab\there\nnewline\r",
                                "\xC3\xBC'\xC3\x9F\\\xE2\x82\xAC",
                                "\"double\" \"\"",
                                "%_*? []",
                                "\\\\\\''\\",
                                ""};

TEST_F(WireCopyServer, HostileStringsComeBackIdentical) {
  ExecOk("set escape_string_warning = off");
  // With "on" a backslash in a plain literal is an ordinary character; with "off" it escapes the
  // next one and must be doubled. The string \' becomes \'' in the first case and \\'' in the
  // second.
  for (const char* setting : {"on", "off"}) {
    ExecOk(std::string("set standard_conforming_strings = ") + setting);
    // The escaping functions follow the value that the server reported to the client, so the test
    // first makes sure the report has arrived.
    ASSERT_STREQ(PQparameterStatus(conn.get(), "standard_conforming_strings"), setting);
    for (const char* s : kHostile) {
      size_t len = strlen(s);
      // In the worst case every byte is doubled, and a terminator follows. The returned length
      // excludes the terminator, so the resize below cuts off the unused part.
      std::string esc(2 * len + 1, '\0');
      int error = -1;
      esc.resize(PQescapeStringConn(conn.get(), &esc[0], s, len, &error));
      EXPECT_EQ(error, 0);
      EXPECT_EQ(Value("select '" + esc + "'::text"), s) << setting << ": " << esc;

      std::string plain(2 * len + 1, '\0');
      // This form takes no connection. It has to rely on the setting the library last saw, which
      // is why it must match the connection form in both passes.
      plain.resize(PQescapeString(&plain[0], s, len));
      EXPECT_EQ(plain, esc) << setting;

      char* lit = PQescapeLiteral(conn.get(), s, len);
      ASSERT_NE(lit, nullptr);
      // The literal brings its own quotes, so none are added around it.
      EXPECT_EQ(Value(std::string("select ") + lit + "::text"), s) << setting << ": " << lit;
      PQfreemem(lit);

      if (len == 0) continue;  // an empty identifier is no identifier
      char* ident = PQescapeIdentifier(conn.get(), s, len);
      ASSERT_NE(ident, nullptr);
      ResultPtr r = Exec(std::string("select 1 as ") + ident);
      ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << ident << ": " << PQresultErrorMessage(r.get());
      // The name comes back whole because these strings are well below the server's limit of 63
      // bytes for a name.
      EXPECT_STREQ(PQfname(r.get(), 0), s) << setting;
      PQfreemem(ident);
    }
  }
}

TEST_F(WireCopyServer, ByteaRoundTrips) {
  ExecOk("set escape_string_warning = off");
  std::string all;
  // Every byte value once, zero included, so lengths must be passed along from here on. The five
  // characters added below make 261 bytes.
  for (int i = 0; i < 256; i++) all += static_cast<char>(i);
  all += "''\\\\x";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(all.data());
  for (const char* setting : {"on", "off"}) {
    ExecOk(std::string("set standard_conforming_strings = ") + setting);
    // The connection form (hex for this server) and the process-wide escape form.
    for (bool hexForm : {true, false}) {
      size_t len = 0;
      unsigned char* esc = hexForm ? PQescapeByteaConn(conn.get(), bytes, all.size(), &len)
                                   : PQescapeBytea(bytes, all.size(), &len);
      ASSERT_NE(esc, nullptr);
      std::string lit(reinterpret_cast<char*>(esc));
      // The reported length counts the terminator. The escaped text has no zero byte of its own,
      // so lit ends exactly there.
      EXPECT_EQ(len, lit.size() + 1);
      PQfreemem(esc);
      if (hexForm) {
        // With the setting off, the literal parser removes one backslash, so two must be sent for
        // bytea to see "\x".
        std::string prefix = std::string(setting) == "on" ? "\\x" : "\\\\x";
        EXPECT_EQ(lit.compare(0, prefix.size(), prefix), 0) << lit.substr(0, 4);
      }
      std::string sql = "select '" + lit + "'::bytea";
      std::string text = Value(sql);
      size_t outLen = 0;
      unsigned char* back = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.c_str()), &outLen);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(back), outLen), all) << setting << hexForm;
      PQfreemem(back);
      // The server's escape output decodes the same.
      ExecOk("set bytea_output = escape");
      std::string escText = Value(sql);
      // Back to hex, so that the next pass again reads hex text first.
      ExecOk("set bytea_output = hex");
      back = PQunescapeBytea(reinterpret_cast<const unsigned char*>(escText.c_str()), &outLen);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(back), outLen), all);
      PQfreemem(back);
      // Binary results carry the raw bytes.
      ResultPtr bin(PQexecParams(conn.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
      ASSERT_EQ(PQresultStatus(bin.get()), PGRES_TUPLES_OK);
      EXPECT_EQ(std::string(PQgetvalue(bin.get(), 0, 0), PQgetlength(bin.get(), 0, 0)), all);
    }
  }
}

TEST_F(WireCopyServer, ProtocolThreeNeverFallsBack) {
  EXPECT_EQ(PQprotocolVersion(conn.get()), 3);
  ConnPtr bad(PQconnectdb(SharedPgServer().ConnInfo("trust_user", "sslmode=disable dbname=no_such_db").c_str()));
  ASSERT_EQ(PQstatus(bad.get()), CONN_BAD);
  std::string msg = PQerrorMessage(bad.get());
  EXPECT_NE(msg.find("database \"no_such_db\" does not exist"), std::string::npos) << msg;
  // A second attempt with protocol 2.0 after the refusal would be likely to leave words about the
  // protocol in the message. The server's own reason must stand alone.
  EXPECT_EQ(msg.find("protocol"), std::string::npos) << msg;
}

}  // namespace
