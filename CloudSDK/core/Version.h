#pragma once

namespace Zyl {
namespace Version {
const char* GetVersionString();
unsigned GetVersionMajor();
unsigned GetVersionMinor();
unsigned GetVersionPatch();
const char* GetCompilerVersionString();
}  // namespace Version
}  // namespace Zyl
