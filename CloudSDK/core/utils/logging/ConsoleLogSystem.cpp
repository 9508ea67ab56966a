#include "core/utils/logging/ConsoleLogSystem.h"

#include <iostream>

namespace Zyl {
namespace Utils {
namespace Logging {

void ConsoleLogSystem::Flush() { std::cout.flush(); }

void ConsoleLogSystem::ProcessFormattedStatement(std::string&& statement) { std::cout << statement; }

}  // namespace Logging
}  // namespace Utils
}  // namespace Zyl
