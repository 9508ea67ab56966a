#include "StepHarness.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "StepUtilities.h"

namespace {
pthread_key_t g_stepKey;
}  // namespace

extern "C" __attribute__((visibility("default"))) pthread_key_t* Talvik_GetStepKey()
{
    return &g_stepKey;
}

namespace steptest {

// The layout the step hook reads: the socket, then the prefix "@<name>:".
struct StepThread::Record {
    int sock;
    char prefix[32];
};

void EnableSteps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_key_create(&g_stepKey, nullptr);
        Talvik::Support::StepUtilities::GetStepKey();
    });
}

StepThread::StepThread(const char* in_name) : m_record(new Record), m_harness(-1)
{
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        pair[0] = pair[1] = -1;
    m_record->sock = pair[0];
    std::snprintf(m_record->prefix, sizeof m_record->prefix, "@%s:", in_name);
    m_harness = pair[1];
}

StepThread::~StepThread()
{
    Release();
    // The thread's end of the socket is closed by the hook once it failed;
    // the record itself outlives the threads the test joined.
    if (m_record->sock >= 0)
        close(m_record->sock);
    delete m_record;
}

void StepThread::Attach() { pthread_setspecific(g_stepKey, m_record); }

std::string StepThread::Next()
{
    std::string message;
    char c;
    while (m_harness >= 0 && read(m_harness, &c, 1) == 1) {
        if (c == '\0') {
            const size_t colon = message.find(':');
            return colon == std::string::npos ? message : message.substr(colon + 1);
        }
        message += c;
    }
    return std::string();
}

void StepThread::Go()
{
    const char go = 0;
    if (m_harness >= 0 && write(m_harness, &go, 1) != 1)
        Release();
}

bool StepThread::HoldAt(const char* in_step)
{
    for (;;) {
        const std::string step = Next();
        if (step.empty())
            return false;
        if (step == in_step)
            return true;
        Go();
    }
}

void StepThread::Release()
{
    // A closed harness end fails the thread's next send: the hook switches
    // the record off, and a thread waiting for an answer goes on.
    if (m_harness >= 0)
        close(m_harness);
    m_harness = -1;
}

}  // namespace steptest
