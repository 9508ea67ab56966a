// Results and the protocol 3.0 parser fed from memory: storage, accessors, error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WireTestUtil.h"

using namespace plenth_test;

namespace {

// Builds a row description in which every column is text (type 25) of variable size. The extended
// form adds schema, table, column and catalog names and a flag word to each column; the parser
// expects these only when the connection's server_protocol_version calls for them.
std::string RowDesc(const std::vector<std::string>& names, bool extended, int flags = 0) {
  std::string b = I16(static_cast<int>(names.size()));
  for (const std::string& n : names) {
    b += Z(n) + I32(0) + I16(0) + I32(25) + I16(-1) + I32(-1) + I16(0);
    if (extended) b += Z("s") + Z("t") + Z("c") + Z("db") + I16(flags);
  }
  return Msg('T', b);
}
// Builds one data row. A null pointer becomes length -1 with no bytes after it, while "" becomes
// length 0, so {"1", nullptr} gives count 2, length 1, "1", length -1. Lengths come from strlen,
// so values can't contain zero bytes.
std::string DataRow(const std::vector<const char*>& vals) {
  std::string b = I16(static_cast<int>(vals.size()));
  for (const char* v : vals) b += v ? I32(static_cast<int>(strlen(v))) + v : I32(-1);
  return Msg('D', b);
}

TEST(WireParser, RowsCommandAndReady) {
  ConnPtr c = ParserConn();
  Feed(c.get(), RowDesc({"a", "b"}, false) + DataRow({"1", nullptr}) + DataRow({"", "x"}) +
                    Msg('C', Z("SELECT 2")) + Msg('Z', "T"));
  ResultPtr r(PQgetResult(c.get()));
  ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQntuples(r.get()), 2);
  // A null cell has length -1 and an empty one 0, so the length alone tells them apart.
  EXPECT_EQ(PQgetlength(r.get(), 0, 1), -1);
  EXPECT_EQ(PQgetCell(r.get(), 1, 0).length, 0);
  EXPECT_STREQ(PQcmdTuples(r.get()), "2");
  EXPECT_EQ(PQgetResult(c.get()), nullptr);
  // The status byte 'T' of the ready message means inside a transaction block. It is read by the
  // PQgetResult call that returns null.
  EXPECT_EQ(c->xactStatus, PQTRANS_INTRANS);
  // Nothing is left over: every byte fed was consumed.
  EXPECT_EQ(c->inStart, c->inEnd);
}

TEST(WireParser, PartialMessagesWaitForTheRest) {
  ConnPtr c = ParserConn();
  std::string all = RowDesc({"a"}, false) + DataRow({"v"}) + Msg('C', Z("SELECT 1"));
  // Parsing after each single byte stops the input at every possible place. An incomplete message
  // must stay in the buffer untouched, since a parser that consumed part of it would lose its
  // place on the next call.
  for (size_t i = 0; i < all.size(); i++) {
    Feed(c.get(), all.substr(i, 1));
    pqParseInput3(c.get());
  }
  // No ready message was fed, so the finished result stays on the connection, waiting to be
  // collected, and can be inspected there.
  EXPECT_EQ(c->asyncStatus, PGASYNC_READY);
  ASSERT_NE(c->result, nullptr);
  EXPECT_EQ(c->result->rowCount, 1);
}

TEST(WireParser, ExtensionLevelSwitchesTheRowDescription) {
  ConnPtr c = ParserConn();
  // The report has to be parsed before the row description, because the level it sets decides
  // whether the additional column fields are read.
  Feed(c.get(), Msg('S', Z("server_protocol_version") + Z("2")));
  pqParseInput3(c.get());
  EXPECT_STREQ(c->server_protocol_version, "2");
  // The flag word 0x0110 has its lowest bit clear, and the column reports as nullable. The
  // single-row test below sets that bit and gets the opposite answer.
  Feed(c.get(), RowDesc({"a"}, true, 0x0110) + Msg('C', Z("SELECT 0")));
  pqParseInput3(c.get());
  ASSERT_NE(c->result, nullptr);
  EXPECT_STREQ(PQftablename(c->result, 0), "t");
  EXPECT_EQ(PQfnullable(c->result, 0), 1);
  EXPECT_EQ(PQfincrementable(c->result, 0), 1);
  EXPECT_EQ(PQfreadonly(c->result, 0), 1);
  EXPECT_EQ(PQfsearchable(c->result, 0), 0);
}

TEST(WireParser, ProtocolErrorsBecomeResults) {
  // The inputs break different rules: a row without a description, bytes left after a complete
  // body, an unknown type, a value count that differs from the column count, and a value that
  // announces 10 bytes but has 3.
  struct Case {
    std::string input;
    const char* message;
  } cases[] = {
      {DataRow({"x"}), "server sent data (\"D\" message) without prior row description (\"T\" message)\n"},
      {Msg('C', Z("SELECT") + "junk"), "message contents do not agree with length in message type \"C\"\n"},
      {Msg('?', ""), "unexpected response from server; first received character was \"?\"\n"},
      {Msg('t', I16(1) + I32(23) + "xx"), "extraneous data in \"t\" message\n"},
      {RowDesc({"a"}, false) + DataRow({"1", "2"}), "unexpected field count in \"D\" message\n"},
      {RowDesc({"a"}, false) + Msg('D', I16(1) + I32(10) + "abc"), "insufficient data in \"D\" message\n"},
  };
  for (const Case& k : cases) {
    // A new connection for each case keeps the error result and parser state of one input from
    // affecting the next.
    ConnPtr c = ParserConn();
    Feed(c.get(), k.input);
    pqParseInput3(c.get());
    ASSERT_NE(c->result, nullptr) << k.message;
    EXPECT_EQ(c->result->status, PGRES_FATAL_ERROR) << k.message;
    EXPECT_STREQ(c->result->errorMessage, k.message);
    // The error ends the query but not the connection, which stays usable.
    EXPECT_EQ(c->status, CONN_OK);
  }
}

TEST(WireParser, ErrorTextCursorDisplay) {
  ConnPtr c = ParserConn();
  // The LINE text comes from this stored statement; the server sends only a position.
  pqSetLastQuery(c.get(), "select 1 frm t");
  // Each field is a code byte followed by a zero-terminated string, and one more zero byte ends
  // the list. Position 10 is the 'f' of "frm": "select 1 " takes up the first nine characters.
  std::string fields = "S" + Z("ERROR") + "C" + Z("42601") + "M" + Z("syntax error at or near \"frm\"") + "P" +
                       Z("10") + "H" + Z("try FROM") + "W" + Z("ctx");
  Feed(c.get(), Msg('E', fields + std::string(1, '\0')));
  pqParseInput3(c.get());
  ASSERT_NE(c->result, nullptr);
  EXPECT_STREQ(c->result->errorMessage,
               "ERROR:  syntax error at or near \"frm\"\n"
               "LINE 1: select 1 frm t\n"
               "                 ^\n"
               "HINT:  try FROM\n"
               "CONTEXT:  ctx\n");
  EXPECT_STREQ(c->lastSqlstate, "42601");
  // The text is built again from the stored fields, so one result can be shown at several levels
  // of detail. The terse form gives the position as a number in place of the cursor lines. Each
  // text is a separate allocation for the caller to free.
  char* terse = PQresultVerboseErrorMessage(c->result, PQERRORS_TERSE, PQSHOW_CONTEXT_NEVER);
  EXPECT_STREQ(terse, "ERROR:  syntax error at or near \"frm\" at character 10\n");
  free(terse);
  char* verbose = PQresultVerboseErrorMessage(c->result, PQERRORS_VERBOSE, PQSHOW_CONTEXT_NEVER);
  // Searching backwards from index 0 can only match at the start, which makes this a prefix test.
  // The verbose form puts the SQLSTATE after the severity.
  EXPECT_EQ(std::string(verbose).rfind("ERROR:  42601: syntax error", 0), 0u);
  free(verbose);
  ResultPtr ok(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK));
  // Even for a result that is no error the function returns allocated text, so it is freed like
  // the others.
  char* notErr = PQresultVerboseErrorMessage(ok.get(), PQERRORS_DEFAULT, PQSHOW_CONTEXT_NEVER);
  EXPECT_STREQ(notErr, "PGresult is not an error result\n");
  free(notErr);
}

// Positions past the statement show no cursor, also those that wrap a 32-bit long
// (4294967306 is 2^32 + 10, which would otherwise point into the statement).
TEST(WireParser, PositionBeyondTheStatementShowsNoCursor) {
  // The second value is 2^31 + 10, which turns negative in a signed 32-bit integer, and the third
  // does not fit into 64 bits.
  for (const char* pos : {"4294967306", "2147483658", "99999999999999999999"}) {
    ConnPtr c = ParserConn();
    pqSetLastQuery(c.get(), "select 1 frm t");
    Feed(c.get(), Msg('E', "S" + Z("ERROR") + "M" + Z("m") + "P" + Z(pos) + std::string(1, '\0')));
    pqParseInput3(c.get());
    ASSERT_NE(c->result, nullptr) << pos;
    EXPECT_STREQ(c->result->errorMessage, "ERROR:  m\n") << pos;
  }
}

TEST(WireParser, CursorOnALongSecondLineIsCut) {
  ConnPtr c = ParserConn();
  // The second line has 80 + 5 + 80 = 165 characters, too many to show whole, with the error near
  // its middle so that both ends must be cut.
  std::string line2 = std::string(80, 'a') + " bad " + std::string(80, 'b');
  pqSetLastQuery(c.get(), ("select\r\n" + line2).c_str());
  // The CR LF is one line break but two characters, so 6 + 2 + 80 + 1 = 89 characters come before
  // the 'b' that starts "bad", and that letter is position 90.
  Feed(c.get(), Msg('E', "S" + Z("ERROR") + "M" + Z("m") + "P" + Z("90") + std::string(1, '\0')));
  pqParseInput3(c.get());
  ASSERT_NE(c->result, nullptr);
  std::string msg = c->result->errorMessage;
  // Position 90 is on line 2 (a CR LF counts once); both ends are cut to 60 columns.
  EXPECT_NE(msg.find("LINE 2: ..."), std::string::npos) << msg;
  size_t caret = msg.find('^');
  // Finds the newline before the caret's line, so caret - lineStart - 1 is the caret's column. The
  // same column in the LINE text must hold the character the error points at.
  size_t lineStart = msg.rfind('\n', caret);
  ASSERT_NE(caret, std::string::npos);
  std::string shown = msg.substr(msg.find("LINE 2: "), msg.find('\n', msg.find("LINE 2: ")) - msg.find("LINE 2: "));
  EXPECT_EQ(shown.size(), std::string("LINE 2: ...").size() + 60 + 3) << msg;
  EXPECT_EQ(shown[caret - lineStart - 1], 'b') << msg;  // position 90 is the 'b' after " bad "
}

TEST(WireParser, ServerVersionsAndParameterReports) {
  // Before version 10 a number has three parts, so 9.6.1 gives 90601. From 10 on it has two, so
  // 10.1 gives 100001. A suffix such as "devel" counts as a missing part, and text without a
  // number gives 0.
  const struct {
    const char* text;
    int version;
  } cases[] = {{"9.6.1", 90601}, {"10.1", 100001}, {"9.6devel", 90600}, {"10devel", 100000}, {"x", 0}};
  for (const auto& k : cases) {
    ConnPtr c = ParserConn();
    pqSaveParameterStatus(c.get(), "server_version", k.text);
    EXPECT_EQ(c->serverVersion, k.version) << k.text;
  }
  ConnPtr c = ParserConn();
  pqSaveParameterStatus(c.get(), "client_encoding", "LATIN1");
  EXPECT_EQ(c->clientEncoding, PG_LATIN1);
  // The encoding is also kept outside the connection, for calls that have no connection to ask.
  EXPECT_EQ(pqStaticClientEncoding(), PG_LATIN1);
  pqSaveParameterStatus(c.get(), "client_encoding", "bogus");
  // An unknown encoding name falls back to encoding 0 and does not keep the previous one.
  EXPECT_EQ(c->clientEncoding, 0);
  EXPECT_EQ(PQstandardConformingStrings(c.get()), nullptr);
  pqSaveParameterStatus(c.get(), "standard_conforming_strings", "on");
  EXPECT_TRUE(c->stdStrings);
  EXPECT_STREQ(PQstandardConformingStrings(c.get()), "on");
  pqSaveParameterStatus(c.get(), "standard_conforming_strings", "off");
  EXPECT_FALSE(c->stdStrings);
  // The kept value is the entry's, through replacement and other reports.
  pqSaveParameterStatus(c.get(), "TimeZone", "UTC");
  EXPECT_STREQ(PQstandardConformingStrings(c.get()), "off");
  // Compares the pointers, not the texts: both accessors must return the string held by the list
  // entry.
  EXPECT_EQ(PQstandardConformingStrings(c.get()),
            PQparameterStatus(c.get(), "standard_conforming_strings"));
  // An empty value removes the entry, and the shortcut to its text must be cleared with it or it
  // would point at freed memory.
  pqSaveParameterStatus(c.get(), "standard_conforming_strings", "");
  EXPECT_EQ(PQstandardConformingStrings(c.get()), nullptr);
  EXPECT_EQ(PQparameterStatus(c.get(), "standard_conforming_strings"), nullptr);
  pqSaveParameterStatus(c.get(), "standard_conforming_strings", "on");
  // Dropping the server's data frees the whole list, so the kept pointer has to go here as well.
  pqDropServerData(c.get());
  EXPECT_EQ(PQstandardConformingStrings(c.get()), nullptr);
  pqSaveParameterStatus(c.get(), "p", "v");
  ASSERT_NE(c->parameterStatus, nullptr);
  EXPECT_STREQ(c->parameterStatus->value, "v");
  pqSaveParameterStatus(c.get(), "p", "");
  for (pg_param_status* p = c->parameterStatus; p; p = p->next) EXPECT_STRNE(p->name, "p");
}

TEST(WireParser, ReadyForQueryStatusesAndIdleMessages) {
  ConnPtr c = ParserConn();
  NoticeSink sink;
  c->noticeHooks.noticeRec = NoticeSink::Receive;
  c->noticeHooks.noticeRecArg = &sink;
  // The ready message makes the connection idle first, so the two messages after it belong to no
  // query. The status byte 'X' is not a known one and gives the unknown state.
  Feed(c.get(), Msg('Z', "X") + Msg('C', Z("late")) + Msg('E', "S" + Z("FATAL") + "M" + Z("bye") + std::string(1, '\0')));
  pqParseInput3(c.get());
  EXPECT_EQ(c->xactStatus, PQTRANS_UNKNOWN);
  EXPECT_EQ(c->asyncStatus, PGASYNC_IDLE);
  ASSERT_EQ(sink.messages.size(), 2u);
  // 0x43 is the letter 'C', the type of the late command message.
  EXPECT_EQ(sink.messages[0], "message type 0x43 arrived from server while idle\n");
  EXPECT_EQ(sink.messages[1], "FATAL:  bye\n");
  // Errors that arrive while idle go to the notice receiver; storing one as a result would mix it
  // into the next query.
  EXPECT_EQ(c->result, nullptr);
}

TEST(WireParser, SingleRowModeSplitsRows) {
  ConnPtr c = ParserConn();
  // The mode can only be switched on while a query is running and before its first result.
  ASSERT_EQ(PQsetSingleRowMode(c.get()), 1);
  Feed(c.get(), RowDesc({"a"}, false) + DataRow({"1"}) + DataRow({"2"}) + Msg('C', Z("SELECT 2")) + Msg('Z', "I"));
  for (const char* v : {"1", "2"}) {
    ResultPtr r(PQgetResult(c.get()));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_SINGLE_TUPLE);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), v);
  }
  // After the last row comes a result with no rows, which carries the command tag and tells the
  // caller that the query succeeded.
  ResultPtr fin(PQgetResult(c.get()));
  EXPECT_EQ(PQresultStatus(fin.get()), PGRES_TUPLES_OK);
  EXPECT_EQ(PQntuples(fin.get()), 0);
  EXPECT_STREQ(PQcmdStatus(fin.get()), "SELECT 2");
  EXPECT_EQ(PQgetResult(c.get()), nullptr);
}

// Row results of single-row mode are results of their own: kept past the next row, the
// end of the query and the connection, extended by the caller, freed by PQclear.
TEST(WireParser, SingleRowResultsStandAlone) {
  // Far larger than the other values, so the row results must cope with small and large contents
  // alike.
  const std::string big(40000, 'b');
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    ConnPtr c = ParserConn();
    if (extended) {
      // The connection owns this string, so the old one is freed before a heap copy takes its
      // place.
      free(c->server_protocol_version);
      c->server_protocol_version = strdup("1");
    }
    ASSERT_EQ(PQsetSingleRowMode(c.get()), 1);
    Feed(c.get(), RowDesc({"id", "label"}, extended, 0x0001) + DataRow({"1", nullptr}) + DataRow({"", "x"}) +
                      DataRow({"3", big.c_str()}) + Msg('C', Z("SELECT 3")) + Msg('Z', "I"));
    std::vector<ResultPtr> rows;
    for (int i = 0; i < 3; i++) {
      rows.emplace_back(PQgetResult(c.get()));
      ASSERT_EQ(PQresultStatus(rows.back().get()), PGRES_SINGLE_TUPLE);
    }
    ResultPtr fin(PQgetResult(c.get()));
    EXPECT_EQ(PQresultStatus(fin.get()), PGRES_TUPLES_OK);
    EXPECT_EQ(PQgetResult(c.get()), nullptr);
    // The final result and the connection are gone before any row is read, so a row that borrowed
    // names or values from them would now read freed memory.
    fin.reset();
    c.reset();

    const char* want[3][2] = {{"1", nullptr}, {"", "x"}, {"3", big.c_str()}};
    for (int i = 0; i < 3; i++) {
      pg_result* r = rows[i].get();
      EXPECT_EQ(PQntuples(r), 1);
      ASSERT_EQ(PQnfields(r), 2);
      EXPECT_EQ(PQbinaryTuples(r), 0);
      EXPECT_STREQ(PQfname(r, 0), "id");
      EXPECT_STREQ(PQfname(r, 1), "label");
      EXPECT_EQ(PQftype(r, 1), 25u);
      EXPECT_EQ(PQfmod(r, 1), -1);
      // Without the extended fields the names are empty strings, not null pointers, and the column
      // counts as nullable.
      EXPECT_STREQ(PQfschemaname(r, 1), extended ? "s" : "");
      EXPECT_STREQ(PQftablename(r, 1), extended ? "t" : "");
      EXPECT_STREQ(PQfcolumnname(r, 1), extended ? "c" : "");
      EXPECT_STREQ(PQfcatalogname(r, 1), extended ? "db" : "");
      EXPECT_EQ(PQfnullable(r, 1), extended ? 0 : 1);
      EXPECT_EQ(PQfnumber(r, "label"), 1);
      for (int f = 0; f < 2; f++) {
        if (!want[i][f]) {
          EXPECT_EQ(PQgetisnull(r, 0, f), 1);
          // A null cell still yields a readable empty string; only PQgetisnull or the length shows
          // that it is null.
          EXPECT_STREQ(PQgetvalue(r, 0, f), "");
        } else {
          EXPECT_EQ(PQgetlength(r, 0, f), static_cast<int>(strlen(want[i][f])));
          EXPECT_STREQ(PQgetvalue(r, 0, f), want[i][f]);
        }
      }
    }

    // The caller may add to a row result: a second row, a new value, a copy.
    pg_result* r = rows[0].get();
    char v[] = "added";
    ASSERT_EQ(PQsetvalue(r, 0, 1, v, 5), 1);
    // A row number equal to the row count appends a row, and the cells not set in it start as
    // null.
    ASSERT_EQ(PQsetvalue(r, 1, 0, v, 5), 1);
    EXPECT_EQ(PQntuples(r), 2);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "1");
    EXPECT_STREQ(PQgetvalue(r, 0, 1), "added");
    EXPECT_STREQ(PQgetvalue(r, 1, 0), "added");
    EXPECT_EQ(PQgetisnull(r, 1, 1), 1);
    ResultPtr copy(PQcopyResult(rows[2].get(), PG_COPYRES_TUPLES | PG_COPYRES_NOTICEHOOKS));
    // The source rows are freed before the copy is read, which proves that the copy shares no
    // memory with them.
    rows.clear();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(PQfname(copy.get(), 1), "label");
    EXPECT_STREQ(PQftablename(copy.get(), 1), extended ? "t" : "");
    EXPECT_EQ(PQgetlength(copy.get(), 0, 1), static_cast<int>(big.size()));
  }
}

// A row made from a shape is the row result single-row mode would have made: from a row
// result or from a result built with the columns, NULL and empty cells told apart.
TEST(WireResult, RowResultsMadeFromAShape) {
  ConnPtr c = ParserConn();
  free(c->server_protocol_version);
  c->server_protocol_version = strdup("1");
  ASSERT_EQ(PQsetSingleRowMode(c.get()), 1);
  Feed(c.get(), RowDesc({"id", "label"}, true, 0x0001) + DataRow({"1", "one"}) + Msg('C', Z("SELECT 1")) +
                    Msg('Z', "I"));
  ResultPtr row(PQgetResult(c.get()));
  ASSERT_EQ(PQresultStatus(row.get()), PGRES_SINGLE_TUPLE);
  // Takes the closing result and frees it at once.
  ResultPtr(PQgetResult(c.get()));
  // Copies the columns but no rows, which gives the second kind of shape: one built by a call and
  // not by the parser.
  ResultPtr built(PQcopyResult(row.get(), PG_COPYRES_ATTRS | PG_COPYRES_NOTICEHOOKS));
  const std::string big(9000, 'w');
  char empty[] = "", text[] = "two";
  // The first row pairs a null cell (length -1) with an empty one (length 0). Both have the same
  // valid pointer, so only the length can tell them apart. The second row pairs a short text with
  // one of 9000 bytes.
  const pg_cell cells[][2] = {{{-1, empty}, {0, empty}}, {{3, text}, {static_cast<int>(big.size()), const_cast<char*>(big.c_str())}}};
  for (pg_result* shape : {row.get(), built.get()}) {
    for (const auto& values : cells) {
      ResultPtr made(PQmakeRowResult(shape, values));
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(PQresultStatus(made.get()), PGRES_SINGLE_TUPLE);
      EXPECT_EQ(PQntuples(made.get()), 1);
      ASSERT_EQ(PQnfields(made.get()), 2);
      EXPECT_STREQ(PQfname(made.get(), 1), "label");
      EXPECT_STREQ(PQftablename(made.get(), 1), "t");
      EXPECT_EQ(PQftype(made.get(), 1), 25u);
      EXPECT_EQ(PQfnullable(made.get(), 1), PQfnullable(row.get(), 1));
      for (int f = 0; f < 2; f++) {
        EXPECT_EQ(PQgetisnull(made.get(), 0, f), values[f].length < 0 ? 1 : 0);
        EXPECT_EQ(PQgetCell(made.get(), 0, f).length, values[f].length);
        EXPECT_EQ(std::string(PQgetvalue(made.get(), 0, f)), values[f].length < 0 ? "" : values[f].value);
        // Different pointers mean that the caller may change or free its buffers once the row is
        // made.
        EXPECT_NE(PQgetvalue(made.get(), 0, f), values[f].value) << "the texts are copied";
      }
    }
  }
  EXPECT_EQ(PQmakeRowResult(nullptr, cells[0]), nullptr);
  EXPECT_EQ(PQmakeRowResult(row.get(), nullptr), nullptr);
}

TEST(WireResult, CommandTagsAndOids) {
  NoticeSink sink;
  // An INSERT tag holds an OID and then the row count, so "INSERT 17 1" gives OID 17 and 1 row.
  // Where the count is missing or not a number, the answer is an empty string and one notice.
  const struct {
    const char* tag;
    const char* tuples;
    Oid oid;
    const char* oidText;
    size_t notices;
  } cases[] = {{"UPDATE 3", "3", 0, "", 0},       {"CREATE TABLE", "", 0, "", 0}, {"INSERT 0 5", "5", 0, "0", 0},
               {"INSERT 0", "", 0, "0", 1},       {"INSERT 17 1", "1", 17, "17", 0},
               {"SELECT x", "", 0, "", 1},        {"FETCH 12", "12", 0, "", 0},   {"MOVE 2", "2", 0, "", 0},
               {"COPY 9", "9", 0, "", 0}};
  for (const auto& k : cases) {
    ResultPtr r(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK));
    // These results are made without a connection to take hooks from, so the receiver is set on
    // the result itself.
    r->noticeHooks.noticeRec = NoticeSink::Receive;
    r->noticeHooks.noticeRecArg = &sink;
    sink.messages.clear();
    strcpy(r->commandStatus, k.tag);
    EXPECT_STREQ(PQcmdTuples(r.get()), k.tuples) << k.tag;
    // Checked before the OID calls, so the number covers only the notices of PQcmdTuples.
    EXPECT_EQ(sink.messages.size(), k.notices) << k.tag;
    EXPECT_EQ(PQoidValue(r.get()), k.oid) << k.tag;
    EXPECT_STREQ(PQoidStatus(r.get()), k.oidText) << k.tag;
  }
  EXPECT_STREQ(PQresStatus(PGRES_SINGLE_TUPLE), "PGRES_SINGLE_TUPLE");
  EXPECT_STREQ(PQresStatus(static_cast<ExecStatusType>(10)), "invalid ExecStatusType code");
  EXPECT_EQ(PQresultStatus(nullptr), PGRES_FATAL_ERROR);
  EXPECT_STREQ(PQresultErrorMessage(nullptr), "");
  EXPECT_STREQ(PQcmdTuples(nullptr), "");
}

TEST(WireResult, BuildCopyAndFindColumns) {
  ResultPtr r(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
  pg_column_desc cols[3] = {};
  char n0[] = "id", n1[] = "Name", n2[] = "fooBARbaz";
  cols[0].name = n0;
  cols[1].name = n1;
  cols[2].name = n2;
  cols[2].format = 1;
  ASSERT_EQ(PQsetResultAttrs(r.get(), 3, cols), 1);
  EXPECT_EQ(PQsetResultAttrs(r.get(), 3, cols), 0);  // only once
  // One binary column among text columns is not enough: the result counts as binary only if all
  // its columns are.
  EXPECT_EQ(PQbinaryTuples(r.get()), 0);
  EXPECT_STREQ(PQfschemaname(r.get(), 0), "");
  EXPECT_EQ(PQfnumber(r.get(), "id"), 0);
  // Names are matched like SQL identifiers: unquoted letters are folded to lower case and quoted
  // ones are kept. So "ID" finds "id", plain "Name" becomes "name" and finds nothing, and
  // foo"BAR"baz matches fooBARbaz.
  EXPECT_EQ(PQfnumber(r.get(), "ID"), 0);
  EXPECT_EQ(PQfnumber(r.get(), "\"Name\""), 1);
  EXPECT_EQ(PQfnumber(r.get(), "Name"), -1);
  EXPECT_EQ(PQfnumber(r.get(), "foo\"BAR\"baz"), 2);
  EXPECT_EQ(PQfnumber(r.get(), ""), -1);
  EXPECT_EQ(PQfnumber(nullptr, "id"), -1);

  char v[] = "value";
  // Row 0 of an empty result is the next free row, so this call creates it with its other cells
  // null.
  ASSERT_EQ(PQsetvalue(r.get(), 0, 1, v, 5), 1);
  EXPECT_EQ(PQntuples(r.get()), 1);
  EXPECT_EQ(PQgetisnull(r.get(), 0, 0), 1);
  EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "value");
  // Length 0 turns the null cell into an empty, non-null value.
  ASSERT_EQ(PQsetvalue(r.get(), 0, 0, v, 0), 1);
  EXPECT_EQ(PQgetCell(r.get(), 0, 0).length, 0);
  // With one row present, rows 0 and 1 are accepted; row 2 would leave a gap.
  EXPECT_EQ(PQsetvalue(r.get(), 2, 0, v, 5), 0);  // beyond rowCount
  EXPECT_EQ(PQsetvalue(r.get(), 0, 3, v, 5), 0);  // beyond columnCount

  // Many rows, and a value large enough for a block of its own.
  std::string big(5000, 'q');
  for (int i = 1; i < 300; i++) ASSERT_EQ(PQsetvalue(r.get(), i, 2, &big[0], static_cast<int>(big.size())), 1);
  // Asking for the rows brings the columns along, since cells can't exist without them.
  ResultPtr copy(PQcopyResult(r.get(), PG_COPYRES_TUPLES));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(PQntuples(copy.get()), 300);
  EXPECT_EQ(PQgetlength(copy.get(), 299, 2), 5000);
  // The empty value must not turn into a null in the copy.
  EXPECT_EQ(PQgetisnull(copy.get(), 0, 0), 0);
  ResultPtr attrsOnly(PQcopyResult(r.get(), PG_COPYRES_ATTRS));
  EXPECT_EQ(PQntuples(attrsOnly.get()), 0);
  EXPECT_EQ(PQnfields(attrsOnly.get()), 3);
  // A request for zero bytes returns the result's shared empty string, so the pointer is valid but
  // has no room to write to.
  EXPECT_EQ(PQresultAlloc(r.get(), 0), r->nullField);
}

}  // namespace
