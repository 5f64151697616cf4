#pragma once

#include <functional>

#include <QWidget>

namespace vantrelisk
{

// A place in a grid for a widget that is made only once the place comes near the visible part of its page, so a
// large home's page makes what a screen shows rather than thousands of cards and chips. Until then it is as tall as
// its owner says the widget will be, and draws nothing. It asks again whenever it is moved or resized, and its owner
// asks it on scrolling (`buildIfNear`).
class HomeLazySlot final : public QWidget
{
    Q_OBJECT

public:
    using Make = std::function<QWidget *(QWidget *parent)>;
    using Estimate = std::function<int(HomeLazySlot &slot, int width)>;
    using Near = std::function<bool(const QWidget &slot)>;

    HomeLazySlot(Make make, Estimate estimate, Near near, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Makes the widget when it is not made yet.
    QWidget *build();
    void buildIfNear();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Make m_make;
    Estimate m_estimate;
    Near m_near;
    QWidget *m_content = nullptr;
};

}
