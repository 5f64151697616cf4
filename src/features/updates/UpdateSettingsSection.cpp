/*
 * Shows the updater's settings and last check, and passes clicks back to it. The updater holds the
 * real values: a toggle or click calls it, and its change signals make refresh() copy the values
 * into the widgets again. Clock ticks renew only the "Last checked" text, because its wording ages
 * without the updater changing.
 */
#include "features/updates/UpdateSettingsSection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/SettingsForm.h"
#include "shared/Theme.h"
#include "shell/SysScreenTime.h"
#include "shell/UpdaterService.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// An invalid date stands for never having checked. When DateFormat::relative gives no words for
// the span, the date and time are written out in local time and the default locale.
QString lastCheckedText(const QDateTime &lastCheck, const QDateTime &now)
{
    if (!lastCheck.isValid()) {
        return u"Never"_s;
    }
    return DateFormat::relative(lastCheck, now, DateFormat::JustNow::withinFiveSeconds,
        DateFormat::RelativeStyle::wideNamed)
        .value_or(QLocale().toString(lastCheck.toLocalTime(), DateFormat::shortPattern(DateFormat::ShortPattern::dateAndTime)));
}

// An empty host is what marks an unconfigured feed; the privacy sentence follows in both cases.
QString updateFooterText(const QString &feedHost)
{
    const QString privacy = u"Nothing about your lights, bridges or network is sent."_s;
    if (feedHost.isEmpty()) {
        return u"No update feed is configured, so no checks are made. "_s + privacy;
    }
    return u"Checks "_s + feedHost + u" for a new version. "_s + privacy;
}

UpdateSettingsSection::UpdateSettingsSection(UpdaterService &updater, pellanor::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_updater(&updater)
    , m_time(new SysScreenTime(clock, this))
{
    setObjectName(u"updateSettingsSection"_s);
    auto *section = new SettingsSection(u"Updates"_s, this);
    m_checks = new QCheckBox(u"Check for updates automatically"_s);
    m_checks->setObjectName(u"automaticChecks"_s);
    section->addRow(m_checks);
    m_installs = new QCheckBox(u"Download and install updates automatically"_s);
    m_installs->setObjectName(u"automaticInstalls"_s);
    section->addRow(m_installs);
    auto *last = new QWidget;
    m_lastChecked = new QLabel(last);
    m_lastChecked->setObjectName(u"lastChecked"_s);
    setTextRole(m_lastChecked, Theme::secondaryLabel);
    m_checkNow = new QPushButton(u"Check Now"_s, last);
    m_checkNow->setObjectName(u"checkNow"_s);
    setControlSize(m_checkNow, ControlSize::small);
    auto *lastRow = new QHBoxLayout(last);
    lastRow->setContentsMargins(0, 0, 0, 0);
    lastRow->addWidget(m_lastChecked, 0, Qt::AlignVCenter);
    lastRow->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    section->addRow(u"Last checked"_s, last);
    // Starts empty; refresh() fills it, as the host comes from the updater.
    m_footer = section->setFooter(QString());
    m_footer->setObjectName(u"updateFooter"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section);

    // The updater is held by QPointer and may be gone before this widget, so the handlers test it
    // first.
    connect(m_checks, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updater) {
            m_updater->setAutomaticallyChecks(on);
        }
    });
    connect(m_installs, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updater) {
            m_updater->setAutomaticallyInstalls(on);
        }
    });
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        if (m_updater) {
            m_updater->checkForUpdates();
        }
    });
    // All three signals lead to the same full refresh, so a change made elsewhere shows here too.
    connect(&updater, &UpdaterService::automaticSettingsChanged, this, &UpdateSettingsSection::refresh);
    connect(&updater, &UpdaterService::lastCheckChanged, this, &UpdateSettingsSection::refresh);
    connect(&updater, &UpdaterService::canCheckForUpdatesChanged, this, &UpdateSettingsSection::refresh);
    connect(m_time, &SysScreenTime::ticked, this, [this] {
        if (m_updater) {
            m_lastChecked->setText(lastCheckedText(m_updater->lastCheck(), m_time->now()));
        }
    });
    // Comes last, since refresh() writes to the widgets made above.
    refresh();
}

void UpdateSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(); // "Last checked" reads as of now
}

void UpdateSettingsSection::refresh()
{
    if (!m_updater) {
        return;
    }
    // setChecked emits toggled when the value changes; unblocked, filling the boxes would send the
    // values back to the updater as if the user had clicked. The blockers end with the function.
    const QSignalBlocker blockChecks(m_checks);
    const QSignalBlocker blockInstalls(m_installs);
    m_checks->setChecked(m_updater->automaticallyChecks());
    m_installs->setChecked(m_updater->automaticallyInstalls());
    // Off keeps the second toggle's own value, only greyed.
    m_installs->setEnabled(m_updater->automaticallyChecks());
    m_lastChecked->setText(lastCheckedText(m_updater->lastCheck(), m_time->now()));
    m_checkNow->setEnabled(m_updater->canCheckForUpdates());
    m_footer->setText(updateFooterText(m_updater->feedHost()));
}

}
