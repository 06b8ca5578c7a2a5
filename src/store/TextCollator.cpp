// ICU collation for the lists' sort.
#include "store/TextCollator.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>

namespace store {

TextCollator::TextCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open("zh", &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status); // root order still sorts sensibly
    }
    if (m_collator)
        ucol_setStrength(m_collator, UCOL_SECONDARY); // case is a tertiary difference
}

TextCollator::~TextCollator()
{
    if (m_collator)
        ucol_close(m_collator);
}

int TextCollator::compare(QStringView a, QStringView b) const
{
    if (!m_collator)
        return a.compare(b);
    const UCollationResult r = ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                                            reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void TextCollator::appendSortKey(std::vector<unsigned char, HugePageAllocator<unsigned char>> &out,
                                 QStringView text) const
{
    if (!m_collator) {
        const auto *p = reinterpret_cast<const unsigned char *>(text.utf16());
        out.insert(out.end(), p, p + text.size() * 2);
        return;
    }
    const std::size_t at = out.size();
    int32_t room = int32_t(text.size()) * 4 + 16;
    for (;;) {
        out.resize(at + std::size_t(room));
        const int32_t needed = ucol_getSortKey(m_collator, reinterpret_cast<const UChar *>(text.utf16()),
                                               int32_t(text.size()), out.data() + at, room);
        if (needed <= room) {
            // ICU counts the terminating zero; keys compare fine without it.
            out.resize(at + std::size_t(needed > 0 ? needed - 1 : 0));
            return;
        }
        room = needed;
    }
}

TextCollator::Order TextCollator::stableOrder(const Keys &keys, bool descending)
{
    const std::size_t count = keys.offsets.empty() ? 0 : keys.offsets.size() - 1;
    // Each item carries an eight-byte big-endian prefix of its key, which settles
    // most comparisons without touching the key bytes; the item's own position
    // breaks ties, which makes the order stable in either direction.
    struct Item {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    std::vector<Item, HugePageAllocator<Item>> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *k = keys.bytes.data() + keys.offsets[i];
        const std::size_t n = keys.offsets[i + 1] - keys.offsets[i];
        std::uint64_t p = 0;
        for (std::size_t b = 0; b < 8; ++b)
            p = (p << 8) | (b < n ? k[b] : 0);
        items[i] = {p, std::uint32_t(i)};
    }
    // ICU keys hold no zero byte, so a key that ends within the prefix is a
    // prefix of every longer key that shares those bytes.
    auto compareKeys = [&](std::uint32_t a, std::uint32_t b) {
        const std::size_t na = keys.offsets[a + 1] - keys.offsets[a];
        const std::size_t nb = keys.offsets[b + 1] - keys.offsets[b];
        if (na > 8 && nb > 8) {
            const int c = std::memcmp(keys.bytes.data() + keys.offsets[a] + 8, keys.bytes.data() + keys.offsets[b] + 8,
                                      std::min(na, nb) - 8);
            if (c != 0)
                return c;
        }
        return na < nb ? -1 : na > nb ? 1 : 0;
    };
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.prefix != b.prefix)
            return descending ? a.prefix > b.prefix : a.prefix < b.prefix;
        const int c = compareKeys(a.index, b.index);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a.index < b.index;
    });
    Order order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = items[i].index;
    return order;
}

} // namespace store
