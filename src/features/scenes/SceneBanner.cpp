/*
 * A capsule laid over the bottom of its parent, driven by one number, m_progress, between 0 and 1.
 * setText stores the text and starts the animation; each step of it writes the progress, which
 * place() turns into a position and paintEvent into an opacity. The text drawn is held apart from
 * the text set, so the capsule keeps its words and its width while it leaves. Resizes of the
 * parent arrive through an event filter and only place it again.
 */
#include "features/scenes/SceneBanner.h"

#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include "features/scenes/ScenesModel.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Room around the capsule for its shadow, which falls two points down.
constexpr int shadowSide = 6;
constexpr int shadowAbove = 4;
constexpr int shadowBelow = 8;

}

SceneBanner::SceneBanner(QWidget *parent)
    : QWidget(parent)
    , m_motion(new QVariantAnimation(this))
{
    setObjectName(u"sceneBanner"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(textFont(TextStyle::callout, QFont::Medium));
    if (parent) {
        parent->installEventFilter(this);
    }
    m_motion->setDuration(motionMs);
    m_motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        place();
        update();
    });
    // The motion in ends here as well, so only an arrival at 0 hides the widget.
    connect(m_motion, &QVariantAnimation::finished, this, [this] {
        if (m_progress <= 0) {
            hide();
        }
    });
    hide();
}

SceneBanner *SceneBanner::following(ScenesModel &model, QWidget &parent)
{
    auto *banner = new SceneBanner(&parent);
    connect(&model, &ScenesModel::bannerChanged, banner, [banner, &model] { banner->setText(model.banner(), model.bannerIsFailure()); });
    return banner;
}

bool SceneBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SceneBanner::setText(const QString &text, bool failure)
{
    m_text = text;
    m_failure = failure;
    setAccessibleName(text);
    // An empty text leaves m_drawn alone: sizeHint and paintEvent still need the old words during
    // the way out.
    if (!text.isEmpty()) {
        m_drawn = text;
        m_drawnFailure = failure;
        show();
    }
    // moveTo may return without starting anything, so the new text's width and look are applied by
    // the two calls after it.
    moveTo(text.isEmpty() ? 0 : 1);
    place();
    update();
}

void SceneBanner::moveTo(double target)
{
    // Already on the way there: a restart would give the remaining distance the whole duration
    // again.
    if (m_motion->state() == QAbstractAnimation::Running && m_motion->endValue().toDouble() == target) {
        return;
    }
    m_motion->stop();
    // Without a motion there is no finished signal, so the hiding it would do happens here.
    if (m_progress == target) {
        if (target <= 0) {
            hide();
        }
        return;
    }
    // Starts from where the banner is, so a turn at 0.4 runs back from 0.4 without a jump.
    m_motion->setStartValue(m_progress);
    m_motion->setEndValue(target);
    m_motion->start();
}

bool SceneBanner::isMoving() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void SceneBanner::finishMotion()
{
    if (isMoving()) {
        m_motion->setCurrentTime(m_motion->duration()); // ends it, as if its time had run out
    }
}

QSize SceneBanner::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { 14 + 16 + 6 + metrics.horizontalAdvance(m_drawn) + 14 + 2 * shadowSide,
        std::max(16, metrics.height()) + 16 + shadowAbove + shadowBelow };
}

void SceneBanner::place()
{
    if (!parentWidget()) {
        return;
    }
    const QSize size = sizeHint();
    const QRect area = parentWidget()->rect();
    // In a parent 600 high, a banner 48 high rests at 600 - 18 - 40 = 542, which puts the
    // capsule's bottom at 582. Halfway in, the top is at 542 + 29 = 571.
    const int rest = area.height() - 18 - (size.height() - shadowBelow);
    // Out of sight the widget's top lies on the parent's bottom edge.
    const int top = rest + int(std::lround((1 - m_progress) * (area.height() - rest)));
    setGeometry(area.center().x() - size.width() / 2, top, size.width(), size.height());
    raise();
}

QRect SceneBanner::capsule() const
{
    return rect().adjusted(shadowSide, shadowAbove, -shadowSide, -shadowBelow);
}

void SceneBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_progress);
    const QRectF pill = QRectF(capsule());
    // The rings overlap, so the shadow is darkest next to the capsule. The widest reaches 3 to the
    // sides, 1 above and 5 below, which stays inside the margins.
    for (int i = 3; i >= 1; --i) { // a soft shadow two points down
        painter.fillPath(
            capsulePath(pill.adjusted(-i, -i + 2, i, i + 2)), withAlpha(Theme::color(Theme::shadow, palette()), 0.05));
    }
    painter.fillPath(capsulePath(pill), palette().color(QPalette::Window));
    painter.setPen(Theme::color(Theme::separator, palette()));
    painter.drawPath(capsulePath(pill.adjusted(0.5, 0.5, -0.5, -0.5)));
    const QRectF symbol(pill.left() + 14, pill.center().y() - 8, 16, 16);
    if (m_drawnFailure) {
        paintSymbol(painter, u"exclamationmark.triangle.fill", symbol, Theme::color(Theme::red, palette()));
    } else {
        paintSymbol(painter, u"checkmark.circle.fill", symbol, Theme::color(Theme::green, palette()));
    }
    painter.setPen(Theme::color(Theme::label, palette()));
    painter.drawText(
        QRectF(symbol.right() + 6, pill.top(), pill.width(), pill.height()), Qt::AlignLeft | Qt::AlignVCenter, m_drawn);
}

}
