// IAMBrowserLogin: what both browser plug-ins do the same way: the random
// state value, the desktop URL openers that show the login page, and the
// wait until the local web server listens.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class WEBServer;

namespace Talvik {
namespace Support {
class ILogger;
}

namespace DriverIamSupport {

class IAMBrowserLogin {
public:
    explicit IAMBrowserLogin(Support::ILogger* in_log);

    // Uniform over [in_min, in_max], drawn from the system's random source.
    static int GenerateRandomInteger(int in_min, int in_max);
    // 32 characters, each drawn over "0123456789abcdefghijklmnopqrstuvwxyz".
    static std::string GenerateState();
    // Runs xdg-open, sensible-browser, x-www-browser, gnome-open in turn
    // (through PATH, no shell) with the URL as their only argument, until one
    // exits with 0 or is still running after 10 s. Returns normally when none
    // works; raises "Couldn't open a URI or some error occurred." only when
    // no child process can be made.
    void LaunchBrowser(const std::string& in_url);
    // Up to 10 s; raises "Server couldn't start listening.".
    void WaitForServer(WEBServer& io_server);
    // The two waits above (10 s each); tests that wait for them to pass shorten them.
    static void SetWaits(std::chrono::milliseconds in_opener, std::chrono::milliseconds in_server);
    // The browser's response time-out in seconds, shortened to what is left
    // of the calling thread's deadline (at least 1 s while one is set).
    static int32_t BoundResponseTimeout(int32_t in_seconds);
    // After a listener timed out: marks the browser sign-in at in_where as the
    // step that did not answer when the deadline has passed, then raises
    // "Connection timeout. Please verify the connection settings.".
    [[noreturn]] static void ThrowResponseTimeout(const std::string& in_where);
    // Reaps the openers that were still running when their launch counted;
    // never blocks.
    static void ReapOpeners();

    const std::vector<std::string>& GetOpeners() const { return m_openers; }

private:
    Support::ILogger* m_log;
    std::vector<std::string> m_openers;
};

}  // namespace DriverIamSupport
}  // namespace Talvik
