// Orders two character values under one collation and encoding.
#pragma once

namespace Talvik {
namespace DSI {

class ICollator {
public:
    virtual ~ICollator() {}

    // Only the sign of the result counts: negative puts the left value first,
    // zero means equal. Values are raw bytes in the collator's encoding.
    virtual int Compare(const unsigned char* in_left, unsigned int in_leftLength,
                        const unsigned char* in_right, unsigned int in_rightLength) const = 0;
};

}  // namespace DSI
}  // namespace Talvik
