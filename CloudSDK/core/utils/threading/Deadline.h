// A bound on the time the calling thread's requests may take all together,
// set by a caller that must finish a whole sequence of them in time (the
// driver's connect with its federated login). The HTTP clients, the request
// loops and their retry sleeps shorten every wait to what is left; the step
// that was waiting when the time ran out is remembered for the caller's
// diagnostic. Without a scope nothing is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Zyl {
namespace Utils {
namespace Threading {

class ScopedDeadline {
 public:
  // A bound of in_ms milliseconds from now; 0 or less sets none. An outer
  // bound that ends earlier stays in force.
  explicit ScopedDeadline(int64_t in_ms);
  ~ScopedDeadline();
  ScopedDeadline(const ScopedDeadline&) = delete;
  ScopedDeadline& operator=(const ScopedDeadline&) = delete;

 private:
  bool m_hadDeadline;
  std::chrono::steady_clock::time_point m_previousEnd;
  std::string m_previousExpiredStep;
};

// Names what the thread waits for ("the identity provider at host:port")
// while the scope lives; nested scopes name the innermost step.
class ScopedDeadlineStep {
 public:
  explicit ScopedDeadlineStep(std::string in_name);
  ~ScopedDeadlineStep();
  ScopedDeadlineStep(const ScopedDeadlineStep&) = delete;
  ScopedDeadlineStep& operator=(const ScopedDeadlineStep&) = delete;

 private:
  std::string m_previous;
};

namespace Deadline {

using Clock = std::chrono::steady_clock;
using NowFunction = Clock::time_point (*)();
// What every bound reads as the time: the steady clock, unless a test puts
// in a clock of its own to step time instead of waiting for it; null puts
// the steady clock back. Set it while no bound is in force.
void SetClock(NowFunction in_now);
Clock::time_point Now();

bool IsSet();
// Milliseconds left, 0 once passed; INT64_MAX without a bound.
int64_t RemainingMs();
bool Expired();
// A configured time-out (0 or less: none) shortened to what is left; 1 at
// least while a bound is set, so that a caller never reads "no limit".
int64_t Bound(int64_t in_configuredMs);
// The step named now; empty outside every step scope.
std::string CurrentStep();
// Records the current step as the one that did not answer; the first record
// under a bound holds. The bound counts as passed from then on: a wait that
// the bound itself limited may end a moment before this clock reaches it.
void NoteExpired();
// Expired, and then noted as above: the test before each attempt of a retry
// loop, since no attempt starts once the bound has passed.
bool NoteIfExpired();
// The step recorded by NoteExpired; empty when none was.
std::string ExpiredStep();

}  // namespace Deadline

}  // namespace Threading
}  // namespace Utils
}  // namespace Zyl
