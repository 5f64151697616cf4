/*
 * Measures the parts of a JSON row, paints them, and lends a read-only text field over a scalar so
 * its text can be selected. layout() holds the geometry: paint(), sizeHint() and
 * updateEditorGeometry() each call it, so a changed gap or font there has to be matched by what
 * paint() draws. A row takes one of two courses, a scalar's lines of text or a summary that a link
 * or preview may follow. Nothing is cached; texts come from the model on each call.
 */
#include "features/system/SysJSONTreeDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include "features/system/SysJSONTreeModel.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double chevronWidth = 12;
constexpr double spacing = 4;
constexpr double linkIconSize = 10;
constexpr double linkIconGap = 3;

// The path points right around the origin, so a quarter turn about the box's centre makes it point
// down: the tip at (2, 0) lands at (0, 2). save() and restore() keep the shift, turn and pen from
// reaching the texts painted next.
void paintChevron(QPainter &painter, const QRectF &box, bool expanded, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.rotate(expanded ? 90 : 0);
    QPainterPath path;
    path.moveTo(-1.6, -3.6);
    path.lineTo(2.0, 0);
    path.lineTo(-1.6, 3.6);
    painter.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

}

// The model is borrowed, and must be the very one the indexes come from, because its queries cast
// an index's internal pointer to their own node type.
SysJSONTreeDelegate::SysJSONTreeDelegate(const SysJSONTreeModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

// Moves x from left to right. With a left edge of 100, the chevron spans 100 to 112, a key 30 wide
// starts at 116 and the value at 150; a value 50 wide then gives a header 100 wide. Parts that
// don't apply stay empty rectangles.
SysJSONTreeDelegate::Layout SysJSONTreeDelegate::layout(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Layout result;
    const QFontMetricsF metrics(option.font);
    const double line = metrics.height();
    const double left = option.rect.left();
    const double top = option.rect.top();
    double x = left;
    // Reserved for scalars too, which draw no chevron, so a row's key starts at the same offset
    // either way.
    result.chevron = QRectF(x, top, chevronWidth, line);
    x += chevronWidth + spacing;
    const QVariant key = index.data(SysJSONTreeModel::KeyRole);
    if (!key.isNull()) {
        const double width = metrics.horizontalAdvance(key.toString() + u':');
        result.key = QRectF(x, top, width, line);
        x += width + spacing;
    }
    if (const auto scalar = m_model->scalar(index)) {
        // split() keeps empty parts, so an empty text still yields one line and a full row height.
        result.lines = scalar->text.split(u'\n');
        double width = 0;
        for (const QString &text : std::as_const(result.lines)) {
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        result.value = QRectF(x, top, width, line * double(result.lines.size()));
        result.header = QRectF(left, top, x + width - left, result.value.height());
        return result;
    }
    const double summaryWidth = metrics.horizontalAdvance(index.data(SysJSONTreeModel::SummaryRole).toString());
    result.summary = QRectF(x, top, summaryWidth, line);
    x += summaryWidth;
    const auto link = m_model->refLink(index);
    if (link) {
        // Measured in the font paint() switches to for the link, not in option.font. A text 40
        // wide with the icon takes 10 + 3 + 40 = 53.
        const QFontMetricsF caption(textFont(TextStyle::caption));
        double width = caption.horizontalAdvance(link->text);
        if (link->kind == SysJSONNode::RefLink::Kind::link) {
            width += linkIconSize + linkIconGap;
        }
        result.extra = QRectF(x + spacing, top, width, line);
        x += spacing + width;
    } else if (!m_model->reference(index)) {
        // Reached only when the value is no reference: a reference without a link shows its
        // summary alone.
        const QVariant preview = index.data(SysJSONTreeModel::PreviewRole);
        if (!preview.isNull()) {
            const double width = metrics.horizontalAdvance(preview.toString());
            result.extra = QRectF(x + spacing, top, width, line);
            x += spacing + width;
        }
    }
    result.header = QRectF(left, top, x - left, line);
    return result;
}

void SysJSONTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Layout parts = layout(option, index);
    const QPalette &palette = option.palette;
    const QFontMetricsF metrics(option.font);
    // drawText() at a point takes the baseline, not the top, so texts are lowered by the ascent.
    const double baseline = metrics.ascent();
    painter->save();
    painter->setFont(option.font);
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        // Outlined by the style as every view's current item is: a wash would lay a paler face under the texts.
        QStyleOptionFocusRect focus;
        // Copies just the fields common to all style options; the rectangle is then replaced so
        // the outline hugs the header instead of the whole row.
        focus.QStyleOption::operator=(option);
        focus.rect = parts.header.adjusted(-2, 0, 2, 0).toAlignedRect();
        focus.backgroundColor = palette.color(QPalette::Base);
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    const bool container = index.data(SysJSONTreeModel::ContainerRole).toBool();
    if (container) {
        paintChevron(*painter, parts.chevron, index.data(SysJSONTreeModel::ExpandedRole).toBool(),
            Theme::color(Theme::secondaryLabel, palette));
    }
    const QVariant key = index.data(SysJSONTreeModel::KeyRole);
    if (!key.isNull()) {
        const QString text = key.toString();
        painter->setPen(Theme::color(Theme::purple, palette));
        painter->drawText(QPointF(parts.key.left(), parts.key.top() + baseline), text);
        // The colon has its own colour, so it is drawn apart, where the key's advance ends;
        // layout() measured both as one string.
        painter->setPen(Theme::color(Theme::secondaryLabel, palette));
        painter->drawText(
            QPointF(parts.key.left() + metrics.horizontalAdvance(text), parts.key.top() + baseline), u":"_s);
    }
    if (const auto scalar = m_model->scalar(index)) {
        painter->setPen(Theme::color(scalar->tint, palette));
        double y = parts.value.top() + baseline;
        for (const QString &text : parts.lines) {
            painter->drawText(QPointF(parts.value.left(), y), text);
            y += metrics.height();
        }
        painter->restore();
        return;
    }
    painter->setPen(Theme::color(Theme::tertiaryLabel, palette));
    painter->drawText(QPointF(parts.summary.left(), parts.summary.top() + baseline),
        index.data(SysJSONTreeModel::SummaryRole).toString());
    if (const auto link = m_model->refLink(index)) {
        painter->setFont(textFont(TextStyle::caption));
        QRectF textBox = parts.extra;
        if (link->kind == SysJSONNode::RefLink::Kind::link) {
            const QColor color = Theme::color(Theme::link, palette);
            const QRectF icon(
                parts.extra.left(), parts.extra.center().y() - linkIconSize / 2, linkIconSize, linkIconSize);
            paintSymbol(*painter, u"arrow.right.circle"_s, icon, color);
            textBox.setLeft(icon.right() + linkIconGap);
            painter->setPen(color);
        } else {
            painter->setPen(Theme::color(Theme::secondaryLabel, palette));
        }
        const QFontMetricsF caption(painter->font());
        // Centres the text on the icon's middle: with ascent 9 and descent 3 the baseline sits 3
        // below the centre, leaving 6 on either side.
        const double y = textBox.center().y() + (caption.ascent() - caption.descent()) / 2;
        painter->drawText(QPointF(textBox.left(), y), link->text);
    } else if (!parts.extra.isEmpty()) {
        painter->setPen(Theme::color(Theme::secondaryLabel, palette));
        painter->drawText(QPointF(parts.extra.left(), parts.extra.top() + baseline),
            index.data(SysJSONTreeModel::PreviewRole).toString());
    }
    painter->restore();
}

// The size doesn't depend on where the row lies, so the position is cleared first. A header of
// 99.2 by 15.6 gives 104 by 17.
QSize SysJSONTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem origin = option;
    origin.rect = QRect();
    const Layout parts = layout(origin, index);
    // 1 point between rows; a little room after the text so the last glyph is never clipped.
    return QSize(int(std::ceil(parts.header.width())) + 4, int(std::ceil(parts.header.height())) + 1);
}

QWidget *SysJSONTreeDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A null editor means that no field opens over a container.
    if (!m_model->scalar(index)) {
        return nullptr;
    }
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(option.font);
    field->setObjectName(u"valueField"_s);
    return field;
}

void SysJSONTreeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        field->setText(m_model->scalar(index).value_or(SysJSONNode::Scalar {}).text);
        field->selectAll();
    }
}

// The base class would pass the field's text to the model's setData() here.
void SysJSONTreeDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // Read-only: the field exists so the text can be selected.
}

void SysJSONTreeDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The field starts at the value and runs at least to the row's right edge, so a short value
    // still gets a wide field.
    const Layout parts = layout(option, index);
    QRect box = parts.value.toAlignedRect();
    box.setRight(std::max(box.right(), option.rect.right()));
    editor->setGeometry(box.adjusted(-2, 0, 0, 0));
}

}
