/*
 * Paints and drives small custom controls: segment buttons, a panel card, a titled slider, and
 * palette chips with their picker. The slider keeps the exact value apart from the thumb's
 * whole-number place: setValue moves the thumb behind the m_showing flag, while a user's movement
 * converts the place back to a value, updates the text and emits edited. Arrow keys are caught by
 * an event filter and end in that same user path. The picker reports a click through its callback
 * and leaves it to setSelection to unmark the other chips.
 */
#include "features/entertainment/PlayControls.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/PaletteStrip.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// Auto-exclusion works among buttons with the same parent, so the segments of one picker must
// share theirs. Tab-only focus means a mouse click does not bring up the focus ring.
SegmentButton::SegmentButton(const QString &title, const QString &symbol, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_dark(dark)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setAutoExclusive(true);
    setFont(textFont(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The symbol takes 18 in paintEvent, 14 for itself and 4 as the gap, which leaves 18 around
    // the content with a symbol and 16 without.
    return QSize(metrics.horizontalAdvance(text()) + (m_symbol.isEmpty() ? 16 : 36), std::max(metrics.height() + 10, 24));
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the box's edge and at most 1.5 wide, so an inset of 1 keeps it
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor accent = Theme::color(Theme::accent, palette());
    const QColor white = Theme::color(Theme::labelOnFill, palette());
    QColor fill = m_dark ? Theme::color(Theme::stageControl, palette()) : palette().color(QPalette::AlternateBase);
    QColor ink = m_dark ? withAlpha(white, 0.78) : Theme::color(Theme::label, palette());
    // Checked wins over pressed: a chosen segment does not darken while it is held down.
    if (isChecked()) {
        fill = m_dark ? Theme::color(Theme::stageControlChosen, palette()) : fillUnder(accent, white);
        ink = white;
    } else if (isDown()) {
        fill = fill.darker(110);
    }
    painter.setPen(hasFocus() ? QPen(withAlpha(accent, 0.6), 1.5) : QPen(withAlpha(Theme::color(Theme::separator, palette()), 0.6), 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 5, 5);
    const QFontMetrics metrics(font());
    const double textWidth = metrics.horizontalAdvance(text());
    const double symbolWidth = m_symbol.isEmpty() ? 0 : 18;
    // Symbol and text are centred as one block. At width 100 with text 40 wide, x is (100 - 40 -
    // 18) / 2 = 21, so the symbol covers 21 to 35 and the text starts at 39.
    double x = (width() - textWidth - symbolWidth) / 2;
    if (!m_symbol.isEmpty()) {
        paintSymbol(painter, m_symbol, QRectF(x, height() / 2.0 - 7, 14, 14), ink);
        x += symbolWidth;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

PlayPanelCard::PlayPanelCard(int spacing, QWidget *parent)
    : QFrame(parent)
    , m_content(new QVBoxLayout(this))
{
    m_content->setContentsMargins(12, 12, 12, 12);
    m_content->setSpacing(spacing);
}

void PlayPanelCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The format must be callable from the start, because the closing setValue already uses it to fill
// the value label.
PlaySlider::PlaySlider(const QString &title, double low, double high, Format format, QWidget *parent)
    : QWidget(parent)
    , m_low(low)
    , m_high(high)
    , m_format(std::move(format))
    , m_title(new QLabel(title))
    , m_valueLabel(new QLabel)
    , m_slider(new QSlider(Qt::Horizontal))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *row = new QHBoxLayout;
    m_title->setFont(textFont(TextStyle::callout));
    row->addWidget(m_title);
    row->addStretch(1);
    m_valueLabel->setFont(figureFont(TextStyle::caption));
    setTextRole(m_valueLabel, Theme::secondaryLabel);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_valueLabel);
    layout->addLayout(row);
    setSteps(m_slider);
    // The filter sees key presses before QSlider does, which lets eventFilter replace the slider's
    // own arrow steps.
    m_slider->installEventFilter(this);
    m_slider->setAccessibleName(title);
    layout->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Without this return, showing a stored value would overwrite it with the thumb's rounded
        // one and report it as an edit.
        if (m_showing) {
            return;
        }
        m_value = valueAt(position);
        m_valueLabel->setText(valueText());
        emit edited(m_value);
    });
    setValue(low);
}

// Relies on the constructor's structure: the title row must stay the first item of the outer
// layout, since the casts are unchecked. Each call inserts another symbol.
void PlaySlider::showAsHeading(const QString &symbol)
{
    m_title->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    // Measured after the heading font is set, so the symbol is as tall as a line of the new title
    // type.
    const int side = QFontMetrics(m_title->font()).height();
    auto *row = static_cast<QHBoxLayout *>(layout()->itemAt(0)->layout());
    row->insertWidget(0, new SymbolView(symbol, QSize(side, side), Theme::label, this));
    row->insertSpacing(1, 4);
    m_valueLabel->setFont(figureFont(TextStyle::callout));
    static_cast<QVBoxLayout *>(layout())->setSpacing(6);
}

int PlaySlider::position(double value, double low, double high)
{
    // Infinities land at 0 along with not-a-number. The negated comparison also catches an empty
    // or reversed range and not-a-number bounds, so the division below never has a zero divisor.
    if (!std::isfinite(value) || !(high > low)) {
        return 0;
    }
    // With a range of 0 to 200, the value 25 gives 0.125 and so place 12500.
    return int(std::lround(std::clamp((value - low) / (high - low), 0.0, 1.0) * steps));
}

void PlaySlider::setSteps(QSlider *slider)
{
    slider->setRange(0, steps);
    slider->setSingleStep(steps / 100);
    slider->setPageStep(steps / 10);
}

// The value is stored unclamped. In a range of 0 to 100, setValue(150) puts the thumb at the top
// end while value() and the text still say 150. The label is set here because the guarded handler
// skips it, and an unmoved thumb sends no signal at all.
void PlaySlider::setValue(double value)
{
    m_value = value;
    m_showing = true;
    m_slider->setValue(position(value, m_low, m_high));
    m_showing = false;
    m_valueLabel->setText(valueText());
}

QString PlaySlider::valueText() const
{
    return m_format(m_value);
}

// The inverse of position() within the range: place 12500 of 0 to 200 gives 200 * 12500 / 100000 =
// 25. Converting to double first avoids integer division.
double PlaySlider::valueAt(int position) const
{
    return m_low + (m_high - m_low) * double(position) / steps;
}

bool PlaySlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_slider || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<const QKeyEvent *>(event);
    int direction = 0;
    if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Up) {
        direction = 1;
    } else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Down) {
        direction = -1;
    }
    // Arrows on the numeric keypad carry the keypad modifier, so it is ignored. With any other
    // modifier the event goes on to the slider.
    if (direction == 0 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return QWidget::eventFilter(watched, event);
    }
    // An arrow moves 1 % of the range, and on until the value reads otherwise: a value text of one decimal over a
    // wide range would otherwise stay as it was for several presses.
    int position = m_slider->value();
    const QString shown = m_format(valueAt(position));
    // Takes at least one step, and reaching either end stops the loop even if the text has not
    // changed. With a range of 0 to 2 shown to one decimal, a press at 0 passes 0.02 and 0.04,
    // still "0.0", and stops at 0.06, which reads "0.1".
    do {
        position = std::clamp(position + direction * m_slider->singleStep(), 0, steps);
    } while (position > 0 && position < steps && m_format(valueAt(position)) == shown);
    // m_showing is false here, so the valueChanged handler stores the value and emits edited. A
    // thumb already at the end does not move, and nothing is reported.
    m_slider->setValue(position);
    return true;
}

PaletteChip::PaletteChip(const QString &name, const QList<QColor> &colors, QWidget *parent)
    : QAbstractButton(parent)
    , m_colors(colors)
{
    setText(name);
    setCheckable(true);
    setAccessibleName(name);
    setFont(sizedFont(9));
    setCursor(Qt::PointingHandCursor);
}

QSize PaletteChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The height adds up what paintEvent lays out: 5 above the strip, the strip's 10, a gap of 3,
    // the text line and 5 below. Change both together.
    return QSize(std::max(92, metrics.horizontalAdvance(text()) + 14), 5 + 10 + 3 + metrics.height() + 5);
}

void PaletteChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the 1.5 pen width, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QColor accent = Theme::color(Theme::accent, palette());
    if (isChecked()) {
        painter.setBrush(withAlpha(accent, 0.18));
        painter.setPen(QPen(accent, 1.5));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(hasFocus() ? QPen(withAlpha(accent, 0.5), 1.5) : QPen(Qt::NoPen));
    }
    painter.drawRoundedRect(box, 7, 7);
    const QRectF strip(5, 5, width() - 10, 10);
    QLinearGradient gradient(strip.topLeft(), strip.topRight());
    gradient.setStops(paletteStripStops(m_colors));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(capsulePath(strip));
    // A checked chip's text stands on the accent's wash.
    const QColor label = Theme::color(Theme::label, palette());
    painter.setPen(isChecked() ? inkOnFaintFill(label, withAlpha(accent, 0.18), palette()) : label);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The name is shortened to fit because minimumSizeHint lets a chip shrink to 60, below the
    // width its text may need.
    painter.drawText(QRectF(2, strip.bottom() + 3, width() - 4, metrics.height()), Qt::AlignCenter,
        metrics.elidedText(text(), Qt::ElideRight, width() - 4));
}

// The callback must be callable, as each click on a chip runs it. The chips are not exclusive by
// themselves: after a click the earlier chip stays marked until setSelection is called.
PlayPalettePicker::PlayPalettePicker(bool allowsAutomatic, Chosen chosen, QWidget *parent)
    : QWidget(parent)
    , m_allowsAutomatic(allowsAutomatic)
    , m_chosen(std::move(chosen))
{
    auto *grid = new AdaptiveGridLayout(92, 10000, 6, this);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](std::optional<std::string> id, const QString &name, const QList<QColor> &colors) {
        auto *chip = new PaletteChip(name, colors);
        chip->setObjectName(u"palette-"_s + pellanor::toQString(id.value_or("default")));
        grid->addWidget(chip);
        // The handler copies the id, so it must be connected before the id is moved into m_chips
        // below.
        connect(chip, &QAbstractButton::clicked, this, [this, id, chip] {
            chip->setChecked(true); // pressing the chosen chip again chooses it again
            m_chosen(id);
        });
        m_chips.append({ std::move(id), chip });
    };
    if (m_allowsAutomatic) {
        add(std::nullopt, u"Effect default"_s,
            { withAlpha(Theme::color(Theme::gray, palette()), 0.4), withAlpha(Theme::color(Theme::gray, palette()), 0.7) });
    }
    for (const pellanor::EntertainmentPalette &palette : pellanor::EntertainmentPalette::all()) {
        QList<QColor> colors;
        for (const pellanor::RGB &c : palette.colors) {
            colors.append(QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
        }
        add(palette.id, pellanor::toQString(palette.name), colors);
    }
}

// setChecked does not emit clicked, so marking a selection never runs the callback. An id that no
// chip has unmarks them all.
void PlayPalettePicker::setSelection(const std::optional<std::string> &id)
{
    for (const auto &[chipID, chip] : m_chips) {
        // Without the automatic chip an absent selection marks nothing.
        chip->setChecked(chipID == id);
    }
}

// Null when no chip has the id, as for an absent id in a picker built without the automatic chip.
PaletteChip *PlayPalettePicker::chip(const std::optional<std::string> &id) const
{
    for (const auto &[chipID, chip] : m_chips) {
        if (chipID == id) {
            return chip;
        }
    }
    return nullptr;
}

QList<PaletteChip *> PlayPalettePicker::chips() const
{
    QList<PaletteChip *> result;
    for (const auto &entry : m_chips) {
        result.append(entry.second);
    }
    return result;
}

}
