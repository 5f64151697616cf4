/*
 * Shows lights in two forms, a strip of capsules and a section of chips, and turns a click on
 * either into a switch command on the bridge connection. A click leaves the view's own copy of the
 * light as it is: the new look comes with the next record handed in through setLights or setShown.
 * The strip shares its hovered id with its segments, which work out their height from it. The
 * section holds the ids of its lights but makes chips only as they are needed, so its height and
 * places come from counts, columns and the height of one measured chip.
 */
#include "features/home/overview/HomeLightViews.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "features/home/HomeMenus.h"
#include "features/home/HomeSupport.h"
#include "features/home/overview/HomeOverviewModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/DisplayText.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

HomeLightSegment::HomeLightSegment(pellanor::BridgeConnection &connection, HomeLightStrip &strip)
    : QAbstractButton(&strip)
    , m_connection(connection)
    , m_strip(strip)
{
    setObjectName(u"homeLightSegment"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The shape is worked out when the ring asks for it, so it follows hover and resizing. The
    // strip's rectangle is moved into the segment's coordinates first: for a segment at x 40 in a
    // strip 200 wide it runs from -40 to 160, and from -37 to 157 once inset by 3.
    new FocusRing(this, [this] {
        // The strip clips the ring: where the capsule meets the strip's edge the ring lies over the capsule instead.
        const QRectF inStrip = QRectF(m_strip.rect()).translated(-QPointF(pos())).adjusted(3, 3, -3, -3);
        return FocusShape::capsule(capsule().intersected(inStrip));
    });
    // Reads m_light at the time of the click, so a segment that was handed another light switches
    // that one. No transition is passed here, unlike in the chip.
    connect(this, &QAbstractButton::clicked, this, [this] { pellanor::setOn(m_connection, m_light.id, !homeIsLit(m_light)); });
}

void HomeLightSegment::setLight(const pellanor::Light &light)
{
    // An equal record leaves the texts as they are and asks for no repaint, so the strip can hand
    // every segment its light again at little cost.
    if (light == m_light) {
        return;
    }
    m_light = light;
    const QString name = toQString(light.name());
    setToolTip(isolated(name) + u" — "_s + homeStateText(light));
    setAccessibleName(name + u", "_s + homeStateText(light));
    update();
}

// Centres the capsule in the segment's height. With m_height 20 the strip asks for 24: at rest the
// capsule runs from 2 to 22, hovered from 0 to 24. With nothing hovered, m_hovered holds no value
// and equals no id.
QRectF HomeLightSegment::capsule() const
{
    const double tall = m_strip.m_hovered == m_light.id ? m_strip.m_height + 4 : m_strip.m_height;
    return { 0, (height() - tall) / 2, double(width()), tall };
}

void HomeLightSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = homeIsLit(m_light);
    painter.setPen(lit ? QPen(withAlpha(Theme::color(Theme::shadow, palette()), 20 / 255.0), 1) : Qt::NoPen);
    painter.setBrush(lit ? lightSwatch(m_light, palette()) : Theme::color(Theme::quaternaryLabel, palette()));
    // Half a pixel in on each side, so the 1 wide outline of a lit capsule stays whole inside the
    // widget.
    painter.drawPath(capsulePath(capsule().adjusted(0.5, 0.5, -0.5, -0.5)));
}

void HomeLightSegment::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own; Return acts the same on a segment.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        // A held key is swallowed after its first press; otherwise the light would flip on and off
        // for as long as Return is down.
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HomeLightSegment::enterEvent(QEnterEvent *event)
{
    m_strip.setHovered(m_light.id);
    QAbstractButton::enterEvent(event);
}

void HomeLightSegment::leaveEvent(QEvent *event)
{
    // Clears the hover only while it is still this segment's own. Had another segment already set
    // its id, an unconditional reset would wipe that out.
    if (m_strip.m_hovered == m_light.id) {
        m_strip.setHovered(std::nullopt);
    }
    QAbstractButton::leaveEvent(event);
}

HomeLightStrip::HomeLightStrip(pellanor::BridgeConnection &connection, double height, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_height(height)
{
    setObjectName(u"homeLightStrip"_s);
    // The fixed vertical policy holds the strip at the height of its size hint, which includes the
    // 4 that a hovered capsule grows by.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Matches segments to lights by position, not by id: going from 5 lights to 3 deletes the last two
// segments, and the rest take whatever light now stands at their index. A reordered list counts as
// a change, since the comparison covers order as well.
void HomeLightStrip::setLights(std::vector<pellanor::Light> lights)
{
    if (lights == m_lights) {
        return;
    }
    m_lights = std::move(lights);
    while (m_segments.size() > m_lights.size()) {
        delete m_segments.back();
        m_segments.pop_back();
    }
    while (m_segments.size() < m_lights.size()) {
        auto *segment = new HomeLightSegment(m_connection, *this);
        m_segments.push_back(segment);
        // A child made after its parent is already on screen stays hidden until it is shown
        // explicitly.
        segment->setVisible(true);
    }
    for (std::size_t index = 0; index < m_lights.size(); ++index) {
        m_segments[index]->setLight(m_lights[index]);
    }
    placeSegments();
    // The strip itself paints only when it has no lights, so it has to be redrawn when the list
    // becomes empty or stops being so.
    update();
}

HomeLightSegment *HomeLightStrip::segment(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index] : nullptr;
}

void HomeLightStrip::placeSegments()
{
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        const QRectF slot = segmentRect(index);
        // Whole pixels, each slot from its own left edge to the next one's, so no gap grows or shrinks by rounding.
        const int left = int(std::round(slot.left()));
        // Example: 3 lights in a width of 101 with a gap of 2 give slots of 32.33, with edges 0 to
        // 32.33, 34.33 to 66.67 and 68.67 to 101. Rounded they are 0 to 32, 34 to 67 and 69 to
        // 101, so both gaps stay 2. The lower bound of 1 keeps a segment from vanishing in a very
        // narrow strip.
        m_segments[index]->setGeometry(left, 0, std::max(1, int(std::round(slot.right())) - left), height());
    }
}

void HomeLightStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSegments();
}

QSize HomeLightStrip::sizeHint() const
{
    return { 120, int(std::ceil(m_height + 4)) };
}

QSize HomeLightStrip::minimumSizeHint() const
{
    return { 20, int(std::ceil(m_height + 4)) };
}

// Shares the width left after the gaps equally among the lights. It needs at least one light, as
// it divides by their count, and does not check the index; the loops in this class do not run on
// an empty strip.
QRectF HomeLightStrip::segmentRect(std::size_t index) const
{
    const double gap = lightStripSpacing(m_lights.size());
    const double count = double(m_lights.size());
    const double width = (double(this->width()) - gap * (count - 1)) / count;
    return { double(index) * (width + gap), 0, width, double(height()) };
}

// Tests the full height of each slot, not just the capsule drawn in it. A point in a gap between
// slots gives nullopt.
std::optional<std::size_t> HomeLightStrip::segmentAt(const QPointF &point) const
{
    for (std::size_t index = 0; index < m_lights.size(); ++index) {
        if (segmentRect(index).contains(point)) {
            return index;
        }
    }
    return std::nullopt;
}

void HomeLightStrip::paintEvent(QPaintEvent *)
{
    if (!m_lights.empty()) {
        return; // each segment paints itself
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor quaternary = Theme::color(Theme::quaternaryLabel, palette());
    painter.setBrush(withAlpha(quaternary, 0.5));
    // An empty strip shows one faint capsule across its full width, at the resting height.
    painter.drawPath(capsulePath(QRectF(0, (height() - m_height) / 2, width(), m_height)));
}

void HomeLightStrip::setHovered(std::optional<std::string> id)
{
    if (id != m_hovered) {
        m_hovered = std::move(id);
        // Both the capsule that loses the hover and the one that gains it change height, so the
        // segments are all repainted.
        for (HomeLightSegment *segment : m_segments) {
            segment->update();
        }
    }
}

HomeLightChip::HomeLightChip(
    pellanor::BridgeConnection &connection, AppModel &model, const pellanor::Light &light, QWidget *parent)
    : QAbstractButton(parent)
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
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this] { return FocusShape { QRectF(rect()), 8 }; });
    // The transition is read from the settings at each click, so a changed setting applies without
    // making the chip anew.
    connect(this, &QAbstractButton::clicked, this, [this] {
        pellanor::setOn(m_connection, m_light.id, !homeIsLit(m_light), homeTransitionMs(m_model.settings()));
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(m_badge);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_name->setFont(textFont(TextStyle::callout));
    m_subtitle->setFont(textFont(TextStyle::caption));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    for (QLabel *label : { m_name, m_subtitle }) {
        // The labels' text is elided to the chip's width, so it must not have a say in that width:
        // an ignored horizontal hint and no minimum let a chip with a long name shrink with its
        // column.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        // Names are shown literally; a name with angle brackets in it would otherwise be taken for
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_name);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    // Comes last because refresh measures the texts with the fonts set above and writes into both
    // labels.
    setLight(light);
}

void HomeLightChip::setLight(const pellanor::Light &light)
{
    m_light = light;
    m_badge->setLight(light);
    refresh();
}

// Rebuilds the texts from the light and from what the connection now says about its room. The
// width is part of the comparison because the same texts are elided differently in another width;
// m_shownWidth starts at -1, so the first call gets through.
void HomeLightChip::refresh()
{
    const QString name = toQString(m_light.name());
    const QString subtitle = lightChipSubtitle(m_connection, m_light);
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
    m_name->setText(room > 0 ? nameMetrics.elidedText(name, Qt::ElideRight, room) : name);
    m_subtitle->setText(room > 0 ? subtitleMetrics.elidedText(subtitle, Qt::ElideRight, room) : subtitle);
    setToolTip(lightChipToolTip(m_light));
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
    QAbstractButton::enterEvent(event);
}

void HomeLightChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HomeLightChip::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu has to outlive this function; it deletes itself when it
    // closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, homeLightMenu(m_connection, m_model, m_light, true));
    menu->popup(event->globalPos());
}

void HomeLightChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    refresh();
}

// The area under a section's title where its chips go: as tall as their rows at its width.
class HomeChipGrid final : public QWidget
{
public:
    explicit HomeChipGrid(HomeLightChipSection &section)
        : QWidget(&section)
        , m_section(section)
    {
        setObjectName(u"homeLightChipGrid"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    // The grid has no layout of its own. The section's layout asks here for a height, and
    // gridHeight answers from the number of lights, including those without a chip yet.
    int heightForWidth(int width) const override { return m_section.gridHeight(width); }
    QSize sizeHint() const override { return { chipMinimum, heightForWidth(chipMinimum) }; }
    // No minimum, so the grid never keeps the window from getting narrower.
    QSize minimumSizeHint() const override { return { 0, 0 }; }

    // gridHeight, place and buildIfNear must pass the same three numbers to adaptiveColumns;
    // otherwise the rows counted for the height would not match the rows the chips are put in.
    static constexpr int chipMinimum = 210;
    static constexpr int chipMaximum = 320;
    static constexpr int gap = 8;

protected:
    // A new width can change both the column count and the column width, so every chip made so far
    // is placed again.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_section.placeChips();
    }
    // A move without a resize changes no chip's place in the grid, but it can bring other places
    // near the view.
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        m_section.buildIfNear();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_section.buildIfNear(); // its geometry came while it was still hidden
    }

private:
    HomeLightChipSection &m_section;
};

// The grid is handed the section before m_shown and m_built are constructed, so its constructor
// may only keep the reference and must not ask for a height or a chip.
HomeLightChipSection::HomeLightChipSection(pellanor::BridgeConnection &connection, AppModel &model,
    const QString &title, const QString &hint, Near near, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_model(model)
    , m_near(std::move(near))
    , m_count(new QLabel(this))
    , m_grid(new HomeChipGrid(*this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *titleLine = new QHBoxLayout;
    auto *heading = new QLabel(title, this);
    heading->setObjectName(u"homeSectionTitle"_s);
    heading->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_count->setObjectName(u"homeSectionCount"_s);
    m_count->setFont(figureFont(TextStyle::title3));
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
    column->addWidget(m_grid);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Hidden until setShown brings lights.
    setVisible(false);
}

// Works in three steps: take over the new ids and sort out which chips survive, read the records
// of the surviving chips again, then place or build. The ids are compared by revision alone, so a
// call with the last revision keeps the old list whatever ids it passes.
void HomeLightChipSection::setShown(
    const std::vector<std::string> &ids, std::int64_t revision, const std::optional<std::vector<std::string>> &changed)
{
    // A chip's room name changes only with its light's owner or with the rooms, so while the rooms are as they
    // were only the chips whose light changed are looked at again.
    const std::int64_t rooms = m_connection.bucket(pellanor::ResourceType::room).revision();
    const bool roomsChanged = rooms != m_roomsRevision;
    m_roomsRevision = rooms;
    bool placesChanged = false;
    if (revision != m_shownRevision) {
        // True when chips must move or the height may differ. From a, b, c to a, d, c it stays
        // false: a and c keep places 0 and 2, b's chip is deleted, and buildIfNear makes d's if it
        // is near. From a, b, c to a, c, b it turns true once a moved chip is found.
        placesChanged = ids.size() != m_shown.size();
        m_shown = ids;
        m_shownRevision = revision;
        std::map<std::string, std::pair<int, HomeLightChip *>> kept;
        for (int index = 0; index < int(m_shown.size()) && !m_built.empty(); ++index) {
            const auto found = m_built.find(m_shown[std::size_t(index)]);
            if (found == m_built.end()) {
                continue;
            }
            placesChanged = placesChanged || found->second.first != index;
            kept.emplace(found->first, std::pair(index, found->second.second));
            // Taking each surviving chip out of m_built leaves only the chips whose lights are
            // gone, which the next loop deletes.
            m_built.erase(found);
        }
        for (auto &[id, built] : m_built) {
            delete built.second;
        }
        m_built = std::move(kept);
    }
    const auto reread = [&](const std::string &id, HomeLightChip *chip) {
        const std::shared_ptr<const pellanor::Light> light = m_connection.light(id);
        // setLight also refreshes the texts, so a changed light needs no second call; an unchanged
        // one is refreshed only for a possibly new room name. A light the connection no longer has
        // keeps its last record.
        if (light && chip->light() != *light) {
            chip->setLight(*light);
        } else if (roomsChanged) {
            chip->refresh();
        }
    };
    if (!changed || roomsChanged) {
        for (auto &[id, built] : m_built) {
            reread(id, built.second);
        }
    } else {
        for (const std::string &id : *changed) {
            if (const auto found = m_built.find(id); found != m_built.end()) {
                reread(id, found->second.second);
            }
        }
    }
    if (const QString count = QString::number(m_shown.size()); m_count->text() != count) {
        m_count->setText(count);
    }
    // Comes before placing and building, because buildIfNear does nothing while the grid is
    // hidden.
    setVisible(!m_shown.empty());
    if (placesChanged) {
        m_grid->updateGeometry();
        placeChips();
    } else {
        buildIfNear();
    }
}

// Measures one chip once and keeps the result for all later calls. If the first light is no longer
// in the connection, no chip can be made: the answer is 0, m_chipHeight stays at -1, and the next
// call tries again.
int HomeLightChipSection::chipHeight()
{
    if (m_chipHeight < 0) {
        if (m_built.empty() && !m_shown.empty()) {
            build(0); // the first chip is made to be measured
        }
        if (!m_built.empty()) {
            m_chipHeight = m_built.begin()->second.second->sizeHint().height();
        }
    }
    return std::max(m_chipHeight, 0);
}

// Rounds the rows up: 7 lights in 3 columns give (7 + 2) / 3 = 3 rows, so three chip heights and
// two gaps.
int HomeLightChipSection::gridHeight(int width)
{
    if (m_shown.empty()) {
        return 0;
    }
    const AdaptiveColumns columns
        = adaptiveColumns(width, HomeChipGrid::chipMinimum, HomeChipGrid::chipMaximum, HomeChipGrid::gap);
    const int rows = (int(m_shown.size()) + columns.count - 1) / columns.count;
    return rows * chipHeight() + (rows - 1) * HomeChipGrid::gap;
}

// Column widths are cut to whole pixels and what is left over is split between both sides. In a
// grid 702 wide with 3 columns of 228.67, each becomes 228, they use 700 with the gaps, and the
// left edge is 1. Index 4 is then column 1 of row 1, at x 237 and y one chip height plus 8.
QRect HomeLightChipSection::place(int index) const
{
    const int width = m_grid->width();
    const AdaptiveColumns columns
        = adaptiveColumns(width, HomeChipGrid::chipMinimum, HomeChipGrid::chipMaximum, HomeChipGrid::gap);
    const int columnWidth = int(std::floor(columns.width));
    const int used = columns.count * columnWidth + (columns.count - 1) * HomeChipGrid::gap;
    const int left = std::max(0, (width - used) / 2);
    const int height = std::max(m_chipHeight, 0);
    return { left + index % columns.count * (columnWidth + HomeChipGrid::gap),
        index / columns.count * (height + HomeChipGrid::gap), columnWidth, height };
}

// Gives the chip at an index, making it at most once, so callers can ask for the same range again
// and again. The index must lie within m_shown. A null result means the connection has no such
// light.
HomeLightChip *HomeLightChipSection::build(int index)
{
    const std::string &id = m_shown[std::size_t(index)];
    if (const auto found = m_built.find(id); found != m_built.end()) {
        return found->second.second;
    }
    const std::shared_ptr<const pellanor::Light> light = m_connection.light(id);
    if (!light) {
        return nullptr; // gone since the last refresh, which the next one shows
    }
    auto *chip = new HomeLightChip(m_connection, m_model, *light, m_grid);
    m_built.emplace(id, std::pair(index, chip));
    // While the height is still unknown this chip is the one being measured; placeChips gives it
    // its place afterwards.
    if (m_chipHeight >= 0) {
        chip->setGeometry(place(index));
    }
    // A chip made in a hidden grid appears together with the grid; in a visible one it has to be
    // shown by itself.
    if (m_grid->isVisible()) {
        chip->show();
    }
    return chip;
}

void HomeLightChipSection::placeChips()
{
    // Called for its side effect: place uses m_chipHeight as it is, so the height must be measured
    // before the loop. This may also make the first chip, which the loop then places.
    chipHeight();
    for (auto &[id, built] : m_built) {
        built.second->setGeometry(place(built.first));
    }
    buildIfNear();
}

// Makes the chip even when its place is far from the view, so a caller can reach any light of the
// section whose record is there.
HomeLightChip *HomeLightChipSection::chip(const std::string &lightID)
{
    for (std::size_t index = 0; index < m_shown.size(); ++index) {
        if (m_shown[index] == lightID) {
            return build(int(index));
        }
    }
    return nullptr;
}

// Turns the near part of the grid into a range of rows and builds the chips of those rows. Chips
// already made are kept when they leave that range.
void HomeLightChipSection::buildIfNear()
{
    if (!m_grid->isVisible() || m_shown.empty() || !m_near) {
        return;
    }
    const QRect near = m_near(*m_grid);
    const int height = chipHeight();
    if (near.isEmpty() || height <= 0) {
        return;
    }
    const AdaptiveColumns columns
        = adaptiveColumns(m_grid->width(), HomeChipGrid::chipMinimum, HomeChipGrid::chipMaximum, HomeChipGrid::gap);
    // With chips 42 tall a row takes 50. A near part from 100 to 499 covers rows 2 to 9, which in
    // 3 columns means indexes 6 to 29, cut off at the last light.
    const int firstRow = std::max(0, near.top() / (height + HomeChipGrid::gap));
    const int lastRow = near.bottom() / (height + HomeChipGrid::gap);
    const int last = std::min(int(m_shown.size()) - 1, (lastRow + 1) * columns.count - 1);
    for (int index = firstRow * columns.count; index <= last; ++index) {
        build(index);
    }
}

int HomeLightChipSection::heightForWidth(int width) const
{
    // The layout adds the title line and spacing to the grid's own height for this width.
    return layout()->heightForWidth(width);
}

}
