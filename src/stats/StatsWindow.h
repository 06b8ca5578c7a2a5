// frmStats (统计): the business at a glance, in four charts.
#pragma once

#include "statsfigures/Figures.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QTimer;

namespace platform {
struct Platform;
}

namespace stats {

class Chart;
class GroupChart;
class MonthChart;
class RatingChart;
class StatusChart;

/**
 * Modeless. Shows revenue by group, handled and pending, stars and potential and
 * customers per month, over every customer or over the list the main window
 * shows (`cboScope`). The figures are computed on a thread from a snapshot, when
 * the window is shown and once within a second after changes while it is shown
 * (never once per change); the window stays usable meanwhile. Every chart can be
 * copied or saved as PNG. Deletes itself once closed.
 */
class StatsWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatsWindow)

public:
    /// `visibleList` gives the customers of the list the main window shows now.
    StatsWindow(store::CustomerTable &table, platform::Platform &platform, store::DateTimeFormat format,
                std::function<Scope()> visibleList, QWidget *parent = nullptr);
    ~StatsWindow() override;

    /// The figures shown now (of the last computation that ended).
    const Figures &figures() const { return m_figures; }
    /// True while a computation runs.
    bool computing() const { return m_thread != nullptr; }
    /// The delay after a change before the figures are taken again.
    static constexpr int kRecomputeDelayMs = 1000;

public Q_SLOTS:
    /// Takes the figures again now (or right after the running computation).
    void recompute();
    /// Something changed: the figures are taken again within a second, while shown.
    void noteChange();
    /// The main window's list changed (another list, a filter, its rows): as
    /// noteChange() while the window charts that list.
    void noteListChange();

Q_SIGNALS:
    /// A computation ended and its figures are shown.
    void figuresShown();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildPanel(const QString &title, Chart *chart, const char *name);
    void copyChart(Chart *chart);
    void saveChart(Chart *chart, const QString &title);
    void showFigures(const Figures &figures);

    store::CustomerTable &m_table;
    platform::Platform &m_platform;
    store::DateTimeFormat m_format;
    std::function<Scope()> m_visibleList;
    QComboBox *m_scope = nullptr;
    QLabel *m_revenue = nullptr;
    QLabel *m_handled = nullptr;
    QLabel *m_pending = nullptr;
    QLabel *m_state = nullptr;
    GroupChart *m_groups = nullptr;
    StatusChart *m_status = nullptr;
    RatingChart *m_ratings = nullptr;
    MonthChart *m_months = nullptr;
    QTimer *m_delay = nullptr;
    QPointer<QThread> m_thread;
    bool m_again = false;
    Figures m_figures;
};

} // namespace stats
