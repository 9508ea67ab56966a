#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StateUtilities.h"

using Talvik::ODBC::StateUtilities;
using Talvik::Support::DiagState;
using Talvik::Support::SQLState;

namespace {

std::string To2x(const char* in_state)
{
    return StateUtilities::ConvertODBC3xTo2xState(SQLState(in_state)).c_str();
}

struct Group {
    const char* m_name;
    std::vector<std::string> m_states;
    // Empty: each maps to itself; "HY>S1": the class becomes S1.
    std::string m_target;
};

}  // namespace

// The whole 3.x-to-2.x map, group by group; 116 pairs in all.
TEST(StateUtilities, EveryPairOfTheMap)
{
    const std::vector<Group> groups = {
        {"unchanged",
         {"01000", "01002", "01004", "01006", "01S00", "01S01", "01S02", "01S03", "01S04",
          "01S05", "07001", "07006", "08001", "08002", "08003", "08004", "08007", "08S01",
          "21000", "21S01", "21S02", "22001", "22003", "22005", "22008", "22012", "22026",
          "23000", "24000", "25000", "28000", "34000", "37000", "3C000", "40001", "70100",
          "S1002", "S1094", "S1108", "S1T00", "IM007", "IM008", "IM009"},
         ""},
        {"to 01000", {"01001", "01003", "01007", "01S06", "01S07", "01S08", "01S09"}, "01000"},
        {"to S1000",
         {"07002", "07S01", "22002", "22007", "22015", "22019", "22025", "25S01", "25S02",
          "25S03", "3D000", "3F000", "40003", "44000", "HY000", "HY007", "HY013", "HY014",
          "HY016", "HY017", "HY018", "HY019", "HY020", "HY021", "HY024"},
         "S1000"},
        {"HY to S1",
         {"HY001", "HY003", "HY004", "HY008", "HY009", "HY010", "HY011", "HY012", "HY015",
          "HY090", "HY091", "HY092", "HY093", "HY095", "HY096", "HY097", "HY098", "HY099",
          "HY100", "HY101", "HY103", "HY104", "HY105", "HY106", "HY107", "HY109", "HY110",
          "HY111", "HYC00", "HYT00", "HYT01"},
         "HY>S1"},
    };
    size_t pairs = 0;
    for (const Group& group : groups) {
        for (const std::string& state : group.m_states) {
            std::string expected = group.m_target;
            if (expected.empty())
                expected = state;
            else if (expected == "HY>S1")
                expected = "S1" + state.substr(2);
            EXPECT_EQ(To2x(state.c_str()), expected) << group.m_name << " " << state;
            ++pairs;
        }
    }
    const char* const renamed[][2] = {{"07005", "24000"}, {"07009", "S1002"}, {"22018", "22005"},
                                      {"42000", "37000"}, {"42S01", "S0001"}, {"42S02", "S0002"},
                                      {"42S11", "S0011"}, {"42S12", "S0012"}, {"42S21", "S0021"},
                                      {"42S22", "S0022"}};
    for (const auto& pair : renamed) {
        EXPECT_EQ(To2x(pair[0]), pair[1]) << pair[0];
        ++pairs;
    }
    EXPECT_EQ(pairs, 116u);
}

TEST(StateUtilities, StatesOutsideTheMapFallBackByClass)
{
    EXPECT_EQ(To2x("40002"), "S1000");
    EXPECT_EQ(To2x("IM001"), "S1000");
    EXPECT_EQ(To2x("99999"), "S1000");
    EXPECT_EQ(To2x("01999"), "01000");
    // Every state's own SQLSTATE converts to a set 2.x state.
    for (int s = 0; s <= 106; ++s) {
        const SQLState state = StateUtilities::GetODBC3xState(static_cast<DiagState>(s));
        EXPECT_TRUE(StateUtilities::ConvertODBC3xTo2xState(state).IsSet()) << s;
    }
    EXPECT_STREQ(StateUtilities::GetODBC3xState(Talvik::Support::DIAG_GENERAL_ERROR).c_str(),
                 "HY000");
}

TEST(StateUtilities, Origins)
{
    EXPECT_EQ(StateUtilities::GetClassOrigin(SQLState("IM007")), "ODBC 3.0");
    EXPECT_EQ(StateUtilities::GetClassOrigin(SQLState("HY000")), "ISO 9075");
    EXPECT_EQ(StateUtilities::GetClassOrigin(SQLState("S1000")), "ISO 9075");
    EXPECT_EQ(StateUtilities::GetClassOrigin(SQLState("I9999")), "ISO 9075");
    EXPECT_EQ(StateUtilities::GetSubclassOrigin(static_cast<DiagState>(12)), "ODBC 3.0");
    EXPECT_EQ(StateUtilities::GetSubclassOrigin(static_cast<DiagState>(63)), "ISO 9075");
    EXPECT_EQ(StateUtilities::GetSubclassOrigin(static_cast<DiagState>(106)), "ISO 9075");
}

TEST(StateUtilities, ExactlyTheOdbcSpecificStates)
{
    const std::set<int> specific = {7,  8,  9,  11, 12, 20, 26, 28, 29, 44, 45, 46,
                                    56, 57, 58, 59, 60, 61, 86, 88, 89, 90, 91, 92,
                                    95, 97, 98, 99, 100, 102, 103, 104, 105};
    ASSERT_EQ(specific.size(), 33u);
    for (int s = 0; s <= 106; ++s)
        EXPECT_EQ(StateUtilities::IsStateODBCSpecific(static_cast<DiagState>(s)),
                  specific.count(s) == 1)
            << s;
    EXPECT_FALSE(StateUtilities::IsStateODBCSpecific(static_cast<DiagState>(-1)));
    EXPECT_FALSE(StateUtilities::IsStateODBCSpecific(static_cast<DiagState>(107)));
}
