// The harness's side of the driver's step hook for the session's tests: a
// thread given a record stops at each named point until the test lets it go,
// so that the test forces an order of two threads' steps instead of hoping
// for it. The program links StepHarness.cpp and exports its symbols
// (ENABLE_EXPORTS), where the step hook looks "Talvik_GetStepKey" up.
#pragma once

#include <string>

namespace steptest {

// Switches the step hook on for the process; once, before any record.
void EnableSteps();

// One thread's record and the harness's end of its socket.
class StepThread {
public:
    explicit StepThread(const char* in_name);
    ~StepThread();
    StepThread(const StepThread&) = delete;
    StepThread& operator=(const StepThread&) = delete;

    // On the thread itself: its steps go to this harness from now on.
    void Attach();
    // The next step the thread reached (it waits there); empty once the
    // thread's record is closed.
    std::string Next();
    // Lets the thread go on from its step.
    void Go();
    // Lets the thread go on from each step until it reaches in_step, where it
    // is left waiting; false when the record closed first.
    bool HoldAt(const char* in_step);
    // Lets the thread run free: every later step passes.
    void Release();

private:
    struct Record;
    Record* m_record;
    int m_harness;
};

}  // namespace steptest
