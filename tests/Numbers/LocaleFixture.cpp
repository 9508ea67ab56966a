/*
 * Switches one category of the C library's locale for a test and later puts "C" back. The Use
 * functions go through SelectLocale, which tries the installed locale first and then one built
 * with localedef and found through LOCPATH. The Restore functions also clear LOCPATH. Locale and
 * environment belong to the whole process, so each successful switch needs its restore before
 * other tests run.
 */
#include "LocaleFixture.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>

#include "TestEnv.h"

namespace plenth_test {

namespace {

// Looks at the separator in force, since a successful setlocale alone does not show that the comma
// arrived.
bool DecimalCommaActive() {
  const struct lconv* lc = std::localeconv();
  return lc != nullptr && std::strcmp(lc->decimal_point, ",") == 0;
}

bool Always() { return true; }

}  // namespace

// Selects the locale in_name for in_category, generated from the source
// in_input and charset in_charset with localedef into a scratch folder when the
// system lacks it (glibc reads LOCPATH on every setlocale call).
bool SelectLocale(int in_category, const char* in_name, const char* in_input, const char* in_charset,
                  bool (*in_check)(), std::string* why) {
  if (std::setlocale(in_category, in_name) != nullptr && in_check()) {
    return true;
  }
  // Remembers one scratch folder per locale name, so a built locale is reused. After a failed
  // localedef the entry stays empty and the next call tries again.
  static std::map<std::string, std::string> s_dirs;
  std::string& dir = s_dirs[in_name];
  if (dir.empty()) {
    const std::string made = MakeTempDir("locale");
    std::string out;
    const std::string cmd =
        std::string("localedef -i ") + in_input + " -f " + in_charset + " '" + made + "/" + in_name + "' 2>&1";
    if (RunCommand(cmd, &out) != 0) {
      *why = std::string("localedef ") + in_name + " failed (install the 'locales' package): " + out;
      return false;
    }
    dir = made;
  }
  setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(in_category, in_name) != nullptr && in_check()) {
    return true;
  }
  *why = std::string(in_name) + " could not be selected";
  return false;
}

bool UseGermanNumericLocale(std::string* why) {
  if (std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr && DecimalCommaActive()) {
    return true;
  }
  return SelectLocale(LC_NUMERIC, "de_DE.UTF-8", "de_DE", "UTF-8", DecimalCommaActive, why);
}

void RestoreNumericLocale() {
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}

bool UseTurkishCType(std::string* why) {
  return SelectLocale(LC_CTYPE, "tr_TR.UTF-8", "tr_TR", "UTF-8", Always, why);
}

void RestoreCType() {
  std::setlocale(LC_CTYPE, "C");
  unsetenv("LOCPATH");
}

}  // namespace plenth_test
