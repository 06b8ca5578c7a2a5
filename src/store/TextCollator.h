// Order of texts for sorting the lists: the Chinese locale's collation.
#pragma once

#include "store/RunBeside.h"
#include "store/TextBuffer.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
        std::vector<unsigned char, MappedAllocator<unsigned char>> bytes;
        std::vector<std::uint64_t, MappedAllocator<std::uint64_t>> offsets;
    };
    /// Many texts are keyed in two halves at once, each half with a collator of
    /// its own: `textAt` is called from two threads then.
    template<typename TextAt> Keys sortKeys(std::size_t count, TextAt textAt) const
    {
        const UCollator *const collator = this->collator();
        if (count < kTwoThreadsFrom)
            return keysOf(collator, 0, count, textAt, count);
        const std::size_t half = count / 2;
        Keys keys, second;
        runBeside(
            [&] {
                const Clone clone(collator);
                second = keysOf(clone.collator, half, count, textAt, count - half);
            },
            [&] { keys = keysOf(collator, 0, half, textAt, count); });
        append(keys, second);
        return keys;
    }

    /// A stable order of `count` items by their keys: result[i] is the item
    /// that goes to position i. Equal keys keep their order in either direction.
    using Order = std::vector<std::uint32_t, MappedAllocator<std::uint32_t>>;
    static Order stableOrder(const Keys &keys, bool descending);

    /// The same order of `count` texts as stableOrder() over their keys. Where
    /// texts repeat (a group, a star rating, a remark many share), each distinct
    /// text is keyed and ranked once and the items are placed by their text's
    /// rank, in one pass: the keys are the costly part of a sort.
    template<typename TextAt> Order orderOf(std::size_t count, TextAt textAt, bool descending) const
    {
        if (Order order; plainOrder(count, textAt, descending, order))
            return order;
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

    // An item to sort: the first bytes of its key, big-endian, and its place.
    struct Item {
        std::uint64_t prefix;
        std::uint32_t index;
        bool longer = false; // the key goes on past the prefix
        std::uint8_t size = 0; // a plain text's length, where it fits the prefix
    };
    using Items = std::vector<Item, MappedAllocator<Item>>;
    // Compares two items whose prefixes are equal by the rest of their keys.
    using CompareRest = std::function<int(const Item &a, const Item &b)>;
    /// Sorts the items, in two halves at once when they are many; the item's own
    /// place breaks ties, which makes the order stable in either direction.
    static Order sortItems(Items &items, const CompareRest &compareRest, bool descending);

    // Texts made of digits, " -./:" and "元" alone (numbers, sums of money, QQ
    // numbers, dates and times) are ordered by the collator by their characters'
    // ranks alone, each character one primary weight of its own: four bits a
    // character, sixteen characters to a prefix, and no sort key to make.
    static constexpr std::size_t kPlainChars = 16;
    static constexpr char16_t kPlainMax = 0x7F;
    static constexpr char16_t kYuan = u'元';
    static constexpr std::uint8_t kNotPlain = 0xFF;
    mutable std::array<std::uint8_t, kPlainMax + 1> m_plainRank; // kNotPlain: not a plain character
    mutable std::uint8_t m_yuanRank = kNotPlain;
    mutable bool m_plainUsable = false;
    void rankPlainCharacters() const;
    std::uint8_t plainRank(char16_t c) const
    {
        return c <= kPlainMax ? m_plainRank[c] : c == kYuan ? m_yuanRank : kNotPlain;
    }

    /// A plain text's prefix; false if the text holds another character. The
    /// prefix is padded with the lowest rank, so texts that fit it and share it
    /// are told apart by their length: the shorter begins the longer.
    bool plainPrefix(QStringView text, Item &item) const
    {
        std::uint64_t p = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const std::uint8_t rank = plainRank(text[k].unicode());
            if (rank == kNotPlain)
                return false;
            if (std::size_t(k) < kPlainChars)
                p = p << 4 | rank;
        }
        const std::size_t used = std::min(std::size_t(text.size()), kPlainChars);
        item.prefix = used == kPlainChars || used == 0 ? p : p << 4 * (kPlainChars - used);
        item.longer = std::size_t(text.size()) > kPlainChars;
        item.size = std::uint8_t(used);
        return true;
    }
    int comparePlainRest(QStringView a, QStringView b) const;

    template<typename TextAt> bool plainOrder(std::size_t count, TextAt textAt, bool descending, Order &order) const
    {
        collator(); // which ranks the plain characters
        if (!m_plainUsable || count == 0)
            return false;
        // Most columns show another character within their first rows, or in a
        // sample across them: then no item is made at all.
        Item probe {};
        for (std::size_t i = 0; i < count; i += i < 256 ? 1 : count / 256 + 1)
            if (!plainPrefix(textAt(i), probe))
                return false;
        Items items(count);
        auto fill = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                items[i].index = std::uint32_t(i);
                if (!plainPrefix(textAt(i), items[i]))
                    return false;
            }
            return true;
        };
        bool plain = true;
        if (count >= kTwoThreadsFrom) {
            bool second = true;
            runBeside([&] { second = fill(count / 2, count); }, [&] { plain = fill(0, count / 2); });
            plain = plain && second;
        } else {
            plain = fill(0, count);
        }
        if (!plain)
            return false;
        order = sortItems(
            items,
            [&](const Item &a, const Item &b) {
                if (a.longer || b.longer)
                    return comparePlainRest(textAt(a.index), textAt(b.index));
                return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
            },
            descending);
        return true;
    }
    using Bytes = std::vector<unsigned char, MappedAllocator<unsigned char>>;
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
        std::vector<std::uint32_t, MappedAllocator<std::uint32_t>> idOf;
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

    /// The ICU collator, opened the first time an order is needed: it maps some
    /// megabytes of collation data, which a program that never sorts does without.
    const UCollator *collator() const
    {
        std::call_once(m_opened, [this] { open(); });
        return m_collator;
    }
    void open() const;
    static int compareWith(const UCollator *collator, QStringView a, QStringView b);

    mutable std::once_flag m_opened;
    mutable UCollator *m_collator = nullptr;
};

} // namespace store
