#pragma once
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// The bytes of many small items (card lines, export rows) kept in large blocks: one allocation
// per block instead of one per item, and an item's bytes never move once written.
class ByteBlocks {
public:
    static constexpr size_t kBlockBytes = size_t(1) << 20;

    // Room for up to `most` bytes (at most kBlockBytes); commit(n) keeps the first n of them.
    char *room(size_t most) {
        if (m_left < most) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
            m_free = m_blocks.back().get();
            m_left = kBlockBytes;
        }
        return m_free;
    }
    void commit(size_t used) {
        m_free += used;
        m_left -= used;
    }
    // Takes over the blocks of another set; the items written there stay where they are.
    void adopt(ByteBlocks &&other) {
        std::move(other.m_blocks.begin(), other.m_blocks.end(), std::back_inserter(m_blocks));
        other.clear();
    }
    void clear() {
        m_blocks.clear();
        m_free = nullptr;
        m_left = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    size_t m_left = 0;
};
