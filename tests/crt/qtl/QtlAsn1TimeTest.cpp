// ASN.1 GeneralizedTime text to nanoseconds, checked against Python's
// datetime under three time zones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "QtlTestSupport.h"
#include "utils/qtl_asn1_time.h"

namespace {

// Factor from the tables' whole seconds to the converter's nanosecond ticks; unsigned 64-bit, so
// products with uint64_t seconds stay in 64 bits.
const uint64_t kNs = 1000000000ULL;
const uint64_t k2020 = 1577836800ULL;  // 2020-01-01T00:00:00Z

// Passes the length explicitly, so no terminator is relied on. It returns only success or failure;
// callers that care about the reason read qtl_errno afterwards, before another qtl call can change
// it.
bool Convert(const std::string& text, uint64_t* out) {
  return !qtl_failed(qtl_asn1_time_to_nano_since_epoch_ticks(text.data(), static_cast<uint32_t>(text.size()), out));
}

// Sets the process-wide TZ for one scope and puts the old state back, including the case where TZ
// was not set at all. Since the environment is shared, nothing else may read or change the zone
// meanwhile.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // Copied right away, because the later setenv may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // The C library keeps its own parsed zone, so a changed TZ is only sure to reach the local
    // time functions after tzset.
    tzset();
  }
  ~ScopedTz() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(QtlAsn1Time, EdgeTable) {
  // Needed for the row without a zone: it is read as local time and equals k2020 only under UTC.
  ScopedTz utc("UTC");
  // An offset is subtracted to reach UTC: +0530 is 5 * 3600 + 30 * 60 = 19800 seconds, so that row
  // lands 19800 before k2020. Fractions are dropped, and day 00 counts as the day before the
  // first. 1970-01-01 at +0100 would be -3600, which the unsigned result can't hold, hence
  // QTL_ERR_SAFETY rather than a syntax error.
  struct {
    const char* text;
    bool ok;
    uint64_t seconds;
    qtl_error error;
  } cases[] = {
      {"20200101000000Z", true, k2020, QTL_ERR_OK},
      {"20200101000000.123Z", true, k2020, QTL_ERR_OK},
      {"20200101000000.1.2Z", true, k2020, QTL_ERR_OK},
      {"20200101000000+0530", true, k2020 - 19800, QTL_ERR_OK},
      {"20200101000000+0100", true, k2020 - 3600, QTL_ERR_OK},
      {"20200101000000-0130", true, k2020 + 5400, QTL_ERR_OK},
      {"20200101000000z", true, k2020, QTL_ERR_OK},
      {"20200101000000Zgarbage", true, k2020, QTL_ERR_OK},
      {"20200100000000Z", true, k2020 - 86400, QTL_ERR_OK},
      {"20200101000000", true, k2020, QTL_ERR_OK},
      {"20200101000000+0060", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200101000000+2400", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20201301000000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200001000000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"18991231235959Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"202001010000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"2020010100", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200101240000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200101006000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200101000060Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"20200101000000X", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"2020a101000000Z", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"", false, 0, QTL_ERR_INVALID_ARGUMENT},
      {"19691231235959Z", false, 0, QTL_ERR_SAFETY},
      {"19700101000000+0100", false, 0, QTL_ERR_SAFETY},
  };
  for (const auto& c : cases) {
    // A marker value: a failed conversion must leave the output as it was.
    uint64_t out = 12345;
    qtl_errno = 0;
    const bool ok = Convert(c.text, &out);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.seconds * kNs) << c.text;
    } else {
      EXPECT_EQ(out, 12345u) << c.text;
      EXPECT_STREQ(qtl_strerror_name(qtl_errno), qtl_strerror_name(c.error)) << c.text;
    }
  }
  // Only the given length is read.
  uint64_t out = 0;
  ASSERT_EQ(qtl_asn1_time_to_nano_since_epoch_ticks("20200101000000Z9999", 15, &out).value, 0);
  EXPECT_EQ(out, k2020 * kNs);
  // Ten bytes leave just 2020010100, which is too short even though the full text would parse.
  EXPECT_QTL_ERROR(qtl_asn1_time_to_nano_since_epoch_ticks("20200101000000Z", 10, &out), QTL_ERR_INVALID_ARGUMENT);
}

// Zoned times are instants whatever the process's zone; zoneless ones are
// local times. Python's datetime gives the expected values. 20230326023000Z
// has the digits of the hour Europe/Berlin skips that day: converted as local
// time and corrected by the process's offset it would come out an hour off.
TEST(QtlAsn1Time, AgreesWithPythonAcrossZones) {
  // Without the oracle there is nothing to compare with.
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const char* texts[] = {"20200101000000Z",     "20210404013000+0000", "20210404023000+1030", "20211003020000-0200",
                         "20230326023000Z",     "20231029023000+0100", "20200101000000",      "20210404033000",
                         "20210404023000",      "20230326033000",      "20230701120000",      "20231231235959.5"};
  // Lord Howe moves its clocks by half an hour, so code that assumes a one-hour daylight saving
  // step gives wrong results there.
  for (const char* tz : {"UTC", "Europe/Berlin", "Australia/Lord_Howe"}) {
    // The script keeps the first 14 digits and strips any fraction. A Z or a numeric offset makes
    // the datetime aware; otherwise it stays naive and timestamp() reads it in the TZ of the
    // command. It must contain no double quote, as the shell command wraps it in them.
    std::string script =
        "import datetime,sys\n"
        "for t in sys.argv[1:]:\n"
        "  base=t[:14]; rest=t[14:].lstrip('.0123456789')\n"
        "  d=datetime.datetime.strptime(base,'%Y%m%d%H%M%S')\n"
        "  if rest in ('Z','z'): d=d.replace(tzinfo=datetime.timezone.utc)\n"
        "  elif rest: d=datetime.datetime.strptime(base+rest,'%Y%m%d%H%M%S%z')\n"
        "  print(int(d.timestamp()))\n";
    std::string cmd = std::string("TZ=") + tz + " /usr/bin/python3 -c \"" + script + "\"";
    for (const char* t : texts) cmd += std::string(" ") + t;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    ScopedTz scoped(tz);
    for (const char* t : texts) {
      long long expected = -1;
      // Python prints one line per argument in order, so walking texts again pairs each line with
      // its text.
      ASSERT_EQ(fscanf(p, "%lld", &expected), 1) << tz;
      uint64_t out = 0;
      ASSERT_TRUE(Convert(t, &out)) << tz << " " << t;
      EXPECT_EQ(out, static_cast<uint64_t>(expected) * kNs) << tz << " " << t;
    }
    EXPECT_EQ(pclose(p), 0);
  }
}

}  // namespace
