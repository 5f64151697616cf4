#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace vantrelisk
{

// The application's updater as the menu and the settings see it. The program builds the real one; without it an
// idle updater stands in.
class UpdaterService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // False while a check or a download runs.
    virtual bool canCheckForUpdates() const = 0;
    // Asked by the user: shows the result, also that no feed is configured.
    virtual void checkForUpdates() = 0;

    // Daily checks in the background; off until the user turns them on.
    virtual bool automaticallyChecks() const { return false; }
    virtual void setAutomaticallyChecks(bool on) { (void)on; }
    // A found update is downloaded, verified and handed to the installer without asking.
    virtual bool automaticallyInstalls() const { return false; }
    virtual void setAutomaticallyInstalls(bool on) { (void)on; }
    // When the feed was last asked; invalid before the first check.
    virtual QDateTime lastCheck() const { return {}; }
    // The host the checks go to; empty while no feed is configured.
    virtual QString feedHost() const { return {}; }

signals:
    void canCheckForUpdatesChanged();
    void lastCheckChanged();
    void automaticSettingsChanged();
};

}
