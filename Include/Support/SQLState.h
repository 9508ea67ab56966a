// SQLState: one five-character SQLSTATE held by value.
#pragma once

#include <string>

#include "DiagState.h"

namespace Talvik {
namespace Support {

// Five SQLSTATE characters followed by three zero bytes. All eight bytes zero
// means "not set". Copied by value; owns nothing.
class SQLState {
public:
    // Not set.
    SQLState() { Clear(); }

    // The SQLSTATE of a state; the state must lie in 0 to 106.
    explicit SQLState(DiagState in_diagState);

    // The first five characters of a zero-terminated text (not measured).
    explicit SQLState(const char* in_sqlState);

    // A text of exactly five characters.
    explicit SQLState(const std::string& in_sqlState);

    // Lenient form of any text: trimmed, cut after or padded with '0' to five
    // characters. Always set ("00000" for an empty text).
    static SQLState FromString(std::string in_text);

    const char* c_str() const { return m_sqlState; }

    // A character of a set value.
    char operator[](unsigned int in_position) const;

    void Clear();

    bool IsSet() const;

    // True unless the class is "01" (a warning); a value that is not set counts
    // as an error.
    bool IsError() const { return !(m_sqlState[0] == '0' && m_sqlState[1] == '1'); }

    bool operator==(const SQLState& in_other) const;
    bool operator!=(const SQLState& in_other) const { return !(*this == in_other); }

    // The SQLSTATE text of a state in 0 to 106, or null for any other value.
    static const char* GetStateText(DiagState in_diagState);

private:
    char m_sqlState[8];
};

}  // namespace Support
}  // namespace Talvik
