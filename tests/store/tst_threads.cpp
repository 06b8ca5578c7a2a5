// Threads the program starts, on a system that has none left to give: the work
// is done on the calling thread, and nobody waits for a thread that never came.
#include "store/CustomerTable.h"
#include "store/DataKeeper.h"
#include "store/Threads.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace {

/// While it lives, the process may reserve only `room` bytes of address space
/// more than it has now: too little for a thread's stack (8 MB), enough for the
/// small allocations of the work itself.
class AddressSpaceLimit final
{
public:
    explicit AddressSpaceLimit(rlim_t room)
    {
        getrlimit(RLIMIT_AS, &m_before);
        QFile statm(QStringLiteral("/proc/self/statm"));
        const rlim_t pages = statm.open(QIODevice::ReadOnly) ? statm.readLine().split(' ').value(0).toULongLong() : 0;
        rlimit tight = m_before;
        tight.rlim_cur = pages * rlim_t(sysconf(_SC_PAGESIZE)) + room;
        m_set = pages > 0 && setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_before); }
    bool isSet() const { return m_set; }

private:
    rlimit m_before {};
    bool m_set = false;
};

} // namespace

class TestThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noThreadToBeHad_theWorkIsDoneHere();
};

void TestThreads::noThreadToBeHad_theWorkIsDoneHere()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer ends the process where its own allocation finds no room");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.xls"));
    store::CustomerTable table;
    store::DataKeeper keeper(table, path, store::DataFormat(store::kDefaultEncoding));
    keeper.open(QDateTime::currentDateTime());
    table.appendRow(store::CustomerRow::fromCells({QString(), QStringLiteral("新客户"), QStringLiteral("10001")}));
    QSignalSpy autosaved(&keeper, &store::DataKeeper::autosaveFinished);

    QThread *ranOn = nullptr;
    store::WorkThread work([&ranOn]() { ranOn = QThread::currentThread(); });
    QSignalSpy done(&work, &store::WorkThread::done);
    QThreadPool pool;
    bool started = true;
    bool canMake = true;
    int made = -1;
    {
        const AddressSpaceLimit limit(4 << 20);
        QVERIFY(limit.isSet());
        canMake = store::canMakeThread();
        started = work.startOrRunHere();
        made = store::keepPoolThreads(pool, 2);
        keeper.runAutosave(); // the save of the program's own that once never ended
    }
    QVERIFY(!canMake);
    QVERIFY(!started);
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(done.count(), 0); // told from the event loop, as a thread's end is
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(made, 0);
    QTRY_COMPARE(autosaved.count(), 1);
    QCOMPARE(autosaved.at(0).at(0).toBool(), true);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("10001"));

    // With room again, each runs on a thread of its own, and the pool keeps its two.
    store::WorkThread later([&ranOn]() { ranOn = QThread::currentThread(); });
    QVERIFY(later.startOrRunHere());
    QVERIFY(later.wait(10000));
    QVERIFY(ranOn != QThread::currentThread());
    QCOMPARE(store::keepPoolThreads(pool, 2), 2);
    QCOMPARE(pool.maxThreadCount(), 2);
    QCOMPARE(pool.expiryTimeout(), -1);
}

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
