// Order of texts for sorting the lists: the Chinese locale's collation.
#pragma once

#include "store/TextBuffer.h"

#include <QStringView>

#include <cstdint>

#include <memory>
#include <vector>

struct UCollator;

namespace store {

/// Pinyin order for Chinese, Latin letters without regard to case, digits compared
/// as characters (so "10" sorts before "9").
class TextCollator final
{
public:
    TextCollator();
    ~TextCollator();
    TextCollator(const TextCollator &) = delete;
    TextCollator &operator=(const TextCollator &) = delete;

    int compare(QStringView a, QStringView b) const;

    /// Sort keys of many texts in one buffer: key i is keys[offsets[i] .. offsets[i+1]).
    struct Keys {
        std::vector<unsigned char, HugePageAllocator<unsigned char>> bytes;
        std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> offsets;
    };
    template<typename TextAt> Keys sortKeys(std::size_t count, TextAt textAt) const
    {
        Keys keys;
        keys.offsets.reserve(count + 1);
        keys.bytes.reserve(count * 16);
        keys.offsets.push_back(0);
        for (std::size_t i = 0; i < count; ++i) {
            appendSortKey(keys.bytes, textAt(i));
            keys.offsets.push_back(keys.bytes.size());
        }
        return keys;
    }

    /// A stable order of `count` items by their keys: result[i] is the item
    /// that goes to position i. Equal keys keep their order in either direction.
    using Order = std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>>;
    static Order stableOrder(const Keys &keys, bool descending);

private:
    void appendSortKey(std::vector<unsigned char, HugePageAllocator<unsigned char>> &out, QStringView text) const;

    UCollator *m_collator = nullptr;
};

} // namespace store
