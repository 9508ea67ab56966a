// Tells whether a value matches one SQL LIKE pattern fixed at creation.
#pragma once

namespace Talvik {
namespace DSI {

class ILikeMatcher {
public:
    virtual ~ILikeMatcher() {}

    // The value is raw bytes in the matcher's encoding, a whole number of code
    // units long. Never throws.
    virtual bool Match(const void* in_value, unsigned int in_valueLength) const = 0;
};

}  // namespace DSI
}  // namespace Talvik
