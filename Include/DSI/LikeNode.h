// The parsed form of a LIKE pattern: the wildcard run records of the parse and
// the node list the matching walk steps through. Offsets and lengths count
// bytes; wildcards are whole code units.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Talvik {
namespace DSI {

enum LikeWildCardTypes : int32_t {
    LIKE_PERCENT = 0,
    LIKE_UNDERSCORE = 1,
    // A percent directly followed by another one: produces nothing.
    LIKE_DROPPED_PERCENT = 3
};

// What follows an underscore run when a percent ends its group.
static const int32_t LIKE_PERCENT_FOLLOWS = -2;

// Underscore run: group's first wildcard, group's last wildcard, what follows
// (next group's first wildcard, -1 at the end, LIKE_PERCENT_FOLLOWS), count.
// Percent: group's first wildcard, the percent, next group's first wildcard or
// -1, the group's first wildcard again.
struct LikeRunInfo {
    int32_t First;
    int32_t Second;
    int32_t Third;
    int32_t Fourth;
};

typedef std::vector<std::pair<LikeRunInfo, LikeWildCardTypes>> LikeRunRecords;

enum LikeNodeType : int32_t {
    LIKE_NODE_LITERAL = 0,
    LIKE_NODE_PERCENT = 1,
    LIKE_NODE_SKIP = 2
};

struct LikeNode {
    LikeNodeType Type;
    // Into the unescaped pattern; null when the text is empty.
    const unsigned char* Text;
    uint32_t TextLength;
    // Code units a skip node consumes.
    uint32_t Count;
    // The nearest percent node before this one, -1 when none.
    int32_t Parent;
};

}  // namespace DSI
}  // namespace Talvik
