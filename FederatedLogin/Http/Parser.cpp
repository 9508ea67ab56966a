/*
 * Reads one form POST line by line through a small state machine: request line, headers, body,
 * finished. Parse drives it from a stream and hands each line to ParsePostRequest, which picks the
 * handler for the current state; the handlers move the state forward or raise. The fields become
 * visible to the Retrieve methods only when the whole body has been accepted. A parser used for a
 * second request needs Reset first, as state, header count and maps otherwise carry over.
 */
#include "Http/Parser.h"

#include <stdexcept>
#include <vector>

#include "ILogger.h"
#include "TalvikThrow.h"

namespace {

const char FILE_NAME[] = "Http/Parser.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "Parser";

// A fixed ASCII set, independent of the locale and well defined for negative char values, which
// std::isspace is not.
bool IsSpace(char in_c)
{
    return in_c == ' ' || in_c == '\t' || in_c == '\r' || in_c == '\n' || in_c == '\v' || in_c == '\f';
}

// A header name as HTTP spells one; anything else is not shown in the log.
bool IsToken(const std::string& in_text)
{
    static const std::string others("!#$%&'*+-.^_`|~");
    // The length limit keeps one overlong name from flooding the log; it affects logging only, not
    // whether the header is accepted.
    if (in_text.empty() || in_text.size() > 128)
        return false;
    for (const char c : in_text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && others.find(c) == std::string::npos)
            return false;
    }
    return true;
}

}  // namespace

Parser::Parser(Talvik::Support::ILogger* in_log, const std::string& in_method, const std::string& in_path,
               const std::string& in_version, int32_t in_maxHeaderSize)
    : m_method(in_method),
      m_path(in_path),
      m_version(in_version),
      m_maxHeaderSize(in_maxHeaderSize),
      m_log(in_log),
      m_state(STATE_REQUEST_LINE),
      m_headerSize(0)
{
}

void Parser::Reset()
{
    m_state = STATE_REQUEST_LINE;
    m_headerSize = 0;
    m_headers.clear();
    m_parameters.clear();
}

Parser::Result Parser::Parse(std::istream& io_stream)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Parse");
    bool started = false;
    std::string line;
    // getline removes the LF but leaves the CR, which the handlers expect. A body without a final
    // LF is still delivered as the last line when the stream ends.
    while (std::getline(io_stream, line)) {
        started = true;
        try {
            ParsePostRequest(line);
        } catch (const std::exception& e) {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Parse", "%s", e.what());
            // The state stays short of finished here, so a broken line ends as REJECTED.
            break;
        }
    }
    // Lines after the body are read and ignored, since the finished state has no handler, so they
    // can't undo a complete request.
    if (m_state == STATE_FINISHED)
        return COMPLETE;
    // NOTHING_READ means that not even one line arrived, as when a peer connects and closes; the
    // web server then sends no reply.
    return started ? REJECTED : NOTHING_READ;
}

void Parser::ParsePostRequest(std::string& io_line)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParsePostRequest");
    switch (m_state) {
    case STATE_REQUEST_LINE: {
        // The CR is dropped from a copy for the log only.
        std::string shown = io_line;
        if (!shown.empty() && shown.back() == '\r')
            shown.pop_back();
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParsePostRequest", "request line: %s",
                         shown.c_str());
        ParseRequestLine(io_line);
        break;
    }
    case STATE_HEADERS: {
        // Header values (cookies) and a body taken for a header stay out of the log.
        const std::string name = io_line.substr(0, io_line.find(':'));
        if (io_line != "\r") {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParsePostRequest", "header: %s",
                             io_line.find(':') != std::string::npos && IsToken(name) ? name.c_str() : "(not shown)");
        }
        ParseHeaderLine(io_line);
        break;
    }
    case STATE_BODY: {
        const auto type = m_headers.find("Content-Type");
        const auto length = m_headers.find("Content-Length");
        // The body must be one line whose size matches the header's text exactly:
        // "code=abc&state=1" needs "16". A body with an LF inside is split by getline, and its
        // first part no longer matches the length.
        if (type == m_headers.end() || length == m_headers.end() ||
            type->second != "application/x-www-form-urlencoded" || length->second != std::to_string(io_line.size()))
            TALVIK_THROW(std::runtime_error("Can't start parsing body as header contains invalid information."));
        ParseBodyLine(io_line);
        break;
    }
    default:
        break;
    }
}

void Parser::ParseRequestLine(const std::string& in_line)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParseRequestLine");
    std::vector<std::string> words;
    // The loop stops at four words rather than three, so that a surplus word is noticed without
    // splitting the rest of a long line.
    for (size_t at = 0; at < in_line.size() && words.size() <= 3;) {
        if (in_line[at] == ' ' || in_line[at] == '\t' || in_line[at] == '\r') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < in_line.size() && in_line[end] != ' ' && in_line[end] != '\t' && in_line[end] != '\r')
            ++end;
        words.push_back(in_line.substr(at, end - at));
        at = end;
    }
    if (words.size() != 3 || words[0] != m_method || words[1] != m_path || words[2] != m_version)
        TALVIK_THROW(std::runtime_error("Request line contains wrong information."));
    m_state = STATE_HEADERS;
}

void Parser::ParseHeaderLine(std::string& io_line)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParseHeaderLine");
    // Only a lone CR ends the headers. A line ended by a bare LF arrives here empty, has no colon
    // and is rejected below.
    if (io_line == "\r") {
        m_state = STATE_BODY;
        return;
    }
    const size_t colon = io_line.find(':');
    const size_t size = io_line.size();
    // Comparing with the room left avoids overflowing the sum, and the room never goes negative
    // because only lines that fit are added. With a limit of 8192 and 8000 bytes used, a line of
    // 192 bytes passes and one of 193 fails. The CR counts, the LF does not.
    if (colon == std::string::npos || size > static_cast<size_t>(m_maxHeaderSize - m_headerSize))
        TALVIK_THROW(std::runtime_error("Received invalid header line."));
    m_headerSize += static_cast<int32_t>(size);
    // The value is compacted in place and loses all its whitespace, inner blanks and the CR
    // included; the name is left alone. "Content-Length: 16\r" becomes "Content-Length:16".
    size_t kept = colon + 1;
    for (size_t i = colon + 1; i < size; ++i) {
        if (!IsSpace(io_line[i]))
            io_line[kept++] = io_line[i];
    }
    io_line.resize(kept);
    // emplace keeps the first entry, so a repeated header of the same spelling does not replace
    // it.
    m_headers.emplace(io_line.substr(0, colon), io_line.substr(colon + 1));
}

void Parser::ParseBodyLine(const std::string& in_line)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ParseBodyLine");
    // The fields count only once the whole body is read.
    std::unordered_map<std::string, std::string> fields;
    for (size_t at = 0;;) {
        const size_t equals = in_line.find('=', at);
        const size_t ampersand = in_line.find('&', at);
        // Each part needs its own "=" before the next "&". "a=1&b", a trailing "&" and an empty
        // line all fail here. Without a further "&" the position is npos, the largest value, so
        // the last field passes.
        if (equals == std::string::npos || ampersand < equals)
            TALVIK_THROW(std::runtime_error("Received invalid body line."));
        const size_t end = ampersand == std::string::npos ? in_line.size() : ampersand;
        // The value runs to the next "&", so "a=1=2" gives "a" the value "1=2". The first of two
        // fields with the same name wins.
        fields.emplace(in_line.substr(at, equals - at), in_line.substr(equals + 1, end - equals - 1));
        if (ampersand == std::string::npos)
            break;
        at = ampersand + 1;
    }
    // A raise above leaves the earlier parameters and the state as they were.
    m_parameters.swap(fields);
    m_state = STATE_FINISHED;
}

// The values are compared and returned as they were sent, without percent-decoding. An empty
// result covers a missing code, a missing or different state and a code that was sent empty.
std::string Parser::RetrieveAuthCode(const std::string& in_state) const
{
    const auto code = m_parameters.find("code");
    const auto state = m_parameters.find("state");
    if (code == m_parameters.end() || state == m_parameters.end() || state->second != in_state)
        return std::string();
    return code->second;
}

std::string Parser::RetrieveSamlResponse() const
{
    const auto response = m_parameters.find("SAMLResponse");
    return response == m_parameters.end() ? std::string() : response->second;
}
