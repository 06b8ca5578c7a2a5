// What the writers share: how they report progress and how they end.
#pragma once

#include "store/LinkTarget.h"

#include <QString>

#include <functional>

namespace exporting {

/// A writer reports after every this many rows, and once after the last.
inline constexpr qsizetype kProgressStep = 2000;

/// Told how far a writer has come; the writer stops when it answers false.
class Progress
{
public:
    virtual ~Progress() = default;
    /// `done` of `total` rows are written; false stops the writing.
    virtual bool rowsWritten(qsizetype done, qsizetype total) = 0;
    /// Runs the last step, which tells nothing of its progress (packing an xlsx
    /// file); false when the user asked to stop meanwhile.
    virtual bool finishing(const std::function<void()> &work)
    {
        work();
        return true;
    }
};

struct Outcome {
    enum class Status { Written, Cancelled, Failed };
    Status status = Status::Written;
    /// When failed: why, for the user.
    QString error;

    static Outcome written() { return {}; }
    static Outcome cancelled() { return {Status::Cancelled, {}}; }
    static Outcome failed(QString why) { return {Status::Failed, std::move(why)}; }
    bool ok() const { return status == Status::Written; }
};

/**
 * The file an export to `path` writes, by the rule the data file's lock is found
 * by (store::followLinks): a symbolic link is followed to the file it points to,
 * which is replaced while the link stays a link; any other name is the file
 * itself, as given. A chain of links that leads nowhere is refused with why.
 */
store::LinkTarget exportTarget(const QString &path);

/// Why the existing file at `target` may not be replaced (a folder, or a file that
/// is not writable); empty when it may be, or when there is none.
QString replaceRefusal(const QString &target);

/// Why `path` could not be made: its folder missing or not writable, else the
/// reason for `errnoValue` (the system's words where it has no Chinese one).
QString cannotCreateReason(const QString &path, int errnoValue, const QString &systemText);
/// Why writing stopped half way: a full disk named as such.
QString writeFailedReason(int errnoValue, const QString &systemText);

} // namespace exporting
