// Result type of internal operations and the check macros every operation of
// the TLS library is written with.
#pragma once

#include <cstdint>

#include "utils/qtl_errors.h"

struct qtl_result {
  int32_t value;  // 0 success, -1 failure
};

#define QTL_RESULT_OK (qtl_result{0})
#define QTL_RESULT_ERROR (qtl_result{-1})

inline bool qtl_result_is_ok(qtl_result r) { return r.value == 0; }
inline bool qtl_result_is_error(qtl_result r) { return r.value == -1; }
inline void qtl_result_ignore(qtl_result) {}

// Failure tests for the three return conventions: int (-1), result, pointer.
inline bool qtl_failed(int r) { return r < 0; }
inline bool qtl_failed(qtl_result r) { return r.value != 0; }
inline bool qtl_failed(const void* p) { return p == nullptr; }

// Raise and return, per convention of the enclosing function.
#define QTL_BAIL(err) do { QTL_RAISE(err); return -1; } while (0)
#define QTL_BAIL_RES(err) do { QTL_RAISE(err); return QTL_RESULT_ERROR; } while (0)
#define QTL_BAIL_PTR(err) do { QTL_RAISE(err); return nullptr; } while (0)

// Check a condition; raise err and return failure when it does not hold.
#define QTL_ENSURE(cond, err) do { if (!(cond)) QTL_BAIL(err); } while (0)
#define QTL_ENSURE_RES(cond, err) do { if (!(cond)) QTL_BAIL_RES(err); } while (0)
#define QTL_ENSURE_PTR(cond, err) do { if (!(cond)) QTL_BAIL_PTR(err); } while (0)
#define QTL_ENSURE_REF(p) QTL_ENSURE((p) != nullptr, QTL_ERR_NULL)
#define QTL_ENSURE_REF_RES(p) QTL_ENSURE_RES((p) != nullptr, QTL_ERR_NULL)
#define QTL_ENSURE_REF_PTR(p) QTL_ENSURE_PTR((p) != nullptr, QTL_ERR_NULL)

// Pass a callee's failure up unchanged (its error is already recorded).
#define QTL_TRY(expr) do { if (qtl_failed(expr)) return -1; } while (0)
#define QTL_TRY_RES(expr) do { if (qtl_failed(expr)) return QTL_RESULT_ERROR; } while (0)
#define QTL_TRY_PTR(expr) do { if (qtl_failed(expr)) return nullptr; } while (0)
