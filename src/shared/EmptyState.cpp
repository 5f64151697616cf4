/*
 * Builds a centred column of a painted symbol, a title, an optional message and an optional row of
 * buttons. The constructor does all the assembly once: it looks up the measures of the chosen
 * style and hands them to the symbol, the texts and makeButton(), so a style differs only in the
 * values metrics() returns. Afterwards the child widgets paint and measure themselves, and a click
 * runs the function that the caller supplied for that button.
 */
#include "shared/EmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/Buttons.h"
#include "shared/CallerAction.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

class SymbolFrame final : public QWidget
{
public:
    SymbolFrame(const QString &symbol, const EmptyState::Metrics &metrics, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_metrics(metrics)
    {
        setFixedSize(metrics.symbolFrame, metrics.symbolFrame);
        setObjectName(u"symbol"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so a repaint after a palette change picks up the new accent.
        const QColor accent = Theme::color(Theme::accent, palette());
        if (m_metrics.symbolBackground) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(accent, 0.12));
            painter.drawRoundedRect(QRectF(rect()), 16, 16);
        }
        // A role other than label is used as it is, as in the placeholder style with
        // tertiaryLabel. With label, the page style's filled square leads to symbolOnFaintFill(),
        // given the same 0.12 as the fill above; without a square the plain accent is used.
        const QColor color = m_metrics.symbolColor != Theme::label ? Theme::color(m_metrics.symbolColor, palette())
            : m_metrics.symbolBackground                        ? symbolOnFaintFill(accent, 0.12, palette())
                                                                : accent;
        const double size = m_metrics.symbolFontSize;
        const QRectF box(QPointF(), QSizeF(size, size));
        // Centres the symbol's square in the frame: for a page, 28 in 64 starts at 18. The
        // rectangle is converted to QRectF first because the integer QRect::center() of a 64 pixel
        // side gives 31 rather than 32.
        paintSymbol(painter, m_symbol, box.translated(QRectF(rect()).center() - box.center()), color);
    }

private:
    QString m_symbol;
    // A copy, because the constructor of EmptyState passes a local that is gone by the time this
    // widget paints.
    EmptyState::Metrics m_metrics;
};

// Centred text that wraps within a greatest width and always asks for the height its lines need.
class WrappingLabel final : public QLabel
{
public:
    WrappingLabel(const QString &text, int maxWidth, QWidget *parent)
        : QLabel(text, parent)
        , m_maxWidth(maxWidth)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setMaximumWidth(maxWidth);
        // The label may be narrower than its hint but not wider, so short text stays compact and
        // can be centred; the height is held to what sizeHint() computes.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // The spare pixel keeps text that fits on one line from wrapping through rounding. With a
        // greatest width of 400, an advance of 250 gives 251, while 900 gives 400 and several
        // lines.
        const int natural = fontMetrics().horizontalAdvance(text()) + 1;
        const int w = std::min(natural, m_maxWidth);
        return { w, heightForWidth(w) };
    }
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() }; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Layouts ask with their own width; the label itself is never wider than its greatest width.
        const QRect box(0, 0, std::min(width, m_maxWidth), 1 << 20);
        // The box is about a million pixels tall, so only the width limits the text and the result
        // is the full height of the wrapped lines.
        return fontMetrics().boundingRect(box, Qt::TextWordWrap, text()).height();
    }

private:
    int m_maxWidth;
};

// In its role, again whenever the desktop's palette changes.
QLabel *makeText(const QString &text, const QFont &font, Theme::Role role, int width, QWidget *parent)
{
    auto *label = new WrappingLabel(text, width, parent);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

}

// A style other than page gets the second set, which is smaller and uses fainter text colours.
EmptyState::Metrics EmptyState::metrics(Style style)
{
    if (style == Style::page) {
        return { .spacing = 16,
            .inset = 32,
            .symbolFrame = 64,
            .symbolFontSize = 28,
            .symbolBackground = true,
            .symbolColor = Theme::label,
            .titleStyle = TextStyle::title3,
            .titleWeight = QFont::DemiBold,
            .titleColor = Theme::label,
            .messageColor = Theme::secondaryLabel,
            .textWidth = 400,
            .buttonSize = ControlSize::large };
    }
    return { .spacing = 10,
        .inset = 20,
        .symbolFrame = 40,
        .symbolFontSize = 22,
        .symbolBackground = false,
        .symbolColor = Theme::tertiaryLabel,
        .titleStyle = TextStyle::headline,
        .titleWeight = QFont::DemiBold,
        .titleColor = Theme::secondaryLabel,
        .messageColor = Theme::tertiaryLabel,
        .textWidth = 260,
        .buttonSize = ControlSize::regular };
}

EmptyState::EmptyState(const QString &title, const QString &symbol, const QString &message, Style style,
    std::optional<EmptyStateAction> primary, std::optional<EmptyStateAction> secondary, QWidget *parent)
    : QWidget(parent)
{
    const Metrics m = metrics(style);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(m.inset, m.inset, m.inset, m.inset);
    outer->setSpacing(m.spacing);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    outer->addStretch(1);
    outer->addWidget(new SymbolFrame(symbol, m, this), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel *titleLabel = makeText(title, textFont(m.titleStyle, m.titleWeight), m.titleColor, m.textWidth, this);
    titleLabel->setObjectName(u"title"_s);
    texts->addWidget(titleLabel, 0, Qt::AlignHCenter);
    // An empty message adds no label, so no gap is left under the title.
    if (!message.isEmpty()) {
        QLabel *messageLabel = makeText(message, textFont(TextStyle::callout), m.messageColor, m.textWidth, this);
        messageLabel->setObjectName(u"message"_s);
        texts->addWidget(messageLabel, 0, Qt::AlignHCenter);
    }
    outer->addLayout(texts);

    if (primary || secondary) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        if (primary) {
            QPushButton *button = makeButton(*primary, true, m);
            button->setObjectName(u"primary"_s);
            buttons->addWidget(button);
        }
        if (secondary) {
            QPushButton *button = makeButton(*secondary, false, m);
            button->setObjectName(u"secondary"_s);
            buttons->addWidget(button);
        }
        // Comes on top of the column's own spacing, so the buttons sit 20 pixels below the texts
        // on a page and 14 in a placeholder.
        outer->addSpacing(4);
        outer->addLayout(buttons);
        // Works only once the row has been added, since a layout sets the alignment of items it
        // already holds.
        outer->setAlignment(buttons, Qt::AlignHCenter);
    }
    outer->addStretch(1);
}

QPushButton *EmptyState::makeButton(const EmptyStateAction &action, bool prominent, const Metrics &m)
{
    auto *button = new QPushButton(action.title, this);
    button->setToolTip(action.help);
    button->setEnabled(action.isEnabled);
    button->setMinimumHeight(m.buttonSize == ControlSize::large ? 28 : 22);
    if (m.buttonSize == ControlSize::large) {
        button->setFont(textFont(TextStyle::body));
    }
    if (prominent) {
        // Filled as every prominent button is: a desktop's style lightens a button colour of its own, under which
        // the white text no longer reads.
        prominentToolbarButton(button, Theme::accent);
    }
    // The function is copied into the connection, because the action it comes from belongs to the
    // constructor's arguments and does not outlive them.
    connect(button, &QPushButton::clicked, this, [fn = action.action] { runCallerAction(fn); });
    return button;
}

}
