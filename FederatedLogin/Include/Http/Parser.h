// Parser: reads the one request the local web server accepts: "POST
// /plenth/ HTTP/1.1", headers (at most 8192 bytes of them), and a body
// "application/x-www-form-urlencoded" of exactly "Content-Length" bytes,
// whose fields are kept as sent (still percent-encoded).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>

namespace Talvik {
namespace Support {
class ILogger;
}
}  // namespace Talvik

class Parser {
public:
    enum Result { COMPLETE = 0, REJECTED = 1, NOTHING_READ = 2 };

    Parser(Talvik::Support::ILogger* in_log, const std::string& in_method, const std::string& in_path,
           const std::string& in_version, int32_t in_maxHeaderSize);

    // Reads lines until the stream ends or a line breaks the grammar.
    Result Parse(std::istream& io_stream);
    // Back to the request line, with nothing received.
    void Reset();

    // One line without its LF; raises std::runtime_error for a broken grammar.
    void ParsePostRequest(std::string& io_line);
    void ParseRequestLine(const std::string& in_line);
    void ParseHeaderLine(std::string& io_line);
    void ParseBodyLine(const std::string& in_line);

    bool IsFinished() const { return m_state == STATE_FINISHED; }
    // "code" when "state" equals in_state byte for byte, else empty.
    std::string RetrieveAuthCode(const std::string& in_state) const;
    std::string RetrieveSamlResponse() const;

    const std::unordered_map<std::string, std::string>& GetHeaders() const { return m_headers; }
    const std::unordered_map<std::string, std::string>& GetParameters() const { return m_parameters; }

private:
    enum State { STATE_REQUEST_LINE = 0, STATE_HEADERS = 1, STATE_BODY = 2, STATE_FINISHED = 3 };

    std::string m_method;
    std::string m_path;
    std::string m_version;
    int32_t m_maxHeaderSize;
    Talvik::Support::ILogger* m_log;
    int32_t m_state;
    int32_t m_headerSize;
    std::unordered_map<std::string, std::string> m_headers;
    std::unordered_map<std::string, std::string> m_parameters;
};
