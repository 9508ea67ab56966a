// The signal registry and its sigaction layer.
#include "SignalHandlerSingleton.h"

#include <cstring>

namespace Talvik {
namespace Support {

SignalHandlerSingleton* SignalHandlerSingleton::s_signalHandler = nullptr;

SignalHandlerImpl::Handler SignalHandlerImpl::SetSignalHandler(int in_signal, Handler in_handler)
{
    struct sigaction action, previous;
    memset(&action, 0, sizeof action);
    memset(&previous, 0, sizeof previous);
    action.sa_handler = in_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(in_signal, &action, &previous) != 0)
        return SIG_ERR;
    return previous.sa_handler;
}

void SignalHandlerImpl::UnSetSignalHandler(int in_signal) { SetSignalHandler(in_signal, SIG_DFL); }

bool SignalHandlerImpl::IsHandlerSet(int in_signal)
{
    struct sigaction current;
    memset(&current, 0, sizeof current);
    if (sigaction(in_signal, nullptr, &current) != 0)
        return false;
    return (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL;
}

void SignalHandlerSingleton::InitializeInstance()
{
    if (!s_signalHandler)
        s_signalHandler = new SignalHandlerSingleton();
}

void SignalHandlerSingleton::DestroyInstance()
{
    delete s_signalHandler;
    s_signalHandler = nullptr;
}

SignalHandlerSingleton::~SignalHandlerSingleton()
{
    for (const auto& entry : m_actions)
        SignalHandlerImpl::UnSetSignalHandler(entry.first);
    m_actions.clear();
    for (const auto& entry : m_counts)
        delete entry.first;
    m_counts.clear();
}

void SignalHandlerSingleton::SetSignalAction(int in_signal, ISignalAction* in_action,
                                             bool in_override)
{
    // An action that is not entered stays the caller's.
    if (!in_override && SignalHandlerImpl::IsHandlerSet(in_signal))
        return;
    auto found = m_actions.find(in_signal);
    if (found != m_actions.end()) {
        if (found->second == in_action)
            return;
        ISignalAction* old = found->second;
        if (!in_action) {
            SignalHandlerImpl::SetSignalHandler(in_signal, SIG_IGN);
            m_actions.erase(found);
            DecreaseActionCount(old);
            return;
        }
        found->second = in_action;
        IncreaseActionCount(in_action);
        SignalHandlerImpl::SetSignalHandler(in_signal, &StaticHandler);
        DecreaseActionCount(old);
        return;
    }
    if (!in_action) {
        SignalHandlerImpl::SetSignalHandler(in_signal, SIG_IGN);
        return;
    }
    m_actions[in_signal] = in_action;
    IncreaseActionCount(in_action);
    SignalHandlerImpl::SetSignalHandler(in_signal, &StaticHandler);
}

void SignalHandlerSingleton::UnSetSignalAction(int in_signal)
{
    auto found = m_actions.find(in_signal);
    if (found == m_actions.end())
        return;
    ISignalAction* action = found->second;
    SignalHandlerImpl::UnSetSignalHandler(in_signal);
    m_actions.erase(found);
    DecreaseActionCount(action);
}

void SignalHandlerSingleton::IncreaseActionCount(ISignalAction* in_action)
{
    ++m_counts[in_action];
}

void SignalHandlerSingleton::DecreaseActionCount(ISignalAction* in_action)
{
    auto found = m_counts.find(in_action);
    if (found == m_counts.end())
        return;
    if (--found->second == 0) {
        m_counts.erase(found);
        delete in_action;
    }
}

void SignalHandlerSingleton::HandleSignal(int in_signal)
{
    auto found = m_actions.find(in_signal);
    if (found == m_actions.end())
        return;
    ISignalAction* action = found->second;
    action->OnSignal(in_signal);
    if (action->KeepHandler(in_signal)) {
        SignalHandlerImpl::SetSignalHandler(in_signal, &StaticHandler);
        return;
    }
    SignalHandlerImpl::UnSetSignalHandler(in_signal);
    m_actions.erase(found);
    DecreaseActionCount(action);
}

void SignalHandlerSingleton::StaticHandler(int in_signal)
{
    if (s_signalHandler)
        s_signalHandler->HandleSignal(in_signal);
}

}  // namespace Support
}  // namespace Talvik
