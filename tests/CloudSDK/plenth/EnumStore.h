// The process-wide enumeration overflow store that the SDK's start-up creates,
// made and removed for the scope of a test.
#pragma once

namespace Zyl {
void InitializeEnumOverflowContainer();
void CleanupEnumOverflowContainer();
}  // namespace Zyl

namespace plenth_test {
struct ScopedEnumStore {
  ScopedEnumStore() { Zyl::InitializeEnumOverflowContainer(); }
  ~ScopedEnumStore() { Zyl::CleanupEnumOverflowContainer(); }
};
}  // namespace plenth_test
