// What the writers share: how they report progress and how they end.
#pragma once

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

/// Why `path` could not be made: its folder missing or not writable, else the
/// system's words.
QString cannotCreateReason(const QString &path, const QString &systemText);
/// Why writing stopped half way, with the system's words.
QString writeFailedReason(const QString &systemText);

} // namespace exporting
