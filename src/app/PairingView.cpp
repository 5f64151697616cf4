/*
 * Shows one pairing session as an animated link button, a title with the bridge's name, a status
 * line and buttons. Each state change of the session leads to `refresh`, which turns the state
 * into text, tone and check mark through `pairingStatusLine` and then decides which buttons show.
 * Cancel ends the session before running its callback, while the other two buttons only run the
 * functions handed in.
 */
#include "app/PairingView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Buttons.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::PairingSession;

namespace vantrelisk
{

namespace
{

// Caps the minimum width that `refresh` gives the status label. With the 2 pixels of slack added
// there, a 150-pixel line asks for 152, while a 600-pixel message asks for 380 and wraps.
constexpr int statusLineWidth = 380;

// The link button: a tinted disc, a pulsing ring and a hand pointing at it from the lower right.
class LinkButtonPicture final : public QWidget
{
public:
    explicit LinkButtonPicture(QWidget *parent)
        : QWidget(parent)
        , m_pulse(new QVariantAnimation(this))
    {
        setFixedSize(160, 160);
        // The phase runs 0, 1, 0 over 1600 ms and loops without end. Start and end values are
        // equal, so the ring doesn't jump when a loop begins again.
        m_pulse->setStartValue(0.0);
        m_pulse->setKeyValueAt(0.5, 1.0);
        m_pulse->setEndValue(0.0);
        m_pulse->setDuration(1600);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_phase = value.toDouble();
            update();
        });
        m_pulse->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at each paint, so a changed palette shows with the next frame.
        const QColor tint = Theme::color(Theme::accent, palette());
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(tint, 0.12));
        painter.drawEllipse(centre, 80, 80);
        // The ring fades as it grows: at phase 0 its radius is 43 and its alpha 1.0, at phase 1
        // the radius is 43 × 1.06 = 45.58 and the alpha 0.65.
        const double grow = 1.0 + 0.06 * m_phase;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(tint, 1.0 - 0.35 * m_phase), 6));
        painter.drawEllipse(centre, 43 * grow, 43 * grow);
        // A 34-pixel square centred 34 to the right of and 40 below the middle. In the 160-pixel
        // widget the middle is (80, 80), so the square starts at (97, 103).
        const QRectF hand(centre.x() + 34 - 17, centre.y() + 40 - 17, 34, 34);
        paintSymbol(painter, u"hand.point.up.left.fill", hand, palette().color(QPalette::WindowText));
    }

private:
    QVariantAnimation *m_pulse;
    double m_phase = 0;
};

}

// Tests the states in turn and takes whatever is left as `Failed`. `std::get` throws for any other
// alternative, so a state added to the variant needs its own branch before the last return.
// Starting and waiting keep the default secondary tone; with 42 seconds left the text ends in
// "42s".
PairingStatusLine pairingStatusLine(const PairingSession::State &state)
{
    if (std::holds_alternative<PairingSession::Idle>(state)) {
        return { u"Starting\u2026"_s };
    }
    if (const auto *waiting = std::get_if<PairingSession::WaitingForButton>(&state)) {
        return { u"Waiting for the button\u2026 "_s + QString::number(waiting->secondsLeft) + u"s"_s };
    }
    if (std::holds_alternative<PairingSession::Paired>(state)) {
        return { u"Paired!"_s, PairingStatusLine::Tone::success, true };
    }
    return { std::get<PairingSession::Failed>(state).message, PairingStatusLine::Tone::failure };
}

PairingView::PairingView(
    PairingSession &session, std::function<void()> cancel, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
    , m_session(&session)
    , m_cancel(std::move(cancel))
    , m_retry(std::move(retry))
    , m_title(new QLabel(this))
    , m_check(new SymbolView(u"checkmark.circle.fill"_s, QSize(14, 14), Theme::green, this))
    , m_status(new QLabel(this))
    , m_tryAgain(makeProminentButton(u"Try Again"_s, this))
    , m_trustButton(makeProminentButton(u"Trust New Certificate\u2026"_s, this))
{
    setObjectName(u"pairingView"_s);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(22);
    column->addStretch();
    column->addWidget(new LinkButtonPicture(this), 0, Qt::AlignHCenter);
    m_title->setObjectName(u"title"_s);
    // The name comes from the bridge, so it is shown as plain text and markup in it stays literal.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setText(u"Press the link button on "_s + pellanor::toQString(session.bridge().name));
    column->addWidget(m_title);
    m_status->setObjectName(u"status"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setWordWrap(true);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(5);
    statusRow->addStretch();
    statusRow->addWidget(m_check);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    column->addLayout(statusRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancelButton = new QPushButton(u"Cancel"_s, this);
    cancelButton->setObjectName(u"cancel"_s);
    m_tryAgain->setObjectName(u"tryAgain"_s);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_tryAgain);
    m_trustButton->setObjectName(u"trustCertificate"_s);
    m_trustButton->hide();
    buttons->addWidget(m_trustButton);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();

    connect(cancelButton, &QPushButton::clicked, this, [this] {
        // The session is watched through a guarded pointer and may be gone before the view. It is
        // cancelled first, so the pairing is over by the time the callback replaces or closes this
        // view.
        if (m_session) {
            m_session->cancel();
        }
        if (m_cancel) {
            m_cancel();
        }
    });
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        if (m_retry) {
            m_retry();
        }
    });
    connect(m_trustButton, &QPushButton::clicked, this, [this] {
        if (m_trust) {
            m_trust();
        }
    });
    connect(&session, &PairingSession::stateChanged, this, &PairingView::refresh);
    // The signal tells only of later changes, so the state the session already has is shown here.
    refresh();
}

// May come after the pairing has failed, hence the refresh at the end. `available` is asked again
// at each refresh in a failed state, and if either function is empty the view keeps offering Try
// Again.
void PairingView::offerTrust(std::function<bool()> available, std::function<void()> trust)
{
    m_trustAvailable = std::move(available);
    m_trust = std::move(trust);
    refresh();
}

void PairingView::refresh()
{
    // Once the session is gone the last line and buttons stay as they were.
    if (!m_session) {
        return;
    }
    m_line = pairingStatusLine(m_session->state());
    const bool failed = std::holds_alternative<PairingSession::Failed>(m_session->state());
    // The order matters: both functions are tested before `m_trustAvailable` is called, because
    // calling an empty `std::function` throws.
    const bool offersTrust = failed && m_trustAvailable && m_trust && m_trustAvailable();
    if (offersTrust) {
        // The client's own sentence sends the user elsewhere; the way out is the button beside it.
        m_line.text = pellanor::BridgeConnection::certificateChangedMessage;
    }
    m_status->setText(m_line.text);
    // A wrapped label between stretches is squeezed to its narrowest; a short line should stay one line.
    m_status->setMinimumWidth(std::min(m_status->fontMetrics().horizontalAdvance(m_line.text) + 2, statusLineWidth));
    m_check->setVisible(m_line.showsCheckmark);
    switch (m_line.tone) {
    case PairingStatusLine::Tone::secondary:
        setTextRole(m_status, Theme::secondaryLabel);
        break;
    case PairingStatusLine::Tone::success:
        setTextRole(m_status, Theme::green);
        break;
    case PairingStatusLine::Tone::failure:
        setTextRole(m_status, Theme::red);
        break;
    }
    // Trying again under the old pin would fail the same way: trusting takes its place and then pairs again.
    m_tryAgain->setVisible(failed && !offersTrust);
    // Takes the place of Try Again and never stands beside it. Outside a failure both are hidden
    // and only Cancel remains.
    m_trustButton->setVisible(offersTrust);
}

}
