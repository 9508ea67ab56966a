// Column descriptions, their metadata and default collation, column lists and
// views over them.
#include <gtest/gtest.h>

#include <sql.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DSIBinaryCollation.h"
#include "DSIColumnMetadata.h"
#include "DSIColumnsView.h"
#include "DSICustomMetadataColumn.h"
#include "DSIException.h"
#include "DSIResultSetColumn.h"
#include "DSIResultSetColumns.h"
#include "FileTestUtil.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DSI;
using Talvik::Support::AutoPtr;
using Talvik::Support::ENC_UTF_16LE;
using Talvik::Support::ENC_UTF_8;
using Talvik::Support::ErrorException;
using Talvik::Support::InvalidArgumentException;
using Talvik::Support::SharedPtr;
using Talvik::Support::SqlDataTypeUtilities;
using Talvik::Support::SqlTypeMetadata;
using Talvik::Support::SqlTypeMetadataFactory;
using Talvik::Support::TDWGuid;
using Talvik::Support::talvik_wstring;

namespace {

// The tests here build column descriptions from a type record and a metadata record, put them into
// lists, and look at the lists directly or through index-mapping views. The fixture makes columns
// that count their own destruction, so the sum in m_deleted shows whether a list, a view or the
// test deleted them. Refused input shows up either as an exception, whose key and parameters are
// compared, or as a stopped process. The default collation is shared by the whole process, so
// tests that swap it must put the original back.
std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

// A collation of another kind.
class OtherCollation : public DSIBinaryCollation {
public:
    // Compares ids, not objects, so two separate instances are equal while the binary collation
    // differs. Matching and hashing are inherited unchanged.
    bool IsEqual(const ICollation& in_other) const override
    {
        return in_other.GetTypeID() == GetTypeID();
    }
    const TDWGuid& GetTypeID() const override
    {
        static const TDWGuid s_id("11111111-2222-3333-4444-555555555555", true);
        return s_id;
    }
    const talvik_wstring& GetCollationName() const override
    {
        // DefaultCollationUnderThreads can reach this from several threads at once. C++
        // initialises a local static exactly once even then, and the returned reference stays
        // valid after the call.
        static const talvik_wstring s_name(L"OTHER");
        return s_name;
    }
};

// Counts destructions, so that the tests can see who deletes a column.
class CountedColumn : public DSIResultSetColumn {
public:
    CountedColumn(SqlTypeMetadata* in_type, DSIColumnMetadata* in_meta, int* io_deleted)
        : DSIResultSetColumn(in_type, in_meta), m_deleted(io_deleted)
    {
    }
    // Writes through a pointer to the test's counter, so the counter has to outlive the column.
    // The fixture member does, for columns destroyed inside a test body.
    ~CountedColumn() override { ++*m_deleted; }

private:
    int* m_deleted;
};

class ColumnTest : public ::testing::Test {
protected:
    SqlDataTypeUtilities m_utilities;
    // The factory gets the address of m_utilities, so that member must stay declared before it:
    // members are constructed in declaration order and destroyed in reverse.
    SqlTypeMetadataFactory m_factory{&m_utilities, ENC_UTF_8, ENC_UTF_16LE};
    // GoogleTest makes a new fixture object for each test, so the count starts at zero every time.
    int m_deleted = 0;

    // Returns a raw pointer that the receiver has to own. The tests hand it straight to a column
    // constructor, which takes it over even when it throws.
    SqlTypeMetadata* Type(int16_t in_sqlType = SQL_INTEGER)
    {
        return m_factory.CreateNewSqlTypeMetadata(in_sqlType, false,
                                                  Talvik::Support::TDW_BUFFER_OWNED);
    }

    DSIColumnMetadata* Meta(const wchar_t* in_name)
    {
        DSIColumnMetadata* m = new DSIColumnMetadata();
        m->m_name = in_name;
        return m;
    }

    // Each column made here adds one to m_deleted when it is destroyed, whoever destroys it.
    IColumn* Column(const wchar_t* in_name)
    {
        return new CountedColumn(Type(), Meta(in_name), &m_deleted);
    }

    static std::string NameOf(const IColumn* in_column)
    {
        talvik_wstring name;
        in_column->GetName(name);
        return U8(name);
    }

    // A list of columns named by the letters of in_names.
    void Fill(DSIResultSetColumns& io_list, const std::wstring& in_names)
    {
        for (wchar_t c : in_names)
            io_list.AddColumn(Column(std::wstring(1, c).c_str()));
    }

    // Joins the names in index order, so with one-letter names a single string checks both content
    // and order.
    static std::string Names(const IColumns& in_list)
    {
        std::string out;
        for (uint16_t i = 0; i < in_list.GetColumnCount(); ++i)
            out += NameOf(in_list.GetColumn(i));
        return out;
    }
};

// The exception of type E that the call throws, as a plain ErrorException.
template <typename E>
ErrorException Caught(const std::function<void()>& in_call)
{
    try {
        in_call();
    } catch (const E& e) {
        // The copy keeps just the ErrorException part, which is enough for the key, parameters,
        // component and state that the tests read. An exception of another type is not caught here
        // and fails the test in GoogleTest.
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    // ADD_FAILURE does not leave the function, so some exception must still be returned. Its text
    // "none" makes the caller's own checks fail too.
    return ErrorException(Talvik::Support::DIAG_GENERAL_ERROR, 0, talvik_wstring(L"none"));
}

std::string KeyAndParams(const ErrorException& in_e)
{
    // Gives the key followed by each parameter after a blank, for example "InvalidColumnNum 2".
    std::string out = U8(in_e.GetMessageKeyOrText());
    for (const talvik_wstring& p : in_e.GetMessageParams())
        out += " " + U8(p);
    return out;
}

}  // namespace

TEST_F(ColumnTest, FreshMetadataDefaultsAndColumnReaders)
{
    DSIColumnMetadata m;
    EXPECT_EQ(m.m_nullable, DSI_NULLABLE_UNKNOWN);
    EXPECT_EQ(m.m_searchable, DSI_SEARCHABLE);
    EXPECT_EQ(m.m_updatable, DSI_READ_ONLY);
    EXPECT_EQ(m.m_collatingCoercibility, DSI_COERCIBILITY_COERCIBLE);
    EXPECT_EQ(m.m_columnLength, 0u);
    EXPECT_TRUE(m.m_unnamed);
    EXPECT_TRUE(m.m_sortable);
    EXPECT_FALSE(m.m_autoUnique);
    EXPECT_FALSE(m.m_caseSensitive);
    // NULL and empty are different states here: the label and the base names start as NULL, while
    // the four names below start empty but not NULL.
    EXPECT_TRUE(m.m_label.IsNull());
    EXPECT_TRUE(m.m_baseColumnName.IsNull());
    EXPECT_TRUE(m.m_baseTableName.IsNull());
    for (const talvik_wstring* s : {&m.m_name, &m.m_tableName, &m.m_schemaName, &m.m_catalogName}) {
        EXPECT_FALSE(s->IsNull());
        EXPECT_EQ(s->GetLength(), 0);
    }
    EXPECT_EQ(U8(m.m_collation->GetCollationName()), "BINARY");
    EXPECT_EQ(m.GetType(), 0);

    DSIColumnMetadata* meta = Meta(L"c");
    meta->m_tableName = L"t";
    meta->m_columnLength = 20;
    meta->m_nullable = DSI_NO_NULLS;
    DSIResultSetColumn column(Type(SQL_VARCHAR), meta);
    // For SQL_VARCHAR the size comes from m_columnLength, here 20.
    EXPECT_EQ(column.GetColumnSize(), 20u);
    EXPECT_EQ(column.IsNullable(), DSI_NO_NULLS);
    // Without a base name the name stands in; an empty (not NULL) one is kept.
    EXPECT_EQ(U8(column.GetBaseName()), "c");
    EXPECT_EQ(U8(column.GetBaseTableName()), "t");
    // The column owns meta but keeps the same object and reads it on each call, so changes through
    // the raw pointer show up in its getters. The pointer is valid only while column lives.
    meta->m_baseColumnName = L"";
    meta->m_baseTableName = L"base";
    EXPECT_FALSE(column.GetBaseName().IsNull());
    EXPECT_EQ(U8(column.GetBaseName()), "");
    EXPECT_EQ(U8(column.GetBaseTableName()), "base");
    EXPECT_EQ(column.GetColumnMetadata(), meta);

    // A fixed-size type answers its own size whatever the length says.
    DSIColumnMetadata* intMeta = Meta(L"i");
    intMeta->m_columnLength = 3;
    DSIResultSetColumn integer(Type(SQL_INTEGER), intMeta);
    // Ten is the ODBC column size of SQL_INTEGER, the number of decimal digits in 2147483647. The
    // length of 3 set above is ignored.
    EXPECT_EQ(integer.GetColumnSize(), 10u);

    DSICustomMetadataColumn custom(Type(), Meta(L"x"), 42);
    EXPECT_EQ(custom.GetCustomMetadataColumnTag(), 42);
}

TEST_F(ColumnTest, ColumnRefusesMissingMetadataAndFreesWhatItTook)
{
    DSIColumnMetadata* noCollation = Meta(L"c");
    noCollation->m_collation.Reset();
    // The constructor owns both records from the moment it is called, so it has to free them
    // itself when it throws. A caller that deleted noCollation afterwards would free it twice.
    ErrorException e = Caught<InvalidArgumentException>(
        [&] { DSIResultSetColumn column(Type(), noCollation); });
    EXPECT_EQ(U8(e.GetMessageKeyOrText()), "InvalidArgument");
    // Stops here if the count is off, since the next line indexes the list. The second parameter
    // is counted but its text is not checked.
    ASSERT_EQ(e.GetMessageParams().size(), 2u);
    EXPECT_EQ(U8(e.GetMessageParams()[0]), "Core/DSIColumn.cpp");
    EXPECT_THROW(DSIResultSetColumn(Type(), nullptr), InvalidArgumentException);
    EXPECT_THROW(DSIResultSetColumn(nullptr, Meta(L"c")), InvalidArgumentException);
    // The sanitizer build reports the records above if they leaked.
}

TEST_F(ColumnTest, HasherComesFromTheColumnsCollation)
{
    DSIResultSetColumn column(Type(SQL_CHAR), Meta(L"c"));
    AutoPtr<IHasher> hasher = column.CreateHasher(1);
    ASSERT_FALSE(hasher.IsNull());
    const unsigned char* text = reinterpret_cast<const unsigned char*>("abc \t ");
    // Seeded with 1 and trimming, as the binary collation's hasher is.
    EXPECT_EQ(hasher->Hash(text, 6), hasher->Hash(text, 3));
    // With no input the seed comes back unchanged, and a null pointer is accepted when the length
    // is 0.
    EXPECT_EQ(hasher->Hash(nullptr, 0), 1u);
}

TEST_F(ColumnTest, LogColumnWritesNameAndType)
{
    filetest::RecordingLogger log;
    DSIResultSetColumns list;
    list.AddColumn(new DSIResultSetColumn(Type(SQL_INTEGER), Meta(L"amount\u00e9")));
    list.LogColumns(&log);
    const std::vector<std::string> trace = log.Of("TRACE");
    // One column writes two TRACE lines, name and then type. The assertion protects the indexing
    // below.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "TRACE Talvik::DSI::DSIColumn::LogColumn: \tName: amount\u00e9");
    EXPECT_EQ(trace[1], "TRACE Talvik::DSI::DSIColumn::LogColumn: \tType: " +
                            U8(list.GetColumn(uint16_t(0))->GetMetadata()->GetTypeName()));
    EXPECT_EQ(log.Of("ENTRANCE").size(), 2u);
}

TEST_F(ColumnTest, LookupsByExactNameAndIndex)
{
    DSIResultSetColumns list;
    Fill(list, L"aB");
    EXPECT_EQ(list.GetColumnIndex(talvik_wstring(L"B")), 1);
    EXPECT_EQ(list.GetColumnIndex(std::string("a")), 0);
    EXPECT_EQ(NameOf(list.GetColumn(std::string("B"))), "B");

    // Names are compared with case, so "b" does not find "B". The exception carries the name that
    // was asked for.
    ErrorException byName =
        Caught<BadColumnException>([&] { list.GetColumnIndex(talvik_wstring(L"b")); });
    EXPECT_EQ(KeyAndParams(byName), "InvalidColumnName b");
    EXPECT_EQ(byName.GetComponentId(), DSI_ERROR);
    EXPECT_EQ(byName.GetStateKey(), Talvik::Support::DIAG_GENERAL_ERROR);
    EXPECT_THROW(list.GetColumn(talvik_wstring(L"A")), BadColumnException);
    EXPECT_THROW(list.RemoveColumn(std::string("zz")), BadColumnException);

    // Index 2 is the column count, one past the last column, and therefore the smallest index that
    // must be refused.
    ErrorException byIndex = Caught<BadColumnException>([&] { list.GetColumn(uint16_t(2)); });
    EXPECT_EQ(KeyAndParams(byIndex), "InvalidColumnNum 2");
    EXPECT_THROW(list.RemoveColumn(uint16_t(2)), BadColumnException);

    // The first of two equal names wins.
    list.AddColumn(Column(L"a"));
    // The list is now a, B, a, and duplicates are allowed. The later "a" at index 2 can be reached
    // by index only.
    EXPECT_EQ(list.GetColumnIndex(talvik_wstring(L"a")), 0);
}

TEST_F(ColumnTest, InsertRemoveAndOwnership)
{
    {
        DSIResultSetColumns list;
        Fill(list, L"abc");
        // Position 7 is past the end of "abc", so d is appended and gives "abcd". Inserting e at 1
        // then moves the rest back and gives "aebcd".
        list.InsertColumn(Column(L"d"), 7);
        list.InsertColumn(Column(L"e"), 1);
        EXPECT_EQ(Names(list), "aebcd");

        // RemoveColumn passes ownership to the caller, so the AutoPtr is needed to avoid a leak.
        // Taking out index 0 leaves "ebcd" and taking out c leaves "ebd", with nothing deleted so
        // far.
        AutoPtr<IColumn> first(list.RemoveColumn(uint16_t(0)));
        EXPECT_EQ(NameOf(first.Get()), "a");
        AutoPtr<IColumn> named(list.RemoveColumn(talvik_wstring(L"c")));
        EXPECT_EQ(Names(list), "ebd");
        EXPECT_EQ(m_deleted, 0);

        list.AddColumn(AutoPtr<IColumn>(Column(L"f")));
        list.RemoveAllColumns();
        // The four are e, b, d and f, the columns still in the list. The two that were taken out
        // are unaffected.
        EXPECT_EQ(m_deleted, 4);
        EXPECT_EQ(list.GetColumnCount(), 0);
        list.AddColumn(Column(L"g"));
    }
    // The list deleted g; the test deleted the two it took out.
    EXPECT_EQ(m_deleted, 7);

    AutoPtr<IColumn> borrowed(Column(L"h"));
    {
        // Passing false makes a list that never deletes its columns. That is why the same column
        // can be in it twice, which in an owning list would mean deleting it twice.
        DSIResultSetColumns borrowing(false);
        borrowing.AddColumn(borrowed.Get());
        borrowing.InsertColumn(borrowed.Get(), 0);
        EXPECT_EQ(Names(borrowing), "hh");
        borrowing.RemoveAllColumns();
        borrowing.AddColumn(borrowed.Get());
    }
    // Still 7: neither RemoveAllColumns nor the end of the borrowing list deleted h. Its AutoPtr
    // does so after this check.
    EXPECT_EQ(m_deleted, 7);
}

TEST_F(ColumnTest, ListInvariantsStopTheProcess)
{
    DSIResultSetColumns borrowing(false);
    // EXPECT_DEATH runs the statement in a child process and searches its error output for the
    // given text. That text is part of the asserted condition, so renaming m_ownsColumns or
    // in_newColumn breaks these checks.
    EXPECT_DEATH(borrowing.AddColumn(AutoPtr<IColumn>(Column(L"a"))), "m_ownsColumns");
    DSIResultSetColumns owning;
    EXPECT_DEATH(owning.AddColumn(AutoPtr<IColumn>()), "in_newColumn.Get()");
    // The cast selects the overload for raw pointers, since AddColumn also accepts an AutoPtr.
    EXPECT_DEATH(owning.AddColumn(static_cast<IColumn*>(nullptr)), "in_newColumn");
    EXPECT_DEATH(owning.LogColumns(nullptr), "in_log");
}

TEST_F(ColumnTest, ViewsMapRepeatAndRefuse)
{
    DSIResultSetColumns list;
    Fill(list, L"abc");

    // View position 0 shows column 2, position 1 column 0 and position 2 column 2 again, which
    // reads "cac". The view returns the list's own column objects, not copies.
    DSIColumnsView view({2, 0, 2}, list);
    EXPECT_EQ(view.GetColumnCount(), 3);
    EXPECT_EQ(view.GetColumn(0), list.GetColumn(uint16_t(2)));
    EXPECT_EQ(view.GetColumn(2), list.GetColumn(uint16_t(2)));
    EXPECT_EQ(Names(view), "cac");
    EXPECT_EQ(view.GetMappedIndex(1), 0);
    // The same bad position is handled in two ways: GetMappedIndex throws, whereas GetColumn
    // treats it as a broken precondition and stops the process.
    EXPECT_THROW(view.GetMappedIndex(3), InvalidArgumentException);
    EXPECT_DEATH(view.GetColumn(3), "in_columnNum < m_mapping.size\\(\\)");

    DSIColumnsView copy(view);
    EXPECT_EQ(Names(copy), "cac");

    // Mapped indices are checked in the constructor. The list has columns 0 to 2, so 3 is refused
    // before any lookup.
    EXPECT_THROW(DSIColumnsView({0, 3}, list), InvalidArgumentException);
    // A mapping may have at most 65534 entries, one less than the largest uint16_t. Repeated
    // indices are allowed, so three columns are enough to test both sides of the limit.
    EXPECT_THROW(DSIColumnsView(std::vector<uint16_t>(65535, 0), list), InvalidArgumentException);
    EXPECT_EQ(DSIColumnsView(std::vector<uint16_t>(65534, 1), list).GetColumnCount(), 65534);
    EXPECT_EQ(DSIColumnsView({}, list).GetColumnCount(), 0);

    // An owning view deletes its list, also when it refuses the mapping.
    {
        AutoPtr<DSIResultSetColumns> owned(new DSIResultSetColumns());
        Fill(*owned, L"xy");
        // Detach makes the first AutoPtr let go of the list. Without it both pointers would delete
        // the same object.
        DSIColumnsView owner({1}, AutoPtr<IColumns>(owned.Detach()));
        EXPECT_EQ(Names(owner), "y");
        // A copy of an owning view only borrows the list, so the original must outlive it. Here
        // borrower is declared later and is thus destroyed first, and the count of 2 shows that x
        // and y were deleted once each.
        DSIColumnsView borrower(owner);
        EXPECT_EQ(Names(borrower), "y");
    }
    EXPECT_EQ(m_deleted, 2);
    {
        AutoPtr<DSIResultSetColumns> owned(new DSIResultSetColumns());
        Fill(*owned, L"z");
        // The mapping asks for index 1 of a one-column list. The throwing constructor still has to
        // delete the list it was given, which raises the count from 2 to 3.
        EXPECT_THROW(DSIColumnsView({1}, AutoPtr<IColumns>(owned.Detach())),
                     InvalidArgumentException);
    }
    EXPECT_EQ(m_deleted, 3);

    filetest::RecordingLogger log;
    view.LogColumns(&log);
    // Three view positions with two lines each, name and type. The repeated column is logged
    // twice.
    EXPECT_EQ(log.Of("TRACE").size(), 6u);
}

TEST_F(ColumnTest, MetadataEqualityCoversEveryField)
{
    // Each entry changes one field of a fresh clone, so a failure names the field that the
    // comparison misses. A field added to DSIColumnMetadata needs its own entry, as the test
    // cannot notice that one is absent. The label and base table entries go from NULL to empty,
    // which must count as a difference.
    const std::vector<std::pair<const char*, std::function<void(DSIColumnMetadata&)>>> changes = {
        {"collation", [](DSIColumnMetadata& m) { m.m_collation = new OtherCollation(); }},
        {"label", [](DSIColumnMetadata& m) { m.m_label = L""; }},
        {"base column", [](DSIColumnMetadata& m) { m.m_baseColumnName = L"b"; }},
        {"name", [](DSIColumnMetadata& m) { m.m_name = L"n"; }},
        {"base table", [](DSIColumnMetadata& m) { m.m_baseTableName = L""; }},
        {"table", [](DSIColumnMetadata& m) { m.m_tableName = L"t"; }},
        {"schema", [](DSIColumnMetadata& m) { m.m_schemaName = L"s"; }},
        {"catalog", [](DSIColumnMetadata& m) { m.m_catalogName = L"c"; }},
        {"nullable", [](DSIColumnMetadata& m) { m.m_nullable = DSI_NULLABLE; }},
        {"searchable", [](DSIColumnMetadata& m) { m.m_searchable = DSI_PRED_BASIC; }},
        {"updatable", [](DSIColumnMetadata& m) { m.m_updatable = DSI_WRITE; }},
        {"coercibility", [](DSIColumnMetadata& m) { m.m_collatingCoercibility = DSI_COERCIBILITY_IMPLICIT; }},
        {"length", [](DSIColumnMetadata& m) { m.m_columnLength = 1; }},
        {"auto unique", [](DSIColumnMetadata& m) { m.m_autoUnique = true; }},
        {"case sensitive", [](DSIColumnMetadata& m) { m.m_caseSensitive = true; }},
        {"unnamed", [](DSIColumnMetadata& m) { m.m_unnamed = false; }},
        {"sortable", [](DSIColumnMetadata& m) { m.m_sortable = false; }},
        {"no collation", [](DSIColumnMetadata& m) { m.m_collation.Reset(); }},
    };
    const DSIColumnMetadata base;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        AutoPtr<DSIColumnMetadata> changed(base.Clone());
        EXPECT_TRUE(*changed == base);
        change.second(*changed);
        // Both directions are tested because the operator runs on the left object. In the last
        // entry this puts the null collation once on each side.
        EXPECT_FALSE(*changed == base);
        EXPECT_FALSE(base == *changed);
        // A clone shares the collation and equals its original.
        AutoPtr<DSIColumnMetadata> clone(changed->Clone());
        // For the last entry both collations are null, and the two records must still be equal.
        EXPECT_TRUE(*clone == *changed);
        EXPECT_EQ(clone->m_collation.Get(), changed->m_collation.Get());
    }

    // A distinct binary collation object is still equal.
    DSIColumnMetadata ownBinary(SharedPtr<ICollation>(new DSIBinaryCollation()));
    EXPECT_TRUE(ownBinary == base);
}

namespace {

class KindMetadata : public DSIColumnMetadata {
public:
    // Sets the number that GetType returns and leaves every other field at its default, so a
    // comparison with a plain record differs in the kind alone.
    explicit KindMetadata(int32_t in_kind) : m_kind(in_kind) {}
    int32_t GetType() const override { return m_kind; }

private:
    int32_t m_kind;
};

}  // namespace

// A suite whose name ends in DeathTest is run by GoogleTest before the others, which keeps its
// child processes ahead of tests that start threads.
TEST(ColumnMetadataDeathTest, KindsDecideAndReservedKindsStop)
{
    const DSIColumnMetadata base;
    EXPECT_FALSE(KindMetadata(1) == base);
    // Kind 1024 is still compared normally while 1025 stops the process, so this pair marks the
    // upper limit. The negative kind is placed on the right to show that both operands are
    // checked.
    EXPECT_TRUE(KindMetadata(1024) == KindMetadata(1024));
    EXPECT_DEATH((void)(KindMetadata(1025) == base), "TALVIK_RESERVED_TYPE_UPPER");
    EXPECT_DEATH((void)(base == KindMetadata(-1)), "TALVIK_RESERVED_TYPE_UPPER");
}

TEST(CollationTest, BinaryCollationIdentity)
{
    DSIBinaryCollation a;
    DSIBinaryCollation b;
    OtherCollation other;
    EXPECT_EQ(U8(a.GetCollationName()), "BINARY");
    // Collations are told apart by this id, so the test pins its value: a changed id would make
    // the binary collation unequal to one that still reports the old one.
    EXPECT_TRUE(a.GetTypeID() == TDWGuid("2AD49772-9E07-4671-8B5E-957A00EA36C7", true));
    EXPECT_TRUE(a.IsEqual(b));
    // Equality goes by the other side's type id, not its name or class.
    EXPECT_FALSE(a.IsEqual(other));
    EXPECT_FALSE(other.IsEqual(a));
}

TEST(CollationTest, DefaultCollationSwapsForLaterRecordsOnly)
{
    // Holding a SharedPtr keeps the original collation alive while another one is the default, so
    // the very same object can be put back.
    const SharedPtr<ICollation> original = DSIColumnMetadata::GetDefaultCollation();
    ASSERT_FALSE(original.IsNull());
    EXPECT_EQ(U8(original->GetCollationName()), "BINARY");
    EXPECT_EQ(DSIColumnMetadata::GetDefaultCollation().Get(), original.Get());

    DSIColumnMetadata before;
    DSIColumnMetadata::SetDefaultCollation(original);
    EXPECT_EQ(DSIColumnMetadata::GetDefaultCollation().Get(), original.Get());

    const SharedPtr<ICollation> other(new OtherCollation());
    DSIColumnMetadata::SetDefaultCollation(other);
    // A record takes the default at construction, so this one gets the new collation, while the
    // record built earlier keeps its old one. A collation passed to the constructor takes
    // precedence over the default.
    DSIColumnMetadata after;
    DSIColumnMetadata given(original);
    // Restored before the checks. No ASSERT stands between the swap and this line, so a failed
    // check cannot leave the other collation in place for later tests.
    DSIColumnMetadata::SetDefaultCollation(original);

    EXPECT_EQ(before.m_collation.Get(), original.Get());
    EXPECT_EQ(after.m_collation.Get(), other.Get());
    EXPECT_EQ(given.m_collation.Get(), original.Get());
    EXPECT_EQ(DSIColumnMetadata::GetDefaultCollation().Get(), original.Get());
}

// Eight threads read and swap the default collation. Run by hand under
// ThreadSanitizer (see tests/DSI/CMakeLists.txt for the build):
//   TSAN_OPTIONS=suppressions=$PWD/tests/DSI/tsan.supp
//     build/tsan/tests/DSI/dsi_test --gtest_filter='CollationTest.DefaultCollationUnderThreads'
TEST(CollationTest, DefaultCollationUnderThreads)
{
    const SharedPtr<ICollation> original = DSIColumnMetadata::GetDefaultCollation();
    std::atomic<int> badNames(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads are starting. The
        // references are valid because every thread is joined before the function returns.
        threads.emplace_back([t, &original, &badNames] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    // The record holds its own reference to the collation, so reading the name
                    // works even if another thread replaces the default in between.
                    DSIColumnMetadata m;
                    const std::string name = U8(m.m_collation->GetCollationName());
                    if (name != "BINARY" && name != "OTHER")
                        ++badNames;
                } else if (i % 2 == 0) {
                    // A new object each time means that the replaced default may lose its last
                    // owner while other threads are reading, which is the case that needs the
                    // reference count to be right.
                    DSIColumnMetadata::SetDefaultCollation(SharedPtr<ICollation>(new OtherCollation()));
                } else {
                    DSIColumnMetadata::SetDefaultCollation(original);
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Must come after the joins, or a thread still swapping could overwrite the restored default.
    DSIColumnMetadata::SetDefaultCollation(original);
    EXPECT_EQ(badNames.load(), 0);
    EXPECT_EQ(DSIColumnMetadata::GetDefaultCollation().Get(), original.Get());
}
