#pragma once

#include <optional>
#include <vector>

#include <QUuid>
#include <QWidget>

#include "features/integration/MacTriggers.h"
#include "features/integration/triggers/MacTriggerCenter.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace vantrelisk
{

class AppModel;
class MacActionEditor;
class RunningApplications;
class TimeMenu;

// The delays a rule offers, in seconds, and how the picker names each ("immediately", "30 s", "2 min").
const std::vector<double> &triggerDelays();
QString delayLabel(double seconds);
// The delay cannot hold back the machine going to sleep or shutting down.
bool delayApplies(MacTriggerEvent event);
// The daily window "Only between" turns on: 18:00 to 07:00, across midnight.
inline constexpr int defaultWindowFrom = 18 * 60;
inline constexpr int defaultWindowTo = 7 * 60;

// One trigger rule as a sentence over three lines: when an event (and which application) happens, do an action,
// after a delay and only between two times. Every control writes at once; "Test" runs the action now.
class MacTriggerRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTriggerRow)

public:
    MacTriggerRow(const MacTriggerRule &rule, AppModel &model, const RunningApplications &apps,
        QWidget *parent = nullptr);

    const MacTriggerRule &rule() const { return m_rule; }
    void present(const MacTriggerRule &rule); // no signals
    void setLastFiring(const std::optional<MacTriggerCenter::Firing> &firing);
    // A desktop file chosen in "Choose Application…".
    void applyChosenFile(const QString &path);
    MacActionEditor *editor() const { return m_editor; }
    QMenu *appMenu() const;

signals:
    void edited(const MacTriggerRule &rule);
    void testClicked(const MacTriggerRule &rule);
    void removeClicked(const QUuid &id);

private:
    void edit(const std::function<void(MacTriggerRule &)> &change);
    void refresh();
    void fillAppMenu();
    void chooseApp();

    MacTriggerRule m_rule;
    const RunningApplications &m_apps;
    QCheckBox *m_enabled;
    QComboBox *m_event;
    QPushButton *m_app;
    QPushButton *m_test;
    QToolButton *m_remove;
    MacActionEditor *m_editor;
    QComboBox *m_delay;
    QCheckBox *m_window;
    TimeMenu *m_from;
    QLabel *m_and;
    TimeMenu *m_to;
    QWidget *m_lastRun;
    QLabel *m_lastIcon;
    QLabel *m_lastText;
};

}
