// A replacer that records every call and answers with a visible form:
// "($n)" for markers (numbered), "[KIND:piece;piece]" for clauses.
#pragma once

#include <string>
#include <vector>

#include "ODBCEscaper.h"

namespace escaper_test {

using Talvik::Support::ODBCEscaper;
using Talvik::Support::talvik_wstring;

inline std::string U8(const talvik_wstring& in_text)
{
    return in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

inline talvik_wstring W(const std::string& in_utf8)
{
    talvik_wstring text;
    text.SetFromUTF8(in_utf8);
    return text;
}

class RecordingReplacer : public ODBCEscaper::IReplacer {
public:
    talvik_wstring operator()(ODBCEscaper::ESC_TYPE in_type,
                              std::vector<talvik_wstring>& io_args) override
    {
        std::string call = ODBCEscaper::type_name[in_type];
        std::string joined;
        for (size_t i = 0; i < io_args.size(); ++i)
            joined += (i ? ";" : "") + U8(io_args[i]);
        if (!io_args.empty())
            call += ":" + joined;
        m_calls.push_back(call);
        if (in_type == ODBCEscaper::PARAM)
            return W("($" + std::to_string(++m_params) + ")");
        return W("[" + call + "]");
    }

    std::vector<std::string> m_calls;
    int m_params = 0;
};

// Returns each clause's text as the escaper saw it, markers as "?".
class PassThroughReplacer : public ODBCEscaper::IReplacer {
public:
    talvik_wstring operator()(ODBCEscaper::ESC_TYPE in_type,
                              std::vector<talvik_wstring>& io_args) override;
    int m_calls = 0;
};

}  // namespace escaper_test
