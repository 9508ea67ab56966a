// The owning handle of one interval-literal parser. A converter keeps one
// for its life so that every value it converts reuses the same parser.
#pragma once

#include "AutoPtr.h"
#include "IntervalParser/IntervalData.h"

namespace Talvik {
namespace Support {

class IntervalParser;
class talvik_wstring;

class IntervalParserFacade {
public:
    IntervalParserFacade();
    ~IntervalParserFacade();
    IntervalParserFacade(const IntervalParserFacade&) = delete;
    IntervalParserFacade& operator=(const IntervalParserFacade&) = delete;

    // See IntervalParser::Parse.
    bool Parse(const char* in_text, IntervalData& io_data);
    const talvik_wstring& GetLastErrorMessage() const;

private:
    AutoPtr<IntervalParser> m_intervalParser;
};

}  // namespace Support
}  // namespace Talvik
