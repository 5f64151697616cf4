/*
 * Lays out one switch button's card and paints the frame behind it. The constructor builds the
 * header, the action button and a row per gesture in one pass and does not keep the gestures, so
 * changed rules need a new card. Afterwards setPress carries the changes: it stores whether the
 * press is recent and its serial, updates the chip and asks for a repaint. paintEvent then
 * compares that flag, the size, the pixel ratio and the colours with those of the cached pixmap to
 * decide whether it can be copied as it is.
 */
#include "features/automation/SwitchButtonCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/SwitchPageText.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::SwitchReading;

namespace vantrelisk
{

namespace switchcard
{

QLabel *wrappingLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a rule name such as "<b>Hall</b>" would lose its
    // tags. Plain text shows it literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

// The chip in the accent colour with white text, while the button's press is recent.
class PressChip final : public QLabel
{
public:
    explicit PressChip(QWidget *parent)
        : QLabel(parent)
    {
        setFont(textFont(TextStyle::caption, QFont::DemiBold));
        setContentsMargins(7, 2, 7, 2);
        setTextRole(this, Theme::labelOnPicture);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsulePath(QRectF(rect())), Theme::color(Theme::accent, palette()));
        // Ends before the base class paints, because QLabel opens its own painter and Qt allows
        // one active painter per widget. The text then lands on top of the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

}

using namespace switchcard;

SwitchButtonCard::SwitchButtonCard(const AutomationContext &ctx, const AutoSwitchInfo &info, int button,
    std::vector<SwitchReading::Gesture> gestures, std::function<void()> onEdit, std::function<void()> onTakeOver,
    QWidget *parent)
    : QWidget(parent)
    , m_button(button)
{
    setObjectName(u"buttonCard%1"_s.arg(button));
    const pellanor::V1Snapshot &snapshot = ctx.store->snapshot();
    m_sources = SwitchPageText::sourceLabels(gestures, snapshot);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *symbol
        = new SymbolView(QString::fromStdString(info.model.symbol(button)), QSize(22, 18), Theme::secondaryLabel, this);
    header->addWidget(symbol);
    auto *title = new QLabel(QString::fromStdString(info.model.label(button)), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::headline));
    header->addWidget(title);
    m_chip = new PressChip(this);
    m_chip->setObjectName(u"pressChip"_s);
    // Hidden until setPress reports a recent press. The stretch that follows keeps the title and
    // chip at the left and pushes the source chips and the action button to the right.
    m_chip->hide();
    header->addWidget(m_chip);
    header->addStretch(1);
    for (const QString &source : m_sources) {
        header->addWidget(new AutoChip(source, {}, Theme::secondaryLabel, this));
    }
    // One gesture with other applications' rules is enough to switch the whole card to taking
    // over. With no gestures this is false, so an unused button gets "Set Up…".
    const bool others = std::any_of(gestures.begin(), gestures.end(), [](const auto &g) { return g.hasOtherApps(); });
    m_action = new QPushButton(this);
    m_action->setObjectName(u"cardAction"_s);
    m_action->setFont(textFont(TextStyle::callout));
    if (others) {
        m_action->setText(u"Take Over\u2026"_s);
        m_action->setToolTip(u"Rebuild this button as Vantrelisk rules so you can change it here"_s);
        // The callback is copied into the connection, so it outlives the constructor's argument.
        // An empty one makes the click do nothing.
        connect(m_action, &QPushButton::clicked, this, [onTakeOver] {
            if (onTakeOver) {
                onTakeOver();
            }
        });
    } else {
        m_action->setText(gestures.empty() ? u"Set Up\u2026"_s : u"Edit\u2026"_s);
        // Without a V1 sensor id the button stays visible but cannot be clicked.
        m_action->setEnabled(info.v1SensorID.has_value());
        connect(m_action, &QPushButton::clicked, this, [onEdit] {
            if (onEdit) {
                onEdit();
            }
        });
    }
    header->addWidget(m_action);
    column->addLayout(header);

    if (gestures.empty()) {
        auto *nothing
            = wrappingLabel(u"Does nothing yet."_s, textFont(TextStyle::callout), Theme::secondaryLabel, this);
        nothing->setObjectName(u"doesNothing"_s);
        // Lines the text up with the title: the symbol's width of 22 plus the header spacing of 8
        // gives 30. The gesture rows use the same indent.
        nothing->setContentsMargins(30, 0, 0, 0);
        column->addWidget(nothing);
    }
    for (const SwitchReading::Gesture &gesture : gestures) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(30, 0, 0, 0);
        row->setSpacing(10);
        auto *name = new QLabel(SwitchPageText::gestureName(gesture, gestures), this);
        name->setObjectName(u"gestureName"_s);
        name->setTextFormat(Qt::PlainText);
        name->setFont(textFont(TextStyle::callout, QFont::Medium));
        // A fixed width makes the actions of all gestures start in one column: 30 indent + 96 name
        // + 10 spacing = 136 from the content's left edge.
        name->setFixedWidth(96);
        row->addWidget(name, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        for (const pellanor::SwitchTimeSlot &slot : gesture.binding.timeSlots) {
            auto *slotRow = new QHBoxLayout;
            slotRow->setSpacing(6);
            // A slot without an interval gets no pill, and its actions start at the left of the
            // row.
            if (slot.interval) {
                auto *pill = new AutoChip(
                    QString::fromStdString(slot.interval->description()), {}, Theme::secondaryLabel, this);
                pill->setObjectName(u"intervalPill"_s);
                slotRow->addWidget(pill, 0, Qt::AlignTop);
            }
            auto *actions = wrappingLabel(
                SwitchPageText::slotActions(ctx, slot), textFont(TextStyle::callout), Theme::label, this);
            actions->setObjectName(u"slotActions"_s);
            slotRow->addWidget(actions, 1);
            lines->addLayout(slotRow);
        }
        if (gesture.isDisabled()) {
            auto *off = wrappingLabel(u"Turned off in Rules"_s, textFont(TextStyle::caption), Theme::orange, this);
            off->setObjectName(u"turnedOff"_s);
            lines->addWidget(off);
        }
        if (!gesture.exact) {
            auto *note = new QHBoxLayout;
            note->setSpacing(4);
            note->addWidget(
                new SymbolView(u"info.circle"_s, QSize(12, 12), Theme::secondaryLabel, this), 0, Qt::AlignTop);
            // Only the first note fits in the row; the tooltip lists all of them, one per line.
            // With no notes the general sentence stands in and the tooltip stays empty.
            auto *text = wrappingLabel(
                gesture.notes.empty() ? u"Shown approximately."_s : QString::fromStdString(gesture.notes.front()),
                textFont(TextStyle::caption), Theme::secondaryLabel, this);
            text->setObjectName(u"approximate"_s);
            QStringList notes;
            for (const std::string &each : gesture.notes) {
                notes << QString::fromStdString(each);
            }
            text->setToolTip(notes.join(u'\n'));
            note->addWidget(text, 1);
            lines->addLayout(note);
        }
        row->addLayout(lines, 1);
        column->addLayout(row);
    }
}

// Nothing here starts a timer, so the highlight ends when the caller passes a later `now`, even if
// the press itself is the same.
void SwitchButtonCard::setPress(const std::optional<AutoButtonPress> &press, const QDateTime &now)
{
    const bool recent = SwitchPageText::isRecent(press, now);
    const std::optional<std::int64_t> serial = press ? std::optional(press->serial) : std::nullopt;
    // Both values matter. A second press while the first is recent leaves the flag true but moves
    // the serial, say from 7 to 8, and the chip needs the new event. When a press ages, the serial
    // stays and the flag drops.
    if (recent == m_recent && serial == m_serial) {
        return;
    }
    m_recent = recent;
    m_serial = serial;
    // Reading press->event relies on isRecent being false for an empty press.
    m_chip->setText(recent ? SwitchPageText::pressChip(press->event) : QString());
    m_chip->setVisible(recent);
    update();
}

QString SwitchButtonCard::chipText() const
{
    return m_recent ? m_chip->text() : QString();
}

void SwitchButtonCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // The frame only changes with the size, the press and the palette: drawn once for them, then copied, since
    // filling its rounded outline on every press costs far more than the copy.
    const QColor primary = Theme::color(Theme::label, palette());
    const QColor accent = Theme::color(Theme::accent, palette());
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: a 300 x 100 card at ratio 1.5 needs 450 x 150.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // m_frame starts as a null pixmap of size 0 x 0, so the first paint draws it.
    if (m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio || m_frameRecent != m_recent
        || m_frameColors != std::pair(primary.rgba(), accent.rgba())) {
        m_frame = QPixmap(pixels);
        m_frame.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the corners outside the rounded outline must let
        // the parent show through.
        m_frame.fill(Qt::transparent);
        m_frameRecent = m_recent;
        m_frameColors = { primary.rgba(), accent.rgba() };
        QPainter painter(&m_frame);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on its path, so an inset of 0.5 makes the stroke cover 0 to
        // 1 instead of being cut off at the edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(frame, 12, 12);
        painter.fillPath(shape, withAlpha(primary, m_recent ? 0.08 : 0.035));
        if (m_recent) {
            painter.setPen(QPen(accent, 2));
            QPainterPath inner;
            // The pen of width 2 needs an inset of 1 to cover 0 to 2. Radius 11 plus half the pen
            // gives an outer curve of 12, the same as the fill's.
            inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
            painter.drawPath(inner);
        } else {
            painter.setPen(QPen(withAlpha(primary, 0.07), 1));
            painter.drawPath(shape);
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_frame);
}

}
