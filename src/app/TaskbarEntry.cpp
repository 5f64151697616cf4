#include "app/TaskbarEntry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "platform/X11TaskbarState.h"

Q_LOGGING_CATEGORY(vrkTaskbarLog, "io.zerkavo.vantrelisk.taskbar")

namespace vantrelisk
{

TaskbarEntry::TaskbarEntry(QWidget &window, bool listed, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_listed(listed)
{
    // Qt's own connection, so a state written before a show reaches the server before Qt maps the window. Only
    // the xcb platform's windows are X11 windows: the offscreen one may hold a display for GL all the same.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() == u"xcb" && x11 && x11->connection()) {
        m_x11 = std::make_unique<X11TaskbarState>(x11->connection());
    }
    m_window.installEventFilter(this);
}

TaskbarEntry::~TaskbarEntry() = default;

void TaskbarEntry::setListed(bool listed)
{
    m_listed = listed;
    apply();
}

bool TaskbarEntry::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends these itself just before it maps the window and as it unmaps it; the window manager's own
    // (minimising, restoring) are spontaneous and leave the window managed.
    if (watched == &m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            m_mapped.reset();
            apply();
        } else if (event->type() == QEvent::Hide) {
            m_mapped.reset();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TaskbarEntry::apply()
{
    if (!m_x11) {
        if (!m_listed && !m_saidUnavailable) {
            m_saidUnavailable = true;
            qCWarning(vrkTaskbarLog).noquote()
                << QStringLiteral("The window stays in the taskbar: only an X11 window can leave it (platform %1).")
                       .arg(QGuiApplication::platformName());
        }
        return;
    }
    // A hidden window takes the state at its next show; a shown one is asked only when it changes.
    const bool listed = m_listed || (m_trayIconShown && !m_trayIconShown());
    if (!m_window.isVisible() || m_mapped == listed) {
        return;
    }
    if (!m_x11->setListed(std::uint32_t(m_window.winId()), listed)) {
        qCWarning(vrkTaskbarLog) << "The window system refused the taskbar state of the main window.";
        return;
    }
    m_mapped = listed;
}

}
