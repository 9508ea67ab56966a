// Writing a cell into a temporary table and reading it back in pieces.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>

#include "ITemporaryTable.h"
#include "RowStorageFixture.h"

namespace {

using rowstorage::Col;
using rowstorage::Holder;

// Reads a cell in pieces down to offset = length; "<NULL>" for NULL.
std::string ReadCell(Talvik::DSI::ITemporaryTable& io_table, uint16_t in_column, const Col& in_type,
                     int32_t in_piece, Holder* in_holder = nullptr)
{
    // Owns a holder only when the caller passes none. A passed holder stays the caller's and is
    // left with the last piece read.
    std::unique_ptr<Holder> own;
    if (!in_holder)
        own.reset(in_holder = new Holder(in_type.sqlType, in_type.size));
    Holder& h = *in_holder;
    // A reused holder may still carry the NULL of an earlier cell, so the flag is cleared before
    // the first call.
    h.data->SetNull(false);
    std::string all;
    int32_t offset = 0;
    for (;;) {
        const bool more = io_table.RetrieveData(in_column, h.data.Get(), offset, in_piece);
        if (h.data->IsNull())
            return "<NULL>";
        all += h.Bytes();
        // Moves on by the bytes that arrived, not by the size asked, so the last short piece still
        // gives the right end offset.
        offset += int32_t(h.data->GetLength());
        if (!more)
            break;
        // While more is to come, a piece must be full: 40 bytes for an in_piece of 100 ends the
        // read. A negative in_piece sets no size to compare with.
        if (in_piece >= 0 && h.data->GetLength() != uint32_t(in_piece))
            return "<short piece>";
    }
    if (in_type.sqlType == SQL_LONGVARCHAR || in_type.sqlType == SQL_LONGVARBINARY) {
        // A reader's last call, at the end of the value, delivers nothing.
        if (io_table.RetrieveData(in_column, h.data.Get(), offset, in_piece) || h.data->GetLength())
            return "<more at the end>";
    }
    return all;
}

void Write(Talvik::DSI::ITemporaryTable& io_table, uint16_t in_column, const Col& in_type,
           const std::string* in_value, Holder* in_holder = nullptr)
{
    std::unique_ptr<Holder> own;
    if (!in_holder)
        own.reset(in_holder = new Holder(in_type.sqlType, in_type.size));
    Holder& h = *in_holder;
    h.data->SetNull(false);
    if (!in_value) {
        h.data->SetNull(true);
    } else if (in_type.sqlType == SQL_INTEGER || in_type.sqlType == SQL_DOUBLE ||
               in_type.sqlType == SQL_BIGINT || in_type.sqlType == SQL_TYPE_DATE) {
        // No length is set for these types, so in_value has to hold exactly the raw bytes of the
        // value, 4 for an INTEGER.
        memcpy(h.data->GetBuffer(), in_value->data(), in_value->size());
    } else {
        // The buffer is fetched only after the length is set, so the copy goes to the buffer that
        // belongs to the new length.
        h.data->SetLength(uint32_t(in_value->size()));
        if (!in_value->empty())
            memcpy(h.data->GetBuffer(), in_value->data(), in_value->size());
    }
    io_table.WriteData(in_column, h.data.Get(), 0);
}

// The INTEGER in column 0 of the current row.
inline int32_t CurrentInt(Talvik::DSI::ITemporaryTable& io_table)
{
    Holder h(SQL_INTEGER);
    io_table.RetrieveData(0, h.data.Get(), 0, -1);
    int32_t n;
    memcpy(&n, h.data->GetBuffer(), 4);
    return n;
}

}  // namespace
