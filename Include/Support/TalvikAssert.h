// The assertion macros of the object-oriented code (TALVIK_ASSERT, TALVIK_ABORT,
// TALVIK_INVALID_ENUM); they live beside the fatal stop.
#pragma once

#include "TalvikAbort.h"
