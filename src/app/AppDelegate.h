#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include "app/LaunchServices.h"

namespace vantrelisk
{

class AppModel;
class LaunchServices;
class WindowOpener;

// The launch steps that the windows cannot express: URLs of the "vantrelisk" scheme, the activation policy, the
// updater, hot keys, desktop triggers, and keeping the write limits and the scripted actions' parameters in step
// with the bridges.
class VantreliskAppDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VantreliskAppDelegate)

public:
    VantreliskAppDelegate(AppModel &model, LaunchServices &services, WindowOpener *opener, QObject *parent = nullptr);

    // Before the windows: URLs are accepted from now on.
    void willFinishLaunching();
    void didFinishLaunching();
    // A URL handed to the program (an argument, or a message from a second start); `done` hears how it went.
    // Before launching nothing is followed; text that is no URL fails.
    void handleURL(const QString &text, URLDone done = {});
    // The application was started again while running. Without a visible window, the main window opens.
    bool shouldHandleReopen(bool hasVisibleWindows);

    bool acceptsURLs() const { return m_acceptsURLs; }

private:
    void watchConnections();
    void connectionsChanged();

    AppModel &m_model;
    LaunchServices &m_services;
    WindowOpener *m_opener;
    bool m_acceptsURLs = false;
    bool m_changePending = false;
    QList<QMetaObject::Connection> m_watching;
};

}
