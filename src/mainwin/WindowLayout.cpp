// The [window] group: plain numbers and words, so that a value another version or
// a hand wrote is either read as meant or passed over.
#include "mainwin/WindowLayout.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRect>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

namespace mainwin {

namespace {

// No list has more columns than this; a longer list is not ours.
constexpr qsizetype kMaxColumns = 64;
// Ours holds a few hundred bytes.
constexpr qint64 kMaxFileSize = 64 * 1024;

QList<int> numbers(const QVariant &value)
{
    // QSettings reads "1, 2, 3" as a list of texts, and "1" as one text.
    const QStringList texts = value.toStringList();
    QList<int> result;
    if (texts.size() > kMaxColumns)
        return {};
    for (const QString &text : texts) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok)
            return {};
        result.append(n);
    }
    return result;
}

QStringList texts(const QList<int> &values)
{
    QStringList result;
    for (const int v : values)
        result.append(QString::number(v));
    return result;
}

/// Whether `blob` holds every field QWidget::saveGeometry() writes: restoreGeometry()
/// checks the first ones only, and a blob cut short would give the window no size.
bool isWholeGeometry(const QByteArray &blob)
{
    QDataStream stream(blob);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen;
    qint32 screenWidth = 0;
    QRect geometry;
    if (major > 1)
        stream >> screenWidth;
    if (major > 2)
        stream >> geometry;
    return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && major >= 1 && major <= 3 && !normal.isEmpty();
}

std::optional<std::pair<int, Qt::SortOrder>> sortOf(const QSettings &ini, const QString &list)
{
    bool ok = false;
    const int column = ini.value(list + QStringLiteral("/sortColumn")).toString().toInt(&ok);
    const QString order = ini.value(list + QStringLiteral("/sortOrder")).toString();
    if (!ok)
        return std::nullopt;
    if (order == QLatin1String("ascending"))
        return std::pair {column, Qt::AscendingOrder};
    if (order == QLatin1String("descending"))
        return std::pair {column, Qt::DescendingOrder};
    return std::nullopt;
}

} // namespace

WindowLayout WindowLayout::read(const QString &path)
{
    WindowLayout layout;
    // Only a regular file of a size such a file has: a pipe in its place would
    // hold the start up for ever, a huge file fill the memory.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize)
        return layout;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("window"));
    const auto geometry = QByteArray::fromBase64Encoding(ini.value(QStringLiteral("geometry")).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (geometry && isWholeGeometry(*geometry))
        layout.geometry = *geometry;
    for (const QString &list : ini.childGroups()) {
        ListLayout l;
        l.widths = numbers(ini.value(list + QStringLiteral("/widths")));
        l.order = numbers(ini.value(list + QStringLiteral("/order")));
        l.sort = sortOf(ini, list);
        layout.lists.insert(list, l);
    }
    return layout;
}

bool WindowLayout::write(const QString &path, QString *error) const
{
    // Written whole by us rather than by QSettings, whose lock file waits forever
    // where it cannot be taken (a directory in its place): the program would never
    // end. Every value is ASCII, so the file reads back through QSettings as is.
    QByteArray text = "[window]\n";
    text += "geometry=" + geometry.toBase64() + '\n';
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        const QByteArray list = it.key().toLatin1() + '\\';
        const ListLayout &l = it.value();
        text += list + "widths=" + texts(l.widths).join(QStringLiteral(", ")).toLatin1() + '\n';
        text += list + "order=" + texts(l.order).join(QStringLiteral(", ")).toLatin1() + '\n';
        if (l.sort) {
            text += list + "sortColumn=" + QByteArray::number(l.sort->first) + '\n';
            text += list + "sortOrder=" + (l.sort->second == Qt::DescendingOrder ? "descending" : "ascending") + '\n';
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace mainwin
