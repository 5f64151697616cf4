#include "features/system/SysCodeViewLines.h"

#include <array>
#include <climits>
#include <cstring>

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

#include "shared/StandardKeys.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using SysJSONHighlighter::Role;
using SysJSONHighlighter::Run;

namespace
{

// The text's length in UTF-16 code units, the colouring limit's measure, counted from its UTF-8 bytes up to `cap`:
// one unit a character, two for one beyond the Basic Multilingual Plane.
qsizetype utf16Length(const QByteArray &utf8, qsizetype cap)
{
    if (utf8.size() < cap) {
        return utf8.size(); // never more units than bytes
    }
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
        if (units >= cap) {
            break;
        }
    }
    return units;
}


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
        *startOffset = any ? int(m_view->utf16Offset(m_view->selectionStart())) : 0;
        *endOffset = any ? int(m_view->utf16Offset(m_view->selectionEnd())) : 0;
    }
    int selectionCount() const override { return m_view->selectionEnd() > m_view->selectionStart() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { m_view->select(m_view->selectionEnd(), m_view->selectionEnd()); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        m_view->select(m_view->byteOffset(startOffset), m_view->byteOffset(endOffset));
    }
    int cursorPosition() const override { return int(m_view->utf16Offset(m_view->selectionEnd())); }
    void setCursorPosition(int position) override
    {
        const qsizetype offset = m_view->byteOffset(position);
        m_view->select(offset, offset);
    }
    QString text(int startOffset, int endOffset) const override
    {
        return m_view->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_view->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect row = m_view->rowRect(m_view->byteOffset(offset));
        return QRect(m_view->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(m_view->utf16Offset(m_view->offsetAt(m_view->viewport()->mapFromGlobal(point))));
    }
    void scrollToSubstring(int startIndex, int endIndex) override { setSelection(0, startIndex, endIndex); }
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

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Letters and digits of any script count: every byte of a character beyond ASCII does.
bool isWordByte(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

char foldedASCII(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? char(byte | 0x20) : byte;
}

// Where `needle` (already folded) stands in `text`, ASCII letters in either case: the first at or after `from`, or
// backwards the last starting at or before it; -1 when none.
qsizetype foldedIndex(const QByteArray &text, const QByteArray &needle, qsizetype from, bool backwards)
{
    const qsizetype last = text.size() - needle.size();
    const auto matchesAt = [&](qsizetype at) {
        for (qsizetype i = 0; i < needle.size(); ++i) {
            if (foldedASCII(text[at + i]) != needle[i]) {
                return false;
            }
        }
        return true;
    };
    if (backwards) {
        for (qsizetype at = std::min(from, last); at >= 0; --at) {
            if (matchesAt(at)) {
                return at;
            }
        }
        return -1;
    }
    const char first = needle[0];
    const char other = first >= 'a' && first <= 'z' ? char(first & ~0x20) : first;
    const char *data = text.constData();
    for (qsizetype at = std::max<qsizetype>(0, from); at <= last; ++at) {
        // Skips to the next byte that can start a match.
        const void *a = std::memchr(data + at, first, std::size_t(last - at + 1));
        const void *b = other == first ? nullptr : std::memchr(data + at, other, std::size_t(last - at + 1));
        if (!a && !b) {
            return -1;
        }
        const char *next = !a ? static_cast<const char *>(b)
            : !b              ? static_cast<const char *>(a)
                              : std::min(static_cast<const char *>(a), static_cast<const char *>(b));
        at = next - data;
        if (matchesAt(at)) {
            return at;
        }
    }
    return -1;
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

void SysLineTextView::setText(const QString &text)
{
    setUtf8(text.toUtf8());
}

void SysLineTextView::setUtf8(QByteArray text)
{
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    if (!m_text.isValidUtf8()) {
        m_text = QString::fromUtf8(m_text).toUtf8(); // replacement characters, so every offset maps both ways
    }
    m_lineStarts.clear();
    m_lineStarts.reserve(std::size_t(m_text.size() / 24)); // a pretty JSON line's length, about
    m_lineStarts.push_back(0);
    m_longestLine = 0;
    const char *data = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype start = 0;
    while (const void *found = std::memchr(data + start, '\n', std::size_t(size - start))) {
        const qsizetype newline = static_cast<const char *>(found) - data;
        m_longestLine = std::max(m_longestLine, newline - start);
        start = newline + 1;
        m_lineStarts.push_back(start);
    }
    m_longestLine = std::max(m_longestLine, size - start);
    m_lineStarts.push_back(size + 1);

    // Colours come from the code view's pass over the text, their places moved from UTF-16 units to bytes.
    m_runs.clear();
    if (utf16Length(m_text, SysJSONHighlighter::maximumLength) < SysJSONHighlighter::maximumLength) {
        const QString wide = QString::fromUtf8(m_text);
        m_runs = SysJSONHighlighter::runs(wide);
        qsizetype unit = 0;
        qsizetype byte = 0;
        const auto toByte = [&](qsizetype target) {
            for (; unit < target && unit < wide.size(); ++unit) {
                const char32_t c = wide[unit].unicode();
                if (wide[unit].isHighSurrogate() && unit + 1 < wide.size()) {
                    byte += 4;
                    ++unit;
                } else {
                    byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
                }
            }
            return byte;
        };
        for (Run &run : m_runs) {
            const qsizetype end = run.start + run.length;
            run.start = toByte(run.start);
            run.length = toByte(end) - run.start;
        }
    }
    m_anchor = m_position = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    layoutRows();
    viewport()->update();
}

QString SysLineTextView::text() const
{
    return QString::fromUtf8(m_text);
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
    return QString::fromUtf8(m_text.constData() + selectionStart(), selectionEnd() - selectionStart());
}

qsizetype SysLineTextView::utf16Offset(qsizetype offset) const
{
    return unitsBetween(0, std::clamp<qsizetype>(offset, 0, m_text.size()));
}

qsizetype SysLineTextView::byteOffset(qsizetype utf16) const
{
    return qsizetype(QStringView(text()).left(std::max<qsizetype>(0, utf16)).toUtf8().size());
}

int SysLineTextView::unitsBetween(qsizetype from, qsizetype to) const
{
    return int(QString::fromUtf8(m_text.constData() + from, to - from).size());
}

qsizetype SysLineTextView::boundaryAfter(qsizetype offset, qsizetype limit) const
{
    while (offset < limit && isContinuation(m_text.at(offset))) {
        ++offset;
    }
    return offset;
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
    QByteArray folded = needle.toUtf8();
    if (folded.isEmpty()) {
        return false;
    }
    for (char &byte : folded) {
        byte = foldedASCII(byte);
    }
    const qsizetype from = fromSelectionStart || backwards ? selectionStart() : selectionEnd();
    qsizetype match = backwards ? (from > 0 ? foldedIndex(m_text, folded, from - 1, true) : -1)
                                : foldedIndex(m_text, folded, from, false);
    if (match < 0) { // wraps around
        match = backwards ? foldedIndex(m_text, folded, m_text.size(), true) : foldedIndex(m_text, folded, 0, false);
    }
    if (match < 0) {
        return false;
    }
    select(match, match + folded.size());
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
    // A character's bytes stay whole, on the row of its first byte.
    const qsizetype start = boundaryAfter(lineStart + index * m_columns, lineEnd);
    const qsizetype end = boundaryAfter(std::min(lineEnd, lineStart + (index + 1) * m_columns), lineEnd);
    return { start, std::max(start, end), line };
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

qsizetype SysLineTextView::layoutSegment(
    QTextLayout &layout, const Segment &segment, const QList<QTextLayout::FormatRange> &formats) const
{
    qsizetype end = segment.end;
    if (end > segment.start && m_text.at(end - 1) == '\r') {
        --end; // a Windows line end shows as the break it is
    }
    layout.setText(QString::fromUtf8(m_text.constData() + segment.start, end - segment.start));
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
    return end;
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
    // Selected text stands on the selection fill, in white, as a chosen row does.
    const QPalette chosen = chosenRowPalette(palette);
    QTextCharFormat selected;
    selected.setBackground(chosen.brush(QPalette::Highlight));
    selected.setForeground(chosen.brush(QPalette::HighlightedText));
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();

    for (qsizetype row = first; row < last; ++row) {
        const Segment part = segment(row);
        const auto unit = [&](qsizetype offset) { return unitsBetween(part.start, offset); };
        QList<QTextLayout::FormatRange> colours;
        auto run = std::upper_bound(m_runs.begin(), m_runs.end(), part.start,
            [](qsizetype position, const Run &r) { return position < r.start + r.length; });
        for (; run != m_runs.end() && run->start < part.end; ++run) {
            const int start = unit(std::max(run->start, part.start));
            const int end = unit(std::min(run->start + run->length, part.end));
            colours.append({ start, end - start, formats[std::size_t(run->role)] });
        }
        QTextLayout layout;
        const qsizetype shownEnd = layoutSegment(layout, part, colours);
        QList<QTextLayout::FormatRange> selection;
        if (from < part.end && to > part.start) {
            const int start = unit(std::max(from, part.start));
            const int end = unit(std::min(to, part.end));
            selection.append({ start, end - start, selected });
        }
        const QPointF origin(left, qreal((row - first) * m_rowHeight));
        layout.draw(&painter, origin, selection);
        const qsizetype lineEnd = m_lineStarts[std::size_t(part.line) + 1] - 1;
        if (part.end == lineEnd && from <= lineEnd && to > lineEnd && layout.lineCount() > 0) {
            // The selected line break, as a space's width after the line.
            const qreal x = left + layout.lineAt(0).cursorToX(unit(shownEnd));
            painter.fillRect(QRectF(x, origin.y(), m_charWidth, m_rowHeight), chosen.brush(QPalette::Highlight));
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
    const qsizetype shownEnd = layoutSegment(layout, part);
    if (layout.lineCount() == 0) {
        return part.start;
    }
    const qreal x = point.x() + (m_wraps ? 0 : horizontalScrollBar()->value());
    const int unit = layout.lineAt(0).xToCursor(x);
    const qsizetype bytes = QStringView(layout.text()).left(unit).toUtf8().size();
    return std::min(shownEnd, boundaryAfter(part.start + bytes, shownEnd));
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
            const int x = qRound(layout.lineAt(0).cursorToX(unitsBetween(part.start, std::min(offset, part.end))));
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
    if (isStandardKey(event, QKeySequence::Copy)) {
        copy();
        return;
    }
    if (isStandardKey(event, QKeySequence::SelectAll)) {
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
    while (start > 0 && isWordByte(m_text.at(start - 1))) {
        --start;
    }
    while (end < m_text.size() && isWordByte(m_text.at(end))) {
        ++end;
    }
    if (end == start && end < m_text.size() && m_text.at(end) != '\n') {
        end = boundaryAfter(end + 1, m_text.size()); // a lone mark selects itself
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
    setStandardShortcut(copyAction, QKeySequence::Copy);
    copyAction->setEnabled(selectionEnd() > selectionStart());
    QAction *all = menu->addAction(tr("Select All"), this, &SysLineTextView::selectAll);
    setStandardShortcut(all, QKeySequence::SelectAll);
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
