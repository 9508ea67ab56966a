// The LIKE matching walk shared by the binary and the Unicode matcher. The
// derived class (the template parameter) supplies the primitives:
//   bool ConvertAndMatch(const void* value, unsigned int length) const
//   bool StartsWith(text, textLength, value, valueLength, position, out length) const
//   bool SkipN(value, valueLength, position, count, out length) const
//   bool Search(start, text, textLength, value, valueLength, out foundAt, out length) const
//   bool EndsWith(const LikeNode&, value, valueLength, position, out length) const
// all over positions and lengths in bytes of the value handed to MatchImpl.
#pragma once

#include <cstdint>
#include <vector>

#include "ILikeMatcher.h"
#include "LikeNode.h"

namespace Talvik {
namespace DSI {

template <typename Derived>
class DSILikeMatcher : public ILikeMatcher {
public:
    bool Match(const void* in_value, unsigned int in_valueLength) const override
    {
        return static_cast<const Derived*>(this)->ConvertAndMatch(in_value, in_valueLength);
    }

protected:
    explicit DSILikeMatcher(uint32_t in_codeUnitLength) : m_codeUnitLength(in_codeUnitLength) {}
    ~DSILikeMatcher() override {}

    // Builds the node list from the unescaped pattern and its run records.
    void InitializeLikeNodeTree(const unsigned char* in_pattern, uint32_t in_patternLength,
                                const LikeRunRecords& in_records, uint32_t in_codeUnitLength)
    {
        m_nodes.clear();
        if (in_records.empty()) {
            AddNode(LIKE_NODE_LITERAL, in_pattern, 0, in_patternLength, 0, -1);
            return;
        }
        AddNode(LIKE_NODE_LITERAL, in_pattern, 0, static_cast<uint32_t>(in_records[0].first.First),
                0, -1, true);
        int32_t latestPercent = -1;
        for (const auto& record : in_records) {
            const LikeRunInfo& run = record.first;
            uint32_t groupEnd = static_cast<uint32_t>(run.Second) + in_codeUnitLength;
            if (record.second == LIKE_UNDERSCORE) {
                AddNode(LIKE_NODE_SKIP, nullptr, 0, 0, static_cast<uint32_t>(run.Fourth),
                        latestPercent);
                if (run.Third != LIKE_PERCENT_FOLLOWS && groupEnd < in_patternLength) {
                    uint32_t next =
                        run.Third < 0 ? in_patternLength : static_cast<uint32_t>(run.Third);
                    AddNode(LIKE_NODE_LITERAL, in_pattern, groupEnd, next, 0, latestPercent);
                }
            } else if (record.second == LIKE_PERCENT) {
                uint32_t next = run.Third < 0 ? in_patternLength : static_cast<uint32_t>(run.Third);
                AddNode(LIKE_NODE_PERCENT, in_pattern, groupEnd, next, 0, -1);
                latestPercent = static_cast<int32_t>(m_nodes.size()) - 1;
            }
        }
    }

    // The walk over the value's bytes.
    bool MatchImpl(const unsigned char* in_value, uint32_t in_valueLength) const
    {
        const Derived& self = *static_cast<const Derived*>(this);
        const size_t count = m_nodes.size();
        uint32_t position = 0;
        size_t index = 0;
        bool retry = false;
        uint32_t resume = 0;
        while (index < count) {
            const LikeNode& node = m_nodes[index];
            uint32_t length = 0;
            bool ok;
            if (index + 1 == count) {
                if (self.EndsWith(node, in_value, in_valueLength, position, length))
                    return true;
                if (node.Type == LIKE_NODE_PERCENT)
                    return false;
                ok = false;
            } else if (node.Type == LIKE_NODE_PERCENT) {
                uint32_t start = retry ? resume : position;
                uint32_t foundAt = 0;
                bool found = self.Search(start, node.Text, node.TextLength, in_value,
                                         in_valueLength, foundAt, length);
                resume = start + m_codeUnitLength;
                retry = false;
                if (!found)
                    return false;
                position = foundAt + length;
                ok = true;
            } else if (node.Type == LIKE_NODE_SKIP) {
                if (!self.SkipN(in_value, in_valueLength, position, node.Count, length))
                    return false;
                position += length;
                ok = true;
            } else {
                ok = self.StartsWith(node.Text, node.TextLength, in_value, in_valueLength, position,
                                     length);
                if (ok)
                    position += length;
            }
            if (!ok) {
                // Search again from the nearest percent, one code unit further on.
                if (node.Parent < 0)
                    return false;
                index = static_cast<size_t>(node.Parent);
                retry = true;
                continue;
            }
            ++index;
        }
        return false;
    }

    std::vector<LikeNode> m_nodes;
    uint32_t m_codeUnitLength;

private:
    void AddNode(LikeNodeType in_type, const unsigned char* in_pattern, uint32_t in_begin,
                 uint32_t in_end, uint32_t in_count, int32_t in_parent, bool in_skipEmpty = false)
    {
        uint32_t length = in_end > in_begin ? in_end - in_begin : 0;
        if (in_skipEmpty && length == 0)
            return;
        LikeNode node;
        node.Type = in_type;
        node.Text = length > 0 ? in_pattern + in_begin : nullptr;
        node.TextLength = length;
        node.Count = in_count;
        node.Parent = in_parent;
        m_nodes.push_back(node);
    }
};

}  // namespace DSI
}  // namespace Talvik
