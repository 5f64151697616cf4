#pragma once

#include <optional>
#include <vector>

#include <QListWidget>

class QLabel;

#include "shell/SysSensorSelection.h"

namespace vantrelisk
{

class EmptyState;
class SysMotionDot;
struct SysSensorUnit;
struct SysMotionArea;

// The Sensors screen's list: "All Sensors", "Whole Home" when the bridge keeps home-wide sensors, the MotionAware
// areas, then the devices as motion, contact and other sensors, each row with its live badge and readings.
class SysSensorSidebar final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysSensorSidebar)

public:
    explicit SysSensorSidebar(QWidget *parent = nullptr);

    // `labels` name the units, told apart where two share a name.
    void fill(const std::vector<SysSensorUnit> &units, const std::vector<QString> &labels,
        const std::vector<SysMotionArea> &areas, bool wholeHome);
    // The readings and badges of the rows `fill` made from units and areas of the same make.
    void update(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas);
    // Highlights the entry that carries the selection; none when no entry does.
    void highlight(const std::optional<SysSensorSelection> &selection);
    std::optional<SysSensorSelection> selectionAt(int row) const;
    // Each entry's text, section headers in capitals, for a quick look at the order.
    QStringList outline() const;

signals:
    void picked(SysSensorSelection selection);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LiveRow
    {
        SysMotionDot *dot = nullptr;
        QLabel *temperature = nullptr;
        QLabel *lux = nullptr;
        QLabel *motion = nullptr;
    };
    QWidget *unitRow(const SysSensorUnit &unit, const QString &label);
    static void showReadings(const LiveRow &row, const SysSensorUnit &unit);
    void addHeader(const QString &title);
    void addRow(QWidget *row, std::optional<SysSensorSelection> selection, const QString &text);

    std::vector<std::optional<SysSensorSelection>> m_selections;
    std::vector<LiveRow> m_units; // in the order of the rows
    std::vector<SysMotionDot *> m_areaDots;
    QStringList m_texts;
    EmptyState *m_empty = nullptr;
    bool m_filling = false;
};

}
