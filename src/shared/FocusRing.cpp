/*
 * Watches a control's events and keeps a transparent sibling widget over it that paints the focus
 * ring. The event filter records whether the keyboard or the mouse was used last, then follow()
 * decides from that and the control's state whether the overlay is hidden or is created, placed
 * and raised. The overlay asks for the outline at each paint, so it needs only a repaint when the
 * shape changes.
 */
#include "shared/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double ringWidth = 3;
constexpr int overlayMargin = 4; // the ring and its antialiased edge

class FocusRingOverlay final : public QWidget
{
public:
    FocusRingOverlay(QWidget *control, const std::function<FocusShape()> &shape)
        : QWidget(control->parentWidget())
        , m_control(control)
        , m_shape(shape)
    {
        setObjectName(u"focusRing"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const FocusShape shape = m_shape();
        // From the control's coordinates to the overlay's, normally a shift of 4 in both
        // directions because of overlayMargin.
        const QRectF outline = shape.rect.translated(m_control->pos() - pos());
        const double grow = ringWidth / 2; // the ring lies just outside the control's edge
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(Theme::color(Theme::accent, m_control->palette()), 0.6), ringWidth));
        painter.setBrush(Qt::NoBrush);
        // A 3 wide pen drawn 1.5 outside the edge covers 0 to 3 pixels beyond it. The radius grows
        // by the same 1.5, so the corners stay concentric with the control's.
        const double radius = shape.cornerRadius + grow;
        painter.drawRoundedRect(outline.adjusted(-grow, -grow, grow, grow), radius, radius);
    }

private:
    QWidget *m_control;
    std::function<FocusShape()> m_shape;
};

}

bool isPlainKey(const QKeyEvent &event)
{
    // The keypad flag is masked out first: a keypad arrow passes, Shift with an arrow does not.
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

FocusRing::FocusRing(QWidget *control, std::function<FocusShape()> shape)
    : QObject(control)
    , m_control(control)
    , m_shape(std::move(shape))
{
    control->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    delete m_overlay; // it lives in the control's parent, which may outlive the control
}

void FocusRing::shapeChanged()
{
    follow();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_control) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::MouseFocusReason:
            m_fromKeyboard = false;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break; // focus coming back keeps the ring it had
        default:
            m_fromKeyboard = true;
            break;
        }
        follow();
        break;
    case QEvent::KeyPress:
        m_fromKeyboard = true;
        follow();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_fromKeyboard = false;
        follow();
        break;
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        follow();
        break;
    default:
        break;
    }
    // The filter only observes; returning true would keep the event from the control.
    return false;
}

void FocusRing::follow()
{
    QWidget *parent = m_control->parentWidget();
    const bool shown
        = m_fromKeyboard && parent && !m_control->isWindow() && m_control->hasFocus() && m_control->isVisible();
    if (!shown) {
        if (m_overlay) {
            m_overlay->hide();
        }
        return;
    }
    // After the control has moved to another parent, the old overlay lies in the wrong one.
    // Deleting it clears the QPointer, so the next check makes a new one, as it also does if the
    // former parent was destroyed along with the overlay.
    if (m_overlay && m_overlay->parentWidget() != parent) {
        delete m_overlay;
    }
    if (!m_overlay) {
        m_overlay = new FocusRingOverlay(m_control, m_shape);
    }
    m_overlay->setGeometry(
        m_control->geometry().adjusted(-overlayMargin, -overlayMargin, overlayMargin, overlayMargin));
    // Puts the ring above siblings raised since the last call. The resulting stacking event goes
    // to the overlay, not the control, so it does not lead back here.
    m_overlay->raise();
    m_overlay->show();
    // If only the shape changed, the geometry stays equal and nothing above would cause a repaint.
    m_overlay->update();
}

}
