#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "pellanor/store/BridgeConnection.h"

class QVBoxLayout;
class QWidget;

namespace pellanor
{
class Clock;
}

namespace vantrelisk
{

// Which of a connection's recent errors are shown as toasts, and for how long: the newest three, each closed
// after 6 seconds on screen. An entry whose toast leaves the screen early (closed, pushed out by newer errors,
// or the view gone) is removed from the recent errors at that moment.
class ToastQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastQueue)

public:
    static constexpr std::size_t shownCount = 3;
    static constexpr std::chrono::seconds lifetime { 6 };

    ToastQueue(pellanor::BridgeConnection &bridge, pellanor::Clock &clock, QObject *parent = nullptr);
    ~ToastQueue() override;

    // Oldest first, as the toasts stack from top to bottom.
    std::vector<pellanor::BridgeConnection::ErrorEntry> shown() const;
    void dismiss(const QUuid &id);

signals:
    void shownChanged();

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Clock &m_clock;
    std::vector<QUuid> m_shown;
    std::map<QUuid, std::unique_ptr<QObject>> m_timers; // deleting one cancels its wake-up
};

// The toasts over the bottom edge of the detail column: one per shown error, each with its context, message
// and a close button. Place it in its host with `attach`, which keeps it centred at the bottom.
class ErrorToasts final : public QWidget
{
    Q_OBJECT

public:
    ErrorToasts(pellanor::BridgeConnection &bridge, pellanor::Clock &clock, QWidget *host);

    ToastQueue &queue() { return m_queue; }
    // The toasts of the shown errors, top to bottom; toasts fading out after they left are not among them.
    QList<QWidget *> toasts() const;

    static constexpr int fadeMilliseconds = 350;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void retire(QWidget *toast);
    void place();
    void updateMask();

    ToastQueue m_queue;
    QVBoxLayout *m_stack;
    std::vector<std::pair<QUuid, QPointer<QWidget>>> m_toasts; // shown order
};

}
