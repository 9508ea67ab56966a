// Reads one SQL interval literal, plain (INTERVAL -'1 2:3' DAY TO MINUTE) or
// in escape form ({INTERVAL '1' DAY}), and reports its qualifier, sign,
// quoted value and precisions. Parsing stops at the end of the first
// complete literal: whatever follows is never read. An empty text (or only
// spaces and tabs) is accepted with no kind.
//
// One parser serves one thread at a time; it keeps no input between parses.
//
// The scanner and the parser are written by hand rather than generated, and
// accept the same language with the same actions. So there is no generated
// interface (the talvik_interval_parser_ lex, parse and error functions, a
// scanner state with its input buffer) to keep as members: the scanner lives
// for one parse over the caller's text, and the parse's one message goes to
// m_errorMessages as the generated error hook would put it there.
#pragma once

#include <vector>

#include "IntervalParser/IntervalData.h"
#include "talvik_wstring.h"

namespace Talvik {
namespace Support {

class IntervalParser {
public:
    IntervalParser();
    ~IntervalParser();
    IntervalParser(const IntervalParser&) = delete;
    IntervalParser& operator=(const IntervalParser&) = delete;

    // Parses the text up to its first NUL into io_data (reset first). True
    // when accepted; on false io_data keeps what was read before the error.
    bool Parse(const char* in_text, IntervalData& io_data);

    // "SUCCESS", "syntax error" or "memory exhausted".
    const talvik_wstring& GetLastErrorMessage() const;

    IntervalData* GetIntervalData() const { return m_intervalData; }

private:
    class Grammar;

    IntervalData* m_intervalData;  // borrowed for one parse
    std::vector<talvik_wstring> m_errorMessages;
};

}  // namespace Support
}  // namespace Talvik
