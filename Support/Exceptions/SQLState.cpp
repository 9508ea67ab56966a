// The state to SQLSTATE table and the SQLState value type.
#include "SQLState.h"

#include <cstring>

#include "TalvikAssert.h"
#include "talvik_string.h"

namespace Talvik {
namespace Support {

namespace {

// One entry per state, in state order.
const char* const s_sqlStates[DIAG_STATE_COUNT] = {
    // 0 to 14: class 01
    "01000", "01001", "01002", "01003", "01004", "01006", "01007", "01S00", "01S01", "01S02",
    "01S05", "01S06", "01S07", "01S08", "01S09",
    // 15 to 20: class 07
    "07001", "07002", "07005", "07006", "07009", "07S01",
    // 21 to 26: class 08
    "08001", "08002", "08003", "08004", "08007", "08S01",
    // 27 to 29: class 21
    "21000", "21S01", "21S02",
    // 30 to 40: class 22
    "22001", "22002", "22003", "22007", "22008", "22012", "22015", "22018", "22019", "22025",
    "22026",
    // 41 to 51
    "23000", "24000", "25000", "25S01", "25S02", "25S03", "28000", "34000", "3C000", "3D000",
    "3F000",
    // 52 to 62
    "40001", "40002", "40003", "42000", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22",
    "44000",
    // 63 to 103: class HY
    "HY000", "HY001", "HY003", "HY004", "HY007", "HY008", "HY009", "HY010", "HY011", "HY012",
    "HY013", "HY014", "HY015", "HY016", "HY017", "HY018", "HY019", "HY020", "HY021", "HY024",
    "HY090", "HY091", "HY092", "HY095", "HY096", "HY097", "HY098", "HY099", "HY100", "HY101",
    "HY103", "HY104", "HY105", "HY106", "HY107", "HY109", "HY110", "HY111", "HYC00", "HYT00",
    "HYT01",
    // 104 to 106: class IM
    "IM007", "IM008", "IM009",
};

}  // namespace

const char* SQLState::GetStateText(DiagState in_diagState)
{
    if (in_diagState < FIRST_WARNING || in_diagState > LAST_ERROR)
        return nullptr;
    return s_sqlStates[in_diagState];
}

SQLState::SQLState(DiagState in_diagState)
{
    TALVIK_ASSERT(((FIRST_WARNING <= in_diagState) && (LAST_WARNING >= in_diagState)) ||
                  ((FIRST_ERROR <= in_diagState) && (LAST_ERROR >= in_diagState)));
    const char* in_sqlState = s_sqlStates[in_diagState];
    TALVIK_ASSERT(in_sqlState);
    std::memcpy(m_sqlState, in_sqlState, 5);
    std::memset(m_sqlState + 5, 0, 3);
}

SQLState::SQLState(const char* in_sqlState)
{
    TALVIK_ASSERT(in_sqlState);
    // Stops at the terminator rather than copying five bytes blindly, so a
    // shorter text is never read past its end; the rest stays zero.
    std::memset(m_sqlState, 0, sizeof(m_sqlState));
    for (int i = 0; i < 5 && in_sqlState[i]; ++i)
        m_sqlState[i] = in_sqlState[i];
}

SQLState::SQLState(const std::string& in_sqlState)
{
    TALVIK_ASSERT(in_sqlState.size() == 5);
    std::memcpy(m_sqlState, in_sqlState.data(), 5);
    std::memset(m_sqlState + 5, 0, 3);
}

SQLState SQLState::FromString(std::string in_text)
{
    LTrim(RTrim(in_text));
    SQLState result;
    std::memcpy(result.m_sqlState, "00000", 5);
    std::memcpy(result.m_sqlState, in_text.data(), in_text.size() < 5 ? in_text.size() : 5);
    return result;
}

char SQLState::operator[](unsigned int in_position) const
{
    TALVIK_ASSERT(IsSet());
    // A position past the eight bytes would read outside the value.
    TALVIK_ASSERT(in_position < sizeof(m_sqlState));
    return m_sqlState[in_position];
}

void SQLState::Clear()
{
    std::memset(m_sqlState, 0, sizeof(m_sqlState));
}

bool SQLState::IsSet() const
{
    for (char c : m_sqlState) {
        if (c)
            return true;
    }
    return false;
}

bool SQLState::operator==(const SQLState& in_other) const
{
    return std::memcmp(m_sqlState, in_other.m_sqlState, sizeof(m_sqlState)) == 0;
}

}  // namespace Support
}  // namespace Talvik
