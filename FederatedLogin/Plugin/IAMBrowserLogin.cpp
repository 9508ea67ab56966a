#include "IAMBrowserLogin.h"

#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Http/WEBServer.h"
#include "IAMText.h"
#include "ILogger.h"
#include "core/utils/threading/Deadline.h"

extern char** environ;

namespace Talvik {
namespace DriverIamSupport {

namespace {

const char FILE_NAME[] = "Plugin/IAMBrowserLogin.cpp";
const char NAMESPACE[] = "Talvik::DriverIamSupport";
const char CLASS_NAME[] = "IAMBrowserLogin";

const char STATE_ALPHABET[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const int STATE_LENGTH = 32;
// 10 s each unless SetWaits changed them.
std::atomic<int64_t> s_openerWaitMs{10000};
std::atomic<int64_t> s_serverWaitMs{10000};

// Openers whose launch counted while they still ran.
std::mutex s_runningMutex;
std::vector<pid_t> s_running;

uint32_t RandomWord()
{
    uint32_t word = 0;
    for (;;) {
        const ssize_t got = getrandom(&word, sizeof(word), 0);
        if (got == static_cast<ssize_t>(sizeof(word)))
            return word;
        if (got < 0 && errno != EINTR)
            ThrowIamError("Unable to read the system's random source.");
    }
}

enum class Outcome { SUCCEEDED, FAILED, RUNNING };

// Waits for the opener to end, up to the opener wait.
Outcome AwaitOpener(pid_t in_pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_openerWaitMs.load());
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(in_pid, &status, WNOHANG);
        if (done == in_pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::SUCCEEDED : Outcome::FAILED;
        // ECHILD: the application lets the system reap its children, so the
        // status is unknown; the opener did start.
        if (done < 0 && errno == ECHILD)
            return Outcome::SUCCEEDED;
        if (done < 0 && errno != EINTR)
            return Outcome::FAILED;
        if (std::chrono::steady_clock::now() >= end)
            return Outcome::RUNNING;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

IAMBrowserLogin::IAMBrowserLogin(Support::ILogger* in_log)
    : m_log(in_log), m_openers{"xdg-open", "sensible-browser", "x-www-browser", "gnome-open"}
{
}

int IAMBrowserLogin::GenerateRandomInteger(int in_min, int in_max)
{
    if (in_max <= in_min)
        return in_min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(in_max) - in_min) + 1;
    if (span > UINT32_MAX)
        return static_cast<int>(static_cast<int64_t>(in_min) + RandomWord());
    // Words at or above the largest multiple of the span are drawn again.
    const uint64_t limit = (uint64_t(1) << 32) / span * span;
    uint64_t word = RandomWord();
    while (word >= limit)
        word = RandomWord();
    return static_cast<int>(static_cast<int64_t>(in_min) + static_cast<int64_t>(word % span));
}

std::string IAMBrowserLogin::GenerateState()
{
    const int last = static_cast<int>(sizeof(STATE_ALPHABET)) - 2;
    std::string state;
    state.reserve(STATE_LENGTH);
    for (int i = 0; i < STATE_LENGTH; ++i)
        state += STATE_ALPHABET[GenerateRandomInteger(0, last)];
    return state;
}

void IAMBrowserLogin::LaunchBrowser(const std::string& in_url)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "LaunchBrowser");
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        ThrowIamError("Couldn't open a URI or some error occurred.");
    // The opener starts with no signal blocked, whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    for (const std::string& opener : m_openers) {
        std::string program = opener;
        std::string url = in_url;
        char* argv[] = {&program[0], &url[0], nullptr};
        pid_t pid = 0;
        const int started = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
        if (started == EAGAIN || started == ENOMEM) {
            posix_spawnattr_destroy(&attributes);
            ThrowIamError("Couldn't open a URI or some error occurred.");
        }
        if (started != 0) {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "LaunchBrowser", "%s could not be run: %d",
                             opener.c_str(), started);
            continue;
        }
        const Outcome outcome = AwaitOpener(pid);
        if (outcome == Outcome::FAILED) {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "LaunchBrowser", "%s failed", opener.c_str());
            continue;
        }
        if (outcome == Outcome::RUNNING) {
            TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "LaunchBrowser", "%s is still running",
                             opener.c_str());
            const std::lock_guard<std::mutex> lock(s_runningMutex);
            s_running.push_back(pid);
        }
        posix_spawnattr_destroy(&attributes);
        return;
    }
    posix_spawnattr_destroy(&attributes);
    TALVIK_LOG_DEBUG(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "LaunchBrowser", "No URL opener worked");
}

int32_t IAMBrowserLogin::BoundResponseTimeout(int32_t in_seconds)
{
    if (!Zyl::Utils::Threading::Deadline::IsSet())
        return in_seconds;
    const int64_t left = (Zyl::Utils::Threading::Deadline::RemainingMs() + 999) / 1000;
    const int64_t bounded = left < 1 ? 1 : left;
    return in_seconds > 0 && in_seconds < bounded ? in_seconds : static_cast<int32_t>(bounded);
}

void IAMBrowserLogin::ThrowResponseTimeout(const std::string& in_where)
{
    if (Zyl::Utils::Threading::Deadline::Expired()) {
        const Zyl::Utils::Threading::ScopedDeadlineStep step("the browser sign-in at " + in_where);
        Zyl::Utils::Threading::Deadline::NoteExpired();
    }
    ThrowIamError("Connection timeout. Please verify the connection settings.");
}

void IAMBrowserLogin::WaitForServer(WEBServer& io_server)
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_log, FILE_NAME, NAMESPACE, CLASS_NAME, "WaitForServer");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_serverWaitMs.load());
    while (std::chrono::steady_clock::now() < end && !io_server.IsListening())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!io_server.IsListening())
        ThrowIamError("Server couldn't start listening.");
}

void IAMBrowserLogin::SetWaits(std::chrono::milliseconds in_opener, std::chrono::milliseconds in_server)
{
    s_openerWaitMs = static_cast<int64_t>(in_opener.count());
    s_serverWaitMs = static_cast<int64_t>(in_server.count());
}

void IAMBrowserLogin::ReapOpeners()
{
    const std::lock_guard<std::mutex> lock(s_runningMutex);
    for (size_t i = 0; i < s_running.size();) {
        const pid_t done = waitpid(s_running[i], nullptr, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        s_running.erase(s_running.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace DriverIamSupport
}  // namespace Talvik
