// Task runners: DefaultExecutor starts a thread per task, PooledThreadExecutor
// runs tasks on a fixed pool of workers from one queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/utils/threading/Semaphore.h"

namespace Zyl {
namespace Utils {
namespace Threading {

class ThreadTask;

class Executor {
 public:
  virtual ~Executor() = default;
  // False when the task was not accepted.
  virtual bool SubmitToThread(std::function<void()>&& task) = 0;
};

class DefaultExecutor : public Executor {
 public:
  DefaultExecutor() : m_state(State::Free) {}
  // Joins the threads still running; later submissions are refused.
  ~DefaultExecutor() override;
  DefaultExecutor(const DefaultExecutor&) = delete;
  DefaultExecutor& operator=(const DefaultExecutor&) = delete;
  bool SubmitToThread(std::function<void()>&& task) override;

 private:
  enum class State { Free, Locked, Shutdown };
  void Detach(std::thread::id id);

  std::atomic<State> m_state;
  std::unordered_map<std::thread::id, std::thread> m_threads;
};

enum class OverflowPolicy { QUEUE_TASKS = 0, REJECT_WHEN_FULL = 1 };

class PooledThreadExecutor : public Executor {
 public:
  PooledThreadExecutor(uint32_t poolSize, OverflowPolicy overflowPolicy = OverflowPolicy::QUEUE_TASKS);
  // Tasks still queued are destroyed without running; running ones finish first.
  ~PooledThreadExecutor() override;
  PooledThreadExecutor(const PooledThreadExecutor&) = delete;
  PooledThreadExecutor& operator=(const PooledThreadExecutor&) = delete;
  bool SubmitToThread(std::function<void()>&& task) override;

 private:
  friend class ThreadTask;
  // The next task (the caller owns it), or null.
  std::function<void()>* PopTask();
  bool HasTasks();

  std::deque<std::function<void()>*> m_tasks;
  std::mutex m_queueLock;
  Semaphore m_sync;
  std::vector<ThreadTask*> m_threadTaskHandles;
  uint32_t m_poolSize;
  OverflowPolicy m_overflowPolicy;
};

// One worker of a PooledThreadExecutor; its thread starts at construction.
class ThreadTask {
 public:
  explicit ThreadTask(PooledThreadExecutor& executor);
  ~ThreadTask();
  ThreadTask(const ThreadTask&) = delete;
  ThreadTask& operator=(const ThreadTask&) = delete;
  void StopProcessingWork() { m_continue = false; }

 private:
  void MainTaskRunner();

  std::atomic<bool> m_continue;
  PooledThreadExecutor& m_executor;
  std::thread m_thread;
};

}  // namespace Threading

// Runs a set-up function on the first entry and a tear-down on the last exit.
class GetTheLights {
 public:
  GetTheLights() : m_value(0) {}
  void EnterRoom(std::function<void()>&& enterFunction);
  void LeaveRoom(std::function<void()>&& leaveFunction);

 private:
  std::atomic<int32_t> m_value;
};

}  // namespace Utils
}  // namespace Zyl
