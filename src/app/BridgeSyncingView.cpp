/*
 * Fills a section while its bridge is still being reached or loaded: a pulsing glyph, a title, a
 * detail and either a spinner or the actions for a problem. The texts and the choice of actions
 * come from two free functions that work from the connection's state. The view applies them in
 * refresh, which runs once at the end of the constructor and again whenever the watcher reports a
 * change of status, problem or info.
 */
#include "app/BridgeSyncingView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "app/BridgeProblemActions.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BridgeGlyph.h"
#include "shared/BusyIndicator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using Kind = BridgeConnection::Status::Kind;

namespace vantrelisk
{

namespace
{

// The circle behind the glyph.
class BridgeMark final : public QWidget
{
public:
    explicit BridgeMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::accent, palette()), 0.1));
        // The widget is fixed at 96 by 96, so the ellipse is a circle.
        painter.drawEllipse(QRectF(rect()));
    }
};

}

// While reconnecting, the detail is the status text, a line break and then the host still being
// tried. A failed connection shows its status text alone.
SyncingTexts syncingTexts(const BridgeConnection::Status &status, const QString &name, const QString &host)
{
    switch (status.kind()) {
    case Kind::reconnecting:
        return { u"Trying to reach "_s + name + u"\u2026"_s,
            status.text() + u"\nStill trying "_s + host
                + u" automatically. If its address has changed, enter the new one."_s };
    case Kind::failed:
        return { u"Can't reach "_s + name, status.text() };
    case Kind::connecting:
    case Kind::connected:
    case Kind::disconnected:
        // A connected bridge shares the loading texts, since this view stands until the first full
        // sync and being connected is not yet the end of that. For a bridge "Hall" the title is
        // "Connecting to Hall…".
        break;
    }
    return { u"Connecting to "_s + name + u"\u2026"_s,
        u"Loading lights, rooms, scenes and sensors from "_s + host + u"."_s };
}

bool syncingShowsActions(const BridgeConnection &bridge)
{
    return bridge.problem().has_value() || bridge.status().kind() == Kind::failed;
}

BridgeSyncingView::BridgeSyncingView(AppModel &model, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(&bridge)
    , m_glyph(nullptr)
    , m_fade(nullptr)
    , m_pulse(nullptr)
    , m_title(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_spinner(new BusyIndicator(16, this))
{
    setObjectName(u"syncingView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch();

    auto *mark = new BridgeMark(this);
    m_glyph = new BridgeGlyph(46, mark);
    auto *centred = new QVBoxLayout(mark);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(m_glyph, 0, Qt::AlignCenter);
    // The animation changes the opacity of this effect and not of the glyph, so the circle behind
    // keeps its strength.
    m_fade = new QGraphicsOpacityEffect(m_glyph);
    m_glyph->setGraphicsEffect(m_fade);
    m_pulse = new QPropertyAnimation(m_fade, "opacity", this);
    m_pulse->setDuration(1800);
    // One round takes 1800 ms: full at 0, down to 0.55 at 900 ms and full again at the end. Equal
    // first and last values let the endless loop run on without a jump.
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.55);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    column->addWidget(mark, 0, Qt::AlignHCenter);

    m_title->setObjectName(u"title"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    // Wrapped labels take the column's width: a layout alignment would give them one line's height and cut the rest.
    column->addWidget(m_title);
    m_detail->setObjectName(u"detail"_s);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    m_detail->setMaximumWidth(420);
    setTextRole(m_detail, Theme::secondaryLabel);
    auto *detailRow = new QHBoxLayout;
    detailRow->addStretch();
    // Only the label has a stretch factor, so it grows first, up to its 420 pixels. The width left
    // over then goes to the empty stretches on both sides and keeps it centred.
    detailRow->addWidget(m_detail, 1);
    detailRow->addStretch();
    column->addLayout(detailRow);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_actions = new BridgeProblemActions(model, bridge, this);
    column->addSpacing(8);
    column->addWidget(m_actions, 0, Qt::AlignHCenter);
    column->addStretch();

    using Aspect = pellanor::ConnectionWatcher::Aspect;
    auto *watcher = new pellanor::ConnectionWatcher(bridge, {}, Aspect::status | Aspect::problem | Aspect::info, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &BridgeSyncingView::refresh);
    // The labels have no text yet and the pulse is not running, so the first state is applied
    // here.
    refresh();
}

bool BridgeSyncingView::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

void BridgeSyncingView::refresh()
{
    // Once the connection is gone, the last state shown stays.
    if (!m_bridge) {
        return;
    }
    const BridgeConnection::Status &status = m_bridge->status();
    const SyncingTexts texts
        = syncingTexts(status, pellanor::toQString(m_bridge->info().name), pellanor::toQString(m_bridge->info().host));
    m_title->setText(texts.title);
    m_detail->setText(texts.detail);
    m_glyph->setPro(m_bridge->isBridgePro());
    // One flag drives both, so the spinner and the actions are never shown together.
    const bool actions = syncingShowsActions(*m_bridge);
    m_spinner->setVisible(!actions);
    m_actions->setVisible(actions);
    // Only the failed kind stops the pulse. A problem under another kind brings up the actions
    // while the glyph goes on pulsing.
    if (status.kind() == Kind::failed) {
        m_pulse->stop();
        // Stopping leaves the opacity wherever the round had got to, perhaps 0.7, so it is put
        // back to full.
        m_fade->setOpacity(1.0);
    } else if (m_pulse->state() != QAbstractAnimation::Running) {
        // Leaving the failed state starts the pulse again. On other changes, such as new info, it
        // is already running and is left alone.
        m_pulse->start();
    }
}

}
