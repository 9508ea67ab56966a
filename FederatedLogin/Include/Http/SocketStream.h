// SocketStream: an input stream buffer over an accepted socket. The stream
// ends at the socket's end (silence, close, deadline) or when a request
// would pass 1 MiB.
#pragma once

#include <streambuf>

class Socket;

class SocketStream : public std::streambuf {
public:
    static const int MAX_REQUEST_SIZE = 1024 * 1024;

    explicit SocketStream(Socket& in_socket);

protected:
    int_type underflow() override;

private:
    int m_received;
    char m_buffer[2048];
    Socket& m_socket;
};
