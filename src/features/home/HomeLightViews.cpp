/*
 * Shows lights in two compact forms, a strip with one capsule per light and a titled grid of
 * chips, and lets a click switch them. Lights come in by value through setLights and setLight, and
 * equal input is dropped early to save repaints and relayouts. A click sends the opposite of the
 * painted state to the bridge connection and leaves the stored copy alone, so the widget shows the
 * change once the caller passes the updated light in. The section keeps one lazy slot per light id
 * and reuses it across updates; the chip inside is made only when the slot is built.
 */
#include "features/home/HomeLightViews.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "features/home/HomeLazySlot.h"
#include "features/home/HomeMenus.h"
#include "features/home/HomeOverviewModel.h"
#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

HomeLightStrip::HomeLightStrip(pellanor::BridgeConnection &connection, double height, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_height(height)
{
    setObjectName(u"homeLightStrip"_s);
    // Without tracking, Qt delivers move events only while a button is held, and the hover
    // highlight would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HomeLightStrip::setLights(std::vector<pellanor::Light> lights)
{
    if (lights == m_lights) {
        return;
    }
    m_lights = std::move(lights);
    update();
}

QSize HomeLightStrip::sizeHint() const
{
    // The 4 extra pixels are the room a hovered capsule grows into. With m_height 10 the widget is
    // 14 tall and a resting capsule starts at y 2, a hovered one at y 0. A fractional height is
    // rounded up so that nothing is clipped.
    return { 120, int(std::ceil(m_height + 4)) };
}

QSize HomeLightStrip::minimumSizeHint() const
{
    return { 20, int(std::ceil(m_height + 4)) };
}

// Splits the width evenly after taking out the gaps between segments. With 4 lights, a width of
// 120 and a gap of 2, each segment is (120 - 6) / 4 = 28.5 wide and the one at index 2 starts at
// 61. It divides by the light count, so it must not be called while the strip is empty. The slot
// spans the full widget height, which makes the hit area taller than a resting capsule.
QRectF HomeLightStrip::segmentRect(std::size_t index) const
{
    const double gap = lightStripSpacing(m_lights.size());
    const double count = double(m_lights.size());
    const double width = (double(this->width()) - gap * (count - 1)) / count;
    return { double(index) * (width + gap), 0, width, double(height()) };
}

std::optional<std::size_t> HomeLightStrip::segmentAt(const QPointF &point) const
{
    for (std::size_t index = 0; index < m_lights.size(); ++index) {
        if (segmentRect(index).contains(point)) {
            return index;
        }
    }
    // A point in a gap belongs to no light, so hovering or clicking there selects nothing.
    return std::nullopt;
}

void HomeLightStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor quaternary = Theme::color(Theme::quaternaryLabel, palette());
    // With no lights a single faint capsule fills the strip. Returning here also keeps segmentRect
    // from being reached with a count of zero.
    if (m_lights.empty()) {
        painter.setBrush(withAlpha(quaternary, quaternary.alphaF() * 0.5));
        painter.drawPath(capsulePath(QRectF(0, (height() - m_height) / 2, width(), m_height)));
        return;
    }
    for (std::size_t index = 0; index < m_lights.size(); ++index) {
        const pellanor::Light &light = m_lights[index];
        const QRectF slot = segmentRect(index);
        // The hover is kept as a light id, not an index, so it stays with its light when setLights
        // reorders the strip. An empty optional matches no id.
        const double tall = m_hovered == light.id ? m_height + 4 : m_height;
        const QRectF capsule(slot.left(), (height() - tall) / 2, slot.width(), tall);
        const bool lit = homeIsLit(light);
        painter.setPen(lit ? QPen(withAlpha(Theme::color(Theme::shadow, palette()), 20 / 255.0), 1) : Qt::NoPen);
        painter.setBrush(lit ? lightSwatch(light, palette()) : quaternary);
        // The half-pixel inset keeps the 1-pixel outline of a lit capsule inside its slot instead
        // of straddling the edge.
        painter.drawPath(capsulePath(capsule.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

void HomeLightStrip::setHovered(std::optional<std::string> id)
{
    // Move events come in a stream, so a repaint is asked for only when the pointer reaches
    // another light or leaves them.
    if (id != m_hovered) {
        m_hovered = std::move(id);
        update();
    }
}

void HomeLightStrip::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<std::size_t> index = segmentAt(event->position());
    setHovered(index ? std::optional(m_lights[*index].id) : std::nullopt);
    QWidget::mouseMoveEvent(event);
}

void HomeLightStrip::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void HomeLightStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // The segment under the release point decides which light is switched. Other buttons and gaps
    // go to the base class.
    const std::optional<std::size_t> index = segmentAt(event->position());
    if (event->button() != Qt::LeftButton || !index) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const pellanor::Light &light = m_lights[*index];
    // Inverts homeIsLit, the same test paintEvent colours by, so the command is the opposite of
    // what the user sees.
    pellanor::setOn(m_connection, light.id, !homeIsLit(light));
}

bool HomeLightStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<std::size_t> index = segmentAt(help->pos())) {
            const pellanor::Light &light = m_lights[*index];
            // Passing the segment's rectangle makes Qt hide the tooltip once the pointer leaves
            // that segment, so the next one can show its own text.
            QToolTip::showText(help->globalPos(), isolated(toQString(light.name())) + u" — "_s + homeStateText(light),
                this, segmentRect(*index).toRect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

HomeLightChip::HomeLightChip(
    pellanor::BridgeConnection &connection, AppModel &model, const pellanor::Light &light, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_model(model)
    , m_light(light)
    , m_badge(new LightBadge(light, 26, this))
    , m_name(new QLabel(this))
    , m_subtitle(new QLabel(this))
{
    setObjectName(u"homeLightChip"_s);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_badge);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_name->setFont(textFont(TextStyle::callout));
    m_subtitle->setFont(textFont(TextStyle::caption));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    // Ignored width and a zero minimum stop a long name from widening the chip; refresh elides the
    // text to the width the grid gives. Plain text keeps a name containing markup from being
    // rendered as such, and mouse transparency sends clicks on the labels straight to the chip.
    for (QLabel *label : { m_name, m_subtitle }) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_name);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    setLight(light);
}

void HomeLightChip::setLight(const pellanor::Light &light)
{
    m_light = light;
    m_badge->setLight(light);
    refresh();
}

void HomeLightChip::refresh()
{
    const QString name = toQString(m_light.name());
    const QString subtitle = lightChipSubtitle(m_connection, m_light);
    // The width is part of the check because the elided text depends on it: the same name must be
    // cut again after a resize.
    if (name == m_shownName && subtitle == m_shownSubtitle && width() == m_shownWidth) {
        return; // the tooltip too: it reads only the name and whether the light is lit, which the subtitle shows
    }
    m_shownName = name;
    m_shownSubtitle = subtitle;
    m_shownWidth = width();
    const QFontMetrics nameMetrics(m_name->font());
    const QFontMetrics subtitleMetrics(m_subtitle->font());
    // Laid out one line each; what does not fit in the cell is elided rather than cut.
    const int room = std::max(0, width() - 6 - 26 - 8 - 6);
    // The room left is the width less 46: two margins of 6, the 26 badge and the spacing of 8,
    // which must match the constructor's layout. A chip 210 wide leaves 164 for text. At 46 or
    // less nothing fits and the full text is set, to be elided by the refresh of a later resize.
    m_name->setText(room > 0 ? nameMetrics.elidedText(name, Qt::ElideRight, room) : name);
    m_subtitle->setText(room > 0 ? subtitleMetrics.elidedText(subtitle, Qt::ElideRight, room) : subtitle);
    setToolTip(lightChipToolTip(m_light));
    // Assistive technology gets the full texts, not the elided ones on the labels.
    setAccessibleName(name + u", "_s + subtitle);
}

void HomeLightChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        m_hovering ? Theme::color(Theme::quaternaryLabel, palette()) : palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void HomeLightChip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void HomeLightChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void HomeLightChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, so dragging
    // off the chip before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pellanor::setOn(m_connection, m_light.id, !homeIsLit(m_light), homeTransitionMs(m_model.settings()));
}

void HomeLightChip::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu must outlive this function: it lives on the heap, deletes
    // itself on closing, and goes with the chip if that is destroyed first. Its entries reflect
    // the light as it was when the menu opened.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, homeLightMenu(m_connection, m_model, m_light, true));
    menu->popup(event->globalPos());
}

void HomeLightChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

HomeLightChipSection::HomeLightChipSection(pellanor::BridgeConnection &connection, AppModel &model,
    const QString &title, const QString &hint, Near near, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_model(model)
    , m_near(std::move(near))
    , m_count(new QLabel(this))
    , m_grid(new AdaptiveGridLayout(210, 320, 8))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *titleLine = new QHBoxLayout;
    auto *heading = new QLabel(title, this);
    heading->setObjectName(u"homeSectionTitle"_s);
    heading->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_count->setObjectName(u"homeSectionCount"_s);
    m_count->setFont(textFont(TextStyle::title3));
    setTextRole(m_count, Theme::tertiaryLabel);
    titleLine->addWidget(heading, 0, Qt::AlignBaseline);
    titleLine->addWidget(m_count, 0, Qt::AlignBaseline);
    if (!hint.isEmpty()) {
        titleLine->addStretch(1);
        auto *hintLabel = new QLabel(hint, this);
        hintLabel->setObjectName(u"homeSectionHint"_s);
        hintLabel->setFont(textFont(TextStyle::caption));
        setTextRole(hintLabel, Theme::tertiaryLabel);
        titleLine->addWidget(hintLabel, 0, Qt::AlignBaseline);
    } else {
        titleLine->addStretch(1);
    }
    column->addLayout(titleLine);
    column->addLayout(m_grid);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Stays hidden until setLights brings at least one light, so an empty section shows no
    // heading.
    setVisible(false);
}

// Matches the new list against the old by light id. Each known place moves from m_chips to kept,
// new lights get a fresh slot, and whatever is left in m_chips afterwards has disappeared from the
// list.
void HomeLightChipSection::setLights(const std::vector<pellanor::Light> &lights)
{
    // A chip's room name changes only with its light's owner or with the rooms, so while the rooms are as they
    // were only the chips whose light changed are looked at again.
    const std::int64_t rooms = m_connection.bucket(pellanor::ResourceType::room).revision();
    const bool roomsChanged = rooms != m_roomsRevision;
    m_roomsRevision = rooms;
    std::map<std::string, Place> kept;
    int index = 0;
    for (const pellanor::Light &light : lights) {
        Place place;
        if (auto found = m_chips.find(light.id); found != m_chips.end()) {
            place = std::move(found->second);
            m_chips.erase(found);
            // The light is overwritten in place because the slot's builder holds the same shared
            // pointer. A chip built much later thus starts from the latest light, and a slot with
            // no chip yet needs no other update.
            if (*place.light != light) {
                *place.light = light;
            }
            if (auto *chip = static_cast<HomeLightChip *>(place.slot->content())) {
                if (chip->light() != light) {
                    chip->setLight(light);
                } else if (roomsChanged) {
                    chip->refresh();
                }
            }
        } else {
            place.light = std::make_shared<pellanor::Light>(light);
            place.slot = new HomeLazySlot(
                [this, light = place.light](
                    QWidget *parent) { return new HomeLightChip(m_connection, m_model, *light, parent); },
                [this](HomeLazySlot &slot, int width) {
                    // Chips are taken to be equally tall, so one built chip answers for all slots
                    // and its height is cached per width. This lets the grid be laid out without
                    // building every chip; the first slot asked builds the exemplar.
                    if (const auto found = m_heights.find(width); found != m_heights.end()) {
                        return found->second;
                    }
                    if (!m_exemplar) {
                        m_exemplar = static_cast<HomeLightChip *>(slot.build());
                    }
                    return m_heights.emplace(width, m_exemplar->sizeHint().height()).first->second;
                },
                m_near, this);
            m_grid->addWidget(place.slot);
        }
        // Looked up only when out of place: a large home's chips mostly keep theirs, and finding one is a scan.
        if (QLayoutItem *item = m_grid->itemAt(index); !item || item->widget() != place.slot) {
            m_grid->moveWidget(place.slot, index);
        }
        ++index;
        kept.emplace(light.id, std::move(place));
    }
    // Only lights missing from the new list remain here. Deleting a slot takes its chip along, and
    // Qt drops the widget from the layout.
    for (auto &[id, place] : m_chips) {
        delete place.slot;
    }
    m_chips = std::move(kept);
    m_count->setText(QString::number(lights.size()));
    setVisible(!lights.empty());
    updateGeometry();
}

HomeLightChip *HomeLightChipSection::chip(const std::string &lightID) const
{
    const auto found = m_chips.find(lightID);
    // Looking up a chip builds it if its slot is still empty, so this is no passive query; use
    // builtCount to observe without building. An unknown id gives null.
    return found == m_chips.end() ? nullptr : static_cast<HomeLightChip *>(found->second.slot->build());
}

int HomeLightChipSection::builtCount() const
{
    return int(std::count_if(
        m_chips.begin(), m_chips.end(), [](const auto &entry) { return entry.second.slot->content() != nullptr; }));
}

void HomeLightChipSection::buildIfNear()
{
    // isVisible is also false while a parent is hidden, so a section on a page that is not showing
    // builds nothing.
    if (!isVisible()) {
        return;
    }
    for (auto &[id, place] : m_chips) {
        place.slot->buildIfNear();
    }
}

int HomeLightChipSection::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

}
