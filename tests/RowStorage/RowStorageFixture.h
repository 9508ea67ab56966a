// Column lists for the row layout and row block tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "AutoPtr.h"
#include "DSIColumnMetadata.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace rowstorage {

using namespace Talvik;

// Turns short column descriptions into the metadata, result set columns and value holders that the
// tests work on. The column builders and Holder draw their metadata from one shared factory.
// MakeColumns runs MakeColumn on each Col in order, while Holder skips the columns and pairs one
// metadata object with the data value made from it.
struct Col {
    int16_t sqlType;
    uint32_t size = 0;
    bool isUnsigned = false;
    Support::EncodingType encoding = Support::ENC_UTF_8;
};

// One factory for the whole program: metadata keeps a pointer to it.
inline Support::SqlTypeMetadataFactory& Factory()
{
    // Declared before the factory, which takes its address; both are built on the first call and
    // last until the program ends.
    static Support::SqlDataTypeUtilities utilities;
    static Support::SqlTypeMetadataFactory factory(&utilities, Support::ENC_UTF_8,
                                                   Support::ENC_UTF_16LE);
    return factory;
}

inline DSI::DSIResultSetColumn* MakeColumn(const Col& in_col, const char* in_name = "c")
{
    Support::SqlTypeMetadata* md =
        Factory().CreateNewSqlTypeMetadata(in_col.sqlType, in_col.isUnsigned, Support::TDW_BUFFER_OWNED);
    // A size of 0 leaves the length or interval precision as the factory set it.
    if (in_col.size)
        md->SetLengthOrIntervalPrecision(in_col.size);
    if (md->IsWideCharacterType())
        md->SetEncoding(in_col.encoding);
    DSI::DSIColumnMetadata* cm = new DSI::DSIColumnMetadata();
    cm->m_columnLength = in_col.size;
    cm->m_name = Support::talvik_wstring(in_name);
    return new DSI::DSIResultSetColumn(md, cm);
}

inline Support::AutoPtr<DSI::DSIResultSetColumns> MakeColumns(const std::vector<Col>& in_cols)
{
    Support::AutoPtr<DSI::DSIResultSetColumns> cols(new DSI::DSIResultSetColumns(true));
    // Names count from zero, so three Cols give c0, c1 and c2.
    for (size_t i = 0; i < in_cols.size(); ++i)
        cols->AddColumn(MakeColumn(in_cols[i], ("c" + std::to_string(i)).c_str()));
    return cols;
}

// A holder of the column's type (owned or attached buffers).
struct Holder {
    // Comes before data so that it is destroyed after it, since data is created from this
    // metadata.
    Support::AutoPtr<Support::SqlTypeMetadata> md;
    Support::AutoPtr<Support::SqlData> data;
    Holder(int16_t in_sqlType, uint32_t in_size = 0,
           Support::TDWBufferOwnership in_own = Support::TDW_BUFFER_OWNED)
    {
        md.Attach(Factory().CreateNewSqlTypeMetadata(in_sqlType, false, in_own));
        if (in_size)
            md->SetLengthOrIntervalPrecision(in_size);
        Support::SqlDataFactory df;
        data = df.CreateNewSqlData(*md);
    }
    // Takes the length from the value, so zero bytes inside the data stay in the string.
    std::string Bytes() const
    {
        return std::string((const char*)data->GetBuffer(), data->GetLength());
    }
};

}  // namespace rowstorage
