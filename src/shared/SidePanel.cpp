#include "shared/SidePanel.h"
#include "shared/Separator.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace vantrelisk
{

SidePanel::SidePanel(QWidget *content, QWidget *panel, int panelWidth, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_panel(panel)
    , m_tray(new QWidget(this))
    , m_panelWidth(panelWidth)
    , m_slide(new QVariantAnimation(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_content->setParent(this);
    row->addWidget(m_content, 1);

    m_tray->setObjectName(QStringLiteral("sidePanelTray"));
    auto *trayRow = new QHBoxLayout(m_tray);
    trayRow->setContentsMargins(0, 0, 0, 0);
    trayRow->setSpacing(0);
    auto *divider = separatorLine(Qt::Vertical, m_tray);
    trayRow->addWidget(divider);
    m_panel->setParent(m_tray);
    m_panel->setFixedWidth(panelWidth);
    m_panel->setBackgroundRole(QPalette::Window);
    m_panel->setAutoFillBackground(true);
    // The panel keeps its width while the tray narrows, so it slides out past the edge rather than squeezing.
    trayRow->addWidget(m_panel, 0, Qt::AlignLeft);
    row->addWidget(m_tray);

    // Close to a spring of 0.2 s response that barely overshoots.
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(
        m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { showWidth(value.toInt()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_tray->setVisible(m_presented);
        if (!m_presented) {
            emit settled();
            return;
        }
        // Settled once the panel has been drawn at rest, so what waits for that comes after the user saw it.
        m_awaitingSight = true;
        m_tray->update();
    });
    m_tray->installEventFilter(this);
    showWidth(m_panelWidth + trayRow->itemAt(0)->sizeHint().width()); // the line's own hint has no width
}

void SidePanel::showWidth(int width)
{
    m_tray->setFixedWidth(std::max(width, 0));
}

bool SidePanel::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running || m_awaitingSight;
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tray && event->type() == QEvent::Paint && m_awaitingSight) {
        // Not from inside the paint: what waits may be slow.
        QTimer::singleShot(0, this, [this] {
            if (m_awaitingSight) {
                m_awaitingSight = false;
                emit settled();
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

void SidePanel::setPresented(bool presented, bool animated)
{
    // A slide already on its way there goes on: starting it again would put its end off.
    if (presented == m_presented && (animated || !isSliding())) {
        return;
    }
    m_presented = presented;
    const bool wasSliding = isSliding();
    m_slide->stop();
    m_awaitingSight = false;
    const int full = m_panelWidth + m_tray->layout()->itemAt(0)->sizeHint().width();
    const int target = presented ? full : 0;
    if (!animated || !isVisible()) {
        showWidth(target);
        m_tray->setVisible(presented);
        if (wasSliding) {
            emit settled();
        }
        return;
    }
    m_tray->setVisible(true);
    m_slide->setStartValue(m_tray->width());
    m_slide->setEndValue(target);
    m_slide->start();
}

}
