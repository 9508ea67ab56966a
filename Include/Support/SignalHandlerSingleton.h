// A process-wide registry of actions per POSIX signal, dispatched from one
// static handler. Registration and removal happen on one thread while none
// of the registered signals can arrive; the registry has no lock.
#pragma once

#include <cstdint>
#include <csignal>
#include <map>

namespace Talvik {
namespace Support {

class ISignalAction {
public:
    virtual ~ISignalAction() {}
    // Runs in signal context.
    virtual void OnSignal(int in_signal) = 0;
    // True to keep the action installed for the signal after it ran.
    virtual bool KeepHandler(int in_signal) = 0;
};

// Thin layer over sigaction.
class SignalHandlerImpl {
public:
    typedef void (*Handler)(int);
    // Empty signal mask, no flags; returns the previous handler.
    static Handler SetSignalHandler(int in_signal, Handler in_handler);
    static void UnSetSignalHandler(int in_signal);
    // An ignored signal counts as set.
    static bool IsHandlerSet(int in_signal);
};

class SignalHandlerSingleton {
public:
    static void InitializeInstance();
    static SignalHandlerSingleton* GetInstance() { return s_signalHandler; }
    static void DestroyInstance();

    // Installs the action, which the registry owns once it is entered (null
    // ignores the signal). Without in_override a signal that already has a
    // handler is left alone, and the action stays the caller's.
    void SetSignalAction(int in_signal, ISignalAction* in_action, bool in_override);
    // Restores the default handling and releases the action's share.
    void UnSetSignalAction(int in_signal);

    void IncreaseActionCount(ISignalAction* in_action);
    // The decrease that reaches 0 deletes the action.
    void DecreaseActionCount(ISignalAction* in_action);

    void HandleSignal(int in_signal);
    static void StaticHandler(int in_signal);

private:
    SignalHandlerSingleton() = default;
    ~SignalHandlerSingleton();
    SignalHandlerSingleton(const SignalHandlerSingleton&) = delete;
    SignalHandlerSingleton& operator=(const SignalHandlerSingleton&) = delete;

    std::map<int, ISignalAction*> m_actions;
    std::map<ISignalAction*, uint32_t> m_counts;

    static SignalHandlerSingleton* s_signalHandler;
};

}  // namespace Support
}  // namespace Talvik
