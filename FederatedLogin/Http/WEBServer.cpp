#include "Http/WEBServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <exception>
#include <istream>

#include "Http/SocketStream.h"
#include "ILogger.h"
#include "core/utils/threading/Deadline.h"

namespace {

const char FILE_NAME[] = "Http/WEBServer.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "WEBServer";

std::string MakeResponse(const std::string& in_status, const std::string& in_body)
{
    return "HTTP/1.1 " + in_status + "\r\nContent-Length: " + std::to_string(in_body.size()) +
           "\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + in_body;
}

// What the peer still sends after the reply is read and dropped before the
// close, so that the close does not reset the connection before the browser
// has read the reply. Bounded like a request.
void DrainBeforeClose(Socket& io_socket)
{
    if (shutdown(io_socket.GetDescriptor(), SHUT_WR) != 0)
        return;
    char scratch[2048];
    int drained = 0;
    for (int got = 1; got > 0 && drained < SocketStream::MAX_REQUEST_SIZE; drained += got)
        got = io_socket.Receive(scratch, static_cast<int>(sizeof(scratch)), 0);
}

}  // namespace

const std::string ValidResponse = MakeResponse(
    "200 OK",
    "<!DOCTYPE html><html><body><p style='font: italic bold 30px Arial,sans-serif;background-color: "
    "#edde9c;color: #bc2e1e;background-color: #fff;color:#202c2d;text-shadow:0 1px #808d93,-1px 0 "
    "#cdd2d5,-3px 4px #cdd2d5;'>Thank you for using Orvane Plenth! You can now close this window.</p></body></html>");
const std::string InvalidResponse = MakeResponse(
    "400 Bad Request", "<!DOCTYPE html><html><body>The request could not be understood by the server!</p></body></html>");

WEBServer::~WEBServer()
{
    Join();
    m_listenSocket.Close();
}

void WEBServer::LaunchServer()
{
    namespace Deadline = Zyl::Utils::Threading::Deadline;
    const Socket::Clock::time_point now = Socket::Clock::now();
    m_end = now + std::chrono::seconds(m_responseTimeout);
    if (Deadline::IsSet())
        m_end = std::min(m_end, now + std::chrono::milliseconds(Deadline::RemainingMs()));
    m_listenerThread = std::thread(&WEBServer::ListenerThread, this);
}

void WEBServer::Join()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Join");
    if (m_listenerThread.joinable())
        m_listenerThread.join();
}

bool WEBServer::WEBServerInit()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "WEBServerInit");
    try {
        m_listenSocket.PrepareListenSocket(m_port);
        m_listenSocket.Register(m_selector);
        m_listenPort = m_listenSocket.GetListenPort();
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "WEBServerInit", "Listening on port %d",
                         static_cast<int>(m_listenPort));
        return true;
    } catch (const std::exception& e) {
        TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "WEBServerInit", "%s", e.what());
        m_selector.Unregister(m_listenSocket.GetDescriptor());
        m_listenSocket.Close();
        return false;
    }
}

void WEBServer::ListenerThread()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "ListenerThread");
    if (!WEBServerInit())
        return;
    const Socket::Clock::time_point deadline = m_end;
    m_isListening.store(true, std::memory_order_seq_cst);
    while (Socket::Clock::now() < deadline && !m_parser.IsFinished())
        Listen(deadline);
    // Only a request that was read whole brings results: fields of one
    // answered with the 400 page never log in.
    if (m_parser.IsFinished()) {
        m_code = m_parser.RetrieveAuthCode(m_state);
        m_samlResponse = m_parser.RetrieveSamlResponse();
    }
    m_selector.Unregister(m_listenSocket.GetDescriptor());
    m_listenSocket.Close();
}

void WEBServer::Listen(Socket::Clock::time_point in_deadline)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "Listen");
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(in_deadline - Socket::Clock::now());
    const auto wait = std::max(std::chrono::microseconds(0), std::min<std::chrono::microseconds>(
                                                                 left, std::chrono::seconds(1)));
    timeval timeout;
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000);
    timeout.tv_usec = static_cast<suseconds_t>(wait.count() % 1000000);
    if (m_selector.Select(timeout))
        HandleConnection(in_deadline);
}

void WEBServer::HandleConnection(Socket::Clock::time_point in_deadline)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "HandleConnection");
    Socket connection(m_log, m_listenSocket.Accept(), 10);
    ++m_connectionCount;
    if (!connection.SetNonBlocking()) {
        connection.Close();
        return;
    }
    connection.SetDeadline(in_deadline);
    // Each connection is a request of its own: what an earlier one left
    // behind never decides about a later one. Carried over, one request cut
    // short in its headers (a stray or half-sent connection) would turn the
    // browser's real answer into a 400 until the time-out, or lend its
    // headers to another connection's body.
    m_parser.Reset();
    SocketStream buffer(connection);
    std::istream stream(&buffer);
    const Parser::Result result = m_parser.Parse(stream);
    if (result != Parser::NOTHING_READ) {
        const std::string& reply = result == Parser::COMPLETE ? ValidResponse : InvalidResponse;
        connection.Send(reply.data(), static_cast<int>(reply.size()), 0);
        DrainBeforeClose(connection);
    }
    connection.Close();
}
