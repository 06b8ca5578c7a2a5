// Reminders on the desktop's notification service.
#include "remind/DesktopNotifier.h"

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "remind/Snooze.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>

namespace remind {

namespace {

// Sends a batch of due customers to the notification service over D-Bus and turns the user's
// answer into a snooze or a signal. The reply to notify() brings the service's id, under which
// m_posted keeps the customers; onActionInvoked() looks them up by it, and onNotificationClosed()
// drops them. The constructor subscribes to both signals and asks for the service's capabilities,
// which decide whether bodyText() escapes its text.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpen = QStringLiteral("open");
const QString kSnooze = QStringLiteral("snooze");
const QString kDefault = QStringLiteral("default");

} // namespace

/// The "image-data" hint: a picture as raw RGBA rows, (iiibiiay) on the bus.
struct NotificationImage {
    QImage image;
};

// The order and C++ types written here make the signature on the bus, so none may change alone.
// The constants say alpha present, 8 bits a sample and 4 channels, which holds only for an image
// notify() has converted to RGBA8888: 64 pixels across make rows of 256 bytes.
QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &data)
{
    const QImage &image = data.image;
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType() needs both operators to compile, so this one must exist although it
// reads nothing.
const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &)
{
    return argument; // only ever sent
}

} // namespace remind

// The macro has to stand outside any namespace and before the first QVariant made of the type,
// hence the break in `remind`.
Q_DECLARE_METATYPE(remind::NotificationImage)

namespace remind {

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, store::CustomerTable &table, platform::Clock &clock,
                                 store::DateTimeFormat format, QIcon icon, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_table(table)
    , m_clock(clock)
    , m_format(std::move(format))
    , m_icon(std::move(icon))
{
    if (!m_bus.isConnected())
        return;
    // Without this registration QtDBus cannot write the picture held in the hints map.
    qDBusRegisterMetaType<NotificationImage>();
    // Naming the service makes the bus pass on only what its owner sends: another
    // program on the bus cannot press our buttons.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));

    const QDBusMessage ask
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QStringList> reply = *call;
        // An error reply leaves m_markup true, so the text goes on being escaped.
        if (reply.isValid())
            m_markup = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
}

QString DesktopNotifier::bodyText(const std::vector<qsizetype> &rows) const
{
    QStringList lines;
    for (std::size_t i = 0; i < rows.size() && i < std::size_t(kNamedCustomers); ++i) {
        const QString nickname = m_table.cell(rows[i], store::Column::Nickname).toString();
        const QString qq = m_table.cell(rows[i], store::Column::Qq).toString();
        // The two-argument arg() fills both places in one pass, so a nickname containing "%2"
        // stays as it is.
        lines << (nickname.isEmpty() ? qq : tr("%1（%2）").arg(nickname, qq));
    }
    // The count is of the whole batch, not of those left out: seven rows give five names and then
    // a line with 7.
    if (rows.size() > std::size_t(kNamedCustomers))
        lines << tr("等 %1 位客户").arg(rows.size());
    QString text = lines.join(QLatin1Char('\n'));
    // A nickname is the customer's own text: where the service reads markup, a "<"
    // in it must stay a character.
    return m_markup ? text.toHtmlEscaped() : text;
}

void DesktopNotifier::notify(const std::vector<qsizetype> &rows)
{
    if (rows.empty() || !m_bus.isConnected())
        return;
    // Row numbers hold only until the table changes, and the user may answer much later, so ids
    // are kept instead.
    std::vector<store::RowId> ids;
    ids.reserve(rows.size());
    for (const qsizetype r : rows)
        ids.push_back(m_table.rowId(r));

    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("qqcustomers"));
    // The service expects a single byte here; a plain 1 would travel as an int.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    hints.insert(QStringLiteral("category"), QStringLiteral("im"));
    const QImage image = m_icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (!image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(NotificationImage {image}));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The first 0 asks for a new notification instead of replacing one, and must be unsigned to
    // match the method's signature. Actions go in pairs of key and label; the key is what comes
    // back in ActionInvoked.
    call << platform::applicationTitle() << uint(0) << QStringLiteral("qqcustomers") << tr("客户提醒") << bodyText(rows)
         << QStringList {kDefault, tr("打开"), kOpen, tr("打开"), kSnooze, tr("%1 分钟后再提醒").arg(kSnoozeMinutes)}
         << hints << 0; // stays until the user answers it
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // With `this` as the context, an answer that arrives after the notifier is gone runs nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ids = std::move(ids)](QDBusPendingCallWatcher *answer) {
                const QDBusPendingReply<uint> reply = *answer;
                // No service, or it refused: the reminder window has it anyway.
                if (reply.isValid() && reply.value() != 0)
                    m_posted.insert(reply.value(), ids);
                answer->deleteLater();
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    const auto posted = m_posted.constFind(id);
    if (posted == m_posted.cend())
        return; // another program's notification
    if (action == kSnooze) {
        // Copied before the removal, which would leave `posted` pointing at nothing. With the
        // entry gone, a second press of the button finds no customers and does nothing.
        const std::vector<store::RowId> ids = *posted;
        m_posted.remove(id);
        // The notification told of reminders that rang: each cell then held "已提醒".
        store::ReadCells seen;
        for (const store::RowId row : ids)
            seen.add(row, store::Column::RemindAt, u"已提醒");
        const qsizetype count
            = snooze(m_table, ids, snoozedUntil(m_clock.now(), kSnoozeMinutes), m_format, std::move(seen));
        Q_EMIT snoozed(count);
    } else if (action == kOpen) {
        // Neither this nor the default action removes the entry; it stays until the service
        // reports the notification closed.
        Q_EMIT openRequested();
    } else if (action == kDefault) {
        Q_EMIT notificationClicked();
    }
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    // Removing an id that is not there does nothing, as after a snooze or for another program's
    // notification.
    m_posted.remove(id);
}

} // namespace remind
