/*
 * Building blocks for editing a scene's colours: a hex field, a swatch picker, a row that stacks
 * when narrow, a titled section and a card background with an edge. Free functions hold the rules
 * for colour text, near-duplicates and row fit, and the widgets call them. The field and the
 * picker report a choice by signal and do not store it: the hex field's own colour changes only
 * through setXY, so the listener has to hand an accepted colour back. The edge follows its card
 * through an event filter.
 */
#include "features/scenes/SceneEditorControls.h"

#include <cmath>

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "pellanor/color/HueColor.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int swatchColumns = 8;
// A dot of 20 sits in a cell of 22, one in from each side, so columns repeat every 28 but rows,
// which use the dot's height, every 26.
constexpr int swatchCell = 22;
constexpr int swatchSpacing = 6;
constexpr int swatchDot = 20;
constexpr int maxSwatches = 16;
constexpr int ringRoom = 3; // a focused swatch's ring stays inside the picker

// The swatch beside the hex field.
class HexSwatch final : public QWidget
{
public:
    explicit HexSwatch(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_color);
        painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.15), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_color;
};

}

QString sceneHexText(const pellanor::XY &xy)
{
    // The brightness is fixed at 1, so the text depends on the xy alone and a dimmed light reads
    // the same as a bright one.
    return QString::fromStdString(pellanor::HueColor::rgb(xy, 1, true).hex());
}

SceneHexCommit sceneHexCommit(const QString &text, const pellanor::XY &current, const pellanor::Gamut &gamut)
{
    const std::optional<pellanor::RGB> rgb = pellanor::RGB::fromHex(text.toStdString());
    // Text that is no colour stores nothing and gives way to the current colour's hex.
    if (!rgb) {
        return { .stored = std::nullopt, .text = sceneHexText(current) };
    }
    // The colour is moved into the gamut but the text stays as typed, so the two may differ for a
    // colour outside it.
    return { .stored = pellanor::HueColor::clamp(pellanor::HueColor::xy(*rgb).xy, gamut), .text = text };
}

std::vector<pellanor::RGB> sceneSwatchColors(const std::vector<pellanor::RGB> &colors)
{
    std::vector<pellanor::RGB> kept;
    for (const pellanor::RGB &color : colors) {
        // The comparison is with kept colours only. For greys at 0, 0.01 and 0.02 per channel, the
        // second differs from the first by 0.03 and is dropped; the third differs from the first
        // by 0.06 and stays.
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const pellanor::RGB &other) {
            return std::abs(color.r - other.r) + std::abs(color.g - other.g) + std::abs(color.b - other.b) < 0.05;
        });
        if (!near) {
            kept.push_back(color);
        }
    }
    // Cut after the near-duplicates are gone, so they take no places from distinct colours.
    if (kept.size() > maxSwatches) {
        kept.resize(maxSwatches);
    }
    return kept;
}

bool sceneRowSideBySide(int width, int leadingWidth, int trailingWidth)
{
    // The 18 is the spacing arrange sets for a row side by side, and the two must stay equal.
    // Blocks of 200 and 180 fit from a width of 398 on.
    return leadingWidth + 18 + trailingWidth <= width;
}

void paintSceneCardFill(QPainter &painter, const QRectF &rect, const QPalette &palette)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, 12, 12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, withAlpha(Theme::color(Theme::label, palette), 0.035));
    painter.restore();
}

void paintSceneCardEdge(QPainter &painter, const QRectF &rect, const QColor &color)
{
    QPainterPath edge;
    // The line's middle runs half a point inside the card, so its radius is the fill's 12 less
    // 0.5.
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

QColor sceneCardEdgeColor(const QPalette &palette)
{
    return withAlpha(Theme::color(Theme::label, palette), 0.08);
}

SceneCardEdge::SceneCardEdge(QWidget *card, std::function<QColor()> color)
    : QWidget(card)
    , m_color(color ? std::move(color) : [card] { return sceneCardEdgeColor(card->palette()); })
{
    setObjectName(u"sceneCardEdge"_s);
    // The edge covers the whole card, so without this it would take the clicks meant for the
    // controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    setGeometry(card->rect());
    raise();
}

bool SceneCardEdge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::Show:
            raise(); // children added since stay under the edge
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SceneCardEdge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSceneCardEdge(painter, QRectF(rect()), m_color());
}

SceneHexField::SceneHexField(QWidget *parent)
    : QWidget(parent)
    , m_gamut(pellanor::HueColor::gamutC)
{
    // The field starts out with gamut C, into which commit moves a typed colour.
    setObjectName(u"sceneHexField"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *swatch = new HexSwatch(this);
    m_swatch = swatch;
    layout->addWidget(swatch);
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"hexText"_s);
    m_field->setPlaceholderText(u"Hex"_s);
    m_field->setAccessibleName(u"Hex"_s);
    m_field->setFont(monospacedFont(13));
    m_field->setFixedWidth(92);
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    layout->addStretch(1);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { commit(); });
    // setXY ignores a colour equal to the one held, so the starting colour has to be shown here.
    swatch->setColor(colorFromRGB(pellanor::HueColor::rgb(m_xy, 1, true)));
    m_field->setText(sceneHexText(m_xy));
}

void SceneHexField::setXY(const pellanor::XY &xy)
{
    if (xy == m_xy) {
        return; // a commit that stores the colour already held leaves the typed text
    }
    m_xy = xy;
    // The cast holds because the constructor puts a HexSwatch into m_swatch.
    static_cast<HexSwatch *>(m_swatch)->setColor(colorFromRGB(pellanor::HueColor::rgb(xy, 1, true)));
    // While someone types, only the swatch follows a change from outside; replacing the text would
    // destroy the entry.
    if (!m_field->hasFocus()) {
        m_field->setText(sceneHexText(xy));
    }
}

void SceneHexField::commit()
{
    const SceneHexCommit result = sceneHexCommit(m_field->text(), m_xy, m_gamut);
    // setText moves the cursor and clears the undo history, so it is called only for a real
    // change.
    if (result.text != m_field->text()) {
        m_field->setText(result.text);
    }
    // m_xy is left as it is: it changes when the listener calls setXY. Return followed by leaving
    // the field commits twice, so listeners may get an equal colour again.
    if (result.stored) {
        emit xyEdited(*result.stored);
    }
}

bool SceneHexField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        commit(); // the field no longer has the focus, so a colour stored now shows in it at once
    }
    return QWidget::eventFilter(watched, event);
}

SceneSwatchButton::SceneSwatchButton(const pellanor::RGB &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setObjectName(u"sceneSwatch"_s);
    setFixedSize(swatchDot, swatchDot);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const QString hex = QString::fromStdString(color.hex());
    setToolTip(hex);
    setAccessibleName(hex);
    new FocusRing(this, [this] { return FocusShape::capsule(QRectF(rect())); });
}

void SceneSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colorFromRGB(m_color));
    painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.15), 1));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void SceneSwatchButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own; Return picks the same.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        // A held key picks once; its repeats are swallowed and do not travel on to the parent.
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

SceneSwatchPicker::SceneSwatchPicker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"sceneSwatchPicker"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SceneSwatchPicker::setColors(const std::vector<pellanor::RGB> &colors)
{
    std::vector<pellanor::RGB> shown = sceneSwatchColors(colors);
    // An unchanged list keeps its buttons, and with them the keyboard focus.
    if (shown == m_shown) {
        return;
    }
    m_shown = std::move(shown);
    for (SceneSwatchButton *old : m_swatches) {
        // Deletion waits for the event loop, so the old swatch is hidden now or it would show
        // among the new ones.
        old->hide();
        old->deleteLater(); // it may be the one whose click is being handled
    }
    m_swatches.clear();
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        auto *swatch = new SceneSwatchButton(m_shown[i], this);
        swatch->setGeometry(swatchRect(int(i)));
        // The colour is copied into the closure, as m_shown is replaced by the next list.
        connect(swatch, &QAbstractButton::clicked, this, [this, color = m_shown[i]] { emit picked(color); });
        // A child added to a parent already visible stays hidden until it is shown.
        swatch->show();
        m_swatches.push_back(swatch);
    }
    updateGeometry();
}

SceneSwatchButton *SceneSwatchPicker::swatch(int index) const
{
    return index >= 0 && index < int(m_swatches.size()) ? m_swatches[std::size_t(index)] : nullptr;
}

QRect SceneSwatchPicker::swatchRect(int index) const
{
    // Index 9 is column 1 of row 1: x is 3 + 28 + 1 = 32 and y is 3 + 26 = 29.
    const int column = index % swatchColumns;
    const int row = index / swatchColumns;
    const int inset = (swatchCell - swatchDot) / 2;
    return { ringRoom + column * (swatchCell + swatchSpacing) + inset, ringRoom + row * (swatchDot + swatchSpacing),
        swatchDot, swatchDot };
}

QSize SceneSwatchPicker::sizeHint() const
{
    const int count = int(m_shown.size());
    const int columns = std::min(count, swatchColumns);
    // Rounds up, so 9 swatches take 2 rows and need 224 by 52. The last cell has no spacing after
    // it; with no swatches the maximum stops that subtraction from going negative, and the ring's
    // room of 6 by 6 remains.
    const int rows = (count + swatchColumns - 1) / swatchColumns;
    return { 2 * ringRoom + std::max(0, columns * (swatchCell + swatchSpacing) - swatchSpacing),
        2 * ringRoom + std::max(0, rows * (swatchDot + swatchSpacing) - swatchSpacing) };
}

SceneAdaptiveRow::SceneAdaptiveRow(QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_leading(leading)
    , m_trailing(trailing)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout puts no size limits on the row; its minimum comes from minimumSizeHint, which
    // lets it become narrow enough to stack.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->addWidget(leading, 0, Qt::AlignTop | Qt::AlignLeft);
    m_layout->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignLeft);
    m_layout->addStretch(1);
    arrange(width());
}

bool SceneAdaptiveRow::isSideBySide() const
{
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

QSize SceneAdaptiveRow::minimumSizeHint() const
{
    // A minimum set on the block itself is not part of its hint, so the larger of the two counts.
    // The sum describes the stacked form, the narrowest one.
    const QSize leading = m_leading->minimumSizeHint().expandedTo(m_leading->minimumSize());
    const QSize trailing = m_trailing->minimumSizeHint().expandedTo(m_trailing->minimumSize());
    return { std::max(leading.width(), trailing.width()), leading.height() + 14 + trailing.height() };
}

void SceneAdaptiveRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

void SceneAdaptiveRow::arrange(int width)
{
    const auto ideal = [](const QWidget *block) { return std::max(block->sizeHint().width(), block->minimumWidth()); };
    const bool side = sceneRowSideBySide(width, ideal(m_leading), ideal(m_trailing));
    const QBoxLayout::Direction direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The spacing is compared too, because on the first call the direction may already be right
    // while the spacing is still the style's. Changing nothing otherwise spares a new layout on
    // each resize.
    if (m_layout->direction() != direction || m_layout->spacing() != (side ? 18 : 14)) {
        m_layout->setDirection(direction);
        m_layout->setSpacing(side ? 18 : 14);
    }
}

SceneEditorSection::SceneEditorSection(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Plain text shows a title containing markup characters as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    m_title->setObjectName(u"sectionTitle"_s);
    layout->addWidget(m_title);
    layout->addWidget(content);
    setAccessibleName(title);
}

void SceneEditorSection::setTitle(const QString &title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

SceneCardBackground::SceneCardBackground(QWidget *parent)
    : QWidget(parent)
    , m_edge(new SceneCardEdge(this))
{
}

void SceneCardBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The card paints its fill beneath its children, while the edge is a child kept above them, so
    // content reaching the border does not cover the line.
    paintSceneCardFill(painter, QRectF(rect()), palette());
}

}
