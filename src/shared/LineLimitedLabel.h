#pragma once

#include <limits>

#include <QString>
#include <QStringList>
#include <QWidget>

class QFont;

namespace vantrelisk
{

// The lines a text wraps to at a width, at most `maxLines` of them; when the text does not fit, the last line
// ends in an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

// Wrapped plain text that stops after a number of lines, the last one cut with an ellipsis. Its height follows its
// width, so a layout gives it exactly the lines it draws.
class LineLimitedLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maxLines = std::numeric_limits<int>::max(), QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    int maxLines() const { return m_maxLines; }
    QStringList lines() const; // as drawn at the present width

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
    QString m_text;
};

}
