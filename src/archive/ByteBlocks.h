#pragma once
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

// The bytes of many small items (card lines, export rows) kept in large blocks: one allocation
// per block instead of one per item, and an item's bytes never move once written. A block's
// pages are all mapped when it is made (one call), not one fault at a time as they are first
// written: on a virtual machine each fault costs as much as copying a page.
class ByteBlocks {
public:
    static constexpr size_t kBlockBytes = size_t(1) << 20;

    // Room for up to `most` bytes (at most kBlockBytes); commit(n) keeps the first n of them.
    char *room(size_t most) {
        if (m_left < most) {
            void *block = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (block == MAP_FAILED)
                throw std::bad_alloc();
            m_blocks.emplace_back(static_cast<char *>(block));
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
    struct Unmap {
        void operator()(char *block) const { ::munmap(block, kBlockBytes); }
    };
    std::vector<std::unique_ptr<char, Unmap>> m_blocks;
    char *m_free = nullptr;
    size_t m_left = 0;
};
