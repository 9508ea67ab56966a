#include "LocaleFixture.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "TestEnv.h"

namespace plenth_test {

namespace {

bool DecimalCommaActive() {
  const struct lconv* lc = std::localeconv();
  return lc != nullptr && std::strcmp(lc->decimal_point, ",") == 0;
}

}  // namespace

bool UseGermanNumericLocale(std::string* why) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr && DecimalCommaActive()) {
      return true;
    }
  }
  // Generate it: glibc reads LOCPATH on every setlocale call.
  static std::string s_dir;
  if (s_dir.empty()) {
    const std::string dir = MakeTempDir("locale");
    std::string out;
    const int rc = RunCommand("localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' 2>&1", &out);
    if (rc != 0) {
      *why = "localedef de_DE.UTF-8 failed (install the 'locales' package): " + out;
      return false;
    }
    s_dir = dir;
  }
  setenv("LOCPATH", s_dir.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && DecimalCommaActive()) {
    return true;
  }
  *why = "de_DE.UTF-8 could not be selected";
  return false;
}

void RestoreNumericLocale() {
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

}  // namespace plenth_test
