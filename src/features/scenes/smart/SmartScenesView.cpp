/*
 * Shows the bridge's smart scenes as a grid of cards or an empty state, and one of them as a page
 * with its week and its day schedules. Cards and page keep an id and look the record up again when
 * the user acts, while change signals from the bridge's buckets lead to a redraw or a rebuild.
 * Activation goes through SmartSceneOps, navigation through routes pushed on the model. A delete
 * chosen on a card travels as a pending id in the model, which the list turns into a question; the
 * page asks by itself. Card and page share one timeline widget in two sizes.
 */
#include "features/scenes/smart/SmartScenesView.h"

#include <algorithm>
#include <utility>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTime>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneEditorControls.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/SmartScene.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SmartScene;

namespace vantrelisk
{

namespace
{

// Looks the record up at the time of the call instead of keeping it. The result is null when the
// bucket has no such smart scene, for instance after a delete, so callers test it first.
std::shared_ptr<const SmartScene> findSmart(pellanor::BridgeConnection &bridge, const std::string &id)
{
    return bridge.bucket(pellanor::ResourceType::smartScene).decoded<SmartScene>(id);
}

// The window-modal question before a smart scene is deleted, which deletes itself once answered, and its Delete.
std::pair<QMessageBox *, QPushButton *> deleteQuestion(const QString &title, QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setObjectName(u"smartSceneDeleteConfirmation"_s);
    // The title can contain a name typed by a user. As plain text, a name with angle brackets
    // shows as written instead of being taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(u"Delete"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmSmartSceneDelete"_s);
    // Cancel is the only button with a reject role, so Escape or the window's close button counts
    // as Cancel and deletes nothing.
    box->addButton(QMessageBox::Cancel);
    return { box, remove };
}

// The colour comes from the new label's own palette and is baked into the pixmap, so another
// colour takes a new label. The label has no parent yet: the layout it is added to gives it one.
QLabel *symbol(QStringView name, int size, Theme::Role role)
{
    auto *label = new QLabel;
    label->setPixmap(symbolIcon(name, Theme::color(role, label->palette())).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Picks the colours of one timeline segment: translucent grey if the target scene can't be found,
// the placeholder if it has no colours, else its own. The list has at least one entry in each
// case, which paintEvent relies on when it calls front().
std::vector<QColor> segmentColors(pellanor::BridgeConnection &bridge, const pellanor::ResourceRef &target,
    const QPalette &palette)
{
    const auto scene = bridge.scene(target.rid);
    if (!scene) {
        return { withAlpha(Theme::color(Theme::gray, palette), 0.4) };
    }
    const std::vector<pellanor::RGB> art = SceneMetrics::artColors(*scene);
    if (art.empty()) {
        return { Theme::color(Theme::picturePlaceholder, palette) };
    }
    std::vector<QColor> colors;
    // Five colours at most go into the gradient: a scene with eight gives its first five, one with
    // two gives both.
    for (std::size_t i = 0; i < art.size() && i < 5; ++i) {
        colors.push_back(colorFromRGB(art[i]));
    }
    return colors;
}

// A timeslot's row: a faint rounded plate of the foreground colour, without an edge.
class SlotPlate final : public QWidget
{
public:
    SlotPlate() { setObjectName(u"smartSceneSlot"_s); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), 0.04));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The widget is the context of each connection, so the callbacks end with it and may capture it.
// The callback runs once per bucket signal: a change to three watched buckets calls it three
// times, which is why the list view gathers its rebuilds.
void watch(QWidget *widget, pellanor::BridgeConnection &bridge, std::initializer_list<pellanor::ResourceType> types,
    const std::function<void()> &refresh)
{
    for (const pellanor::ResourceType &type : types) {
        QObject::connect(&bridge.bucket(type), &pellanor::ResourceBucket::rawChanged, widget, refresh);
    }
}

}

// The measures in which the two sizes differ, in pixels where they are lengths. metrics() fills
// both instances by position, so a field moved or added here has to be moved or added there too.
struct SmartSceneTimeline::Metrics
{
    int rowGap;
    bool axis;
    int labelWidth;
    int barHeight;
    double backgroundRadius;
    double segmentRadius;
    // Whether segments wide enough for it carry their scene's name.
    bool names;
};

const SmartSceneTimeline::Metrics &SmartSceneTimeline::metrics() const
{
    static const Metrics full { 6, true, 30, 26, 6, 5, true };
    static const Metrics compact { 3, false, 10, 8, 2, 2, false };
    return m_compact ? compact : full;
}

SmartSceneTimeline::SmartSceneTimeline(pellanor::BridgeConnection &bridge, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_bridge(bridge)
    , m_compact(compact)
{
    setObjectName(u"smartSceneTimeline"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One tick a minute moves the line that marks the current time. The timer isn't started here
    // but in showEvent.
    m_minute.setInterval(60'000);
    connect(&m_minute, &QTimer::timeout, this, [this] { update(); });
    // Names and colours of the segments are read from the scenes while painting, and the sunset
    // minute from the bridge, so a repaint is enough to pick up a change; nothing is cached here.
    watch(this, bridge, { pellanor::ResourceType::scene, pellanor::ResourceType::geolocation }, [this] { update(); });
    setFixedHeight(sizeHint().height());
}

// Keeps the week as given and leaves the split into segments to paintEvent and helpAt, because
// that depends on the sunset minute of the moment. The active day and slot affect the outline
// alone.
void SmartSceneTimeline::set(std::vector<SmartScene::DayTimeslots> week, std::optional<std::string> activeDay,
    std::optional<int> activeSlot)
{
    m_week = std::move(week);
    m_activeDay = std::move(activeDay);
    m_activeSlot = activeSlot;
    update();
}

// Adds up the hour axis, seven bars and the six gaps between them. Full size gives 12 + 6 + 7 * 26
// + 6 * 6 = 236, compact 7 * 8 + 6 * 3 = 74. It has to agree with barRect, as the constructor
// fixes the height to this value.
QSize SmartSceneTimeline::sizeHint() const
{
    const Metrics &m = metrics();
    const int axis = m.axis ? 12 + m.rowGap : 0;
    return { 320, axis + 7 * m.barHeight + 6 * m.rowGap };
}

QSize SmartSceneTimeline::minimumSizeHint() const
{
    return { 120, sizeHint().height() };
}

// Maps minutes of a day, 0 to 1440, onto a bar that starts at x = 0; callers move the result to
// their row. One pixel is taken off to part neighbours, and at least one is left so a very short
// slot still shows. On a bar 720 wide, 420 to 540 starts at 210 and is 59 wide.
QRectF SmartSceneTimeline::segmentRect(double width, double height, int start, int end)
{
    const double w = width * double(end - start) / 1440.0;
    return { width * double(start) / 1440.0, 0, std::max(w - 1, 1.0), height };
}

// Places the bar of a row, to the right of the day labels. In full size row 2 starts at 12 + 6 + 2
// * (26 + 6) = 82 and x = 38; in compact size at 2 * (8 + 3) = 22 and x = 18. Painting and
// tooltips both use it, so they agree on where a day is.
QRectF SmartSceneTimeline::barRect(int row) const
{
    const Metrics &m = metrics();
    const double top = (m.axis ? 12 + m.rowGap : 0) + row * (m.barHeight + m.rowGap);
    const double left = m.labelWidth + 8;
    return { left, top, std::max(width() - left, 1.0), double(m.barHeight) };
}

void SmartSceneTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Metrics &m = metrics();
    const QPalette &pal = palette();
    const QColor primary = Theme::color(Theme::label, pal);
    // Sunset and today are read once per paint, so all seven rows are drawn for the same moment.
    const int sunset = SmartSceneWeek::sunsetMinutes(m_bridge);
    const std::string today = SmartSceneWeek::today();

    if (m.axis) {
        QFont font = textFont(TextStyle::caption);
        font.setPixelSize(std::max(font.pixelSize() - 1, 9));
        painter.setFont(font);
        painter.setPen(Theme::color(Theme::tertiaryLabel, pal));
        const QRectF bar = barRect(0);
        for (int hour = 0; hour < 24; hour += 3) {
            // Each label's box is centred 8 pixels to the right of its hour, so that "00" isn't
            // centred on the bar's left edge, half over the day labels.
            const double x = bar.left() + bar.width() * hour / 24.0 + 8;
            painter.drawText(QRectF(x - 15, 0, 30, 12), Qt::AlignCenter, u"%1"_s.arg(hour, 2, 10, QChar(u'0')));
        }
    }

    for (int row = 0; row < 7; ++row) {
        const std::string &day = SmartSceneWeek::days()[std::size_t(row)];
        const QRectF bar = barRect(row);
        const QString dayText = QString::fromStdString(day);
        // The day's text becomes its first letter in compact size and its first three in full
        // size: "monday" gives "M" or "Mon".
        const QString label = m_compact ? dayText.left(1).toUpper() : dayText.left(1).toUpper() + dayText.mid(1, 2);
        QFont labelFont = m_compact ? sizedFont(9, QFont::DemiBold) : textFont(TextStyle::caption, QFont::DemiBold);
        painter.setFont(labelFont);
        painter.setPen(Theme::color(day == today ? Theme::accent : Theme::secondaryLabel, pal));
        // The label's box reaches 4 pixels above and below the bar, since the compact bar is only
        // 8 pixels high and its label 9 pixels in size.
        painter.drawText(QRectF(0, bar.top() - 4, m.labelWidth + 4, bar.height() + 8), Qt::AlignLeft | Qt::AlignVCenter,
            label);

        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(primary, 0.06));
        painter.drawRoundedRect(bar, m.backgroundRadius, m.backgroundRadius);

        for (const SmartSceneWeek::Segment &segment : SmartSceneWeek::segments(day, m_week, sunset)) {
            const QRectF rect = segmentRect(bar.width(), bar.height(), segment.start, segment.end)
                                    .translated(bar.left(), bar.top());
            std::vector<QColor> colors = segmentColors(m_bridge, segment.target, pal);
            // A single colour is doubled, because the stops below divide by the count less one,
            // which would be zero. Three colours then stand at 0, 0.5 and 1.
            if (colors.size() == 1) {
                colors.push_back(colors.front());
            }
            QLinearGradient fill(rect.topLeft(), rect.topRight());
            for (std::size_t i = 0; i < colors.size(); ++i) {
                fill.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
            }
            // A negative slot index marks a stretch that isn't one of the day's own slots but is
            // carried into it. It is drawn fainter and without a name.
            const bool carried = segment.slotIndex < 0;
            // The outline needs both the day and the slot to match, since the same slot index
            // occurs on several days.
            const bool active = m_activeDay == day && m_activeSlot && *m_activeSlot == segment.slotIndex;
            painter.setOpacity(carried ? 0.55 : 1.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(rect, m.segmentRadius, m.segmentRadius);
            // Opacity is restored before the outline, which would otherwise fade along with a
            // carried segment's fill.
            painter.setOpacity(1.0);
            const double w = bar.width() * double(segment.end - segment.start) / 1440.0;
            // Names are left out where there is no room for them. On a bar 720 wide, the limit of
            // 70 pixels means a slot has to last more than 140 minutes to show its name.
            if (m.names && !carried && w > 70) {
                QFont nameFont = textFont(TextStyle::caption, QFont::DemiBold);
                nameFont.setPixelSize(std::max(nameFont.pixelSize() - 1, 9));
                painter.setFont(nameFont);
                painter.setPen(SmartSceneOps::nameOnColors(colors, pal)); // the bar's own colours are the face
                const QRectF textRect = rect.adjusted(6, 0, -6, 0);
                const QString name = painter.fontMetrics().elidedText(
                    pellanor::toQString(pellanor::resourceName(m_bridge, segment.target)), Qt::ElideRight,
                    int(textRect.width()));
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
            }
            painter.setBrush(Qt::NoBrush);
            const double line = active ? 2 : 0.5;
            painter.setPen(QPen(active ? Theme::color(Theme::accent, pal) : withAlpha(Theme::color(Theme::shadow, pal), 0.1),
                line));
            // A pen draws half its width to each side of the path, so the outline is moved inward
            // by that half. The 2 pixel line of an active slot then stays inside its segment
            // instead of covering its neighbours.
            painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), m.segmentRadius,
                m.segmentRadius);
        }
        if (day == today) {
            const QTime now = QTime::currentTime();
            const double n = now.hour() * 60 + now.minute();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::color(Theme::red, pal));
            // The line is 2 pixels wide and centred on the current minute: at 12:00 on a bar 720
            // wide it starts at 359. It is drawn after the segments so that it lies on top of
            // them.
            painter.drawRect(QRectF(bar.left() + bar.width() * n / 1440.0 - 1, bar.top(), 2, bar.height()));
        }
    }
}

// Finds the segment under a point by going through the same rectangles that paintEvent draws. The
// gaps between rows, the space left between segments and the label column match nothing and give
// an empty text.
QString SmartSceneTimeline::helpAt(const QPoint &point) const
{
    const int sunset = SmartSceneWeek::sunsetMinutes(m_bridge);
    for (int row = 0; row < 7; ++row) {
        const QRectF bar = barRect(row);
        if (point.y() < bar.top() || point.y() >= bar.bottom()) {
            continue;
        }
        for (const SmartSceneWeek::Segment &segment :
            SmartSceneWeek::segments(SmartSceneWeek::days()[std::size_t(row)], m_week, sunset)) {
            const QRectF rect = segmentRect(bar.width(), bar.height(), segment.start, segment.end)
                                    .translated(bar.left(), bar.top());
            if (rect.contains(point)) {
                // A carried segment shows the start of the day as its time, because no slot of
                // this day begins there.
                return SmartSceneWeek::clock(segment.slotIndex < 0 ? 0 : segment.start) + u" \u2013 "_s
                    + pellanor::toQString(pellanor::resourceName(m_bridge, segment.target));
            }
        }
    }
    return {};
}

bool SmartSceneTimeline::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = helpAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget, so a tooltip set further
            // up can still appear where the timeline has nothing to say.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void SmartSceneTimeline::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_minute.start();
    // No ticks arrive while the widget is hidden, so the time line may be out of date and is
    // redrawn at once.
    update();
}

void SmartSceneTimeline::hideEvent(QHideEvent *event)
{
    // A hidden timeline needs no ticks; showEvent starts them again.
    m_minute.stop();
    QWidget::hideEvent(event);
}

namespace
{

// The decorative day of the empty state.
class ExampleDay final : public QWidget
{
public:
    // One coloured stretch of the example day. Hours may have fractions, so 17.5 is half past five
    // in the afternoon.
    struct Block
    {
        double start;
        double end;
        QColor color;
    };
    // The blocks have to be in order and without gaps from 0 to 24: paintEvent sets each one right
    // after the last and uses the start only to work out the width.
    static const std::vector<Block> &blocks()
    {
        static const std::vector<Block> list {
            // The light an example day's slots would give: night, morning, day, evening and late evening.
            { 0, 7, colorFromRGB({ 0.2, 0.2, 0.4 }) },
            { 7, 9, colorFromRGB({ 0.84, 0.91, 1.0 }) },
            { 9, 17.5, colorFromRGB({ 0.98, 0.95, 0.86 }) },
            { 17.5, 22.5, colorFromRGB({ 1.0, 0.71, 0.38 }) },
            { 22.5, 24, colorFromRGB({ 0.72, 0.3, 0.22 }) },
        };
        return list;
    }

    struct Mark
    {
        double hour;
        QString time;
        QString name;
    };
    // Each hour has to equal the start of a block exactly, since the legend's dot takes its colour
    // from that block. Halves such as 17.5 are exact in a double, so comparing with == works.
    static const std::vector<Mark> &marks()
    {
        static const std::vector<Mark> list { { 7, u"07:00"_s, u"Energise"_s }, { 17.5, u"Sunset"_s, u"Relax"_s },
            { 22.5, u"22:30"_s, u"Nightlight"_s } };
        return list;
    }

    // A picture with no parts of its own: the legend is painted, so nothing in it is an accessible element.
    ExampleDay()
    {
        setObjectName(u"smartScenesExampleDay"_s);
        setFixedWidth(420);
        // From the top: margin, bar, gap, legend, margin. A legend 15 pixels high makes the widget
        // 85 high. The legend's height follows the font, and paintEvent uses the same function for
        // it.
        setFixedHeight(16 + 30 + 8 + legendHeight() + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Theme::color(Theme::label, palette());
        painter.setPen(QPen(withAlpha(primary, 0.08), 1));
        painter.setBrush(withAlpha(primary, 0.035));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const QRectF bar(16, 16, width() - 32, 30);
        double x = bar.left();
        painter.setPen(Qt::NoPen);
        for (const Block &block : blocks()) {
            // Two pixels of each block's share are left empty to part it from the next. The bar is
            // 420 - 32 = 388 wide, so the two hours from 7 to 9 get 388 * 2 / 24, about 32.3, and
            // are drawn about 30.3 wide. Adding the 2 back to x keeps the blocks in step with the
            // hours.
            const double w = std::max(0.0, (block.end - block.start) * bar.width() / 24 - 2);
            painter.setBrush(block.color);
            painter.drawRoundedRect(QRectF(x, bar.top(), w, bar.height()), 4, 4);
            x += w + 2;
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(primary, 0.08), 1));
        painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintLegend(painter, QRectF(bar.left(), bar.bottom() + 8, bar.width(), legendHeight()));
    }

private:
    static int legendHeight() { return QFontMetrics(textFont(TextStyle::caption, QFont::DemiBold)).height(); }

    // Each mark is a dot, its time and its name; the flexible spaces between the marks share what is left.
    void paintLegend(QPainter &painter, const QRectF &row)
    {
        // Works in two passes: the first measures the marks to find the space between them, the
        // second draws them with the widths it stored. Both have to use the same fonts and the
        // same paddings of 9, 6 and 6.
        const QFont timeFont = textFont(TextStyle::caption, QFont::DemiBold);
        const QFont nameFont = textFont(TextStyle::caption);
        std::vector<double> widths;
        double used = 0;
        for (const Mark &mark : marks()) {
            const double width = 9 + 6 + QFontMetricsF(timeFont).horizontalAdvance(mark.time) + 6
                + QFontMetricsF(nameFont).horizontalAdvance(mark.name);
            widths.push_back(width);
            used += width;
        }
        const double gaps = double(marks().size() - 1);
        // Three marks have two gaps. In a row 388 wide with marks that take 268 together, each gap
        // is (388 - 268) / 2 = 60; it doesn't go below 12.
        const double gap = std::max(12.0, (row.width() - used) / gaps);
        double x = row.left();
        for (std::size_t i = 0; i < marks().size(); ++i) {
            const Mark &mark = marks()[i];
            // Grey remains if no block starts at the mark's hour.
            QColor dot = Qt::gray;
            for (const Block &block : blocks()) {
                if (block.start == mark.hour) {
                    dot = block.color;
                    break;
                }
            }
            painter.setBrush(dot);
            painter.setPen(QPen(withAlpha(Theme::color(Theme::label, palette()), 0.15), 1));
            painter.drawEllipse(QRectF(x + 0.5, row.center().y() - 4, 8, 8));
            double at = x + 9 + 6;
            painter.setFont(timeFont);
            painter.setPen(Theme::color(Theme::label, palette()));
            const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(mark.time);
            // The extra pixel leaves room for rounding, so that the last letter isn't cut off at
            // the measured width.
            painter.drawText(QRectF(at, row.top(), timeWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                mark.time);
            at += timeWidth + 6;
            painter.setFont(nameFont);
            painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
            painter.drawText(QRectF(at, row.top(), QFontMetricsF(nameFont).horizontalAdvance(mark.name) + 1,
                                 row.height()),
                Qt::AlignLeft | Qt::AlignVCenter, mark.name);
            x += widths[i] + gap;
        }
    }
};

}

SmartScenesEmptyState::SmartScenesEmptyState(std::function<void()> create, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"smartScenesEmptyState"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    // This stretch and the one at the end share the spare height equally, which keeps the contents
    // in the middle.
    column->addStretch(1);
    column->addWidget(new ExampleDay, 0, Qt::AlignHCenter);
    auto *title = sceneText(u"Lights that follow your day"_s, TextStyle::title2, Theme::label, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    auto *message = sceneText(u"A smart scene moves a room between scenes at set times or at sunset. Once it's on, "
                              u"the bridge runs it by itself, even when your computer is off."_s,
        TextStyle::callout, Theme::secondaryLabel);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setFixedWidth(440);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    texts->addWidget(message, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    m_create = makeProminentButton(u"New Smart Scene\u2026"_s);
    m_create->setObjectName(u"newSmartScene"_s);
    // The callback is moved into the connection and lives as long as it does. An empty one is
    // allowed and makes the button do nothing, where calling it would throw.
    connect(m_create, &QPushButton::clicked, this, [create = std::move(create)] {
        if (create) {
            create();
        }
    });
    column->addWidget(m_create, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Builds the card from the record as it is now and keeps only the id and the active state. Nothing
// here follows later changes: the list view replaces the cards when the smart scenes, rooms or
// zones change.
SmartSceneCard::SmartSceneCard(
    const SmartScene &smart, ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_id(smart.id)
    , m_active(SmartSceneOps::isActive(smart))
{
    setObjectName(u"smartSceneCard"_s);
    setCursor(Qt::PointingHandCursor);
    // The edge is given a function rather than a colour, so the palette is read when the colour is
    // asked for.
    new SceneCardEdge(this, [this] {
        return m_active ? withAlpha(Theme::color(Theme::accent, palette()), 0.6) : sceneCardEdgeColor(palette());
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbol(u"clock.badge", 22, m_active ? Theme::accent : Theme::secondaryLabel));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = sceneText(pellanor::toQString(smart.name()), TextStyle::headline, Theme::label, QFont::DemiBold);
    name->setObjectName(u"smartSceneName"_s);
    names->addWidget(name);
    auto *group = sceneText(pellanor::toQString(pellanor::resourceName(bridge, smart.group)), TextStyle::caption,
        Theme::secondaryLabel);
    group->setObjectName(u"smartSceneGroup"_s);
    names->addWidget(group);
    header->addLayout(names, 1);
    m_toggle = new PowerToggle;
    m_toggle->setOn(m_active);
    m_toggle->setTint(Theme::color(Theme::yellow, palette()));
    m_toggle->setToolTip(m_active ? u"Deactivate"_s : u"Activate"_s);
    connect(m_toggle, &PowerToggle::toggleRequested, this, [this](bool on) {
        // The request carries the state wanted, and the record is fetched afresh because the one
        // the card was built from may have changed. If it is gone, the click has no effect.
        if (const auto record = findSmart(m_bridge, m_id)) {
            SmartSceneOps::setActive(m_bridge, m_model, *record, on);
        }
    });
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(header);
    auto *timeline = new SmartSceneTimeline(bridge, true);
    // A smart scene without a week is drawn as seven empty bars.
    timeline->set(smart.weekTimeslots.value_or(std::vector<SmartScene::DayTimeslots> {}),
        SmartSceneOps::activeDay(smart), SmartSceneOps::activeSlot(smart));
    column->addWidget(timeline);
}

void SmartSceneCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSceneCardFill(painter, QRectF(rect()), palette());
}

void SmartSceneCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The card opens on release and only if the pointer is still over it, so a press can be called
    // off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_model.push(SceneRoute { .kind = SceneRoute::Kind::smartScene, .id = m_id, .file = nullptr });
    }
}

// The titles are also the keys by which contextAction tells the actions apart, and
// contextMenuEvent matches the separator and the delete entry by them. A changed wording has to be
// changed in all three.
QStringList SmartSceneCard::menuTitles() const
{
    return { m_active ? u"Deactivate"_s : u"Activate"_s, u"Edit\u2026"_s, u"-"_s, u"Delete\u2026"_s };
}

void SmartSceneCard::contextAction(const QString &title)
{
    if (title == u"Activate"_s || title == u"Deactivate"_s) {
        if (const auto record = findSmart(m_bridge, m_id)) {
            // The title only selects this branch. The new state is the opposite of what the record
            // holds now, not of what it was when the card was built.
            SmartSceneOps::setActive(m_bridge, m_model, *record, !SmartSceneOps::isActive(*record));
        }
    } else if (title == u"Edit\u2026"_s) {
        m_model.push(SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = m_id, .file = nullptr });
    } else if (title == u"Delete\u2026"_s) {
        // Only notes the id in the model. The list view hears of it and asks the question, so the
        // card may be replaced in the meantime.
        m_model.setPendingSmartDelete(m_id);
    }
}

void SmartSceneCard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    for (const QString &title : menuTitles()) {
        if (title == u"-"_s) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(title);
        if (title == u"Delete\u2026"_s) {
            markDestructive(action);
        }
        connect(action, &QAction::triggered, this, [this, title] { contextAction(title); });
    }
    menu.exec(event->globalPos());
}

SmartScenesListView::SmartScenesListView(ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
{
    setObjectName(u"smartScenesList"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    layout->addWidget(m_stack);
    // The order of the two pages matters: index 0 has to be the empty state and index 1 the grid,
    // as rebuild and showsEmptyState go by these numbers.
    m_stack->addWidget(new SmartScenesEmptyState([this] {
        m_model.push(SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = std::nullopt, .file = nullptr });
    }));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget;
    m_grid->setObjectName(u"smartScenesGrid"_s);
    auto *grid = new AdaptiveGridLayout(320, 480, 16, m_grid);
    grid->setContentsMargins(20, 20, 20, 20);
    scroll->setWidget(m_grid);
    m_stack->addWidget(scroll);
    // Several buckets change in one sync; the cards are rebuilt once after them.
    watch(this, bridge,
        { pellanor::ResourceType::smartScene, pellanor::ResourceType::room, pellanor::ResourceType::zone },
        [this] {
            // Rooms and zones are watched because each card shows the name of its group. The first
            // signal sets the flag and queues the rebuild, and further ones before it runs find
            // the flag set and do nothing.
            if (!m_rebuildQueued) {
                m_rebuildQueued = true;
                QTimer::singleShot(0, this, [this] {
                    // Cleared before the rebuild, so that a change arriving during it queues
                    // another one. The timer has this view as its context and doesn't fire if the
                    // view is gone by then.
                    m_rebuildQueued = false;
                    rebuild();
                });
            }
        });
    connect(&model, &ScenesModel::pendingSmartDeleteChanged, this, [this] { askToDelete(); });
    rebuild();
}

// Throws all cards away and makes new ones in the bridge's order, then picks the page to show.
// Pointers obtained from cards() are invalid afterwards.
void SmartScenesListView::rebuild()
{
    const KeptPlace kept(*this);
    const auto smartScenes = m_bridge.smartScenes();
    QLayout *grid = m_grid->layout();
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // by hand. Index 0 is taken each time, since the rest move up, until the layout returns null.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SmartScene &smart : *smartScenes) {
        grid->addWidget(new SmartSceneCard(smart, m_model, m_bridge));
    }
    m_stack->setCurrentIndex(smartScenes->empty() ? 0 : 1);
}

// Reads the cards back from the layout, so their order is that of the grid. The list is empty
// while the empty state is shown.
std::vector<SmartSceneCard *> SmartScenesListView::cards() const
{
    std::vector<SmartSceneCard *> result;
    QLayout *grid = m_grid->layout();
    for (int i = 0; i < grid->count(); ++i) {
        if (auto *card = qobject_cast<SmartSceneCard *>(grid->itemAt(i)->widget())) {
            result.push_back(card);
        }
    }
    return result;
}

bool SmartScenesListView::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

// Runs on each change of the model's pending id, whether one was set or cleared. An open question
// is closed in both cases, and a new one is asked only if there is an id.
void SmartScenesListView::askToDelete()
{
    // Copied before an open question is closed, because closing it emits finished, whose handler
    // clears the id in the model.
    const std::optional<std::string> pending = m_model.pendingSmartDelete();
    if (m_confirmation) {
        m_confirmation->close();
    }
    if (!pending) {
        return;
    }
    const QString title = SmartSceneOps::deleteTitle(m_bridge, pending);
    // The top-level window is the parent, so the question blocks that whole window and isn't
    // destroyed along with this view.
    auto [box, remove] = deleteQuestion(title, window());
    // The handlers below capture no view, only guarded pointers that turn null when their object
    // goes, and have the model as context. An answer therefore still works if the view was
    // replaced while the question was open.
    QPointer<ScenesModel> model(&m_model);
    QPointer<pellanor::BridgeConnection> bridge(&m_bridge);
    // The box closes itself (clearing the request) before this runs: the id is the one it was opened for.
    connect(remove, &QPushButton::clicked, &m_model, [model, bridge, id = *pending] {
        SmartSceneOps::remove(id, bridge, model);
        if (model) {
            model->setPendingSmartDelete(std::nullopt);
        }
    });
    // Emitted for every way the question can end, so Cancel and Escape clear the request too. The
    // same smart scene can then be asked about again.
    connect(box, &QMessageBox::finished, &m_model, [model] {
        if (model) {
            model->setPendingSmartDelete(std::nullopt);
        }
    });
    m_confirmation = box;
    // Returns at once instead of waiting for the answer, which arrives through the connections
    // above. They have to be made before this.
    box->open();
}

SmartSceneDetailView::SmartSceneDetailView(
    std::string smartSceneID, ScenesModel &model, pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_id(std::move(smartSceneID))
{
    setObjectName(u"smartSceneDetail"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    layout->addWidget(m_stack);
    // Not found keeps the bar, so Back or Close still leaves the page.
    auto *missing = new QWidget;
    missing->setObjectName(u"smartSceneNotFound"_s);
    auto *missingLayout = new QVBoxLayout(missing);
    missingLayout->setContentsMargins(0, 0, 0, 0);
    missingLayout->setSpacing(0);
    missingLayout->addLayout(sceneTopBar(*this, m_model, new QWidget).layout);
    missingLayout->addWidget(new EmptyState(u"Smart Scene Not Found"_s, u"clock.badge.questionmark"_s, QString(),
                                 EmptyState::Style::placeholder),
        1);
    // Added first, so it has index 0, which isNotFound and rebuild rely on.
    m_stack->addWidget(missing);
    // Besides the smart scene, the page shows scene names and colours and the name of the room or
    // zone, so a change to those rebuilds it as well.
    watch(this, bridge,
        { pellanor::ResourceType::smartScene, pellanor::ResourceType::scene, pellanor::ResourceType::room,
            pellanor::ResourceType::zone },
        [this] { rebuild(); });
    rebuild();
}

bool SmartSceneDetailView::isNotFound() const
{
    return m_stack->currentIndex() == 0;
}

// Replaces the whole page instead of updating its parts, and shows the not found page if the
// record is gone. A smart scene that comes back under the same id is shown again at the next
// change.
void SmartSceneDetailView::rebuild()
{
    const KeptPlace kept(*this);
    const auto smart = findSmart(m_bridge, m_id);
    if (m_page) {
        m_stack->removeWidget(m_page);
        // Deleted later rather than at once, so that a rebuild set off while one of the page's
        // buttons handles its click doesn't destroy that button under it. The pointers into the
        // page are cleared now, as they would dangle.
        m_page->deleteLater();
        m_page = nullptr;
        m_activate = nullptr;
        m_subtitle = nullptr;
    }
    if (!smart) {
        m_stack->setCurrentIndex(0);
        return;
    }
    const bool active = SmartSceneOps::isActive(*smart);
    m_page = new QWidget;
    auto *outer = new QVBoxLayout(m_page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *title = sceneText(pellanor::toQString(smart->name()), TextStyle::title3, Theme::label, QFont::DemiBold);
    title->setObjectName(u"smartSceneTitle"_s);
    QHBoxLayout *bar = sceneTopBar(*this, m_model, title).layout;
    auto *edit = new QToolButton;
    edit->setObjectName(u"smartSceneEdit"_s);
    edit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edit->setText(u"Edit"_s);
    edit->setIcon(symbolIcon(u"slider.horizontal.3"));
    connect(edit, &QToolButton::clicked, this, [this] {
        m_model.push(SceneRoute { .kind = SceneRoute::Kind::smartEditor, .id = m_id, .file = nullptr });
    });
    bar->addWidget(edit);
    auto *remove = new QToolButton;
    remove->setObjectName(u"smartSceneDelete"_s);
    remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    remove->setText(u"Delete"_s);
    setTextRole(remove, Theme::red); // destructive
    remove->setIcon(symbolIcon(u"trash"));
    connect(remove, &QToolButton::clicked, this, [this] { askToDelete(); });
    bar->addWidget(remove);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *column = new QVBoxLayout;
    column->setSpacing(22);
    auto *columnBox = new QWidget;
    columnBox->setMaximumWidth(900);
    columnBox->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    // The column alone has a stretch factor and takes the width up to its maximum of 900. Only
    // then do the two side stretches grow, by equal parts: with 1100 available, about 100 on each
    // side.
    centre->addStretch(0);
    centre->addWidget(columnBox, 1);
    centre->addStretch(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(symbol(u"clock.badge", 36, active ? Theme::accent : Theme::secondaryLabel));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(sceneText(pellanor::toQString(smart->name()), TextStyle::largeTitle, Theme::label, QFont::Bold));
    QString subtitle = pellanor::toQString(pellanor::resourceName(m_bridge, smart->group)) + u" \u00B7 "_s
        + (active ? u"Active"_s : u"Inactive"_s);
    // The duration is in milliseconds, so 4000 adds "4 s transitions" to the line. Without a
    // duration this part is left out.
    if (smart->transitionDuration) {
        subtitle += u" \u00B7 "_s + QString::number(*smart->transitionDuration / 1000) + u" s transitions"_s;
    }
    m_subtitle = sceneText(subtitle, TextStyle::body, Theme::secondaryLabel);
    m_subtitle->setObjectName(u"smartSceneSubtitle"_s);
    names->addWidget(m_subtitle);
    header->addLayout(names, 1);
    m_activate = makeProminentButton(active ? u"Deactivate"_s : u"Activate"_s);
    m_activate->setObjectName(u"smartSceneActivate"_s);
    // The state is captured as it was when the button got its text, so a click asks for what the
    // button says even if the record has changed since.
    connect(m_activate, &QPushButton::clicked, this, [this, active] {
        if (const auto record = findSmart(m_bridge, m_id)) {
            SmartSceneOps::setActive(m_bridge, m_model, *record, !active);
        }
    });
    header->addWidget(m_activate, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *timelineCard = new SceneCardBackground;
    auto *cardLayout = new QVBoxLayout(timelineCard);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    auto *timeline = new SmartSceneTimeline(m_bridge, false);
    timeline->set(smart->weekTimeslots.value_or(std::vector<SmartScene::DayTimeslots> {}),
        SmartSceneOps::activeDay(*smart), SmartSceneOps::activeSlot(*smart));
    cardLayout->addWidget(timeline);
    column->addWidget(timelineCard);

    // Each entry becomes a section of its own, headed by the days it applies to. The copy made by
    // value_or lives until the loop ends, so entry may refer into it.
    for (const SmartScene::DayTimeslots &entry : smart->weekTimeslots.value_or(std::vector<SmartScene::DayTimeslots> {})) {
        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(6);
        for (const SmartScene::Timeslot &slot : entry.timeslots) {
            auto *row = new SlotPlate;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(8, 8, 8, 8);
            line->setSpacing(10);
            // A slot that starts at sunset has no fixed clock time, so it shows the word and
            // another symbol; other slots have their start turned into minutes and then into a
            // clock text.
            const bool sunset = slot.startTime.kind == "sunset";
            auto *icon = symbol(sunset ? u"sunset.fill" : u"clock", 16, Theme::secondaryLabel);
            icon->setFixedWidth(20);
            icon->setAlignment(Qt::AlignCenter);
            line->addWidget(icon);
            const QString start = sunset ? u"Sunset"_s : SmartSceneWeek::clock(SmartSceneWeek::startMinute(slot, 0));
            auto *time = sceneText(start, TextStyle::body, Theme::label);
            time->setObjectName(u"smartSceneSlotTime"_s);
            time->setMinimumWidth(80);
            line->addWidget(time);
            auto *art = new SceneArtwork;
            art->setFixedSize(34, 22);
            const auto scene = m_bridge.scene(slot.target.rid);
            // If the scene can't be found, the artwork gets an empty list of colours and the row
            // is still shown, with its time and target name.
            art->set(scene ? SceneMetrics::artColors(*scene) : std::vector<pellanor::RGB> {}, 100, false, 5);
            line->addWidget(art);
            auto *target = sceneText(
                pellanor::toQString(pellanor::resourceName(m_bridge, slot.target)), TextStyle::body, Theme::label);
            target->setObjectName(u"smartSceneSlotScene"_s);
            line->addWidget(target, 1);
            rowsLayout->addWidget(row);
        }
        auto *section = new SceneEditorSection(SmartSceneWeek::recurrenceLabel(entry.recurrence), rows);
        section->setObjectName(u"smartSceneDays"_s);
        column->addWidget(section);
    }
    // Takes up the spare height, so that few sections stay at the top instead of being spread out.
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    m_stack->addWidget(m_page);
    // Needed after each rebuild, as removing the old page leaves the stack on another one.
    m_stack->setCurrentWidget(m_page);
}

// Asks directly, without the model's pending id, so nothing has to be cleared when the question is
// cancelled. The result is the open question, or null if the smart scene is gone; it deletes
// itself on closing, so callers shouldn't keep the pointer.
QMessageBox *SmartSceneDetailView::askToDelete()
{
    const auto smart = findSmart(m_bridge, m_id);
    if (!smart) {
        return nullptr;
    }
    // A second request replaces the open question, so two of them don't pile up over the window.
    if (m_confirmation) {
        m_confirmation->close();
    }
    const QString title = u"Delete "_s + sceneQuoted(pellanor::toQString(smart->name())) + u"?"_s;
    auto [box, remove] = deleteQuestion(title, window());
    QPointer<ScenesModel> model(&m_model);
    QPointer<pellanor::BridgeConnection> bridge(&m_bridge);
    // The id is copied and the model is the context, so a confirmed delete goes through even if
    // this page has been left by then.
    connect(remove, &QPushButton::clicked, &m_model,
        [model, bridge, id = m_id] { SmartSceneOps::remove(id, bridge, model); });
    m_confirmation = box;
    box->open();
    return box;
}

}
