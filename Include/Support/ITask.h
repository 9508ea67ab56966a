// ITask: a unit of work run by a runner (the task pool, or the caller's thread).
#pragma once

namespace Talvik {
namespace Support {

class ITask {
public:
    virtual ~ITask() {}

    // The work; it must catch its own errors (a pool worker stops the process
    // on an exception).
    virtual void Run() = 0;

    class Runner {
    public:
        virtual ~Runner() {}
        // True when the task was withdrawn before it started.
        virtual bool CancelTask(ITask& in_task) = 0;
        virtual bool IsSynchronous() const = 0;
        // The caller keeps the task alive until it has run or was cancelled.
        virtual void PostTask(ITask& in_task) = 0;
    };
};

}  // namespace Support
}  // namespace Talvik
