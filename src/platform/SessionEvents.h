#pragma once

#include <optional>
#include <set>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace vantrelisk
{

// The desktop-file id of an application from the name of the user unit its launcher started it in
// ("app-gnome-org.gnome.Terminal-4521.scope", "app-org.kde.dolphin@1a2b.service"); none for other units.
std::optional<QString> desktopIDFromUnit(const QString &unit);

// What the desktop session reports that a trigger rule can wait for, read over D-Bus: logind (sleep with a delay
// inhibitor, shutdown, the session's lock hint) on the system bus; the screen saver, GNOME's display power mode
// and the user's systemd manager (applications started in "app-*" units) on the session bus. What a desktop does
// not offer is logged and listed as unavailable; the rest works. Main thread only.
class SessionEvents final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEvents)

public:
    SessionEvents(QDBusConnection system, QDBusConnection session, QObject *parent = nullptr);
    ~SessionEvents() override;

    // Subscribes to everything and takes the sleep delay; once.
    void start();
    // Lets a sleep that is waiting for us go on; the delay is taken again on wake.
    void releaseSleepDelay();
    bool holdsSleepDelay() const { return m_sleepDelay >= 0; }
    // What this desktop does not report, one sentence each.
    const QStringList &unavailable() const { return m_unavailable; }

signals:
    void sleeping(); // the sleep delay, when held, is kept until releaseSleepDelay()
    void woke();
    void shuttingDown();
    void screenLockedChanged(bool locked);
    void screenSaverActiveChanged(bool active);
    void displaysAsleepChanged(bool asleep);
    void appLaunched(const QString &desktopID);
    void appQuit(const QString &desktopID);
    void unavailableChanged();

private slots:
    void prepareForSleep(bool start);
    void prepareForShutdown(bool start);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void displayPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void screenSaverActiveSignal(bool active);
    void unitNew(const QString &unit, const QDBusObjectPath &path);
    void unitRemoved(const QString &unit, const QDBusObjectPath &path);

private:
    void takeSleepDelay();
    void watchSession();
    void watchDisplays();
    void watchApplications();
    void markUnavailable(const QString &sentence);
    void setLocked(bool locked);
    void setDisplaysAsleep(bool asleep);

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_started = false;
    bool m_takingDelay = false;
    int m_sleepDelay = -1;
    std::optional<bool> m_locked;
    std::optional<bool> m_screenSaver;
    std::optional<bool> m_displaysAsleep;
    std::set<QString> m_appUnits;
    QStringList m_unavailable;
};

}
