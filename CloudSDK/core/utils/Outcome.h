// A result and an error, both always present, and which of them counts.
#pragma once

#include <utility>

namespace Zyl {
namespace Utils {

template <typename R, typename E>
class Outcome {
 public:
  Outcome() : success(false) {}
  Outcome(const R& r) : result(r), success(true) {}
  Outcome(R&& r) : result(std::move(r)), success(true) {}
  Outcome(const E& e) : error(e), success(false) {}
  Outcome(E&& e) : error(std::move(e)), success(false) {}
  Outcome(const Outcome&) = default;
  Outcome(Outcome&&) = default;
  Outcome& operator=(const Outcome&) = default;
  Outcome& operator=(Outcome&&) = default;

  bool Succeeded() const { return success; }
  R& GetResultRef() { return result; }
  const R& GetResultRef() const { return result; }
  E& GetErrorRef() { return error; }
  const E& GetErrorRef() const { return error; }
  // Moves the result out; the outcome keeps the moved-from value.
  R&& TakeResult() { return std::move(result); }

 private:
  R result{};
  E error{};
  bool success;
};

}  // namespace Utils
}  // namespace Zyl
