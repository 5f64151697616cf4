/*
 * A label that wraps its text to a limited number of lines and elides the last. Painting and
 * height both go through wrappedLines(), so the height given for a width has room for the lines
 * drawn at it. Nothing is cached: the text is laid out again on each call, from the current font
 * and width.
 */
#include "shared/LineLimitedLabel.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace vantrelisk
{

QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0) {
        return lines;
    }
    QString flat = text;
    // Swapped one character for one; the layout's positions below index this flattened text.
    flat.replace(u'\n', u' ');
    const QFontMetrics metrics(font);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line holds no text until its width is set, so this precedes any reading of its start
        // or length.
        line.setLineWidth(std::max(width, 1));
        // With maxLines 3, two lines are taken whole and the third is elided; with 1, the first
        // already takes everything.
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest of the text, cut where it no longer fits.
            lines << metrics.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, std::max(width, 1));
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
}

QStringList LineLimitedLabel::lines() const
{
    return wrappedLines(m_text, font(), width(), m_maxLines);
}

int LineLimitedLabel::heightForWidth(int width) const
{
    // Empty text yields no lines but still keeps the height of one.
    const auto count = std::max<qsizetype>(wrappedLines(m_text, font(), width, m_maxLines).size(), 1);
    return int(count) * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const
{
    // Rounded up, so a text that fits on one line is not wrapped for a fraction of a pixel.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
    return { width, heightForWidth(width) };
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return { fontMetrics().averageCharWidth() * 4, fontMetrics().height() };
}

void LineLimitedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics = fontMetrics();
    // drawText() places text by its baseline, so the first line sits one ascent below the top.
    int baseline = metrics.ascent();
    for (const QString &line : lines()) {
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
    }
}

}
