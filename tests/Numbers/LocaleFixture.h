// A German LC_NUMERIC for the tests that prove number text ignores the locale.
#pragma once

#include <string>

namespace plenth_test {

// Switches LC_NUMERIC to de_DE.UTF-8 (decimal comma), generating the locale
// with localedef into the scratch folder when the system lacks it. Returns
// false, with the reason in *why, when no German locale can be had.
bool UseGermanNumericLocale(std::string* why);

// Back to the "C" LC_NUMERIC.
void RestoreNumericLocale();

}  // namespace plenth_test
