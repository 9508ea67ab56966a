// A result whose rows can be named by a bookmark and returned to by it.
#pragma once

#include <cstdint>

namespace Talvik {
namespace DSI {

class IBookmarkable {
public:
    virtual ~IBookmarkable() {}

    // The size of a row bookmark in bytes.
    virtual uint16_t GetBookmarkSize() = 0;
    // Writes the current row's bookmark.
    virtual void GetBookmark(unsigned char* out_bookmark) = 0;
    // Makes the bookmark's row current; false when there is none.
    virtual bool GotoBookmark(const unsigned char* in_bookmark) = 0;
};

}  // namespace DSI
}  // namespace Talvik
