// Order of texts for sorting the lists: the Chinese locale's collation.
#pragma once

#include "store/RunBeside.h"
#include "store/TextBuffer.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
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
    /// Many texts are keyed in two halves at once, each half with a collator of
    /// its own: `textAt` is called from two threads then.
    template<typename TextAt> Keys sortKeys(std::size_t count, TextAt textAt) const
    {
        if (count < kTwoThreadsFrom)
            return keysOf(m_collator, 0, count, textAt, count);
        const std::size_t half = count / 2;
        Keys keys, second;
        runBeside(
            [&] {
                const Clone clone(m_collator);
                second = keysOf(clone.collator, half, count, textAt, count - half);
            },
            [&] { keys = keysOf(m_collator, 0, half, textAt, count); });
        append(keys, second);
        return keys;
    }

    /// A stable order of `count` items by their keys: result[i] is the item
    /// that goes to position i. Equal keys keep their order in either direction.
    using Order = std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>>;
    static Order stableOrder(const Keys &keys, bool descending);

    /// The same order of `count` texts as stableOrder() over their keys. Where
    /// texts repeat (a group, a star rating, a remark many share), each distinct
    /// text is keyed and ranked once and the items are placed by their text's
    /// rank, in one pass: the keys are the costly part of a sort.
    template<typename TextAt> Order orderOf(std::size_t count, TextAt textAt, bool descending) const
    {
        if (!mostlyRepeated(count, textAt))
            return stableOrder(sortKeys(count, textAt), descending);
        Distinct distinct;
        distinct.idOf.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            distinct.add(textAt(i));
        return orderByRank(distinct, descending);
    }

private:
    static constexpr std::size_t kTwoThreadsFrom = 50000;
    using Bytes = std::vector<unsigned char, HugePageAllocator<unsigned char>>;
    // A collator of its own for a second thread, closed with it.
    struct Clone {
        explicit Clone(const UCollator *collator);
        ~Clone();
        Clone(const Clone &) = delete;
        Clone &operator=(const Clone &) = delete;
        UCollator *collator = nullptr;
    };
    // The keys of texts [from, to), with room for `room` of them (the second
    // half's, appended later, without a copy of the first).
    template<typename TextAt>
    static Keys keysOf(const UCollator *collator, std::size_t from, std::size_t to, TextAt textAt, std::size_t room)
    {
        Keys keys;
        keys.offsets.reserve(room + 1);
        keys.bytes.reserve(room * 16);
        keys.offsets.push_back(0);
        for (std::size_t i = from; i < to; ++i) {
            appendSortKey(collator, keys.bytes, textAt(i));
            keys.offsets.push_back(keys.bytes.size());
        }
        return keys;
    }
    // `more`'s keys after `keys`' own.
    static void append(Keys &keys, const Keys &more);
    // The distinct texts of a column, and which one each item holds.
    struct Distinct {
        QHash<QStringView, std::uint32_t> ids;
        std::vector<QStringView> texts;
        std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> idOf;
        void add(QStringView text)
        {
            auto it = ids.constFind(text);
            if (it == ids.cend()) {
                it = ids.insert(text, std::uint32_t(texts.size()));
                texts.push_back(text);
            }
            idOf.push_back(*it);
        }
    };
    // Whether the first items' texts repeat enough for ranking them once to pay.
    template<typename TextAt> static bool mostlyRepeated(std::size_t count, TextAt textAt)
    {
        const std::size_t sample = std::min<std::size_t>(count, 4096);
        QHash<QStringView, bool> seen;
        for (std::size_t i = 0; i < sample; ++i)
            seen.insert(textAt(i), true);
        return count >= 1024 && std::size_t(seen.size()) * 2 <= sample;
    }
    Order orderByRank(const Distinct &distinct, bool descending) const;

    static void appendSortKey(const UCollator *collator, Bytes &out, QStringView text);

    UCollator *m_collator = nullptr;
};

} // namespace store
