// Row forms: packing and unpacking of row images.
#include "rowform.h"

#include <cstdlib>
#include <cstring>

#include "tool.h"

namespace {

uint32_t RoundUp(uint32_t in_value, uint32_t in_align)
{
    return (in_value + in_align - 1) & ~(in_align - 1);
}

uint32_t Position(const rowform* in_form, uint32_t in_col)
{
    return in_form->_positions ? in_form->_positions[in_col] : in_col;
}

uint32_t Column(const rowform* in_form, uint32_t in_pos)
{
    return in_form->_ordered ? in_form->_ordered[in_pos] : in_pos;
}

bool IsWide(const void* in_data) { return (*(const unsigned char*)in_data & 1) != 0; }

uint32_t EntryWidth(const void* in_data) { return IsWide(in_data) ? 4 : 1; }

uint32_t ValuesStart(const rowform* in_form, uint32_t in_width)
{
    return RoundUp(in_form->_offends_at + in_form->_ncols * in_width, in_form->_align);
}

uint32_t Entry(const rowform* in_form, const void* in_data, uint32_t in_pos)
{
    const unsigned char* table = (const unsigned char*)in_data + in_form->_offends_at;
    if (!IsWide(in_data))
        return table[in_pos];
    uint32_t value;
    memcpy(&value, table + 4 * in_pos, 4);
    return value;
}

bool IsNull(const void* in_data, uint32_t in_col)
{
    return (((const unsigned char*)in_data)[1 + in_col / 8] >> (in_col % 8)) & 1;
}

}  // namespace

rowform* rowform_create(unsigned int in_ncols, const unsigned char* in_aligns)
{
    rowform* form = (rowform*)calloc(1, sizeof(rowform));
    form->_ncols = in_ncols;
    form->_offends_at = RoundUp((in_ncols + 7) / 8 + 1, 4);
    unsigned int bits = 1;
    if (in_aligns) {
        for (unsigned int c = 0; c < in_ncols; ++c) {
            TOOL_ASSERT(in_aligns[c] == 1 || in_aligns[c] == 2 || in_aligns[c] == 4 || in_aligns[c] == 8);
            bits |= in_aligns[c];
        }
    }
    bits &= 0xF;
    form->_align = 8;
    while (!(bits & form->_align))
        form->_align >>= 1;
    if (form->_align > 1) {
        // Counting sort by alignment, largest first, stable in column order.
        uint32_t next[9] = {0};
        uint32_t count[9] = {0};
        for (unsigned int c = 0; c < in_ncols; ++c)
            ++count[in_aligns[c]];
        uint32_t start = 0;
        for (int a = 8; a >= 1; --a) {
            next[a] = start;
            start += count[a];
        }
        form->_ordered = (uint32_t*)malloc(sizeof(uint32_t) * (in_ncols ? in_ncols : 1));
        form->_positions = (uint32_t*)malloc(sizeof(uint32_t) * (in_ncols ? in_ncols : 1));
        for (unsigned int c = 0; c < in_ncols; ++c) {
            const uint32_t p = next[in_aligns[c]]++;
            form->_ordered[p] = c;
            form->_positions[c] = p;
        }
    }
    return form;
}

void rowform_destroy(rowform* io_form)
{
    if (!io_form)
        return;
    free(io_form->_ordered);
    free(io_form->_positions);
    free(io_form);
}

uint32_t rowform_cols(const rowform* in_form) { return in_form->_ncols; }

uint32_t rowform_aligned(const rowform* in_form) { return in_form->_align; }

uint32_t rowform_size(const rowform* in_form, const val_s* in_valv)
{
    uint32_t sum = 0;
    for (uint32_t c = 0; c < in_form->_ncols; ++c)
        if (in_valv[c].leng > 0)
            sum += (uint32_t)in_valv[c].leng;
    const uint32_t narrow = ValuesStart(in_form, 1) + sum;
    if (narrow <= 255)
        return narrow;
    return ValuesStart(in_form, 4) + sum;
}

uint32_t rowform_put(const rowform* in_form, const val_s* in_valv, const val_s* in_dst)
{
    TOOL_ASSERT_TEXT(in_dst->leng == (int)rowform_size(in_form, in_valv),
                     "dstval->leng == (int)rowform_size(my, valv)");
    unsigned char* image = (unsigned char*)in_dst->addr;
    const uint32_t length = (uint32_t)in_dst->leng;
    memset(image, 0, in_form->_offends_at);
    const uint32_t width = length > 255 ? 4 : 1;
    if (width == 4)
        image[0] = 1;
    const uint32_t tableEnd = in_form->_offends_at + in_form->_ncols * width;
    uint32_t offset = ValuesStart(in_form, width);
    memset(image + tableEnd, 0, offset - tableEnd);
    for (uint32_t p = 0; p < in_form->_ncols; ++p) {
        const uint32_t c = Column(in_form, p);
        const val_s& v = in_valv[c];
        if (v.leng < 0) {
            image[1 + c / 8] |= (unsigned char)(1u << (c % 8));
        } else if (v.leng > 0) {
            TOOL_ASSERT_TEXT((int64_t)offset <= in_dst->leng, "(ssize_t)offset <= dstval->leng");
            bytecopy(image + offset, length - offset, v.addr, (unsigned int)v.leng);
            offset += (uint32_t)v.leng;
        }
        if (width == 1)
            image[in_form->_offends_at + p] = (unsigned char)offset;
        else
            memcpy(image + in_form->_offends_at + 4 * p, &offset, 4);
    }
    return offset;
}

uint32_t rowform_map(const rowform* in_form, val_s* out_valv, const void* in_data)
{
    TOOL_ASSERT_TEXT(((uintptr_t)in_data & (in_form->_align - 1)) == 0,
                     "!__ALIGNED || data == lowerto(my->_align, data)");
    uint32_t start = ValuesStart(in_form, EntryWidth(in_data));
    for (uint32_t p = 0; p < in_form->_ncols; ++p) {
        const uint32_t c = Column(in_form, p);
        if (IsNull(in_data, c)) {
            out_valv[c].leng = -1;
            continue;
        }
        const uint32_t end = Entry(in_form, in_data, p);
        out_valv[c].addr = (const char*)in_data + start;
        out_valv[c].leng = (int32_t)(end - start);
        start = end;
    }
    return start;
}

val_s rowform_val(const rowform* in_form, const void* in_data, uint32_t in_col)
{
    val_s result = {nullptr, -1};
    if (IsNull(in_data, in_col))
        return result;
    const uint32_t p = Position(in_form, in_col);
    const uint32_t end = Entry(in_form, in_data, p);
    const uint32_t start = p > 0 ? Entry(in_form, in_data, p - 1) : ValuesStart(in_form, EntryWidth(in_data));
    result.addr = (const char*)in_data + start;
    result.leng = (int32_t)(end - start);
    return result;
}

uint32_t rowform_leng(const rowform* in_form, const void* in_data, uint32_t in_avail)
{
    if (in_avail && in_avail < in_form->_offends_at + in_form->_ncols)
        return 0;
    const uint32_t width = EntryWidth(in_data);
    if (in_avail && in_avail < in_form->_offends_at + in_form->_ncols * width)
        return 0;
    if (in_form->_ncols == 0)
        return ValuesStart(in_form, width);
    return Entry(in_form, in_data, in_form->_ncols - 1);
}

void rowform_dump(const rowform* in_form, FILE* in_stream)
{
    FILE* out = in_stream ? in_stream : stderr;
    fprintf(out, "ROWFORM %p { ncols=%u align=%u offends_at=%u", (const void*)in_form,
            in_form->_ncols, in_form->_align, in_form->_offends_at);
    if (in_form->_align > 1) {
        fputs(" ordered=[", out);
        for (uint32_t p = 0; p < in_form->_ncols; ++p)
            fprintf(out, "%s%u", p ? " " : "", in_form->_ordered[p]);
        fputs("]", out);
    }
    fputs(" }\n", out);
    fflush(out);
}
