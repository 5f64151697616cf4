/*
 * Lays out two panes with a draggable divider between them, side by side or stacked, and keeps the
 * divider's position in the settings. A drag on the handle computes a new size and stores it
 * through the hub, which writes it and then emits the key; the splits following that key, the
 * dragged one included, lay themselves out again. The splits keep no copy of the size: layout,
 * painting and hints read the setting and clamp it each time, so the stored value may lie outside
 * what is shown.
 */
#include "shared/MasterDetailSplit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <QMouseEvent>
#include <QPainter>
#include <QSettings>

#include "shared/ControlAccessibility.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double dragThreshold = 1;

bool movedEnough(const QPointF &from, const QPointF &to)
{
    return std::hypot(to.x() - from.x(), to.y() - from.y()) >= dragThreshold;
}

}

// The invisible strip over a divider that takes the pointer and follows its drags; hidden from assistive
// technology. A drag is measured in global coordinates from the press, since the strip moves with the divider.
class SplitHandle final : public QWidget, public AccessibleControl
{
public:
    SplitHandle(Qt::CursorShape cursor, QWidget *parent)
        : QWidget(parent)
    {
        installControlAccessibility();
        setObjectName(u"divider"_s);
        setCursor(cursor);
    }

    // The owning split sets dragStart and dragged in its constructor, and both are called without
    // a check; doubleClicked may stay empty, as it does in BottomPanelSplit.
    std::function<double()> dragStart; // the size a drag starts from, asked once it has moved far enough
    std::function<void(double start, const QPointF &moved)> dragged;
    std::function<void()> doubleClicked;

    QAccessible::Role accessibleRole() const override { return QAccessible::Separator; }
    QString accessibleDefaultName() const override { return {}; }
    void updateAccessibleState(QAccessible::State &state) const override { state.invisible = true; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressAt = event->globalPosition();
            m_dragging = false;
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton) {
            dragTo(event->globalPosition());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressAt.reset();
            m_dragging = false;
            m_start.reset();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Replaces Qt's default handling, which would run mousePressEvent: the second press
        // records no m_pressAt, so moving while it is held drags nothing.
        if (event->button() == Qt::LeftButton && doubleClicked) {
            doubleClicked();
        }
    }

private:
    void dragTo(const QPointF &global)
    {
        // The threshold guards only the start of a drag: a first move of 0.5 is ignored, but once
        // m_dragging is set, coming back that close to the press still counts.
        if (!m_pressAt || (!m_dragging && !movedEnough(*m_pressAt, global))) {
            return;
        }
        m_dragging = true;
        // The start size is kept until release because the moves are totals from the press: from
        // 280, moves of 30 and then 10 give 310 and then 290. Asking again would add them up.
        if (!m_start) {
            m_start = dragStart();
        }
        dragged(*m_start, global - *m_pressAt);
    }

    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    std::optional<double> m_start;
};

namespace
{

// Lays the split out again whenever any split stores under the same key.
void followShared(
    SplitSettingsHub &hub, QWidget *split, const pellanor::Setting<double> &setting, std::function<void()> relayout)
{
    QObject::connect(&hub, &SplitSettingsHub::stored, split,
        [key = setting.key(), relayout = std::move(relayout)](const QString &stored) {
            if (stored == key) {
                relayout();
            }
        });
}

}

SplitSettingsHub::SplitSettingsHub(QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void SplitSettingsHub::store(const pellanor::Setting<double> &setting, double value)
{
    // Written before the signal, because the splits read the value back from the settings as they
    // lay out.
    setting.write(m_settings, value);
    emit stored(setting.key());
}

double masterDetailWidth(double stored, double minWidth, double maxWidth)
{
    return std::min(std::max(stored, minWidth), maxWidth);
}

double bottomPanelHeight(double stored, double available, double minTop, double minBottom)
{
    // With 600 available, minTop 200 and minBottom 150, a stored 500 shows as 400. With 300
    // available the cap of 100 is raised to 150, so the top pane gives way.
    return std::min(std::max(stored, minBottom), std::max(available - minTop, minBottom));
}

double draggedBottomHeight(double start, double dy, double available, double minTop, double minBottom)
{
    // Moving up has a negative dy and grows the panel: 200 with dy -50 gives 250. The cap comes
    // last and is not raised to minBottom; bottomPanelHeight lifts a value below that when it is
    // shown.
    return std::min(std::max(start - dy, minBottom), available - minTop);
}

MasterDetailSplit::MasterDetailSplit(SplitSettingsHub &settings, const QString &id, QWidget *master, QWidget *detail,
    MasterDetailBounds bounds, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_storedWidth(u"split."_s + id + u".width"_s, bounds.idealWidth)
    , m_bounds(bounds)
    , m_master(master)
    , m_detail(detail)
    , m_handle(new SplitHandle(Qt::SplitHCursor, this))
{
    master->setParent(this);
    detail->setParent(this);
    // Raised after the panes are reparented, since new children stack on top and would cover the
    // strip.
    m_handle->raise();
    m_handle->dragStart = [this] { return listWidth(); };
    m_handle->dragged = [this](double start, const QPointF &moved) {
        store(masterDetailWidth(start + moved.x(), m_bounds.minWidth, m_bounds.maxWidth));
    };
    m_handle->doubleClicked = [this] { store(m_bounds.idealWidth); };
    followShared(m_settings, this, m_storedWidth, [this] { relayout(); });
}

MasterDetailSplit::~MasterDetailSplit() = default;

double MasterDetailSplit::listWidth() const
{
    return masterDetailWidth(m_storedWidth.read(m_settings.settings()), m_bounds.minWidth, m_bounds.maxWidth);
}

QSize MasterDetailSplit::sizeHint() const
{
    const int w = int(std::round(listWidth()));
    const int detail = std::max(m_detail->sizeHint().width(), int(std::ceil(m_bounds.minDetailWidth)));
    const int h = std::max(m_master->sizeHint().height(), m_detail->sizeHint().height());
    return { w + 1 + detail, h };
}

QSize MasterDetailSplit::minimumSizeHint() const
{
    // Uses the current list width, not the lower bound, so the minimum grows as the divider is
    // dragged right; relayout calls updateGeometry for this reason.
    const int w = int(std::round(listWidth()));
    const int h = std::max(m_master->minimumSizeHint().height(), m_detail->minimumSizeHint().height());
    return { w + 1 + int(std::ceil(m_bounds.minDetailWidth)), h };
}

void MasterDetailSplit::resizeEvent(QResizeEvent *)
{
    relayout();
}

void MasterDetailSplit::relayout()
{
    const int w = int(std::round(listWidth()));
    const int h = height();
    m_master->setGeometry(0, 0, w, h);
    // In a split that is too narrow the detail pane keeps its minimum and runs past the right
    // edge: at width 600 with w 280, 319 is raised to 360.
    const int detailWidth = std::max(width() - w - 1, int(std::ceil(m_bounds.minDetailWidth)));
    m_detail->setGeometry(w + 1, 0, detailWidth, h);
    m_handle->setGeometry(w - 3, 0, 8, h);
    updateGeometry();
    update();
}

void MasterDetailSplit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(int(std::round(listWidth())), 0, 1, height()), Theme::color(Theme::separator, palette()));
}

void MasterDetailSplit::store(double width)
{
    m_settings.store(m_storedWidth, width);
}

BottomPanelSplit::BottomPanelSplit(SplitSettingsHub &settings, pellanor::Setting<double> height, double minTop,
    double minBottom, QWidget *top, QWidget *bottom, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_height(std::move(height))
    , m_minTop(minTop)
    , m_minBottom(minBottom)
    , m_top(top)
    , m_bottom(bottom)
    , m_handle(new SplitHandle(Qt::SplitVCursor, this))
{
    top->setParent(this);
    bottom->setParent(this);
    m_handle->raise();
    m_handle->dragStart = [this] { return panelHeight(); };
    m_handle->dragged = [this](double start, const QPointF &moved) {
        // The split's own height needs this-> here, as a bare height would name the constructor's
        // parameter.
        m_settings.store(m_height, draggedBottomHeight(start, moved.y(), this->height(), m_minTop, m_minBottom));
    };
    followShared(m_settings, this, m_height, [this] { relayout(); });
}

BottomPanelSplit::~BottomPanelSplit() = default;

double BottomPanelSplit::panelHeight() const
{
    // Clamped to the present height on each read and not written back by a resize, so a panel
    // squeezed in a short window regains its stored height when the window grows.
    return bottomPanelHeight(m_height.read(m_settings.settings()), height(), m_minTop, m_minBottom);
}

void BottomPanelSplit::resizeEvent(QResizeEvent *)
{
    relayout();
}

void BottomPanelSplit::relayout()
{
    const int h = int(std::round(panelHeight()));
    // At height 600 and h 200 the line is at 399, the top pane fills rows 0 to 398 and the bottom
    // one starts at 400. A panel as tall as the split makes lineY -1, hence the floor of 0 below.
    const int lineY = height() - h - 1;
    m_top->setGeometry(0, 0, width(), std::max(lineY, 0));
    m_bottom->setGeometry(0, height() - h, width(), h);
    m_handle->setGeometry(0, lineY - 4, width(), 9);
    update();
}

void BottomPanelSplit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int h = int(std::round(panelHeight()));
    painter.fillRect(QRect(0, height() - h - 1, width(), 1), Theme::color(Theme::separator, palette()));
}

}
