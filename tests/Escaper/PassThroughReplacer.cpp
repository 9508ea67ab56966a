// Rebuilds every clause from its pieces, so that text run through it asks the
// server the same question as the original.
#include "RecordingReplacer.h"

namespace escaper_test {

namespace {

// Joins the pieces from in_first on, giving an empty string when there are none; {"f", "a", "b"}
// from 1 with ", " gives "a, b".
talvik_wstring JoinFrom(const std::vector<talvik_wstring>& in_args, size_t in_first,
                        const char* in_separator)
{
    talvik_wstring joined("");
    for (size_t i = in_first; i < in_args.size(); ++i) {
        if (i > in_first)
            joined += talvik_wstring(in_separator);
        joined += in_args[i];
    }
    return joined;
}

}  // namespace

// PARAM and UNKNOWN ignore io_args; LIKEESCAPE needs at least two pieces and every other type at
// least one, as the pieces are indexed unchecked.
talvik_wstring PassThroughReplacer::operator()(ODBCEscaper::ESC_TYPE in_type,
                                              std::vector<talvik_wstring>& io_args)
{
    // Indexed by distance from DATE, so the order here must match the enumerators from DATE on.
    static const char* const valueKeywords[] = {"d", "escape", "guid", "interval", "t", "ts"};
    ++m_calls;
    switch (in_type) {
    case ODBCEscaper::PARAM:
        return W("?");
    case ODBCEscaper::FUNC:
        // The parentheses stay even without arguments: {"f"} gives "f()".
        return io_args[0] + W("(") + JoinFrom(io_args, 1, ", ") + W(")");
    case ODBCEscaper::LIKEESCAPE:
        return io_args[0] + W(" ESCAPE ") + io_args[1];
    case ODBCEscaper::OUTERJOIN:
        return W("{oj ") + io_args[0] + W("}");
    case ODBCEscaper::CALL:
    case ODBCEscaper::RESULT:
    case ODBCEscaper::FN: {
        talvik_wstring head = W(in_type == ODBCEscaper::FN ? "{fn " : in_type == ODBCEscaper::CALL
                                                                         ? "{call "
                                                                         : "{?= call ");
        head += io_args[0];
        // Unlike FUNC, a lone name gets no parentheses: CALL with {"p"} gives "{call p}", with
        // {"p", "1"} "{call p(1)}".
        if (io_args.size() > 1)
            head += W("(") + JoinFrom(io_args, 1, ", ") + W(")");
        return head + W("}");
    }
    case ODBCEscaper::UNKNOWN:
        return W("");
    default:
        return W("{") + W(valueKeywords[in_type - ODBCEscaper::DATE]) + W(" ") + io_args[0] +
               W("}");
    }
}

}  // namespace escaper_test
