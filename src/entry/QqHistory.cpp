// The QQ-number history and its file.
#include "entry/QqHistory.h"

#include "store/PrivateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace entry {

QString QqHistory::filterLine(QStringView line)
{
    QString kept;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const bool digit = c >= u'0' && c <= u'9';
        const bool minusBeforeDigit = c == u'-' && i + 1 < line.size() && line[i + 1] >= u'0' && line[i + 1] <= u'9';
        if (c == u' ' || digit || c == u'.' || minusBeforeDigit)
            kept += c;
    }
    while (kept.contains(QLatin1String("  ")))
        kept.replace(QLatin1String("  "), QLatin1String(" "));
    return kept.trimmed();
}

void QqHistory::confirm(const QString &number)
{
    const qsizetype at = m_entries.indexOf(number);
    if (at >= 0)
        m_entries.removeAt(at);
    m_entries.prepend(number);
    if (m_entries.size() > kCapacity)
        m_entries.removeAt(kCapacity);
}

QString QqHistory::completionFor(QStringView typed) const
{
    for (const QString &entry : m_entries)
        if (entry.startsWith(typed))
            return entry;
    return {};
}

bool QqHistory::load(const QString &path, const QByteArray &encoding, QString *error)
{
    m_entries.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QCoreApplication::translate("QqHistory", "这不是普通文件");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The program writes twenty short lines; what is far beyond that is no history
    // of typed numbers, and filling the drop-down list with it would stall the
    // dialog. Only its beginning is read, and only entries a number could be.
    const QByteArray bytes = file.read(kMaxFileBytes);
    QStringDecoder decoder(encoding.constData());
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    // Lines end at CR LF, a lone CR or a lone LF: a hand-made file may use any.
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QStringView line : QStringView(normalized).split(u'\n')) {
        if (line.size() > kMaxLineChars)
            continue;
        const QString entry = filterLine(line);
        if (!entry.isEmpty())
            m_entries.append(entry);
        if (m_entries.size() == kMaxEntries)
            break;
    }
    return true;
}

bool QqHistory::save(const QString &path, const QByteArray &encoding, QString *error) const
{
    QSaveFile file(path);
    QStringEncoder encoder(encoding.constData());
    QString text;
    for (const QString &entry : m_entries)
        text += entry + QLatin1String("\r\n");
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
    // Unbuffered, so that a write cut short (a full disk) fails here rather than
    // being committed cut.
    if (!store::openSaveFile(file, QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace entry
