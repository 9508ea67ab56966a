// The result of an operation whose reply carries nothing to read.
#pragma once

namespace Zyl {

class NoResult {};

}  // namespace Zyl
