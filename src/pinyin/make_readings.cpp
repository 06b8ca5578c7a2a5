// Turns the Unicode Han database's Mandarin readings into the compact table the
// matcher compiles in. Run at build time:
//   make_readings Unihan_Readings.txt Unihan_Variants.txt OUT.cpp
// Every reading of kMandarin and kHanyuPinyin is kept, without its tone; ü is
// written both "v" (as pinyin keyboards take it) and "u". A simplified character
// also takes the readings of the traditional characters that simplify to it
// (单 gets 單's shan), so that a reading is never lost to a merger.
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr char32_t kExtAFirst = 0x3400, kExtALast = 0x4DBF;
constexpr char32_t kMainFirst = 0x4E00, kMainLast = 0x9FFF;

bool inTable(char32_t cp)
{
    return (cp >= kExtAFirst && cp <= kExtALast) || (cp >= kMainFirst && cp <= kMainLast);
}

// "zhāng" → "zhang"; "nǚ" → "nv" and "nu".
QStringList toneless(const QString &reading)
{
    const QString nfd = reading.normalized(QString::NormalizationForm_D);
    QString plain, withU;
    for (const QChar c : nfd) {
        if (c.unicode() == 0x0308) { // the diaeresis of ü, after its u
            if (!plain.isEmpty())
                plain.back() = u'v';
            continue;
        }
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        plain += c.toLower();
    }
    for (const QChar c : plain) {
        if ((c < u'a' || c > u'z'))
            return {};
    }
    QStringList out {plain};
    if (plain.contains(u'v'))
        out << QString(plain).replace(u'v', u'u');
    return out;
}

char32_t codePoint(QStringView text) // "U+5F35"
{
    bool ok = false;
    const uint v = text.mid(2).toUInt(&ok, 16);
    return ok ? char32_t(v) : 0;
}

bool readLines(const char *path, const std::function<void(const QStringList &)> &take)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "make_readings: cannot read %s\n", path);
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(u'#') || line.isEmpty())
            continue;
        const QStringList parts = line.split(u'\t');
        if (parts.size() >= 3)
            take(parts);
    }
    return true;
}

using Readings = std::map<char32_t, std::set<QString>>;
using Simplified = std::map<char32_t, char32_t>; // traditional → simplified

bool readReadings(const char *path, Readings &readings)
{
    const QRegularExpression separators(QStringLiteral("[ ,]"));
    return readLines(path, [&](const QStringList &parts) {
        const char32_t cp = codePoint(parts[0]);
        if (!inTable(cp))
            return;
        QString value = parts[2];
        if (parts[1] == u"kHanyuPinyin") {
            // "10019.020,10019.030:tiàn,tián 10020.010:tiān": keep what follows each colon
            QStringList kept;
            for (const QString &entry : value.split(u' ', Qt::SkipEmptyParts))
                kept << entry.section(u':', 1);
            value = kept.join(u',');
        } else if (parts[1] != u"kMandarin") {
            return;
        }
        for (const QString &r : value.split(separators, Qt::SkipEmptyParts)) {
            for (const QString &t : toneless(r))
                readings[cp].insert(t);
        }
    });
}

bool readSimplified(const char *path, Simplified &simplified)
{
    return readLines(path, [&](const QStringList &parts) {
        if (parts[1] != u"kSimplifiedVariant")
            return;
        const char32_t from = codePoint(parts[0]);
        const QStringList targets = parts[2].split(u' ', Qt::SkipEmptyParts);
        if (targets.isEmpty())
            return;
        const char32_t to = codePoint(targets.first());
        if (from != to && inTable(from) && inTable(to))
            simplified[from] = to;
    });
}

void writeSyllables(QTextStream &o, const std::set<QString> &syllables)
{
    o << "const int kSyllableCount = " << syllables.size() << ";\n";
    o << "const char *const kSyllables[] = {\n";
    for (const QString &s : syllables)
        o << "    \"" << s << "\",\n";
    o << "};\n";
    o << "const unsigned char kSyllableLengths[] = {";
    for (const QString &s : syllables)
        o << s.size() << ",";
    o << "};\n\n";
}

void writeCharacters(QTextStream &o, const Readings &readings, const std::set<QString> &syllables)
{
    std::map<QString, int> syllableId;
    for (const QString &s : syllables)
        syllableId.emplace(s, int(syllableId.size()));
    std::vector<quint16> list;
    o << "// Per character from U+3400 to U+4DBF, then from U+4E00 to U+9FFF: where its\n"
         "// readings start in kReadingList (high 24 bits) and how many (low 8 bits).\n";
    o << "const quint32 kCharReadings[] = {";
    int column = 0;
    auto emitRange = [&](char32_t first, char32_t last) {
        for (char32_t cp = first; cp <= last; ++cp) {
            quint32 entry = 0;
            if (const auto it = readings.find(cp); it != readings.end()) {
                entry = (quint32(list.size()) << 8) | quint32(it->second.size());
                for (const QString &s : it->second)
                    list.push_back(quint16(syllableId[s]));
            }
            o << (column++ % 12 == 0 ? "\n    " : " ") << entry << "u,";
        }
    };
    emitRange(kExtAFirst, kExtALast);
    emitRange(kMainFirst, kMainLast);
    o << "\n};\n\nconst quint16 kReadingList[] = {";
    column = 0;
    for (const quint16 id : list)
        o << (column++ % 16 == 0 ? "\n    " : " ") << id << ",";
    o << "\n};\n\n";
}

void writeSimplified(QTextStream &o, const Simplified &simplified)
{
    o << "const int kSimplifiedCount = " << simplified.size() << ";\n";
    o << "// Traditional character, its simplified form; ascending by the first.\n";
    o << "const char16_t kSimplified[][2] = {";
    int column = 0;
    for (const auto &[from, to] : simplified)
        o << (column++ % 6 == 0 ? "\n    " : " ") << "{0x" << Qt::hex << uint(from) << ", 0x" << uint(to) << Qt::dec
          << "},";
    o << "\n};\n\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_readings Unihan_Readings.txt Unihan_Variants.txt OUT.cpp\n");
        return 2;
    }
    Readings readings;
    Simplified simplified;
    if (!readReadings(argv[1], readings) || !readSimplified(argv[2], simplified))
        return 1;
    // Copy first, so that a chain of variants does not feed on its own additions.
    const auto own = readings;
    for (const auto &[from, to] : simplified) {
        if (const auto it = own.find(from); it != own.end())
            readings[to].insert(it->second.begin(), it->second.end());
    }
    std::set<QString> syllables;
    for (const auto &[cp, set] : readings)
        syllables.insert(set.begin(), set.end());

    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        std::fprintf(stderr, "make_readings: cannot write %s\n", argv[3]);
        return 1;
    }
    QTextStream o(&out);
    o << "// Generated by make_readings from the Unicode Han database. Do not edit.\n"
         "#include \"pinyin/ReadingsData.h\"\n\nnamespace pinyin::data {\n\n";
    writeSyllables(o, syllables);
    writeCharacters(o, readings, syllables);
    writeSimplified(o, simplified);
    o << "} // namespace pinyin::data\n";
    o.flush();
    return out.error() == QFile::NoError ? 0 : 1;
}
