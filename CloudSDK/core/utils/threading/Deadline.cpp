/*
 * Keeps a time limit and the name of the current step per thread, with no locking because each
 * thread has its own record. The scope objects save the old values and put them back on
 * destruction, so they must end in reverse order on the thread that made them. Waiting code asks
 * for the time left and records the step that ran out. The clock function alone is shared by all
 * threads.
 */
#include "core/utils/threading/Deadline.h"

#include <atomic>
#include <limits>

namespace Zyl {
namespace Utils {
namespace Threading {

namespace {

using Clock = Deadline::Clock;

std::atomic<Deadline::NowFunction> s_now{nullptr};

struct ThreadDeadline {
  bool set = false;
  Clock::time_point end;
  std::string step;
  std::string expiredStep;
};

ThreadDeadline& Current() {
  thread_local ThreadDeadline t_deadline;
  return t_deadline;
}

}  // namespace

ScopedDeadline::ScopedDeadline(int64_t in_ms)
    : m_hadDeadline(Current().set), m_previousEnd(Current().end), m_previousExpiredStep(Current().expiredStep) {
  // Without a limit of its own the scope changes nothing, but its destructor still restores the
  // saved values.
  if (in_ms <= 0) return;
  ThreadDeadline& current = Current();
  const Clock::time_point end = Deadline::Now() + std::chrono::milliseconds(in_ms);
  // Nesting can only shorten: inside a limit with 5000 ms left, a scope of 8000 keeps the outer
  // end, while one of 2000 replaces it.
  if (!current.set || end < current.end) current.end = end;
  current.set = true;
  current.expiredStep.clear();
}

ScopedDeadline::~ScopedDeadline() {
  ThreadDeadline& current = Current();
  current.set = m_hadDeadline;
  current.end = m_previousEnd;
  // Brings back the outer scope's record, so ExpiredStep must be read before the inner scope ends.
  current.expiredStep = m_previousExpiredStep;
}

ScopedDeadlineStep::ScopedDeadlineStep(std::string in_name) : m_previous(std::move(Current().step)) {
  Current().step = std::move(in_name);
}

ScopedDeadlineStep::~ScopedDeadlineStep() { Current().step = std::move(m_previous); }

namespace Deadline {

void SetClock(NowFunction in_now) { s_now.store(in_now); }

Clock::time_point Now() {
  const NowFunction now = s_now.load();
  return now != nullptr ? now() : Clock::now();
}

bool IsSet() { return Current().set; }

int64_t RemainingMs() {
  const ThreadDeadline& current = Current();
  if (!current.set) return std::numeric_limits<int64_t>::max();
  const int64_t left =
      std::chrono::duration_cast<std::chrono::milliseconds>(current.end - Now()).count();
  // The cast drops fractions, so less than one millisecond left already reads as 0 and counts as
  // expired.
  return left > 0 ? left : 0;
}

bool Expired() { return Current().set && RemainingMs() == 0; }

int64_t Bound(int64_t in_configuredMs) {
  if (!Current().set) return in_configuredMs;
  const int64_t left = RemainingMs() > 0 ? RemainingMs() : 1;
  // With 12000 ms left, a configured 30000 becomes 12000, 5000 stays 5000, and 0 (no time-out)
  // becomes 12000.
  return in_configuredMs > 0 && in_configuredMs < left ? in_configuredMs : left;
}

std::string CurrentStep() { return Current().step; }

void NoteExpired() {
  ThreadDeadline& current = Current();
  if (!current.set) return;
  if (current.expiredStep.empty()) current.expiredStep = current.step;
  const Clock::time_point now = Now();
  // Pulls the end back to now so that Expired holds at once; an end already passed is not moved
  // later.
  if (now < current.end) current.end = now;
}

bool NoteIfExpired() {
  if (!Expired()) return false;
  NoteExpired();
  return true;
}

std::string ExpiredStep() { return Current().expiredStep; }

}  // namespace Deadline

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
