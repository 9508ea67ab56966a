// The connection settings record: copies are exact, a default record clears.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "PGOSettings.h"

using namespace Talvik::PostgreSQLODBC;
using Talvik::Support::talvik_wstring;

namespace {

#define PGO_COUNT_FIELD(type, name) +1
static_assert(0 PGO_SETTINGS_FIELDS(PGO_COUNT_FIELD) == 88, "the record has 88 fields");
#undef PGO_COUNT_FIELD

// A value of each type that differs per field number; wide strings alternate
// between NULL, empty and text so that copies must keep them apart.
void Fill(std::string& out, int n) { out = "s" + std::to_string(n); }
void Fill(talvik_wstring& out, int n)
{
    out = n % 3 == 0 ? talvik_wstring() : n % 3 == 1 ? talvik_wstring(std::string())
                                                     : talvik_wstring("w" + std::to_string(n));
}
void Fill(bool& out, int n) { out = n % 2 == 0; }
template <class T>
void Fill(T& out, int n)
{
    out = static_cast<T>(n + 1);
}

bool Same(const talvik_wstring& a, const talvik_wstring& b)
{
    return a.IsNull() == b.IsNull() && (a.IsNull() || a == b);
}
template <class T>
bool Same(const T& a, const T& b)
{
    return a == b;
}

bool IsDefault(const std::string& v) { return v.empty(); }
bool IsDefault(const talvik_wstring& v) { return v.IsNull(); }
template <class T>
bool IsDefault(const T& v)
{
    return v == T();
}

// in_shift moves the pattern, so that over shifts 0 to 2 every flag is both
// true and false and every wide string NULL, empty and text.
PGOSettings Filled(int in_shift = 0)
{
    PGOSettings s;
    int n = in_shift;
#define PGO_FILL_FIELD(type, name) Fill(s.name, n++);
    PGO_SETTINGS_FIELDS(PGO_FILL_FIELD)
#undef PGO_FILL_FIELD
    return s;
}

void ExpectSame(const PGOSettings& a, const PGOSettings& b)
{
#define PGO_SAME_FIELD(type, name) EXPECT_TRUE(Same(a.name, b.name)) << #name;
    PGO_SETTINGS_FIELDS(PGO_SAME_FIELD)
#undef PGO_SAME_FIELD
}

void ExpectDefault(const PGOSettings& s)
{
#define PGO_DEFAULT_FIELD(type, name) EXPECT_TRUE(IsDefault(s.name)) << #name;
    PGO_SETTINGS_FIELDS(PGO_DEFAULT_FIELD)
#undef PGO_DEFAULT_FIELD
}

}  // namespace

TEST(PGOSettingsTest, DefaultRecordIsEmpty) { ExpectDefault(PGOSettings()); }

TEST(PGOSettingsTest, CopiesAndAssignmentsKeepEveryField)
{
    for (int shift = 0; shift < 3; ++shift) {
    SCOPED_TRACE(shift);
    const PGOSettings source = Filled(shift);
    PGOSettings copy(source);
    ExpectSame(source, copy);

    PGOSettings assigned;
    assigned = source;
    ExpectSame(source, assigned);

    // A copy is deep: changing it leaves the source alone.
    copy.m_server += "x";
    copy.m_dbGroups = talvik_wstring("changed");
    ExpectSame(Filled(shift), source);

    PGOSettings moved;
    moved = PGOSettings(source);
    ExpectSame(source, moved);
    }
}

TEST(PGOSettingsTest, AssigningADefaultRecordClearsEveryField)
{
    PGOSettings s = Filled(1);
    ASSERT_NE(0, s.m_port);
    ASSERT_NE(0, s.m_iamDuration);
    s = PGOSettings();
    ExpectDefault(s);
}
