// One copy of the program per data file.
#pragma once

#include <QString>

namespace store {

/**
 * A lock on the data file, held as long as this object lives: "<file>.lock" beside
 * the file that a data file path leads to (store::followLinks), so that two data directories whose
 * data.xls lead to one file cannot both write it.
 *
 * The lock is the system's lock on the open lock file, which ends with the process
 * that holds it: a lock file left by a copy that crashed, whatever it holds (a
 * process number, nothing, garbage), is no lock, and neither is one that cannot be
 * removed. The file holds the process number for people who look.
 *
 * A folder this user cannot write in (its permissions, a read-only disk) takes
 * no lock file, and no save could replace the data file there either: the copy
 * may only read it (ReadOnly). Such a copy writes nothing, so it needs no lock,
 * and it takes none, also where a lock file lies there already: it must not keep
 * out a copy that may write the file.
 */
class DataLock final
{
public:
    enum class Result {
        Locked,
        HeldByOther, ///< a running copy holds it
        Failed, ///< the lock file cannot be made or opened, or the data file's links lead nowhere: see error()
        ReadOnly, ///< the folder cannot be written: open the file read-only; error() says why
    };

    DataLock() = default;
    ~DataLock();
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    Result lock(const QString &dataFilePath);
    void unlock();
    QString lockPath() const { return m_path; }
    /// Why the lock failed, in words for the user.
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace store
