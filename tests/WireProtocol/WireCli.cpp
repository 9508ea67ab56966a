// plenth_wire_cli: connects with a conninfo string, runs SQL and prints the results.
//
//   plenth_wire_cli [--single-row] [--extended] CONNINFO SQL...
//
// Each SQL argument is sent as one request (simple query, or with --extended the
// extended protocol without parameters). Rows are printed tab-separated after a header
// line; NULL prints as "\N". Errors go to standard error and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WireClient.h"

namespace {

void PrintHeader(const pg_result* res) {
  for (int i = 0; i < PQnfields(res); i++) printf("%s%s", i ? "\t" : "", PQfname(res, i));
  printf("\n");
}

// Prints one result; *headerDone carries the header state across single-row results.
void PrintResult(pg_result* res, bool* headerDone, bool* failed) {
  ExecStatusType st = PQresultStatus(res);
  switch (st) {
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
      if (!*headerDone) PrintHeader(res);
      *headerDone = true;
      for (int r = 0; r < PQntuples(res); r++) {
        for (int i = 0; i < PQnfields(res); i++) {
          pg_cell c = PQgetCell(res, r, i);
          printf("%s%s", i ? "\t" : "", c.length < 0 ? "\\N" : c.value);
        }
        printf("\n");
      }
      if (st == PGRES_TUPLES_OK) {
        printf("(%s)\n", PQcmdStatus(res));
        *headerDone = false;
      }
      break;
    case PGRES_COMMAND_OK:
      printf("%s\n", PQcmdStatus(res));
      break;
    case PGRES_EMPTY_QUERY:
      printf("(empty query)\n");
      break;
    default:
      fflush(stdout);
      fprintf(stderr, "%s", PQresultErrorMessage(res));
      *failed = true;
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool singleRow = false, extended = false;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
    if (strcmp(argv[i], "--single-row") == 0)
      singleRow = true;
    else if (strcmp(argv[i], "--extended") == 0)
      extended = true;
    else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (argc - i < 1) {
    fprintf(stderr, "usage: %s [--single-row] [--extended] CONNINFO SQL...\n", argv[0]);
    return 2;
  }
  pg_conn* conn = PQconnectdb(argv[i++]);
  if (!conn || PQstatus(conn) != CONN_OK) {
    fprintf(stderr, "%s", conn ? PQerrorMessage(conn) : "out of memory\n");
    PQfinish(conn);
    return 1;
  }
  bool failed = false;
  for (; i < argc; i++) {
    int sent = extended ? PQsendQueryParams(conn, argv[i], 0, nullptr, nullptr, nullptr, nullptr, 0)
                        : PQsendQuery(conn, argv[i]);
    if (!sent) {
      fflush(stdout);
      fprintf(stderr, "%s", PQerrorMessage(conn));
      failed = true;
      break;
    }
    if (singleRow) PQsetSingleRowMode(conn);
    bool headerDone = false;
    while (pg_result* res = PQgetResult(conn)) {
      PrintResult(res, &headerDone, &failed);
      PQclear(res);
    }
  }
  PQfinish(conn);
  return failed ? 1 : 0;
}
