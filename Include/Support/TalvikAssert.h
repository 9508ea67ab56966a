// The assertion macros of the object-oriented code (TALVIK_ASSERT, TALVIK_ABORT,
// TALVIK_INVALID_ENUM); they live beside the fatal stop.
#pragma once

#include <cstdint>

#include "TalvikAbort.h"

// Limits under the names the assertion texts give them.
#define TALVIK_UINT16_MAX UINT16_MAX
