#pragma once

#include <QString>
#include <QWidget>

namespace vantrelisk
{

// One line of plain text, cut with an ellipsis when it does not fit, instead of asking for more width.
class ElidedLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment); // left and vertically centred unless set
    Qt::Alignment alignment() const { return m_alignment; }
    void setElideMode(Qt::TextElideMode mode); // cut at the end unless set
    QString shownText() const; // the text as drawn at the label's width
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

}
