/*
 * Holds a place for a widget that a callback makes later. Until then the estimate callback answers
 * for its height; afterwards size questions go to the widget. Show, move and resize events lead to
 * buildIfNear, which builds once the slot is visible and the near callback agrees.
 */
#include "features/home/overview/HomeLazySlot.h"

#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

HomeLazySlot::HomeLazySlot(Make make, Estimate estimate, Near near, QWidget *parent)
    : QWidget(parent)
    , m_make(std::move(make))
    , m_estimate(std::move(estimate))
    , m_near(std::move(near))
{
    setObjectName(u"homeLazySlot"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget *HomeLazySlot::build()
{
    if (m_content) {
        return m_content;
    }
    m_content = m_make(this);
    // The factory runs once, so dropping it frees what it captured. It must return a widget, which
    // is used at once.
    m_make = nullptr;
    setSizePolicy(m_content->sizePolicy());
    m_content->setGeometry(rect());
    // Qt does not show a child added to an already visible parent by itself.
    if (isVisible()) {
        m_content->show();
    }
    // If the estimate gave 120 and the widget needs 150, the layout must measure again.
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
    return m_content;
}

void HomeLazySlot::buildIfNear()
{
    if (!m_content && isVisible() && m_near(*this)) {
        build();
    }
}

int HomeLazySlot::heightForWidth(int width) const
{
    if (!m_content) {
        return m_estimate(const_cast<HomeLazySlot &>(*this), width);
    }
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
    return height > 0 ? height : m_content->sizeHint().height();
}

QSize HomeLazySlot::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize(200, m_estimate(const_cast<HomeLazySlot &>(*this), 200));
}

QSize HomeLazySlot::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize(0, 0);
}

void HomeLazySlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content) {
        m_content->setGeometry(rect());
    } else {
        buildIfNear();
    }
}

void HomeLazySlot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    buildIfNear(); // its geometry came while it was still hidden
}

void HomeLazySlot::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    buildIfNear();
}

}
