// Row forms: one row of values packed into one byte image (flags, null bits,
// end offsets, then the values, wider alignments first). No locks, no
// exceptions; broken preconditions stop the process.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Slick/slick.h"

struct rowform {
    uint32_t _ncols;
    uint32_t _align;       // 1, 2, 4 or 8
    uint32_t _offends_at;  // header size: where the end-offset table starts
    uint32_t* _ordered;    // position -> column; null when _align is 1
    uint32_t* _positions;  // column -> position; null when _align is 1
};

// in_aligns: one byte per column (1, 2, 4 or 8), or null for all 1.
rowform* rowform_create(unsigned int in_ncols, const unsigned char* in_aligns);
void rowform_destroy(rowform* io_form);
uint32_t rowform_cols(const rowform* in_form);
uint32_t rowform_aligned(const rowform* in_form);
// Length of the image the values need (values by column number).
uint32_t rowform_size(const rowform* in_form, const val_s* in_valv);
// Packs the values into in_dst (address and exact length); returns the length.
uint32_t rowform_put(const rowform* in_form, const val_s* in_valv, const val_s* in_dst);
// Unpacks an image; returns the row's length.
uint32_t rowform_map(const rowform* in_form, val_s* out_valv, const void* in_data);
val_s rowform_val(const rowform* in_form, const void* in_data, uint32_t in_col);
// The row's length, or 0 when in_avail (0 = unbounded) cannot hold the offsets.
uint32_t rowform_leng(const rowform* in_form, const void* in_data, uint32_t in_avail);
void rowform_dump(const rowform* in_form, FILE* in_stream);

namespace Talvik {
// Owner of one form.
class RowForm {
public:
    explicit RowForm(rowform* in_form) : m_form(in_form) {}
    ~RowForm() { rowform_destroy(m_form); }
    RowForm(const RowForm&) = delete;
    RowForm& operator=(const RowForm&) = delete;
    rowform* Get() const { return m_form; }

private:
    rowform* m_form;
};

namespace Support {
inline void talvik_checked_delete(const rowform* in_form)
{
    rowform_destroy(const_cast<rowform*>(in_form));
}
}  // namespace Support
}  // namespace Talvik
