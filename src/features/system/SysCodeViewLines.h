#pragma once

#include <algorithm>
#include <vector>

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>

#include "features/system/SysJSONHighlighter.h"


namespace vantrelisk
{

// Read-only monospaced text that keeps its UTF-8 bytes and lays out and draws only the rows in view, so an answer of
// several megabytes shows at once and costs little more than its bytes: the line index is built once per text, and
// with wrapping on, lines break every `columns()` bytes of the view's width (never inside a character). Selection
// by mouse, Select All and Copy; the keys scroll. JSON colouring as the code view's, left out for texts of
// `SysJSONHighlighter::maximumLength` UTF-16 code units or more. Offsets below are byte offsets into `utf8()`.
class SysLineTextView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysLineTextView)

public:
    explicit SysLineTextView(bool wraps, QWidget *parent = nullptr);
    ~SysLineTextView() override;

    void setText(const QString &text);
    void setUtf8(QByteArray text); // bytes that are not UTF-8 show as replacement characters
    QString text() const;
    const QByteArray &utf8() const { return m_text; }
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()) - 1; }
    const std::vector<SysJSONHighlighter::Run> &colourRuns() const { return m_runs; }
    QColor colour(SysJSONHighlighter::Role role) const;
    bool wraps() const { return m_wraps; }
    qsizetype columns() const { return m_columns; } // bytes per row while wrapping
    qsizetype rowCount() const;
    qsizetype firstVisibleRow() const;

    // The position end of the selection is the one that moves and is kept in view.
    qsizetype selectionStart() const { return std::min(m_anchor, m_position); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_position); }
    QString selectedText() const;
    void select(qsizetype anchor, qsizetype position);
    void selectAll();
    void copy() const;

    // Case-insensitive for ASCII letters: forwards from the selection's end (or its start when
    // `fromSelectionStart`, so a match can grow where it stands), backwards from its start; wraps around once.
    // Selects and shows the match; false when there is none.
    bool find(const QString &needle, bool backwards, bool fromSelectionStart);

    // The offset under a point of the viewport, and the viewport rectangle of the row holding an offset.
    qsizetype offsetAt(QPoint point) const;
    QRect rowRect(qsizetype offset) const;
    // Offsets in the text's UTF-16 units, as assistive technology counts, and back.
    qsizetype utf16Offset(qsizetype offset) const;
    qsizetype byteOffset(qsizetype utf16) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Segment
    {
        qsizetype start = 0;
        qsizetype end = 0; // exclusive, before the line break
        qsizetype line = 0;
    };

    void applyPalette();
    void measure(); // character width and row height from the font
    void layoutRows(); // rows per line for the current width, scroll bar ranges
    Segment segment(qsizetype row) const;
    qsizetype rowOf(qsizetype offset) const;
    qsizetype lineOf(qsizetype offset) const;
    // The row's text laid out on one line; `shown` is its end without a Windows line end's "\r".
    qsizetype layoutSegment(
        QTextLayout &layout, const Segment &segment, const QList<QTextLayout::FormatRange> &formats = {}) const;
    int unitsBetween(qsizetype from, qsizetype to) const; // UTF-16 units of the bytes between two offsets
    qsizetype boundaryAfter(qsizetype offset, qsizetype limit) const; // not inside a character's bytes
    void ensureVisible(qsizetype offset);
    void selectionChanged();

    QByteArray m_text;
    std::vector<qsizetype> m_lineStarts { 0, 1 }; // each line's first offset, then the text's size + 1
    std::vector<qsizetype> m_rowStarts { 0, 1 }; // while wrapping: each line's first row, then the row count
    std::vector<SysJSONHighlighter::Run> m_runs;
    qsizetype m_longestLine = 0;
    qsizetype m_columns = 1;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
    qreal m_charWidth = 7;
    int m_rowHeight = 14;
    bool m_wraps;
    bool m_selecting = false;
};

}
