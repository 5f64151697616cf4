#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace pellanor
{
class Clock;
}

namespace vantrelisk
{

class SysScreenTime;
class UpdaterService;

// "Never" without a check, else how long ago in words ("yesterday", "3 hours ago").
QString lastCheckedText(const QDateTime &lastCheck, const QDateTime &now);
// The section's footer: where the checks go, or that no feed is configured.
QString updateFooterText(const QString &feedHost);

// The "Updates" section of the General settings: automatic checks and installs, the last check with "Check Now",
// and where the checks go.
class UpdateSettingsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateSettingsSection)

public:
    // "Last checked" is read on `clock` and ages with it.
    UpdateSettingsSection(UpdaterService &updater, pellanor::Clock &clock, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<UpdaterService> m_updater;
    SysScreenTime *m_time;
    QCheckBox *m_checks = nullptr;
    QCheckBox *m_installs = nullptr;
    QLabel *m_lastChecked = nullptr;
    QPushButton *m_checkNow = nullptr;
    QLabel *m_footer = nullptr;
};

}
