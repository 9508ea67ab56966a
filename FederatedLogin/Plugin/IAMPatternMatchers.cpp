#include "IAMPatternMatchers.h"

namespace Talvik {
namespace DriverIamSupport {
namespace PatternMatchers {

namespace {

// ECMAScript's dot: any character but a line terminator.
bool IsLineEnd(char in_c)
{
    return in_c == '\n' || in_c == '\r';
}

// \s in the classic locale.
bool IsSpace(char in_c)
{
    return in_c == ' ' || in_c == '\t' || in_c == '\n' || in_c == '\v' || in_c == '\f' || in_c == '\r';
}

bool IsAlnum(char in_c)
{
    return (in_c >= 'a' && in_c <= 'z') || (in_c >= 'A' && in_c <= 'Z') || (in_c >= '0' && in_c <= '9');
}

// LEAD.{min,}?ATTR([^"]+)" : the earliest ATTR after LEAD on LEAD's line
// (at least in_minGap characters later) that a non-empty quoted value follows.
bool LeadThenQuoted(const std::string& in_page, const std::string& in_lead, size_t in_minGap,
                    const std::string& in_attr, std::string& out_group)
{
    size_t lead = in_page.find(in_lead);
    while (lead != std::string::npos) {
        const size_t start = lead + in_lead.size();
        size_t q = start;
        bool lineOk = true;
        // The gap's first in_minGap characters must not end the line.
        for (size_t i = 0; i < in_minGap; ++i, ++q) {
            if (q >= in_page.size() || IsLineEnd(in_page[q])) {
                lineOk = false;
                break;
            }
        }
        for (; lineOk; ++q) {
            if (in_page.compare(q, in_attr.size(), in_attr) == 0) {
                const size_t from = q + in_attr.size();
                const size_t close = in_page.find('"', from);
                if (close != std::string::npos && close > from) {
                    out_group = in_page.substr(from, close - from);
                    return true;
                }
            }
            if (q >= in_page.size() || IsLineEnd(in_page[q]))
                break;
        }
        // Every later lead before this line's end sees a subset of the same
        // candidates: go on after the line end.
        const size_t next = q < in_page.size() ? q : in_page.size();
        lead = in_page.find(in_lead, next > lead + 1 ? next : lead + 1);
    }
    return false;
}

}  // namespace

std::vector<std::string> InputTags(const std::string& in_page)
{
    static const std::string lead("<input");
    std::vector<std::string> tags;
    size_t at = in_page.find(lead);
    while (at != std::string::npos) {
        const size_t from = at + lead.size();
        const size_t close = in_page.find('>', from);
        if (close == std::string::npos)
            break;
        tags.push_back(in_page.substr(from, close - from));
        at = in_page.find(lead, close + 1);
    }
    return tags;
}

bool FormAction(const std::string& in_page, std::string& out_group)
{
    return LeadThenQuoted(in_page, "<form", 0, "action=\"", out_group);
}

bool SamlResponseValue(const std::string& in_page, std::string& out_group)
{
    return LeadThenQuoted(in_page, "SAMLResponse", 1, "value=\"", out_group);
}

bool AttributeByKey(const std::string& in_text, const std::string& in_key, std::string& out_group)
{
    size_t at = in_text.find(in_key);
    while (at != std::string::npos) {
        size_t p = at + in_key.size();
        while (p < in_text.size() && IsSpace(in_text[p]))
            ++p;
        if (p < in_text.size() && in_text[p] == '=') {
            ++p;
            while (p < in_text.size() && IsSpace(in_text[p]))
                ++p;
            if (p < in_text.size() && in_text[p] == '"') {
                const size_t from = p + 1;
                size_t close = from;
                while (close < in_text.size() && in_text[close] != '"' && !IsLineEnd(in_text[close]))
                    ++close;
                if (close < in_text.size() && in_text[close] == '"') {
                    out_group = in_text.substr(from, close - from);
                    return true;
                }
            }
        }
        at = in_text.find(in_key, at + 1);
    }
    return false;
}

size_t HostPrefixLength(const std::string& in_host)
{
    if (in_host.empty() || !IsAlnum(in_host[0]))
        return 0;
    size_t n = 1;
    while (n < in_host.size() && (IsAlnum(in_host[n]) || in_host[n] == '.' || in_host[n] == '-'))
        ++n;
    return n;
}

}  // namespace PatternMatchers
}  // namespace DriverIamSupport
}  // namespace Talvik
