/*
 * The sidebar's strip for a connection that is not up: a dot, the status message and, after a
 * failure, a Retry button. A watcher on status and info calls refresh, which turns the
 * connection's status into a StatusBarState and applies it to the widgets. With an AppModel at
 * hand, Retry also gets a menu of the problem's other actions, filled anew each time it opens.
 */
#include "app/ConnectionStatusBar.h"

#include <limits>

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "app/AppStyle.h"
#include "app/BridgeProblemActions.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BridgeGlyph.h"
#include "shared/Buttons.h"
#include "shared/LineLimitedLabel.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

// The status bar holds it as a plain QWidget, so refresh casts it back to reach setRole.
class Dot final : public QWidget
{
public:
    // As tall as the text's first line, so the dot stays beside it however many lines follow.
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, QFontMetrics(textFont(TextStyle::caption)).lineSpacing());
    }
    void setRole(std::optional<Theme::Role> role)
    {
        m_role = role;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_role ? Theme::color(*m_role, palette()) : QColor());
        // Centred in the line's height: in a widget 16 high the dot starts at 4.
        painter.drawEllipse(QRectF(0, (height() - 8) / 2.0, 8, 8));
    }

private:
    std::optional<Theme::Role> m_role;
};

}

// Everything shown follows from the status alone. Retry is offered for the failed kind only, not
// for the other states short of connected.
StatusBarState statusBarState(const BridgeConnection::Status &status)
{
    if (status.isConnected()) {
        return {};
    }
    return StatusBarState { .visible = true,
        .dot = statusRole(status),
        .text = status.label(),
        .showsRetry = status.kind() == BridgeConnection::Status::Kind::failed };
}

// An empty text gives the host alone, without a blank line above it. Otherwise the host stands on
// a line of its own under the message.
QString statusBarToolTip(const StatusBarState &state, const QString &host)
{
    return state.text.isEmpty() ? host : state.text + u'\n' + host;
}

ConnectionStatusBar::ConnectionStatusBar(BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_dot(new Dot(this))
    // The whole message: a failure says what to do, and the sidebar is too narrow for it on two lines.
    , m_text(new LineLimitedLabel(std::numeric_limits<int>::max(), this))
    , m_retry(new QToolButton(this))
{
    setObjectName(u"connectionStatusBar"_s);
    // Retry goes below the text, so the message keeps the bar's width at the sidebar's narrowest.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    // Held to the top of its cell, since centring would move it down beside a message of several
    // lines.
    layout->addWidget(m_dot, 0, 0, Qt::AlignTop);
    m_text->setObjectName(u"statusText"_s);
    m_text->setFont(textFont(TextStyle::caption));
    setTextRole(m_text, Theme::secondaryLabel);
    layout->addWidget(m_text, 0, 1);
    layout->setColumnStretch(1, 1);
    m_retry->setObjectName(u"retry"_s);
    m_retry->setText(u"Retry"_s);
    setControlSize(m_retry, ControlSize::small);
    // In the text's column, so its right edge lines up with the message and not with the dot.
    layout->addWidget(m_retry, 1, 1, Qt::AlignRight);
    connect(m_retry, &QToolButton::clicked, this, [this] {
        if (m_bridge) {
            tryAgain(*m_bridge);
        }
    });
    auto *watcher = new pellanor::ConnectionWatcher(
        bridge, {}, pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &ConnectionStatusBar::refresh);
    refresh();
}

// The other constructor runs first, its refresh included, so refresh must not count on the model
// or the menu. Without this constructor Retry is a plain button with no arrow.
ConnectionStatusBar::ConnectionStatusBar(AppModel &model, BridgeConnection &bridge, QWidget *parent)
    : ConnectionStatusBar(bridge, parent)
{
    m_model = &model;
    m_problemMenu = new QMenu(this);
    m_problemMenu->setObjectName(u"problemActions"_s);
    // Filled on opening, so the entries fit the problem the bridge has at that moment.
    connect(m_problemMenu, &QMenu::aboutToShow, this, &ConnectionStatusBar::fillProblemMenu);
    // The menu's arrow beside Retry: a failure that trying again cannot mend has its ways out at hand.
    m_retry->setMenu(m_problemMenu);
    m_retry->setPopupMode(QToolButton::MenuButtonPopup);
}

void ConnectionStatusBar::fillProblemMenu()
{
    QMenu *menu = problemMenu();
    if (!menu || !m_bridge) {
        return;
    }
    // Drops the entries of the last opening, which would otherwise pile up.
    menu->clear();
    // Retry stands beside the menu; the rest in the order of the problem's own buttons.
    const ProblemActionRows rows = problemActionRows(m_bridge->problem());
    std::vector<ProblemButton> buttons = rows.first;
    buttons.insert(buttons.end(), rows.second.begin(), rows.second.end());
    for (ProblemButton button : buttons) {
        if (button == ProblemButton::tryAgain) {
            continue;
        }
        // Actions that destroy something are set apart by a line above them and marked as such.
        if (problemButtonDestroys(button)) {
            menu->addSeparator();
        }
        // A guarded pointer of the action's own: it acts on the bridge it was listed for, or does
        // nothing if that bridge is gone by the time it is chosen.
        const QPointer<BridgeConnection> bridge(m_bridge);
        QAction *action = menu->addAction(problemButtonTitle(button));
        if (problemButtonDestroys(button)) {
            markDestructive(action);
        }
        connect(action, &QAction::triggered, this, [this, bridge, button] {
            if (bridge) {
                performProblemAction(button, *m_model, *bridge, window());
            }
        });
    }
}

QStringList ConnectionStatusBar::shownLines() const
{
    return m_text->lines();
}

// The status, the host in the tool tip and the visibility are all set from one reading of the
// connection. When the connection is gone, the bar keeps what it last showed.
void ConnectionStatusBar::refresh()
{
    if (!m_bridge) {
        return;
    }
    m_state = statusBarState(m_bridge->status());
    setToolTip(statusBarToolTip(m_state, pellanor::toQString(m_bridge->info().host)));
    static_cast<Dot *>(m_dot)->setRole(m_state.dot);
    m_text->setText(m_state.text);
    m_retry->setVisible(m_state.showsRetry);
    // Hides the whole bar, so a bridge that is connected takes no room in the sidebar's layout.
    setVisible(m_state.visible);
}

}
