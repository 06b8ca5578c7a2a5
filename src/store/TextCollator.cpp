// ICU collation for the lists' sort.
#include "store/TextCollator.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <numeric>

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
    const UCollationResult r = ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()),
                                            int32_t(a.size()), reinterpret_cast<const UChar *>(b.utf16()),
                                            int32_t(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void TextCollator::appendSortKey(std::vector<unsigned char> &out, QStringView text) const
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

std::vector<std::uint32_t> TextCollator::stableOrder(const Keys &keys, bool descending)
{
    const std::size_t count = keys.offsets.empty() ? 0 : keys.offsets.size() - 1;
    // An eight-byte big-endian prefix of each key settles most comparisons
    // without touching the key bytes themselves.
    std::vector<std::uint64_t> prefix(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *k = keys.bytes.data() + keys.offsets[i];
        const std::size_t n = keys.offsets[i + 1] - keys.offsets[i];
        std::uint64_t p = 0;
        for (std::size_t b = 0; b < 8; ++b)
            p = (p << 8) | (b < n ? k[b] : 0);
        prefix[i] = p;
    }
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        if (prefix[a] != prefix[b])
            return prefix[a] < prefix[b];
        const std::size_t na = keys.offsets[a + 1] - keys.offsets[a];
        const std::size_t nb = keys.offsets[b + 1] - keys.offsets[b];
        if (na <= 8 || nb <= 8)
            return na < nb;
        const int c = std::memcmp(keys.bytes.data() + keys.offsets[a] + 8,
                                  keys.bytes.data() + keys.offsets[b] + 8, std::min(na, nb) - 8);
        return c != 0 ? c < 0 : na < nb;
    };
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

} // namespace store
