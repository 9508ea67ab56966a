// The policy of a swap manager: which resident block it may give up and
// whether it may take another. The creator of a temporary table supplies it;
// the swap manager owns it.
#pragma once

#include <cstdint>

#include "AutoPtr.h"

namespace Talvik {
namespace DSI {

class RowBlock;
class RowBlockProperties;

class ISwapAssistant {
public:
    virtual ~ISwapAssistant() {}

    // The block is resident and holds the rows its start and count name: a
    // new block after its first row, or a block read back from the device.
    virtual void RegisterBlock(RowBlock* in_block) = 0;
    // False forbids taking a block beyond the pool.
    virtual bool CanAllocateBlock(const RowBlockProperties& in_properties) = 0;
    // A new assistant for a manager made from another.
    virtual Support::AutoPtr<ISwapAssistant> Clone() = 0;
    virtual uint64_t GetResidentBlockCount() = 0;
    // The resident block that holds the row, or null.
    virtual RowBlock* GetResidentBlock(uint64_t in_rowNumber) = 0;
    // Appending to, or reading from, the block has ended: it may be released.
    virtual void MarkFinishAppending(RowBlock* in_block) = 0;
    virtual void MarkFinishRetrieving(RowBlock* in_block) = 0;
    // A resident block the assistant stops tracking, for the manager to swap
    // out and reuse; null when none can be given up.
    virtual RowBlock* ReleaseBlock() = 0;
    // Forgets every block.
    virtual void Reset() = 0;
};

}  // namespace DSI
}  // namespace Talvik
