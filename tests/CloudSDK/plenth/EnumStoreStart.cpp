// Built only while the SDK core has no start-up unit of its own: the same three
// functions over one store, so that the model's tests can make and remove it.
#include "EnumStore.h"

#include "core/utils/EnumParseOverflowContainer.h"

namespace Zyl {
namespace {
Utils::EnumParseOverflowContainer* g_store = nullptr;
}

void InitializeEnumOverflowContainer() {
  if (g_store == nullptr) g_store = new Utils::EnumParseOverflowContainer();
}

void CleanupEnumOverflowContainer() {
  delete g_store;
  g_store = nullptr;
}

Utils::EnumParseOverflowContainer* GetEnumOverflowContainer() { return g_store; }
}  // namespace Zyl
