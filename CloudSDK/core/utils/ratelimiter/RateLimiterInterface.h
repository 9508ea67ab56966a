// A byte-rate limiter a service client may hand to the HTTP client; none is
// installed in this system.
#pragma once

#include <chrono>
#include <cstdint>

namespace Zyl {
namespace Utils {
namespace RateLimits {

class RateLimiterInterface {
 public:
  using DelayType = std::chrono::milliseconds;
  virtual ~RateLimiterInterface() = default;
  // How long a cost would have to wait, without paying it.
  virtual DelayType ApplyCost(int64_t cost) = 0;
  // Pays the cost, waiting as long as the rate requires.
  virtual void ApplyAndPayForCost(int64_t cost) = 0;
};

}  // namespace RateLimits
}  // namespace Utils
}  // namespace Zyl
