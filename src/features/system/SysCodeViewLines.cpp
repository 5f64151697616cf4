#include "features/system/SysCodeViewLines.h"

#include <array>
#include <climits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>

#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using SysJSONHighlighter::Role;
using SysJSONHighlighter::Run;

namespace
{

constexpr int insetX = 6;
constexpr int insetY = 8;

// Screen readers read the text, its selection and the characters' places as they do an editor's.
class LineTextAccessibility final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LineTextAccessibility(SysLineTextView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
        , m_view(view)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? m_view->text() : QAccessibleWidget::text(kind);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const bool any = selectionIndex == 0 && m_view->selectionEnd() > m_view->selectionStart();
        *startOffset = any ? int(m_view->selectionStart()) : 0;
        *endOffset = any ? int(m_view->selectionEnd()) : 0;
    }
    int selectionCount() const override { return m_view->selectionEnd() > m_view->selectionStart() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { m_view->select(m_view->selectionEnd(), m_view->selectionEnd()); }
    void setSelection(int, int startOffset, int endOffset) override { m_view->select(startOffset, endOffset); }
    int cursorPosition() const override { return int(m_view->selectionEnd()); }
    void setCursorPosition(int position) override { m_view->select(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        return m_view->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_view->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect row = m_view->rowRect(offset);
        return QRect(m_view->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(m_view->offsetAt(m_view->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override { m_view->select(startIndex, endIndex); }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = offset;
        *endOffset = offset;
        return QString();
    }

private:
    SysLineTextView *m_view;
};

QAccessibleInterface *lineTextFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<SysLineTextView *>(object)) {
        return new LineTextAccessibility(view);
    }
    return nullptr;
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

}

SysLineTextView::SysLineTextView(bool wraps, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_wraps(wraps)
{
    static const bool accessible = [] {
        QAccessible::installFactory(lineTextFactory);
        return true;
    }();
    Q_UNUSED(accessible);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setViewportMargins(insetX, insetY, insetX, insetY);
    setBackgroundRole(QPalette::Base); // the inset around the text in the text's background
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(monospacedFont(12));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    measure();
}

SysLineTextView::~SysLineTextView() = default;

void SysLineTextView::setText(QString text)
{
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    m_longestLine = 0;
    qsizetype start = 0;
    for (qsizetype newline = m_text.indexOf(u'\n'); newline >= 0; newline = m_text.indexOf(u'\n', newline + 1)) {
        m_longestLine = std::max(m_longestLine, newline - start);
        start = newline + 1;
        m_lineStarts.push_back(start);
    }
    m_longestLine = std::max(m_longestLine, m_text.size() - start);
    m_lineStarts.push_back(m_text.size() + 1);
    m_runs = m_text.size() < SysJSONHighlighter::maximumLength ? SysJSONHighlighter::runs(m_text)
                                                                  : std::vector<Run> {};
    m_anchor = m_position = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    layoutRows();
    viewport()->update();
}

QColor SysLineTextView::colour(Role role) const
{
    const QPalette &palette = this->palette();
    switch (role) {
    case Role::number:
        return Theme::color(Theme::blue, palette);
    case Role::literal:
        return Theme::color(Theme::orange, palette);
    case Role::key:
        return Theme::color(Theme::purple, palette);
    case Role::keySeparator:
        return Theme::color(Theme::secondaryLabel, palette);
    case Role::string:
        return Theme::color(Theme::red, palette);
    case Role::none:
        break;
    }
    return Theme::color(Theme::label, palette);
}

qsizetype SysLineTextView::rowCount() const
{
    return m_wraps ? m_rowStarts.back() : lineCount();
}

qsizetype SysLineTextView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

QString SysLineTextView::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void SysLineTextView::select(qsizetype anchor, qsizetype position)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    m_position = std::clamp<qsizetype>(position, 0, m_text.size());
    ensureVisible(m_position);
    selectionChanged();
}

void SysLineTextView::selectAll()
{
    m_anchor = 0;
    m_position = m_text.size();
    selectionChanged();
}

void SysLineTextView::copy() const
{
    if (selectionEnd() > selectionStart()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

bool SysLineTextView::find(const QString &needle, bool backwards, bool fromSelectionStart)
{
    if (needle.isEmpty()) {
        return false;
    }
    const qsizetype from = fromSelectionStart || backwards ? selectionStart() : selectionEnd();
    qsizetype match = -1;
    if (backwards) {
        match = from > 0 ? m_text.lastIndexOf(needle, from - 1, Qt::CaseInsensitive) : -1;
        if (match < 0) {
            match = m_text.lastIndexOf(needle, -1, Qt::CaseInsensitive); // wrap around
        }
    } else {
        match = m_text.indexOf(needle, from, Qt::CaseInsensitive);
        if (match < 0) {
            match = m_text.indexOf(needle, 0, Qt::CaseInsensitive);
        }
    }
    if (match < 0) {
        return false;
    }
    select(match, match + needle.size());
    return true;
}

void SysLineTextView::measure()
{
    const QFontMetricsF metrics(font());
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(u'0'));
    m_rowHeight = std::max(1, qCeil(metrics.lineSpacing()));
    layoutRows();
}

void SysLineTextView::layoutRows()
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    if (m_wraps) {
        m_columns = std::max<qsizetype>(1, qsizetype(width / m_charWidth));
        const qsizetype lines = lineCount();
        m_rowStarts.resize(std::size_t(lines) + 1);
        qsizetype rows = 0;
        for (qsizetype line = 0; line < lines; ++line) {
            m_rowStarts[std::size_t(line)] = rows;
            const qsizetype length = m_lineStarts[std::size_t(line) + 1] - 1 - m_lineStarts[std::size_t(line)];
            rows += std::max<qsizetype>(1, (length + m_columns - 1) / m_columns);
        }
        m_rowStarts[std::size_t(lines)] = rows;
    } else {
        const int extent = qCeil(qreal(m_longestLine) * m_charWidth) + m_charWidth; // room for the caret's cell
        horizontalScrollBar()->setRange(0, std::max(0, extent - width));
        horizontalScrollBar()->setPageStep(width);
        horizontalScrollBar()->setSingleStep(qCeil(m_charWidth * 4));
    }
    const int visible = std::max(1, height / m_rowHeight);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, int(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, rowCount() - visible))));
}

SysLineTextView::Segment SysLineTextView::segment(qsizetype row) const
{
    if (!m_wraps) {
        const auto line = std::size_t(row);
        return { m_lineStarts[line], m_lineStarts[line + 1] - 1, row };
    }
    const auto found = std::upper_bound(m_rowStarts.begin(), m_rowStarts.end() - 1, row) - 1;
    const qsizetype line = found - m_rowStarts.begin();
    const qsizetype lineStart = m_lineStarts[std::size_t(line)];
    const qsizetype lineEnd = m_lineStarts[std::size_t(line) + 1] - 1;
    const qsizetype index = row - *found;
    Segment result { lineStart + index * m_columns, std::min(lineEnd, lineStart + (index + 1) * m_columns), line };
    // A character of two code units stays whole, on the row of its first.
    if (result.start > lineStart && result.start < lineEnd && m_text[result.start].isLowSurrogate()) {
        ++result.start;
    }
    if (result.end < lineEnd && m_text[result.end].isLowSurrogate()) {
        ++result.end;
    }
    return result;
}

qsizetype SysLineTextView::lineOf(qsizetype offset) const
{
    const auto found = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end() - 1, offset) - 1;
    return std::clamp<qsizetype>(found - m_lineStarts.begin(), 0, lineCount() - 1);
}

qsizetype SysLineTextView::rowOf(qsizetype offset) const
{
    const qsizetype line = lineOf(offset);
    if (!m_wraps) {
        return line;
    }
    const qsizetype first = m_rowStarts[std::size_t(line)];
    const qsizetype last = m_rowStarts[std::size_t(line) + 1] - 1;
    qsizetype row = std::min(last, first + (offset - m_lineStarts[std::size_t(line)]) / m_columns);
    if (row > first && offset < segment(row).start) {
        --row; // the second half of a pair kept on the row before
    }
    return row;
}

void SysLineTextView::layoutSegment(
    QTextLayout &layout, const Segment &segment, const QList<QTextLayout::FormatRange> &formats) const
{
    qsizetype end = segment.end;
    if (end > segment.start && m_text[end - 1] == u'\r') {
        --end; // a Windows line end shows as the break it is
    }
    layout.setText(m_text.sliced(segment.start, end - segment.start));
    layout.setFont(font());
    layout.setFormats(formats); // before the layout, which shapes the text with them
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void SysLineTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &palette = this->palette();
    painter.setPen(colour(Role::none));
    const qreal left = m_wraps ? 0 : -horizontalScrollBar()->value();
    const qsizetype first = firstVisibleRow();
    const qsizetype last = std::min(rowCount(), first + viewport()->height() / m_rowHeight + 2);

    std::array<QTextCharFormat, 6> formats;
    for (std::size_t role = 1; role < formats.size(); ++role) {
        formats[role].setForeground(colour(Role(role)));
    }
    QTextCharFormat selected;
    selected.setBackground(palette.brush(QPalette::Highlight));
    selected.setForeground(palette.brush(QPalette::HighlightedText));
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();

    for (qsizetype row = first; row < last; ++row) {
        const Segment part = segment(row);
        const qsizetype length = part.end - part.start;
        QList<QTextLayout::FormatRange> colours;
        auto run = std::upper_bound(m_runs.begin(), m_runs.end(), part.start,
            [](qsizetype position, const Run &r) { return position < r.start + r.length; });
        for (; run != m_runs.end() && run->start < part.end; ++run) {
            const qsizetype start = std::max(run->start, part.start);
            const qsizetype end = std::min(run->start + run->length, part.end);
            colours.append({ int(start - part.start), int(end - start), formats[std::size_t(run->role)] });
        }
        QTextLayout layout;
        layoutSegment(layout, part, colours);
        QList<QTextLayout::FormatRange> selection;
        if (from < part.end && to > part.start) {
            const qsizetype start = std::max(from, part.start);
            const qsizetype end = std::min(to, part.end);
            selection.append({ int(start - part.start), int(end - start), selected });
        }
        const QPointF origin(left, qreal((row - first) * m_rowHeight));
        layout.draw(&painter, origin, selection);
        const qsizetype lineEnd = m_lineStarts[std::size_t(part.line) + 1] - 1;
        if (part.end == lineEnd && from <= lineEnd && to > lineEnd && layout.lineCount() > 0) {
            // The selected line break, as a space's width after the line.
            const qreal x = left + layout.lineAt(0).cursorToX(int(length));
            painter.fillRect(QRectF(x, origin.y(), m_charWidth, m_rowHeight), palette.brush(QPalette::Highlight));
        }
    }
}

qsizetype SysLineTextView::offsetAt(QPoint point) const
{
    if (m_text.isEmpty()) {
        return 0;
    }
    qsizetype row = firstVisibleRow() + (point.y() < 0 ? -1 : point.y() / m_rowHeight);
    row = std::clamp<qsizetype>(row, 0, rowCount() - 1);
    const Segment part = segment(row);
    QTextLayout layout;
    layoutSegment(layout, part);
    if (layout.lineCount() == 0) {
        return part.start;
    }
    const qreal x = point.x() + (m_wraps ? 0 : horizontalScrollBar()->value());
    return std::min(part.end, part.start + layout.lineAt(0).xToCursor(x));
}

QRect SysLineTextView::rowRect(qsizetype offset) const
{
    const qsizetype row = rowOf(std::clamp<qsizetype>(offset, 0, m_text.size()));
    return QRect(0, int((row - firstVisibleRow()) * m_rowHeight), viewport()->width(), m_rowHeight);
}

void SysLineTextView::ensureVisible(qsizetype offset)
{
    const qsizetype row = rowOf(offset);
    QScrollBar *vertical = verticalScrollBar();
    const int visible = std::max(1, viewport()->height() / m_rowHeight);
    if (row < vertical->value()) {
        vertical->setValue(int(row));
    } else if (row >= vertical->value() + visible) {
        vertical->setValue(int(row - visible + 1));
    }
    if (!m_wraps) {
        const Segment part = segment(row);
        QTextLayout layout;
        layoutSegment(layout, part);
        if (layout.lineCount() > 0) {
            QScrollBar *horizontal = horizontalScrollBar();
            const int x = qRound(layout.lineAt(0).cursorToX(int(std::min(offset, part.end) - part.start)));
            const int width = viewport()->width();
            if (x < horizontal->value()) {
                horizontal->setValue(std::max(0, x - width / 4));
            } else if (x + m_charWidth > horizontal->value() + width) {
                horizontal->setValue(x - width * 3 / 4);
            }
        }
    }
}

void SysLineTextView::selectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
        event.setCursorPosition(int(m_position));
        QAccessible::updateAccessibility(&event);
    }
}

void SysLineTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Keep the first row's text in view across a change of width.
    const qsizetype anchor = m_text.isEmpty() ? 0 : segment(firstVisibleRow()).start;
    layoutRows();
    if (m_wraps && !m_text.isEmpty()) {
        verticalScrollBar()->setValue(int(rowOf(anchor)));
    }
}

void SysLineTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        viewport()->update();
    }
}

void SysLineTextView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
        vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    case Qt::Key_Left:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void SysLineTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype offset = offsetAt(event->position().toPoint());
    if (!event->modifiers().testFlag(Qt::ShiftModifier)) {
        m_anchor = offset;
    }
    m_position = offset;
    m_selecting = true;
    selectionChanged();
}

void SysLineTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls a row at a time, as far as the drag goes.
    if (point.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    m_position = offsetAt(point);
    if (!m_wraps) {
        ensureVisible(m_position);
    }
    selectionChanged();
}

void SysLineTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection() && selectionEnd() > selectionStart()) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
    }
}

void SysLineTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_text.isEmpty()) {
        return;
    }
    const qsizetype offset = offsetAt(event->position().toPoint());
    qsizetype start = offset;
    qsizetype end = offset;
    while (start > 0 && isWordCharacter(m_text[start - 1])) {
        --start;
    }
    while (end < m_text.size() && isWordCharacter(m_text[end])) {
        ++end;
    }
    if (end == start && end < m_text.size() && m_text[end] != u'\n') {
        ++end; // a lone mark selects itself
    }
    m_anchor = start;
    m_position = end;
    m_selecting = false;
    selectionChanged();
}

void SysLineTextView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(tr("Copy"), this, &SysLineTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionEnd() > selectionStart());
    QAction *all = menu->addAction(tr("Select All"), this, &SysLineTextView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_text.isEmpty());
    menu->popup(event->globalPos());
}

void SysLineTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void SysLineTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}
