// The throw pattern of the system: trace "Throwing: <expression>" and the call
// stack at level 1 (when the trace is on), then throw.
#pragma once

#include "trace.h"

#define TALVIK_THROW(...)                                                                 \
    do {                                                                                  \
        if (talvik_trace_mode.load(std::memory_order_relaxed)) {                          \
            ::talvik_trace(1, __func__, __FILE__, __LINE__, "Throwing: %s", #__VA_ARGS__); \
            ::talvik_tstack(1, __func__, __FILE__, __LINE__);                             \
        }                                                                                 \
        throw __VA_ARGS__;                                                                \
    } while (0)

// The same with the place given, for refusals whose message names a fixed
// file and line: the trace then names the place the message names.
#define TALVIK_THROW_AT(in_file, in_line, ...)                                         \
    do {                                                                               \
        if (talvik_trace_mode.load(std::memory_order_relaxed)) {                       \
            ::talvik_trace(1, __func__, (in_file), (in_line), "Throwing: %s",           \
                           #__VA_ARGS__);                                              \
            ::talvik_tstack(1, __func__, (in_file), (in_line));                        \
        }                                                                              \
        throw __VA_ARGS__;                                                             \
    } while (0)
