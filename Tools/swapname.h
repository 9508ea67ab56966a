// Names for temporary swap files.
#pragma once

#include <string>

// "swp-<n>.tmp" with the next number of the process-wide counter (1 first);
// no directory part, numbers never reused.
std::string GetSwapFileName();
