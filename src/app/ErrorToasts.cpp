/*
 * Shows a bridge connection's recent errors as toasts that fade in and out over a host widget.
 * ToastQueue decides which errors are on screen and when their time is up; ErrorToasts turns that
 * list into widgets. Control runs in a circle: the bridge reports a change, the queue's refresh()
 * recomputes the shown ids and emits shownChanged(), and rebuild() adds or retires toasts. A close
 * click or an expired timer does not remove a widget itself but asks the bridge to drop the entry,
 * which comes back round as a change. A retired toast stays in the layout until its fade ends, so
 * the layout can hold more toasts than the queue shows.
 */
#include "app/ErrorToasts.h"

#include <algorithm>
#include <functional>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "pellanor/core/Clock.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

constexpr int toastMaxWidth = 420;

// Fades a toast's opacity; `done` runs once the fade has ended, and not when a later fade replaced this one.
void fade(QWidget *toast, double from, double to, std::function<void()> done = {})
{
    auto *effect = new QGraphicsOpacityEffect(toast);
    effect->setOpacity(from);
    toast->setGraphicsEffect(effect); // deletes an earlier fade's effect, which stops that fade
    // The animation is a child of the effect it drives, so deleting the effect takes the animation
    // along before it can report that it finished.
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(ErrorToasts::fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QPropertyAnimation::finished, effect, [effect, to, done = std::move(done)] {
        if (to >= 1.0) {
            // Disabled rather than deleted, because the animation whose signal is being handled
            // belongs to the effect.
            effect->setEnabled(false); // drawn directly again once opaque
        }
        if (done) {
            done();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

class Toast final : public QWidget
{
public:
    Toast(const BridgeConnection::ErrorEntry &entry, ToastQueue &queue, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"toast"_s);
        setMaximumWidth(toastMaxWidth);
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);
        auto *icon = new SymbolView(u"exclamationmark.triangle.fill"_s, QSize(14, 14), Theme::yellow, this);
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *context = new QLabel(entry.context, this);
        context->setObjectName(u"context"_s);
        // Plain text keeps markup in an error literal: "<b>" is shown as typed instead of turning
        // the rest bold.
        context->setTextFormat(Qt::PlainText);
        context->setFont(textFont(TextStyle::caption, QFont::Bold));
        auto *message = new QLabel(entry.message, this);
        message->setObjectName(u"message"_s);
        message->setTextFormat(Qt::PlainText);
        message->setFont(textFont(TextStyle::caption));
        message->setWordWrap(true);
        texts->addWidget(context);
        texts->addWidget(message);
        layout->addLayout(texts, 1);
        auto *close = new QToolButton(this);
        close->setObjectName(u"close"_s);
        close->setAutoRaise(true);
        close->setIcon(symbolIcon(u"xmark"));
        close->setAccessibleName(u"Close"_s);
        close->setIconSize(QSize(10, 10));
        layout->addWidget(close, 0, Qt::AlignTop);
        // The id is copied because `entry` is a reference that need not last until the click. The
        // queue is guarded because it is a member of ErrorToasts and is destroyed before the child
        // toasts are.
        const QUuid id = entry.id;
        QPointer<ToastQueue> target(&queue);
        connect(close, &QToolButton::clicked, this, [target, id] {
            if (target) {
                target->dismiss(id);
            }
        });
    }

    // Asks for the full toast width, and for the taller of the plain hint and the height the
    // wrapped message needs at that width. With a hint of 40 and a wrapped height of 56 the result
    // is 420 by 56.
    QSize sizeHint() const override
    {
        const QSize hint = QWidget::sizeHint();
        return { toastMaxWidth, std::max(hint.height(), heightForWidth(toastMaxWidth)) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor material = palette().color(QPalette::Window);
        material.setAlphaF(0.92f);
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        painter.setBrush(material);
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

}

ToastQueue::ToastQueue(BridgeConnection &bridge, pellanor::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_clock(clock)
{
    connect(&bridge, &BridgeConnection::recentErrorsChanged, this, &ToastQueue::refresh);
    // Picks up errors that were already there before the queue was connected.
    refresh();
}

ToastQueue::~ToastQueue()
{
    // The view goes: its toasts leave the screen, and their entries with them.
    m_timers.clear();
    const std::vector<QUuid> leaving = std::exchange(m_shown, {});
    if (m_bridge) {
        // Disconnected before the dismissals, so that a change they cause can't call refresh() on
        // an object being destroyed.
        disconnect(m_bridge, nullptr, this, nullptr);
        for (const QUuid &id : leaving) {
            m_bridge->dismissError(id);
        }
    }
}

// Walks the bridge's list rather than m_shown, which gives the bridge's order and leaves out an id
// the bridge no longer has.
std::vector<BridgeConnection::ErrorEntry> ToastQueue::shown() const
{
    std::vector<BridgeConnection::ErrorEntry> entries;
    if (!m_bridge) {
        return entries;
    }
    for (const BridgeConnection::ErrorEntry &entry : m_bridge->recentErrors()) {
        if (std::find(m_shown.begin(), m_shown.end(), entry.id) != m_shown.end()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// Leaves m_shown and the timers alone; they follow in refresh() once the bridge reports the
// change.
void ToastQueue::dismiss(const QUuid &id)
{
    if (m_bridge) {
        m_bridge->dismissError(id);
    }
}

void ToastQueue::refresh()
{
    if (!m_bridge) {
        return;
    }
    const auto &errors = m_bridge->recentErrors();
    std::vector<QUuid> newest;
    // Starts at most three entries from the end: with five errors it takes indexes 2, 3 and 4,
    // with two it takes both.
    for (auto it = errors.size() > shownCount ? errors.end() - shownCount : errors.begin(); it != errors.end(); ++it) {
        newest.push_back(it->id);
    }
    // Also ends the nested calls that arise when the dismissals at the end change the bridge's
    // list without changing what is shown.
    if (newest == m_shown) {
        return;
    }
    std::vector<QUuid> leaving;
    for (const QUuid &id : m_shown) {
        if (std::find(newest.begin(), newest.end(), id) == newest.end()) {
            leaving.push_back(id);
            m_timers.erase(id);
        }
    }
    for (const QUuid &id : newest) {
        // An error that stays on screen keeps its first deadline; later errors don't extend it.
        if (m_timers.contains(id)) {
            continue;
        }
        auto timer = std::make_unique<QObject>();
        m_clock.callAt(m_clock.now() + lifetime, timer.get(), [this, id] {
            // Ownership is released before the map entry is erased, otherwise erasing would delete
            // the context object in the middle of its own call.
            if (const auto found = m_timers.find(id); found != m_timers.end()) {
                found->second.release()->deleteLater(); // it is the context of the call running now
                m_timers.erase(found);
            }
            dismiss(id);
        });
        m_timers.emplace(id, std::move(timer));
    }
    // The new state is stored and announced before any dismissal, because dismissing can lead
    // straight back into refresh(), which then has to compare against the current list.
    m_shown = std::move(newest);
    emit shownChanged();
    // A toast cut short still removes its entry, at the moment it leaves.
    for (const QUuid &id : leaving) {
        dismiss(id);
    }
}

ErrorToasts::ErrorToasts(BridgeConnection &bridge, pellanor::Clock &clock, QWidget *host)
    : QWidget(host)
    , m_queue(bridge, clock)
    , m_stack(new QVBoxLayout(this))
{
    setObjectName(u"errorToasts"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_stack->setContentsMargins(16, 16, 16, 16);
    m_stack->setSpacing(6);
    connect(&m_queue, &ToastQueue::shownChanged, this, &ErrorToasts::rebuild);
    host->installEventFilter(this);
    // The queue took in its first errors while it was being constructed, before its signal was
    // connected, so they are built here.
    rebuild();
}

bool ErrorToasts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

QList<QWidget *> ErrorToasts::toasts() const
{
    QList<QWidget *> result;
    for (const auto &[id, toast] : m_toasts) {
        if (toast) {
            result << toast.data();
        }
    }
    return result;
}

// Works in two passes. The first retires toasts whose errors are no longer shown, which leaves
// m_toasts with the remaining ones in shown order. The second walks the entries by index, so a
// differing id at an index means that the toast is missing and is to be inserted there.
void ErrorToasts::rebuild()
{
    const std::vector<BridgeConnection::ErrorEntry> entries = m_queue.shown();
    const auto isShown = [&entries](const QUuid &id) {
        return std::any_of(entries.begin(), entries.end(), [&id](const auto &entry) { return entry.id == id; });
    };
    for (auto it = m_toasts.begin(); it != m_toasts.end();) {
        if (isShown(it->first)) {
            ++it;
            continue;
        }
        if (it->second) {
            retire(it->second);
        }
        it = m_toasts.erase(it);
    }
    QWidget *above = nullptr;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const BridgeConnection::ErrorEntry &entry = entries[index];
        const bool known = index < m_toasts.size() && m_toasts[index].first == entry.id;
        if (!known) {
            // Newer errors arrive at the bottom; an older one comes back on top when a newer one leaves.
            auto *toast = new Toast(entry, m_queue, this);
            // The place is found from the toast above and not from the index, because toasts still
            // fading out take up layout positions too. If one is at 0 and the toast above at 1,
            // the new one goes to 2.
            m_stack->insertWidget(above ? m_stack->indexOf(above) + 1 : 0, toast, 0, Qt::AlignHCenter);
            m_toasts.insert(m_toasts.begin() + std::ptrdiff_t(index), { entry.id, QPointer<QWidget>(toast) });
            toast->show();
            fade(toast, 0.0, 1.0);
        }
        above = m_toasts[index].second;
    }
    if (!entries.empty()) {
        // With no entries but a toast still fading, the strip stays visible; the end of that fade
        // hides it.
        show();
    } else if (m_stack->isEmpty()) {
        hide();
    }
    place();
    raise();
}

void ErrorToasts::retire(QWidget *toast)
{
    // It may be the very toast whose close button is being handled now: it goes only once control is back in the
    // event loop, after fading out in its place.
    toast->setEnabled(false);
    QPointer<QWidget> guard(toast);
    QPointer<ErrorToasts> self(this);
    fade(toast, 1.0, 0.0, [guard, self] {
        if (!guard) {
            return;
        }
        guard->hide();
        guard->deleteLater();
        if (self) {
            // deleteLater() leaves the toast alive for now, so it is taken out of the layout by
            // hand; otherwise the emptiness test and the new height would still count it.
            self->m_stack->removeWidget(guard);
            if (self->m_stack->isEmpty()) {
                self->hide();
            }
            self->place();
        }
    });
}

// Centres the strip on the host's bottom edge and never makes it larger than the host. The extra
// 32 are the layout's side margins of 16 each. A host 1000 wide gives a width of 452 at x = 274; a
// host 300 wide gives 300 at x = 0.
void ErrorToasts::place()
{
    QWidget *host = parentWidget();
    if (!host) {
        return;
    }
    const int width = std::min(host->width(), toastMaxWidth + 32);
    const int wanted
        = m_stack->hasHeightForWidth() ? m_stack->totalHeightForWidth(width) : m_stack->totalSizeHint().height();
    const int height = std::min(host->height(), std::max(wanted, 0));
    setGeometry((host->width() - width) / 2, host->height() - height, width, height);
}

bool ErrorToasts::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The layout has placed the toasts by the time these arrive here.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        updateMask();
    }
    return handled;
}

void ErrorToasts::updateMask()
{
    // Only the toasts take clicks; the margin around them leaves the screen below usable.
    QRegion toastsRegion;
    for (int index = 0; index < m_stack->count(); ++index) {
        if (QWidget *toast = m_stack->itemAt(index)->widget()) {
            toastsRegion += toast->geometry();
        }
    }
    // Qt takes an empty region as no mask at all, which would let the whole strip catch clicks, so
    // a single pixel stands in for "nothing".
    setMask(toastsRegion.isEmpty() ? QRegion(0, 0, 1, 1) : toastsRegion);
}

}
