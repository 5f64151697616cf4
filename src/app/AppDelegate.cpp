/*
 * Carries out the launch steps, passes links on to the router and keeps write limits and shortcut
 * parameters in step with the bridges. The watch fires once: watchConnections arms it, the first
 * signal makes connectionsChanged cut all its connections, and a zero timer then applies the
 * changes and arms it again.
 */
#include "app/AppDelegate.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

VantreliskAppDelegate::VantreliskAppDelegate(
    AppModel &model, LaunchServices &services, WindowOpener *opener, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_services(services)
    , m_opener(opener)
{
}

void VantreliskAppDelegate::willFinishLaunching()
{
    m_acceptsURLs = true;
}

void VantreliskAppDelegate::didFinishLaunching()
{
    m_acceptsURLs = true;
    m_services.integration->applyActivationPolicy();
    m_services.updater();
    m_services.hotkeys->installHandlerIfNeeded();
    m_services.hotkeys->reload();
    m_services.triggers->start();
    watchConnections();
    m_services.shortcuts->updateAppShortcutParameters();
}

void VantreliskAppDelegate::handleURL(const QString &text, URLDone done)
{
    // Holds `done` by reference, so it may be used only before `done` is moved to the router
    // below.
    const auto finish = [&done](const QString &failure) {
        if (done) {
            done(failure);
        }
    };
    // An empty failure text is reported here, unlike for a malformed link.
    if (!m_acceptsURLs || text.isEmpty()) {
        finish({});
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    // Text such as "scene/1" is a valid relative URL, so the missing scheme has to be tested
    // separately.
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish(u"This is not a valid link."_s);
        return;
    }
    m_services.urlRouter->handle(url, std::move(done));
}

bool VantreliskAppDelegate::shouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && m_opener) {
        m_opener->openMain();
    }
    return true;
}

void VantreliskAppDelegate::watchConnections()
{
    // Cutting the old connections first keeps a repeated call from connecting the same signal
    // twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_watching)) {
        disconnect(connection);
    }
    m_watching.clear();
    // One armed watch: the first change of the list or of any connection's last full sync reports once.
    m_watching << connect(&m_model, &AppModel::connectionsChanged, this, &VantreliskAppDelegate::connectionsChanged);
    for (pellanor::BridgeConnection *connection : m_model.connections()) {
        m_watching << connect(connection, &pellanor::BridgeConnection::lastFullSyncChanged, this,
            &VantreliskAppDelegate::connectionsChanged);
    }
    m_services.integration->applyWriteLimits(m_model.connections());
}

void VantreliskAppDelegate::connectionsChanged()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watching)) {
        disconnect(connection);
    }
    m_watching.clear();
    // A burst of changes leads to one update: while a timer is pending, no second one is started.
    if (m_changePending) {
        return;
    }
    m_changePending = true;
    // The list of connections is read when the timer fires, so a bridge removed in the meantime is
    // not touched.
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        m_services.integration->applyWriteLimits(m_model.connections());
        m_services.shortcuts->updateAppShortcutParameters();
        watchConnections();
    });
}

}
