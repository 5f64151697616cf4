/*
 * Delays a quit until the writes waiting on the bridges have gone out. An event filter on the
 * application passes the quit event to `holdQuit`, which swallows it while something waits; the
 * schedulers' progress then drives `refresh`, which counts down and leaves the event loop at zero.
 * `sendWhatWaits` is the blocking route for an ending that can't be held. `m_finishing` tells a
 * repeated quit from the first, and `m_endNow` keeps the blocking route from sending what the user
 * chose to drop.
 */
#include "app/QuitFinisher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::Literals::StringLiterals;

namespace vantrelisk
{

QuitFinisher::QuitFinisher(Connections connections, QObject *parent)
    : QObject(parent)
    , m_connections(std::move(connections))
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { sendWhatWaits(); });
        if (auto *gui = qobject_cast<QGuiApplication *>(application)) {
            // A logout: the session may end the program without a quit of its own.
            connect(gui, &QGuiApplication::commitDataRequest, this, [this] { sendWhatWaits(); });
        }
    }
}

QuitFinisher::~QuitFinisher()
{
    // The notice is a window without a parent, so it has to be deleted here; the guarded pointer
    // is null if it was never made.
    delete m_notice;
}

std::size_t QuitFinisher::waiting() const
{
    std::size_t count = 0;
    for (pellanor::BridgeConnection *connection : m_connections()) {
        count += connection->resourcesWaiting();
    }
    return count;
}

bool QuitFinisher::holdQuit()
{
    if (m_finishing) {
        // Asked again: what waits is left, as the window said.
        m_endNow = true;
        for (pellanor::BridgeConnection *connection : m_connections()) {
            connection->cancelPendingWrites();
        }
        return false;
    }
    for (pellanor::BridgeConnection *connection : m_connections()) {
        connection->beginFinishing();
    }
    // Counted only after every connection has begun finishing, so that whatever this leaves
    // waiting is included.
    if (waiting() == 0) {
        return false;
    }
    m_finishing = true;
    for (pellanor::BridgeConnection *connection : m_connections()) {
        // A scheduler may still be connected from an earlier hold; a second connection would run
        // `refresh` twice for each signal.
        connect(&connection->scheduler(), &pellanor::WriteScheduler::progressed, this, &QuitFinisher::refresh,
            Qt::UniqueConnection);
    }
    // Without a GUI application no widget can be made: the quit is held all the same, and only
    // `textChanged` tells of it.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && !m_notice) {
        m_notice = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        m_notice->setWindowTitle(u"Vantrelisk"_s);
        auto *layout = new QVBoxLayout(m_notice);
        m_label = new QLabel(m_notice);
        layout->addWidget(m_label);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *now = new QPushButton(u"Quit Now"_s, m_notice);
        // Sends a new quit event through the filter into `holdQuit`, which finds `m_finishing` set
        // and lets the program end.
        connect(now, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
        row->addWidget(now);
        layout->addLayout(row);
    }
    refresh();
    if (m_notice) {
        m_notice->show();
        m_notice->raise();
    }
    return true;
}

void QuitFinisher::refresh()
{
    if (!m_finishing) {
        return;
    }
    const std::size_t left = waiting();
    if (left == 0) {
        m_finishing = false;
        m_text.clear();
        if (m_notice) {
            m_notice->hide();
        }
        emit textChanged();
        // `exit` leaves the loop directly, where `quit` would send another event into the filter.
        QCoreApplication::exit(0);
        return;
    }
    m_text = u"Finishing "_s + QString::number(left) + (left == 1 ? u" light\u2026"_s : u" lights\u2026"_s);
    if (m_label) {
        m_label->setText(m_text);
    }
    emit textChanged();
}

std::size_t QuitFinisher::sendWhatWaits()
{
    if (m_endNow) {
        return 0;
    }
    std::size_t sent = 0;
    for (pellanor::BridgeConnection *connection : m_connections()) {
        connection->scheduler().setPaused(true); // this thread's client goes with the program
        connection->beginFinishing();
        sent += pellanor::sendWaitingBlocking(*connection);
    }
    return sent;
}

bool QuitFinisher::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application also sees the events of other objects, so the target is checked
    // too. Returning true stops the event, and with it the quit.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        return holdQuit();
    }
    return QObject::eventFilter(watched, event);
}

}
