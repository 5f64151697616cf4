/*
 * Builds and paints the card that tells in words what one switch button does. The constructor lays
 * out the header and the gesture rows once from the reading it is given, so changed rules need a
 * new card, while setPress() is the way live presses get in. It stores whether the press is recent
 * and sends the glow transition towards 1 or 0. Each step of that transition passes its amount to
 * the chip and repaints the card, whose paintEvent() blends two cached frames by the same amount,
 * so chip and frame move together.
 */
#include "features/automation/switches/SwitchButtonCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/automation/AutoTransition.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/switches/SwitchPageText.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::SwitchReading;

namespace vantrelisk
{

namespace switchcard
{

// Plain text format matters here: names and notes come from stored data, and a label left to
// detect the format could render one that looks like markup.
QLabel *wrappingLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

// The chip in the accent colour with white text, while the button's press is recent. It grows from its centre and
// fades in as it comes, and the reverse as it goes, without moving what is beside it.
class PressChip final : public QWidget
{
public:
    explicit PressChip(QWidget *parent)
        : QWidget(parent)
    {
        setFont(textFont(TextStyle::caption, QFont::DemiBold));
        // Fixed in both directions, so the layout gives the chip exactly its sizeHint().
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setText(const QString &text)
    {
        if (text != m_text) {
            m_text = text;
            // A new text changes sizeHint(), so the layout has to be told as well as the painter.
            updateGeometry();
            update();
        }
    }
    const QString &text() const { return m_text; }

    // Takes 0 to 1 and uses it for both opacity and scale. It leaves the geometry alone, which is
    // why the neighbours stay where they are during the animation.
    void setShown(double amount)
    {
        m_amount = amount;
        update();
    }
    double shown() const { return m_amount; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 7 pixels on the left and right and 2 above and below: a text 40 wide asks for a
        // chip 54 wide.
        return { metrics.horizontalAdvance(m_text) + 14, metrics.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_amount <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_amount);
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre, scaling and moving back keeps the centre fixed. At 0.5
        // a chip 54 wide is drawn 27 wide in the middle of its unchanged rectangle.
        painter.translate(centre);
        painter.scale(m_amount, m_amount);
        painter.translate(-centre);
        painter.fillPath(capsulePath(QRectF(rect())), Theme::color(Theme::accent, palette()));
        painter.setPen(Theme::color(Theme::labelOnPicture, palette()));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    double m_amount = 0;
};

// A slot's time span: caption digits in the secondary colour on a faint capsule of the label colour.
class IntervalPill final : public QLabel
{
public:
    IntervalPill(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(figureFont(TextStyle::caption));
        setTextRole(this, Theme::secondaryLabel);
        // The margins count towards the label's size hint and so leave room for the capsule around
        // the digits.
        setContentsMargins(5, 1, 5, 1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsulePath(QRectF(rect())), withAlpha(Theme::color(Theme::label, palette()), 0.06));
        // QLabel opens its own painter on this widget, and only one may be active at a time, so
        // this one ends first. The capsule must be drawn before the text to lie behind it.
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
    // Kept as a member so that sourceLabels() reports the same texts the header shows as chips.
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
    // Hidden rather than merely transparent at the start, so an idle card reserves no room for the
    // chip in its header.
    m_chip->hide();
    // The callback uses m_chip, so the chip has to exist before the transition does.
    m_glow = new AutoTransition(this, highlightMs, [this](double amount) {
        m_chip->setShown(amount);
        // Reaching zero hides the chip only if no press is recent. A press that arrives during the
        // fade sets m_recent again, and the chip then stays for its return.
        if (amount <= 0 && !m_recent) {
            m_chip->hide();
        }
        update();
    });
    header->addWidget(m_chip);
    header->addStretch(1);
    for (const QString &source : m_sources) {
        header->addWidget(new AutoChip(source, {}, Theme::secondaryLabel, this));
    }
    // One gesture with another application's rules is enough to switch the whole card from editing
    // to taking over. Without gestures this is false and the card offers the set-up.
    const bool others = std::any_of(gestures.begin(), gestures.end(), [](const auto &g) { return g.hasOtherApps(); });
    // Rules not read yet: what the button does is not known, and setting it up could write over it.
    const bool unknown = v1StateUnknown(*ctx.store, v1AutomationLists);
    m_action = new QPushButton(this);
    m_action->setObjectName(u"cardAction"_s);
    setControlSize(m_action, ControlSize::small);
    if (unknown) {
        m_action->setText(u"Set Up\u2026"_s);
        // Disabled and hidden, and left without a clicked connection, so no path leads to editing.
        // The button still exists, so action() never returns null.
        m_action->setEnabled(false);
        m_action->hide();
    } else if (others) {
        m_action->setText(u"Take Over\u2026"_s);
        m_action->setToolTip(u"Rebuild this button as Vantrelisk rules so you can change it here"_s);
        connect(m_action, &QPushButton::clicked, this, [onTakeOver] {
            // Calling an empty std::function throws, so a card made without a handler ignores the
            // click.
            if (onTakeOver) {
                onTakeOver();
            }
        });
    } else {
        m_action->setText(gestures.empty() ? u"Set Up\u2026"_s : u"Edit\u2026"_s);
        // Editing needs the switch's v1 sensor id; without one the button stays visible but
        // disabled.
        m_action->setEnabled(info.v1SensorID.has_value());
        connect(m_action, &QPushButton::clicked, this, [onEdit] {
            if (onEdit) {
                onEdit();
            }
        });
    }
    header->addWidget(m_action);
    column->addLayout(header);

    if (unknown) {
        auto *notRead
            = wrappingLabel(v1UnknownText(*ctx.store, v1AutomationLists), textFont(TextStyle::callout), Theme::secondaryLabel, this);
        notRead->setObjectName(u"rulesUnknown"_s);
        notRead->setContentsMargins(30, 0, 0, 0);
        column->addWidget(notRead);
    } else if (gestures.empty()) {
        auto *nothing
            = wrappingLabel(u"Does nothing yet."_s, textFont(TextStyle::callout), Theme::secondaryLabel, this);
        nothing->setObjectName(u"doesNothing"_s);
        nothing->setContentsMargins(30, 0, 0, 0);
        column->addWidget(nothing);
    }
    // Runs in the unknown case too, so gestures that were passed in appear below the notice.
    for (const SwitchReading::Gesture &gesture : gestures) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(30, 0, 0, 0);
        row->setSpacing(10);
        // The name is worked out with the whole list at hand, not from this gesture alone.
        auto *name = new QLabel(SwitchPageText::gestureName(gesture, gestures), this);
        name->setObjectName(u"gestureName"_s);
        name->setTextFormat(Qt::PlainText);
        name->setFont(textFont(TextStyle::callout, QFont::Medium));
        // The same width in every row lines up the action texts of all gestures in one column.
        name->setFixedWidth(96);
        row->addWidget(name, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        for (const pellanor::SwitchTimeSlot &slot : gesture.binding.timeSlots) {
            auto *slotRow = new QHBoxLayout;
            slotRow->setSpacing(6);
            // A slot without an interval gets no pill, and its actions start at the left edge of
            // the column.
            if (slot.interval) {
                auto *pill = new IntervalPill(QString::fromStdString(slot.interval->description()), this);
                pill->setObjectName(u"intervalPill"_s);
                slotRow->addWidget(pill, 0, Qt::AlignTop);
            }
            auto *actions = wrappingLabel(
                SwitchPageText::slotActions(ctx, slot), textFont(TextStyle::callout), Theme::label, this);
            actions->setObjectName(u"slotActions"_s);
            slotRow->addWidget(actions, 1);
            lines->addLayout(slotRow);
        }
        // Being turned off and being shown approximately are independent, so a gesture can carry
        // both lines.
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
            // Only the first note fits on the card. The tooltip below lists them all, one to a
            // line, and stays empty when there are none.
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

// Has to be called again as time passes, not only for new presses: whether the same press still
// counts as recent depends on `now`, and that change starts the fade-out.
void SwitchButtonCard::setPress(const std::optional<AutoButtonPress> &press, const QDateTime &now)
{
    const bool recent = SwitchPageText::isRecent(press, now);
    const std::optional<std::int64_t> serial = press ? std::optional(press->serial) : std::nullopt;
    // The serial tells two presses of the same kind apart. Going from serial 4 to 5 while still
    // recent passes this test and refreshes the chip; a repeated call with 5 does nothing.
    if (recent == m_recent && serial == m_serial) {
        return;
    }
    // Both are stored before the transition starts, because its callback reads m_recent.
    m_recent = recent;
    m_serial = serial;
    // The press is dereferenced inside, which relies on isRecent() being true only when there is
    // one.
    if (recent) {
        // A chip on its way out keeps its words until it is gone.
        m_chip->setText(SwitchPageText::pressChip(press->event));
        m_chip->show();
    }
    m_glow->go(recent ? 1.0 : 0.0);
}

QString SwitchButtonCard::chipText() const
{
    // Follows m_recent and not the chip's visibility, so it is already empty while the chip still
    // fades out with its old words.
    return m_recent ? m_chip->text() : QString();
}

double SwitchButtonCard::highlight() const
{
    return m_glow->value();
}

double SwitchButtonCard::chipScale() const
{
    // isVisibleTo() asks whether the chip itself is hidden, so the answer also holds while the
    // card or its window is not on screen.
    return m_chip->isVisibleTo(this) ? m_chip->shown() : 0.0;
}

void SwitchButtonCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // The two frames only change with the size and the palette: drawn once for them, then copied, since filling
    // their rounded outlines on every press costs far more than the copies. Between the two the highlight fades
    // one into the other.
    const QColor primary = Theme::color(Theme::label, palette());
    const QColor accent = Theme::color(Theme::accent, palette());
    const qreal ratio = devicePixelRatioF();
    // The cache is kept in device pixels: a card of 300 × 81 at a ratio of 1.25 gives 375 × 101.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The first paint finds empty pixmaps, whose size does not match, and so draws both frames.
    // The ratio is compared too, since it sets how large the cached pixels appear.
    if (m_frames[0].size() != pixels || m_frames[0].devicePixelRatio() != ratio
        || m_frameColors != std::pair(primary.rgba(), accent.rgba())) {
        m_frameColors = { primary.rgba(), accent.rgba() };
        for (const bool lit : { false, true }) {
            QPixmap &frame = m_frames[lit ? 1 : 0];
            frame = QPixmap(pixels);
            frame.setDevicePixelRatio(ratio);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // The inset of half a pixel keeps the 1 pixel outline wholly inside the card.
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            painter.fillPath(shape, withAlpha(primary, lit ? 0.08 : 0.035));
            if (lit) {
                painter.setPen(QPen(accent, 2));
                QPainterPath inner;
                // A pen 2 wide reaches 1 pixel to each side, so the path is inset by 1 and its
                // radius reduced from 12 to 11 to follow the outer corner.
                inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
                painter.drawPath(inner);
            } else {
                painter.setPen(QPen(withAlpha(primary, 0.07), 1));
                painter.drawPath(shape);
            }
        }
    }
    const double lit = m_glow->value();
    QPainter painter(this);
    // At 0.25 the unlit frame is drawn at 0.75 and the lit one over it at 0.25. At either end one
    // copy is skipped.
    if (lit < 1) {
        painter.setOpacity(1 - lit);
        painter.drawPixmap(0, 0, m_frames[0]);
    }
    if (lit > 0) {
        painter.setOpacity(lit);
        painter.drawPixmap(0, 0, m_frames[1]);
    }
}

}
