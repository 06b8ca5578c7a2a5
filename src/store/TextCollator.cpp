// ICU collation for the lists' sort.
#include "store/TextCollator.h"

#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace store {

TextCollator::TextCollator() = default;

void TextCollator::open() const
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open("zh", &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status); // root order still sorts sensibly
    }
    if (m_collator)
        ucol_setStrength(m_collator, UCOL_SECONDARY); // case is a tertiary difference
    rankPlainCharacters();
}

void TextCollator::rankPlainCharacters() const
{
    // Each plain character must weigh something (spaces and punctuation are not
    // passed over) and differ from every other: then comparing two texts of them
    // is comparing their characters' ranks one by one, the shorter text first
    // where one begins the other. Every text of up to two of them is checked
    // against the collator, which would show a pair it weighs as one.
    m_plainRank.fill(kNotPlain);
    if (m_collator) {
        UErrorCode status = U_ZERO_ERROR;
        if (ucol_getAttribute(m_collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE || U_FAILURE(status))
            return;
    }
    std::u16string plain = u" -./:0123456789元";
    static_assert(kPlainChars == 16, "sixteen characters of four bits each");
    std::sort(plain.begin(), plain.end(), [&](char16_t a, char16_t b) {
        return compareWith(m_collator, QStringView(&a, 1), QStringView(&b, 1)) < 0;
    });
    std::vector<std::u16string> texts {std::u16string()};
    for (const char16_t c : plain) {
        texts.emplace_back(1, c);
        for (const char16_t d : plain)
            texts.push_back(std::u16string {c, d});
    }
    for (std::size_t i = 1; i < texts.size(); ++i)
        if (compareWith(m_collator, texts[i - 1], texts[i]) >= 0)
            return;
    for (std::size_t i = 0; i < plain.size(); ++i)
        (plain[i] == kYuan ? m_yuanRank : m_plainRank[plain[i]]) = std::uint8_t(i);
    m_plainUsable = true;
}

int TextCollator::comparePlainRest(QStringView a, QStringView b) const
{
    for (qsizetype k = kPlainChars;; ++k) {
        if (k >= a.size() || k >= b.size())
            return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
        const int ra = plainRank(a[k].unicode());
        const int rb = plainRank(b[k].unicode());
        if (ra != rb)
            return ra < rb ? -1 : 1;
    }
}

TextCollator::~TextCollator()
{
    if (m_collator)
        ucol_close(m_collator);
}

int TextCollator::compare(QStringView a, QStringView b) const
{
    return compareWith(collator(), a, b);
}

int TextCollator::compareWith(const UCollator *collator, QStringView a, QStringView b)
{
    if (!collator)
        return a.compare(b);
    const UCollationResult r = ucol_strcoll(collator, reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
                                            reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

TextCollator::Clone::Clone(const UCollator *original)
{
    if (!original)
        return;
    UErrorCode status = U_ZERO_ERROR;
#if U_ICU_VERSION_MAJOR_NUM >= 71
    collator = ucol_clone(original, &status);
#else
    collator = ucol_safeClone(original, nullptr, nullptr, &status);
#endif
    if (U_FAILURE(status) || !collator)
        throw std::bad_alloc();
}

TextCollator::Clone::~Clone()
{
    if (collator)
        ucol_close(collator);
}

void TextCollator::append(Keys &keys, const Keys &more)
{
    const std::uint64_t base = keys.bytes.size();
    keys.bytes.insert(keys.bytes.end(), more.bytes.begin(), more.bytes.end());
    keys.offsets.reserve(keys.offsets.size() + more.offsets.size());
    for (std::size_t i = 1; i < more.offsets.size(); ++i)
        keys.offsets.push_back(base + more.offsets[i]);
}

void TextCollator::appendSortKey(const UCollator *collator, Bytes &out, QStringView text)
{
    if (!collator) {
        const auto *p = reinterpret_cast<const unsigned char *>(text.utf16());
        out.insert(out.end(), p, p + text.size() * 2);
        return;
    }
    const std::size_t at = out.size();
    int32_t room = int32_t(text.size()) * 4 + 16;
    for (;;) {
        out.resize(at + std::size_t(room));
        const int32_t needed = ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text.utf16()),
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
    // most comparisons without touching the key bytes.
    Items items(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char *k = keys.bytes.data() + keys.offsets[i];
        const std::size_t n = keys.offsets[i + 1] - keys.offsets[i];
        std::uint64_t p = 0;
        for (std::size_t b = 0; b < 8; ++b)
            p = (p << 8) | (b < n ? k[b] : 0);
        items[i] = {p, std::uint32_t(i), n > 8};
    }
    // ICU keys hold no zero byte, so a key that ends within the prefix is a
    // prefix of every longer key that shares those bytes.
    auto compareKeys = [&](const Item &x, const Item &y) {
        const std::uint32_t a = x.index;
        const std::uint32_t b = y.index;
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
    return sortItems(items, compareKeys, descending);
}

TextCollator::Order TextCollator::sortItems(Items &items, const CompareRest &compareRest, bool descending)
{
    const std::size_t count = items.size();
    auto before = [&](const Item &a, const Item &b) {
        if (a.prefix != b.prefix)
            return descending ? a.prefix > b.prefix : a.prefix < b.prefix;
        const int c = compareRest(a, b);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a.index < b.index;
    };
    Order order(count);
    if (count < kTwoThreadsFrom) {
        std::sort(items.begin(), items.end(), before);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = items[i].index;
        return order;
    }
    // Two halves sorted at once, then merged: no two items are equal, so the
    // order is the one sorting all at once gives.
    const auto half = items.begin() + std::ptrdiff_t(count / 2);
    runBeside([&] { std::sort(half, items.end(), before); }, [&] { std::sort(items.begin(), half, before); });
    auto a = items.cbegin(), b = std::as_const(items).begin() + std::ptrdiff_t(count / 2);
    const auto aEnd = b, bEnd = items.cend();
    for (std::size_t i = 0; i < count; ++i)
        order[i] = (b == bEnd || (a != aEnd && !before(*b, *a)) ? *a++ : *b++).index;
    return order;
}

TextCollator::Order TextCollator::orderByRank(const Distinct &distinct, bool descending) const
{
    const Keys keys = sortKeys(distinct.texts.size(), [&](std::size_t i) { return distinct.texts[i]; });
    const Order byKey = stableOrder(keys, false);
    // Texts of equal keys share a rank.
    auto keyOf = [&](std::uint32_t i) {
        return std::string_view(reinterpret_cast<const char *>(keys.bytes.data()) + keys.offsets[i],
                                keys.offsets[i + 1] - keys.offsets[i]);
    };
    std::vector<std::uint32_t> rank(byKey.size());
    std::uint32_t ranks = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i == 0 || keyOf(byKey[i]) != keyOf(byKey[i - 1]))
            ++ranks;
        rank[byKey[i]] = descending ? std::uint32_t(byKey.size()) - ranks : ranks - 1;
    }
    // Each item to the next place of its rank: stable, in either direction.
    std::vector<std::size_t> place(byKey.size() + 1);
    for (const std::uint32_t id : distinct.idOf)
        ++place[rank[id] + 1];
    for (std::size_t r = 1; r < place.size(); ++r)
        place[r] += place[r - 1];
    Order order(distinct.idOf.size());
    for (std::size_t i = 0; i < distinct.idOf.size(); ++i)
        order[place[rank[distinct.idOf[i]]]++] = std::uint32_t(i);
    return order;
}

} // namespace store
