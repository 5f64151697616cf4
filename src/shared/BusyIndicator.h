#pragma once

#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace vantrelisk
{

// A small indeterminate spinner. It keeps its place while concealed, so nothing moves when it appears.
class BusyIndicator final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int revealMs = 150;

    explicit BusyIndicator(int diameter = 16, QWidget *parent = nullptr);
    // Concealing is at once; revealing fades the spinner in (ease-in) unless `animated` is false.
    void setRevealed(bool revealed, bool animated = true);
    bool isRevealed() const { return m_revealed; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    bool m_revealed = true;
    double m_opacity = 1.0;
    QVariantAnimation *m_reveal = nullptr;
    int m_step = 0;
    QTimer *m_timer;
};

}
