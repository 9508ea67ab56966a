// WEBServer: the local web server of a browser login. One listener thread
// serves 127.0.0.1 at the given port (or one the system chooses for "0")
// until a request completes or the response time-out passes, answering each
// connection with ValidResponse or InvalidResponse. The plug-in shares only
// the listening flag with it until Join.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "Http/Parser.h"
#include "Http/Selector.h"
#include "Http/Socket.h"

namespace Talvik {
namespace Support {
class ILogger;
}
}  // namespace Talvik

// The two fixed replies: status line, headers, empty line, HTML body.
extern const std::string ValidResponse;
extern const std::string InvalidResponse;

class WEBServer {
public:
    WEBServer(Talvik::Support::ILogger* in_log, const std::string& in_state, const std::string& in_port,
              int32_t in_responseTimeout)
        : m_log(in_log),
          m_state(in_state),
          m_port(in_port),
          m_responseTimeout(in_responseTimeout),
          m_selector(in_log),
          m_parser(in_log, "POST", "/plenth/", "HTTP/1.1", 8192),
          m_listenSocket(in_log),
          m_listenPort(0),
          m_connectionCount(0),
          m_isListening(false)
    {
    }
    // Joins a listener still running, then closes the listening socket.
    ~WEBServer();
    WEBServer(const WEBServer&) = delete;
    WEBServer& operator=(const WEBServer&) = delete;

    // Starts the listener thread; std::system_error when it cannot. The
    // listener ends the response time-out from this call, and never past the
    // calling thread's login deadline, however late its thread comes to run.
    void LaunchServer();
    bool IsListening() const { return m_isListening.load(std::memory_order_seq_cst); }
    // Meaningful once IsListening answers true.
    int32_t GetListenPort() const { return m_listenPort; }
    void Join();
    // After Join: no connection came in before the listener ended.
    bool IsTimeout() const { return m_connectionCount < 1; }
    std::string GetSamlResponse() const { return m_samlResponse; }
    std::string GetCode() const { return m_code; }

private:
    bool WEBServerInit();
    void ListenerThread();
    void Listen(Socket::Clock::time_point in_deadline);
    void HandleConnection(Socket::Clock::time_point in_deadline);

    Talvik::Support::ILogger* m_log;
    std::string m_state;
    std::string m_port;
    int32_t m_responseTimeout;
    Socket::Clock::time_point m_end;
    std::string m_code;
    std::string m_samlResponse;
    std::thread m_listenerThread;
    Selector m_selector;
    Parser m_parser;
    Socket m_listenSocket;
    int32_t m_listenPort;
    int32_t m_connectionCount;
    std::atomic<bool> m_isListening;
};
