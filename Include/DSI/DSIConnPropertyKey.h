// The keys of the connection properties: what SQLGetInfo and the connection
// attributes answer, and a few internal switches.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

enum DSIConnPropertyKey : int32_t {
#define TALVIK_DSI_CONN_PROPERTY(key, type, value) key,
#include "DSIConnPropertyList.inc"
#undef TALVIK_DSI_CONN_PROPERTY
    DSI_CONN_KEY_COUNT  // not a key: the number of keys
};

}  // namespace DSI
}  // namespace Talvik
