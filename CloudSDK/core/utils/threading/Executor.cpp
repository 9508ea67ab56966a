/*
 * Runs submitted functions on other threads. DefaultExecutor guards its thread map with an atomic
 * state used as a spin lock, and each thread removes its own entry when its task is done.
 * PooledThreadExecutor puts tasks in a locked queue and signals a semaphore; its ThreadTask
 * workers drain the queue, then wait again. GetTheLights is a separate entry counter. Tasks must
 * not let exceptions out, since that would end the process.
 */
#include "core/utils/threading/Executor.h"

#include <system_error>

#include "core/memory/ZylMemory.h"

namespace Zyl {
namespace Utils {
namespace Threading {

namespace {
const char* const POOLED_CLASS_TAG = "PooledThreadExecutor";
}

bool DefaultExecutor::SubmitToThread(std::function<void()>&& task) {
  auto main = [task = std::move(task), this] {
    task();
    Detach(std::this_thread::get_id());
  };
  State expected;
  do {
    // A failed exchange overwrites expected with the state it found, so it is reset on each pass.
    // Locked means try again; Shutdown ends the loop.
    expected = State::Free;
    if (m_state.compare_exchange_strong(expected, State::Locked)) {
      // A finishing thread waits in Detach until its entry is in the map.
      std::thread t;
      try {
        t = std::thread(std::move(main));
      } catch (const std::system_error&) {
        m_state = State::Free;  // no thread to be had: refused, not wedged
        return false;
      }
      // Read before the move, since a moved-from std::thread no longer reports its id.
      const std::thread::id id = t.get_id();
      m_threads.emplace(id, std::move(t));
      m_state = State::Free;
      return true;
    }
  } while (expected != State::Shutdown);
  return false;
}

// Runs on the finishing thread itself, which cannot join itself. It detaches first because
// destroying a joinable std::thread terminates the program. After shutdown the entry stays for the
// destructor to join.
void DefaultExecutor::Detach(std::thread::id id) {
  State expected;
  do {
    expected = State::Free;
    if (m_state.compare_exchange_strong(expected, State::Locked)) {
      auto it = m_threads.find(id);
      if (it != m_threads.end()) {
        it->second.detach();
        m_threads.erase(it);
      }
      m_state = State::Free;
      return;
    }
  } while (expected != State::Shutdown);
}

DefaultExecutor::~DefaultExecutor() {
  State expected;
  do {
    expected = State::Free;
  } while (!m_state.compare_exchange_strong(expected, State::Shutdown));
  // Once the state is Shutdown, neither SubmitToThread nor Detach touches the map, so it is walked
  // without the lock.
  while (!m_threads.empty()) {
    auto it = m_threads.begin();
    if (it->second.joinable()) it->second.join();
    m_threads.erase(it);
  }
}

PooledThreadExecutor::PooledThreadExecutor(uint32_t poolSize, OverflowPolicy overflowPolicy)
    : m_sync(0, poolSize), m_poolSize(poolSize), m_overflowPolicy(overflowPolicy) {
  for (uint32_t i = 0; i < poolSize; ++i) {
    ThreadTask* worker = Zyl::NewObject<ThreadTask>(POOLED_CLASS_TAG, *this);
    // A worker that could not be allocated is left out, and the pool runs with fewer threads.
    if (worker != nullptr) m_threadTaskHandles.push_back(worker);
  }
}

PooledThreadExecutor::~PooledThreadExecutor() {
  // All workers are told to stop before they are woken, so a woken one leaves its loop instead of
  // taking another task. Deleting a worker joins its thread, after which the queue can be emptied
  // without its lock.
  for (ThreadTask* worker : m_threadTaskHandles) worker->StopProcessingWork();
  m_sync.ReleaseAll();
  for (ThreadTask* worker : m_threadTaskHandles) Zyl::Delete(worker);
  m_threadTaskHandles.clear();
  while (!m_tasks.empty()) {
    Zyl::Delete(m_tasks.front());
    m_tasks.pop_front();
  }
}

bool PooledThreadExecutor::SubmitToThread(std::function<void()>&& task) {
  auto* fn = Zyl::NewObject<std::function<void()>>(POOLED_CLASS_TAG, std::move(task));
  if (fn == nullptr) return false;
  {
    std::lock_guard<std::mutex> locker(m_queueLock);
    // Counts waiting tasks, not running ones: a pool of 4 with 4 running and 4 queued refuses the
    // next.
    if (m_overflowPolicy == OverflowPolicy::REJECT_WHEN_FULL && m_tasks.size() >= m_poolSize) {
      Zyl::Delete(fn);
      return false;
    }
    m_tasks.push_back(fn);
  }
  // Signalled after the queue lock is released, so a woken worker does not run straight into it.
  m_sync.Release();
  return true;
}

std::function<void()>* PooledThreadExecutor::PopTask() {
  std::lock_guard<std::mutex> locker(m_queueLock);
  if (m_tasks.empty()) return nullptr;
  std::function<void()>* fn = m_tasks.front();
  m_tasks.pop_front();
  return fn;
}

bool PooledThreadExecutor::HasTasks() {
  std::lock_guard<std::mutex> locker(m_queueLock);
  return !m_tasks.empty();
}

ThreadTask::ThreadTask(PooledThreadExecutor& executor)
    : m_continue(true), m_executor(executor), m_thread([this] { MainTaskRunner(); }) {}

ThreadTask::~ThreadTask() {
  StopProcessingWork();
  if (m_thread.joinable()) m_thread.join();
}

void ThreadTask::MainTaskRunner() {
  while (m_continue) {
    while (m_continue && m_executor.HasTasks()) {
      std::function<void()>* fn = m_executor.PopTask();
      // HasTasks and PopTask lock separately, so another worker may have taken the last task in
      // between.
      if (fn != nullptr) {
        (*fn)();
        Zyl::Delete(fn);
      }
    }
    if (m_continue) m_executor.m_sync.WaitOne();
  }
}

}  // namespace Threading

void GetTheLights::EnterRoom(std::function<void()>&& enterFunction) {
  // fetch_add returns the count before the change, so 0 marks the first entry. Each entry needs
  // one matching LeaveRoom; once the count is back at 0, the next entry runs its function again.
  if (m_value.fetch_add(1) == 0) enterFunction();
}

void GetTheLights::LeaveRoom(std::function<void()>&& leaveFunction) {
  // A previous count of 1 means the room is now empty.
  if (m_value.fetch_sub(1) == 1) leaveFunction();
}

}  // namespace Utils
}  // namespace Zyl
