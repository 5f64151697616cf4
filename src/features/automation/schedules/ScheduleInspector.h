#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QPointer>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/schedules/ScheduleInspectorText.h"
#include "pellanor/v1/V1Models.h"

class QSettings;
class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

class HueSwitch;
class MoreMenu;

// What the inspector asks of the screen; it writes nothing itself.
struct ScheduleInspectorActions
{
    std::function<void()> onEdit;
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;
    std::function<void(bool)> onToggle;
};

// One schedule in detail beside the schedules table: when it runs and next runs, what it does, its facts and JSON.
class ScheduleInspector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleInspector)

public:
    ScheduleInspector(const AutomationContext &ctx, pellanor::V1Schedule schedule, ScheduleInspectorActions actions,
        QSettings &settings, QDateTime now, QTimeZone zone, QWidget *parent = nullptr);

    const pellanor::V1Schedule &schedule() const { return m_schedule; }
    // Drawn again for the schedule as the store now holds it, at `now`.
    void setSchedule(const AutomationContext &ctx, pellanor::V1Schedule schedule, QDateTime now);
    // The screen's clock moved: the next run and its relative time are written again in place.
    void setNow(QDateTime now);

    HueSwitch *onSwitch() const { return m_on; }
    QPushButton *editButton() const { return m_edit; }
    MoreMenu *moreMenu() const { return m_more; }

private:
    void rebuild();
    // What the sections show of the schedule and its context: the same again makes nothing again.
    QStringList shownKey() const;
    QWidget *makeHeader();
    QWidget *makeWhen();
    QWidget *makeDetails();
    QWidget *makeJSON();

    AutomationContext m_ctx;
    pellanor::V1Schedule m_schedule;
    ScheduleInspectorActions m_actions;
    QSettings &m_settings;
    QDateTime m_now;
    QPointer<QLabel> m_next;
    QStringList m_shownKey;
    QTimeZone m_zone;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_page = nullptr;
    HueSwitch *m_on = nullptr;
    QPushButton *m_edit = nullptr;
    MoreMenu *m_more = nullptr;
};

}
