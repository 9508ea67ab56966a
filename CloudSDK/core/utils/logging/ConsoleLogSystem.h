#pragma once

#include "core/utils/logging/FormattedLogSystem.h"

namespace Zyl {
namespace Utils {
namespace Logging {

// Writes each line to standard output.
class ConsoleLogSystem : public FormattedLogSystem {
 public:
  using FormattedLogSystem::FormattedLogSystem;
  void Flush() override;

 protected:
  void ProcessFormattedStatement(std::string&& statement) override;
};

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
