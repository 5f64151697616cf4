#pragma once

#include <QObject>

namespace vantrelisk
{

// The application's updater as the menu and the settings see it. The program builds the real one; without it an
// idle updater stands in.
class UpdaterService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
};

}
