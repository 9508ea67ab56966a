// A German LC_NUMERIC and Turkish LC_CTYPE for the tests that prove the code
// ignores the C library's locale.
#pragma once

#include <string>

namespace plenth_test {

// Selects in_name for in_category (LC_ALL included), generating it from the
// locale source in_input and charset in_charset when the system lacks it;
// in_check (may say always true) confirms it took. False with *why otherwise.
bool SelectLocale(int in_category, const char* in_name, const char* in_input, const char* in_charset,
                  bool (*in_check)(), std::string* why);

// Switches LC_NUMERIC to de_DE.UTF-8 (decimal comma), generating the locale
// with localedef into the scratch folder when the system lacks it. Returns
// false, with the reason in *why, when no German locale can be had.
bool UseGermanNumericLocale(std::string* why);

// Back to the "C" LC_NUMERIC.
void RestoreNumericLocale();

// Switches LC_CTYPE to tr_TR.UTF-8, where toupper and strcasecmp leave "i" and
// "I" as they are, generating the locale as above; false with *why when it
// cannot be had.
bool UseTurkishCType(std::string* why);

// Back to the "C" LC_CTYPE.
void RestoreCType();

}  // namespace plenth_test
