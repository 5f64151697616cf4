#pragma once

#include <QPushButton>

#include "pellanor/color/RGB.h"

namespace vantrelisk
{

// A small button that shows a colour and lets the user pick another (without alpha).
class HomeColorWell final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeColorWell)

public:
    explicit HomeColorWell(pellanor::RGB color, QWidget *parent = nullptr);
    pellanor::RGB color() const { return m_color; }
    void setColor(const pellanor::RGB &color); // no signal

signals:
    void colorEdited(); // every colour the dialog moves to

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pick();

    pellanor::RGB m_color;
};

}
