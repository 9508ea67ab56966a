// Arbitrary bytes as a request to the local web server: written into one end
// of a socket pair, read by the request parser through the stream over the
// other end. The parse ends without a crash, its answer matches its state,
// and a received SAMLResponse is part of what was sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <thread>

#include "Http/Parser.h"
#include "Http/Socket.h"
#include "Http/SocketStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    Socket reader(nullptr, pair[0]);
    if (!reader.SetNonBlocking())
        __builtin_trap();
    std::thread writer([&] {
        size_t at = 0;
        while (at < size) {
            const ssize_t n = send(pair[1], data + at, size - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        close(pair[1]);
    });
    Parser parser(nullptr, "POST", "/plenth/", "HTTP/1.1", 8192);
    SocketStream buffer(reader);
    std::istream stream(&buffer);
    const Parser::Result result = parser.Parse(stream);
    // A writer still sending meets a closed end, not a full buffer.
    reader.Close();
    writer.join();
    const std::string sent(reinterpret_cast<const char*>(data), size);
    if ((result == Parser::COMPLETE) != parser.IsFinished() || (result == Parser::NOTHING_READ) != (size == 0))
        __builtin_trap();
    if (!parser.IsFinished() && !parser.GetParameters().empty())
        __builtin_trap();
    if (sent.find(parser.RetrieveSamlResponse()) == std::string::npos)
        __builtin_trap();
    return 0;
}
