// The last state of the team's list this copy saw, kept in its data directory.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QThread;
class QTimer;

namespace store {
class CustomerTable;
}

namespace team {

/**
 * Writes the table to a file of the data file's form some seconds after it
 * changed (on a thread of its own, from a snapshot), and once more on flush(), so
 * that a copy started while the server is away can show the list read-only.
 * Written only while `mayWrite()` holds: a list refused by the server is not kept.
 */
class LocalCache final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalCache)

public:
    LocalCache(store::CustomerTable &table, QString path, std::function<bool()> mayWrite, QObject *parent = nullptr);
    ~LocalCache() override;

    /// Reads a cache into `table`; false with a Chinese message in `error` when
    /// there is none or it cannot be read.
    static bool read(store::CustomerTable &table, const QString &path, QString *error);

    QString path() const { return m_path; }
    void setDelay(int ms);
    /// Writes after the delay, as after a change.
    void writeSoon() { changed(); }
    /// Writes now, after any write under way.
    bool flush(QString *error = nullptr);
    void waitForWrite();

Q_SIGNALS:
    void written(bool ok, const QString &error);

private:
    void changed();
    void writeLater();

    store::CustomerTable &m_table;
    QString m_path;
    std::function<bool()> m_mayWrite;
    QTimer *m_timer = nullptr;
    QPointer<QThread> m_writing;
};

} // namespace team
