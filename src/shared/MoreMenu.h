#pragma once

#include <QToolButton>

class QMenu;

namespace vantrelisk
{

// The compact ellipsis button of headers that opens the caller's menu of further actions.
class MoreMenu final : public QToolButton
{
    Q_OBJECT

public:
    explicit MoreMenu(const QString &help, QWidget *parent = nullptr);

    QMenu *content() const { return m_content; } // the caller adds its actions, separators and sub-menus here

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMenu *m_content;
};

}
