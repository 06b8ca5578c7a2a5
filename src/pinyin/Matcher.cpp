// The matcher walks the text once per possible start, carrying the set of query
// positions reached so far as bits: a character moves each position on by one
// unit it equals, or by any leading part of one of its readings.
#include "pinyin/Matcher.h"

#include "pinyin/Readings.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pinyin {

namespace {

using States = std::uint64_t; // bit p: the first p query units are matched
constexpr qsizetype kMaxUnits = 63;

bool isLetter(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

// The positions reached from `states` past one syllable.
States pastSyllable(QStringView q, States states, QLatin1StringView syllable)
{
    States next = 0;
    for (States s = states; s; s &= s - 1) {
        const qsizetype p = std::countr_zero(s);
        qsizetype l = 0;
        while (l < syllable.size() && p + l < q.size() && q[p + l] == QLatin1Char(syllable[l]))
            ++l;
        if (l > 0)
            next |= ((States(1) << l) - 1) << (p + 1);
    }
    return next;
}

// The positions reached from `states` past text character `c` (folded), by the
// character itself or by a reading of it; `surname` is a reading it takes as
// the start of a nickname, or empty.
States stepOver(QStringView q, States states, char16_t c, QLatin1StringView surname)
{
    States next = 0;
    for (States s = states; s; s &= s - 1) {
        const qsizetype p = std::countr_zero(s);
        if (q[p] == QChar(c))
            next |= States(1) << (p + 1);
    }
    if (isHan(c)) {
        const int n = readingCount(c);
        for (int r = 0; r < n; ++r)
            next |= pastSyllable(q, states, reading(c, r));
        if (!surname.isEmpty())
            next |= pastSyllable(q, states, surname);
    }
    return next;
}

class Walk final
{
public:
    Walk(const QString &query, QStringView text, TextKind kind, StartSteps *steps)
        : m_q(query)
        , m_text(text)
        , m_steps(steps && steps->serves(query) ? steps : nullptr)
    {
        if (kind == TextKind::Nickname && !text.isEmpty() && maySurname(fold(text[0].unicode()))) {
            const char16_t head[2] = {fold(text[0].unicode()), text.size() > 1 ? fold(text[1].unicode()) : u'\0'};
            m_surname = surnameAt(QStringView(head, text.size() > 1 ? 2 : 1));
        }
        m_done = States(1) << m_q.size();
        const char16_t first = m_q[0].unicode();
        m_firstIsLetter = isLetter(first);
    }

    // The positions a match starting at text unit `i` reaches past it; 0 when
    // none can start there.
    States first(qsizetype i) const
    {
        if (m_steps && i >= m_surname.length)
            return m_steps->at(0, m_text[i].unicode());
        if (!mayStartAt(i))
            return 0;
        return step(1, i);
    }

    // The units from `i` a match starting there covers, the shortest one; 0 for
    // none. `states` is first(i). `whole` tells whether a match also reaches the
    // end of the text.
    qsizetype from(qsizetype i, States states, bool *whole) const
    {
        qsizetype shortest = 0;
        for (qsizetype j = i;;) {
            if (states & m_done) {
                if (!shortest)
                    shortest = j - i + 1;
                if (j + 1 == m_text.size() && whole)
                    *whole = true;
            }
            if (++j >= m_text.size())
                break;
            states = step(states & ~m_done, j);
            if (!states)
                break;
        }
        return shortest;
    }

private:
    // Whether a match may start at text unit `i`: a cheap look before the walk.
    bool mayStartAt(qsizetype i) const
    {
        const char16_t c = fold(m_text[i].unicode());
        const char16_t first = m_q[0].unicode();
        if (c == first)
            return true;
        if (!m_firstIsLetter || !isHan(c))
            return false;
        return (initialsOf(c) >> (first - u'a')) & 1u || i < m_surname.length;
    }

    States step(States states, qsizetype j) const
    {
        // A step is the union of the steps from each position reached: those
        // from the first two come remembered.
        if (m_steps && j >= m_surname.length && states < 4) {
            const char16_t c = m_text[j].unicode();
            return (states & 1 ? m_steps->at(0, c) : 0) | (states & 2 ? m_steps->at(1, c) : 0);
        }
        return stepOver(m_q, states, fold(m_text[j].unicode()),
                        j < m_surname.length ? m_surname.syllables[j] : QLatin1StringView());
    }

    QStringView m_q;
    QStringView m_text;
    StartSteps *m_steps;
    SurnameReadings m_surname;
    States m_done = 0;
    bool m_firstIsLetter = false;
};

bool allLetters(QStringView q)
{
    for (const QChar c : q) {
        if (!isLetter(c.unicode()))
            return false;
    }
    return true;
}

bool allHan(QStringView text)
{
    for (const QChar c : text) {
        if (!isHan(c.unicode()))
            return false;
    }
    return true;
}

// A query of one unit: the first character it begins, without a walk. Most
// keystrokes that read every row are the first one.
Match oneUnit(char16_t q, QStringView text, TextKind kind, qsizetype starts)
{
    const bool letter = isLetter(q);
    const std::uint32_t bit = letter ? 1u << (q - u'a') : 0;
    SurnameReadings surname;
    if (letter && kind == TextKind::Nickname && maySurname(fold(text[0].unicode()))) {
        const char16_t head[2] = {fold(text[0].unicode()), text.size() > 1 ? fold(text[1].unicode()) : u'\0'};
        surname = surnameAt(QStringView(head, text.size() > 1 ? 2 : 1));
    }
    Match best;
    for (qsizetype i = 0; i < starts; ++i) {
        const char16_t c = fold(text[i].unicode());
        const bool byReading = c != q && letter && isHan(c)
            && ((initialsOf(c) & bit) || (i < surname.length && surname.syllables[i].front() == QLatin1Char(char(q))));
        if (c != q && !byReading)
            continue;
        if (i == 0)
            return {text.size() == 1 ? Rank::Whole : Rank::Prefix, 0, 1};
        if (byReading)
            return {Rank::Initials, i, 1};
        if (!best)
            best = {Rank::Elsewhere, i, 1};
    }
    return best;
}

// A query too long for the walk's bits: its characters only, no pinyin.
Match literalMatch(const QString &q, QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(fold(text[i].unicode()));
    const qsizetype at = folded.indexOf(q);
    if (at < 0)
        return {};
    const Rank rank = at > 0 ? Rank::Elsewhere : (q.size() == text.size() ? Rank::Whole : Rank::Prefix);
    return {rank, at, q.size()};
}

// The best match by the walk, over starts [0, starts).
Match walkMatch(const QString &q, QStringView text, TextKind kind, qsizetype starts, StartSteps *steps)
{
    const Walk walk(q, text, kind, steps);
    Match best;
    for (qsizetype i = 0; i < starts; ++i) {
        const States first = walk.first(i);
        if (!first)
            continue;
        bool whole = false;
        const qsizetype length = walk.from(i, first, i == 0 ? &whole : nullptr);
        if (!length)
            continue;
        if (i == 0)
            return whole ? Match {Rank::Whole, 0, text.size()} : Match {Rank::Prefix, 0, length};
        const QStringView covered = text.mid(i, length);
        const bool initials = length == q.size() && allHan(covered) && allLetters(q);
        if (initials)
            return {Rank::Initials, i, length};
        if (!best)
            best = {Rank::Elsewhere, i, length};
    }
    return best;
}

// One position's step past text character `c` (folded) for every query one unit
// longer than `q`: the positions reached, as stepOver() gives them, in bits 0 to
// 15, and from bit 16 the units that finish the longer query at `c`: the
// character itself or a reading's first letter once `q` is matched, or the next
// letter of a syllable that has matched the rest of `q`.
std::uint64_t nextStep(QStringView q, qsizetype p, char16_t c, QLatin1StringView surname)
{
    const qsizetype n = q.size();
    States reached = 0;
    std::uint64_t finish = 0;
    if (p == n) {
        if (const int bit = NextRanks::bitOf(c); bit >= 0)
            finish |= std::uint64_t(1) << bit;
    } else if (q[p] == QChar(c)) {
        reached |= States(1) << (p + 1);
    }
    auto past = [&](QLatin1StringView syllable) {
        qsizetype l = 0;
        while (l < syllable.size() && p + l < n && q[p + l] == QLatin1Char(syllable[l]))
            ++l;
        if (l > 0)
            reached |= ((States(1) << l) - 1) << (p + 1);
        if (p + l == n && l < syllable.size()) {
            if (const int bit = NextRanks::bitOf(syllable[l].unicode()); bit >= 0)
                finish |= std::uint64_t(1) << bit;
        }
    };
    if (isHan(c)) {
        const int count = readingCount(c);
        for (int r = 0; r < count; ++r)
            past(reading(c, r));
        if (!surname.isEmpty())
            past(surname);
    }
    return reached | finish << 16;
}

constexpr std::uint64_t kPositions = 0xFFFF;

// The tabs of a line, found sixteen units at a time: the cells' starts without
// a look at each unit.
class Tabs
{
public:
    Tabs(const char16_t *units, qsizetype size)
        : m_units(units)
        , m_size(size)
    { }
    /// Where the next tab at or after `from` is, or the end.
    qsizetype next(qsizetype from)
    {
        for (;;) {
            if (from >= m_base + 16)
                fill(from);
            if (const unsigned ahead = m_bits >> (from - m_base))
                return from + std::countr_zero(ahead);
            if (m_base + 16 >= m_size)
                return m_size;
            from = m_base + 16;
        }
    }

private:
    void fill(qsizetype from)
    {
        m_base = from;
#if defined(__SSE2__)
        if (from + 16 <= m_size) {
            // Two halves packed into one byte a unit.
            const __m128i tabs = _mm_set1_epi16(u'\t');
            const auto *at = reinterpret_cast<const __m128i *>(m_units + from);
            const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(at), tabs);
            const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), tabs);
            m_bits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
            return;
        }
#endif
        m_bits = 0;
        for (int k = 0; k < 16 && from + k < m_size; ++k)
            m_bits |= unsigned(m_units[from + k] == u'\t') << k;
    }

    const char16_t *m_units;
    qsizetype m_size;
    qsizetype m_base = -16; // bit k of m_bits: m_units[m_base + k] is a tab
    unsigned m_bits = 0;
};

} // namespace

void NextSteps::reset(const Query &query)
{
    m_units = query.units();
    m_letters = allLetters(m_units);
    m_known.clear();
    m_known.resize(std::size_t(m_units.size() + 1));
    // Every character of every text is looked up from the first position.
    m_known[0] = std::make_unique<std::uint64_t[]>(std::size_t(1) << 16);
    m_starts = std::make_unique<std::uint8_t[]>(std::size_t(1) << 16);
}

std::uint64_t NextSteps::learn(qsizetype position, char16_t c)
{
    std::unique_ptr<std::uint64_t[]> &known = m_known[std::size_t(position)];
    if (!known)
        known = std::make_unique<std::uint64_t[]>(std::size_t(1) << 16);
    const std::uint64_t steps = nextStep(m_units, position, fold(c), {});
    known[c] = steps | kLearnt;
    return steps;
}

void NextSteps::add(std::span<const QStringView> cells, NextRanks::Found &found)
{
    const qsizetype n = m_units.size();
    if (n == 0)
        return;
    // The cell walked now.
    QStringView text;
    const char16_t *units = nullptr;
    qsizetype size = 0;
    SurnameReadings surname;
    // The steps of a character from a set of positions: the union of each one's.
    auto step = [&](States positions, qsizetype j) {
        std::uint64_t out = 0;
        for (States s = positions; s; s &= s - 1) {
            const qsizetype p = std::countr_zero(s);
            out |= j < surname.length ? nextStep(m_units, p, fold(units[j]), surname.syllables[j]) : at(p, units[j]);
        }
        return out;
    };
    // A walk from start `i`, whose first steps are `steps`, to every character
    // it reaches: where each longer query is first finished tells its rank as
    // the matcher gives it.
    auto walkFrom = [&](qsizetype i, std::uint64_t steps) {
        std::uint64_t seen = 0; // finished at an earlier character
        for (qsizetype j = i;;) {
            const std::uint64_t finish = steps >> 16;
            const std::uint64_t fresh = finish & ~seen;
            if (i == 0) {
                found.add(Rank::Prefix, fresh);
                if (j + 1 == size)
                    found.add(Rank::Whole, finish);
            } else if (j - i == n && m_letters && allHan(text.sliced(i, n + 1))) {
                // One letter per character, all of them Chinese.
                found.add(Rank::Initials, fresh & NextRanks::kLetterBits);
                found.add(Rank::Elsewhere, fresh & ~NextRanks::kLetterBits);
            } else {
                found.add(Rank::Elsewhere, fresh);
            }
            seen |= finish;
            const States positions = steps & kPositions;
            if (++j >= size || !positions)
                break;
            steps = step(positions, j);
        }
    };
#if defined(__SSE2__)
    const char16_t first = m_units.at(0).unicode();
    const __m128i wanted = _mm_set1_epi16(short(first));
    const __m128i caseBit = _mm_set1_epi16(first >= u'a' && first <= u'z' ? 0x20 : 0);
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
#endif
    std::uint8_t *const starts = m_starts.get();
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        text = cells[cell];
        units = text.utf16();
        size = text.size();
        if (size == 0)
            continue;
        surname = {};
        if (cell == 0 && maySurname(fold(units[0]))) {
            const char16_t head[2] = {fold(units[0]), size > 1 ? fold(units[1]) : u'\0'};
            surname = surnameAt(QStringView(head, size > 1 ? 2 : 1));
        }
        qsizetype i = 0;
        for (; i < surname.length; ++i) {
            if (const std::uint64_t steps = step(1, i))
                walkFrom(i, steps);
        }
        for (; i < size; ++i) {
#if defined(__SSE2__)
            // Eight units at a time past ASCII that cannot start a match: anything
            // but the query's first unit (a letter in either case). A QQ number
            // goes by in a step or two.
            if (units[i] < 0x80 && i + 8 <= size) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
                const __m128i other
                    = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(chunk, nonAscii), zero), _mm_cmpeq_epi16(zero, zero));
                const __m128i stop = _mm_or_si128(other, _mm_cmpeq_epi16(_mm_or_si128(chunk, caseBit), wanted));
                if (!_mm_movemask_epi8(stop)) {
                    i += 7;
                    continue;
                }
            }
#endif
            std::uint8_t &start = starts[units[i]];
            if (start == 1)
                continue; // most characters: no match starts there
            const std::uint64_t steps = at(0, units[i]);
            start = steps ? 2 : 1;
            if (steps)
                walkFrom(i, steps);
        }
    }
}

NextRanks NextRanks::of(const Found &found)
{
    // Each unit keeps its best rank only.
    const std::uint64_t whole = found.byRank[0];
    const std::uint64_t prefix = found.byRank[1] & ~whole;
    const std::uint64_t initials = found.byRank[2] & ~(whole | prefix);
    const std::uint64_t elsewhere = found.byRank[3] & ~(whole | prefix | initials);
    // The rank + 1 bit by bit: whole 1, prefix 2, initials 3, elsewhere 4.
    const std::uint64_t one = whole | initials, two = prefix | initials, four = elsewhere;
    NextRanks ranks;
    ranks.m_low = one | two << 36;
    ranks.m_high = two >> 28 | four << 8;
    return ranks;
}

Query::Query(QStringView typed)
{
    m_units.resize(typed.size());
    for (qsizetype i = 0; i < typed.size(); ++i)
        m_units[i] = QChar(fold(typed[i].unicode()));
}

bool Query::narrows(const Query &shorter) const
{
    return !shorter.isEmpty() && m_units.startsWith(shorter.m_units);
}

Match match(const Query &query, QStringView text, TextKind kind)
{
    return matchBetter(query, text, kind, Rank::None);
}

void StartSteps::reset(const Query &query)
{
    m_query = query;
    const QString &units = query.units();
    m_serves = !units.isEmpty() && units.size() < 16;
    m_letters = allLetters(units);
    if (m_serves) {
        m_states.assign(2 << 16, kUnknown);
        if (!m_kinds)
            m_kinds = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(1) << 16);
        std::fill_n(m_kinds.get(), std::size_t(1) << 16, std::uint8_t(KindUnknown));
    }
}

std::uint16_t StartSteps::learn(int from, char16_t c)
{
    return m_states[std::size_t(from) << 16 | c]
        = std::uint16_t(stepOver(m_query.units(), States(1) << from, fold(c), {}));
}

StartSteps::Kind StartSteps::learnKind(char16_t c)
{
    const Kind k = c == u'\t' ? KindTab : at(0, c) ? KindStart : KindNothing;
    m_kinds[c] = k;
    return k;
}

Rank StartSteps::rankFrom(const char16_t *units, qsizetype size, qsizetype i, bool first)
{
    // The walk as Walk::from() takes it, to the first tab.
    const QString &q = m_query.units();
    const States done = States(1) << q.size();
    States states = at(0, units[i]);
    qsizetype length = 0;
    bool whole = false;
    for (qsizetype j = i;;) {
        if (states & done) {
            if (!length)
                length = j - i + 1;
            whole = j + 1 == size || units[j + 1] == u'\t';
        }
        const States live = states & ~done;
        if (++j >= size || !live || units[j] == u'\t')
            break;
        states = live < 4 ? (live & 1 ? at(0, units[j]) : 0) | (live & 2 ? at(1, units[j]) : 0)
                          : stepOver(q, live, fold(units[j]), {});
        if (!states)
            break;
    }
    if (!length)
        return Rank::None;
    if (first)
        return whole ? Rank::Whole : Rank::Prefix;
    return length == q.size() && m_letters && allHan(QStringView(units + i, length)) ? Rank::Initials : Rank::Elsewhere;
}

Rank StartSteps::bestRank(QStringView texts, int count, TextKind first)
{
    const char16_t *const units = texts.utf16();
    const std::uint8_t *const kinds = m_kinds.get();
    const qsizetype size = texts.size();
    Rank best = Rank::None;
    qsizetype i = 0;
    if (first == TextKind::Nickname && size > 0 && maySurname(fold(units[0]))) {
        // The steps do not know a surname's readings: such a nickname is walked.
        const qsizetype tab = nextTab(units, 0, size);
        best = matchBetter(m_query, texts.first(tab), TextKind::Nickname, Rank::None, this).rank;
        i = tab;
    }
    qsizetype textStart = 0; // where the text read now starts
    while (best != Rank::Whole) {
        std::uint8_t k = KindNothing;
        while (i < size && (k = kinds[units[i]]) == KindNothing)
            ++i;
        if (i >= size)
            break;
        if (k == KindUnknown) {
            learnKind(units[i]);
            continue;
        }
        if (k == KindTab) {
            if (--count == 0)
                break;
            textStart = ++i;
            continue;
        }
        // Only a match at a text's first unit beats one ranked by its initials,
        // and only one by initials beats one elsewhere, from letters only.
        if (i == textStart)
            best = std::min(best, rankFrom(units, size, i, true));
        else if (best == Rank::None || (best == Rank::Elsewhere && m_letters && isHan(units[i])))
            best = std::min(best, rankFrom(units, size, i, false));
        else if (best != Rank::Elsewhere)
            i = nextTab(units, i, size) - 1; // nothing more in this text can beat it
        ++i;
    }
    return best;
}

Rank StartSteps::startRank(QStringView texts, int count, TextKind first)
{
    const char16_t *const units = texts.utf16();
    const qsizetype size = texts.size();
    Rank best = Rank::None;
    qsizetype i = 0;
    if (first == TextKind::Nickname && size > 0 && maySurname(fold(units[0]))) {
        // A surname's readings: only a match from its first character beats initials.
        const qsizetype tab = nextTab(units, 0, size);
        best = matchBetter(m_query, texts.first(tab), TextKind::Nickname, Rank::Initials, this).rank;
        i = tab + 1;
        --count;
    }
    Tabs tabs(units, size);
    for (; count > 0 && i < size && best != Rank::Whole; --count) {
        std::uint8_t k = m_kinds[units[i]];
        if (k == KindUnknown)
            k = learnKind(units[i]);
        if (k == KindStart)
            best = std::min(best, rankFrom(units, size, i, true));
        if (count > 1)
            i = tabs.next(i) + 1;
    }
    return best;
}

Match matchBetter(const Query &query, QStringView text, TextKind kind, Rank than, StartSteps *steps)
{
    const QString &q = query.units();
    if (q.isEmpty() || text.isEmpty() || than == Rank::Whole)
        return {};
    // Each text unit a match covers moves it on by one query unit at least.
    if (than == Rank::Prefix && text.size() > q.size())
        return {};
    // Whole and prefix matches start at the first character, and only they beat
    // one ranked by its initials.
    const qsizetype starts = than <= Rank::Initials ? 1 : text.size();
    const Match found = [&]() -> Match {
        if (q.size() > kMaxUnits)
            return literalMatch(q, text);
        if (q.size() == 1)
            return oneUnit(q[0].unicode(), text, kind, starts);
        return walkMatch(q, text, kind, starts, steps);
    }();
    return found.rank < than ? found : Match {};
}

} // namespace pinyin
