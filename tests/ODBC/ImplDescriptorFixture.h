// A statement stand-in for the implementation descriptors (its lock,
// diagnostics, SQL_ATTR_USE_BOOKMARKS and connection), and small doubles of
// the data store's result columns.
#pragma once

#include <memory>
#include <vector>

#include "Attributes.h"
#include "DescFieldType.h"
#include "DescriptorFixture.h"
#include "IColumn.h"
#include "IColumns.h"
#include "ICollation.h"
#include "IHasher.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace odbctest {

using Talvik::Support::SqlTypeMetadata;
using Talvik::Support::talvik_wstring;

// Holds a single attribute, the bookmark setting, which an ImplOwner changes through SetBookmarks
// and reads back through GetAttribute.
class StmtAttributes : public Talvik::ODBC::Attributes {
public:
    explicit StmtAttributes(Talvik::Support::IWarningListener* in_listener) : Attributes(in_listener) {}
    void AttributeChanged(int32_t, void*, int32_t) override {}
    void GetAttribute(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER, SQLINTEGER*) override
    {
        // ASSERT_EQ records a fatal failure and returns from this void function, so for another
        // attribute out_value stays unwritten and the caller carries on.
        ASSERT_EQ(SQL_ATTR_USE_BOOKMARKS, in_attribute);
        *static_cast<SQLULEN*>(out_value) = m_bookmarks;
    }
    void SetAttribute(int32_t, SQLPOINTER in_value, SQLINTEGER) override
    {
        // The number travels in the pointer itself, as SetBookmarks packs it, so in_value must
        // never be dereferenced. SQL_UB_OFF, which is 0, arrives as a null pointer and is a valid
        // setting.
        m_bookmarks = reinterpret_cast<SQLULEN>(in_value);
    }

private:
    SQLULEN m_bookmarks = SQL_UB_OFF;
};

// Has a lock, diagnostics and attributes of its own but only refers to the connection, which must
// outlive it.
class ImplOwner : public Talvik::ODBC::IDescriptorOwner {
public:
    explicit ImplOwner(Connection& io_connection)
        : m_connection(io_connection),
          m_diagManager(io_connection.GetDiagManager().GetMessageSource()),
          m_attributes(&m_diagManager)
    {
        // The manager takes just the message source from the connection's one, so the ODBC version
        // is set here separately.
        m_diagManager.SetODBCVersion(SQL_OV_ODBC3);
    }
    Talvik::Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    Talvik::ODBC::Attributes* GetAttributes() override { return &m_attributes; }
    DiagManager& GetDiagManager() override { return m_diagManager; }
    Connection* GetParentConnection() override { return &m_connection; }
    // The owner keeps no record of descriptors, so dropping one frees nothing and its lifetime
    // stays with the code that made it.
    void DropDescriptor(Descriptor*) override {}

    void SetBookmarks(SQLULEN in_value)
    {
        m_attributes.SetAttribute(SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(in_value), 0);
    }

private:
    Connection& m_connection;
    Talvik::Support::CriticalSection m_criticalSection;
    DiagManager m_diagManager;
    // Must stay declared after m_diagManager, whose address it receives as its warning listener:
    // members are built in declaration order and destroyed in reverse, so the listener exists for
    // the whole life of the attributes.
    StmtAttributes m_attributes;
};

// One column: its metadata comes from the connection's factory for a SQL
// type; every other answer is a plain field the test sets.
class FakeColumn : public Talvik::DSI::IColumn {
public:
    FakeColumn(Connection& io_connection, int16_t in_sqlType, uint32_t in_size)
        : FakeColumn(*io_connection.GetDSIConnection(), in_sqlType, in_size)
    {
    }
    FakeColumn(Talvik::DSI::IConnection& io_connection, int16_t in_sqlType, uint32_t in_size)
        : m_metadata(io_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
              in_sqlType, false, Talvik::Support::TDW_BUFFER_OWNED)),
          m_size(in_size)
    {
        // Only character and binary types carry the size in their metadata. An SQL_VARCHAR column
        // made with 20 reports 20 both there and from GetColumnSize, while an SQL_INTEGER column
        // made with 10 reports 10 from GetColumnSize alone and keeps the factory's metadata.
        if (m_metadata->IsAnyCharacterType() || m_metadata->IsBinaryType())
            m_metadata->SetLengthOrIntervalPrecision(in_size);
    }

    uint32_t GetColumnSize() const override { return m_size; }
    Talvik::DSI::DSISearchable GetSearchable() const override { return searchable; }
    void GetLabel(talvik_wstring& out_label) const override { out_label = label; }
    void GetName(talvik_wstring& out_name) const override { out_name = name; }
    void GetTableName(talvik_wstring& out_name) const override { out_name = table; }
    void GetCatalogName(talvik_wstring& out_name) const override { out_name = talvik_wstring("cat"); }
    void GetSchemaName(talvik_wstring& out_name) const override { out_name = talvik_wstring("public"); }
    // The column keeps ownership; the pointer is good only while the column lives.
    SqlTypeMetadata* GetMetadata() const override { return m_metadata.get(); }
    Talvik::DSI::DSIColumnMetadata* GetColumnMetadata() const override { return nullptr; }
    Talvik::DSI::DSIUpdatable GetUpdatable() const override { return updatable; }
    void LogColumn(Talvik::Support::ILogger*) const override {}
    bool IsAutoUnique() const override { return autoUnique; }
    bool IsCaseSensitive() const override { return caseSensitive; }
    Talvik::DSI::DSINullable IsNullable() const override { return nullable; }
    bool IsUnnamed() const override { return unnamed; }
    bool IsSortable() const override { return true; }
    Talvik::DSI::DSICollatingCoercibility GetCollatingCoercibility() const override
    {
        return Talvik::DSI::DSICollatingCoercibility();
    }
    Talvik::Support::SharedPtr<Talvik::DSI::ICollation> GetCollation() const override
    {
        return Talvik::Support::SharedPtr<Talvik::DSI::ICollation>();
    }
    Talvik::Support::AutoPtr<Talvik::DSI::IHasher> CreateHasher(unsigned int) const override
    {
        return Talvik::Support::AutoPtr<Talvik::DSI::IHasher>();
    }

    // The getters read these fields on each call, so a test may change them after Add, through the
    // reference it returns.
    talvik_wstring name{"col"};
    talvik_wstring label{"Col"};
    talvik_wstring table{"t"};
    // Independent of name: setting it leaves GetName answering "col" until the test changes that
    // too.
    bool unnamed = false;
    bool autoUnique = false;
    bool caseSensitive = false;
    Talvik::DSI::DSINullable nullable = Talvik::DSI::DSI_NULLABLE;
    Talvik::DSI::DSIUpdatable updatable = Talvik::DSI::DSI_READWRITE_UNKNOWN;
    Talvik::DSI::DSISearchable searchable = Talvik::DSI::DSI_SEARCHABLE;

private:
    std::unique_ptr<SqlTypeMetadata> m_metadata;
    uint32_t m_size;
};

// Owns its columns and numbers them from 0 in the order they were added.
class FakeColumns : public Talvik::DSI::IColumns {
public:
    FakeColumn& Add(Connection& io_connection, int16_t in_sqlType, uint32_t in_size)
    {
        return Add(*io_connection.GetDSIConnection(), in_sqlType, in_size);
    }
    FakeColumn& Add(Talvik::DSI::IConnection& io_connection, int16_t in_sqlType, uint32_t in_size)
    {
        // Each column sits in its own heap object, so references returned earlier stay valid when
        // the vector grows.
        m_columns.emplace_back(new FakeColumn(io_connection, in_sqlType, in_size));
        return *m_columns.back();
    }
    Talvik::DSI::IColumn* GetColumn(uint16_t in_index) const override
    {
        // An index at or past the count throws std::out_of_range instead of giving null.
        return m_columns.at(in_index).get();
    }
    uint16_t GetColumnCount() const override { return static_cast<uint16_t>(m_columns.size()); }
    void LogColumns(Talvik::Support::ILogger*) const override {}

private:
    std::vector<std::unique_ptr<FakeColumn>> m_columns;
};

// Wide text in the driver manager's encoding (UTF-16 in these tests).
inline std::vector<SQLWCHAR> WText(const char* in_text)
{
    std::vector<SQLWCHAR> text;
    // Widens one char at a time without decoding, so the input should be plain ASCII.
    for (const char* c = in_text; *c; ++c)
        text.push_back(static_cast<SQLWCHAR>(*c));
    // The terminator is part of the vector: "Col" gives four elements, so the text length is
    // size() minus one.
    text.push_back(0);
    return text;
}

// Reverses WText for ASCII and needs a terminated, non-null input. Higher units keep just their
// low byte: 0x0141 comes out as 0x41, "A".
inline std::string NarrowText(const SQLWCHAR* in_text)
{
    std::string text;
    for (; *in_text; ++in_text)
        text.push_back(static_cast<char>(*in_text));
    return text;
}

}  // namespace odbctest
