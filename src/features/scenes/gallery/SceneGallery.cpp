/*
 * Draws a bridge's scenes as a scrolling grid of cards grouped by room and zone, and turns
 * pointer, keyboard, menu and drop input into calls on the scenes model. The SceneGallery
 * functions filter and sort the bridge's data into sections. The canvas lays these out as blocks
 * and cards in content coordinates, paints them itself, and keeps real but mostly invisible child
 * buttons over them for focus and accessibility. A data, search, filter or sort change runs
 * reload(), which must rebuild sections, layout and controls in that order, because cards and
 * blocks refer to sections by index. The view wraps the canvas with the inspector and an empty
 * page.
 */
#include "features/scenes/gallery/SceneGallery.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimeZone>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>

#include "features/scenes/SceneCard.h"
#include "features/scenes/SceneInspector.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/FocusRing.h"
#include "shared/PowerToggle.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shell/SysScreenTime.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr double galleryMargin = 20;
constexpr double galleryGap = 14;
// The narrowest card decides how many columns relayout() fits; the widest caps a card when its
// column is broader, and the card is then centred in the column.
constexpr double minimumCard = 172;
constexpr double maximumCard = 240;
constexpr double headerHeight = 52;
constexpr double stripHeight = 40;
constexpr double stackSpacing = 22;

// A tab is a control character and not in the space separator category, so it is tested by itself.
// No-break spaces are in that category and count as space; line breaks do not.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
}

// Strips space from both ends and leaves inner spaces alone. A search of nothing but spaces gives
// an empty string, which sections() treats as matching every group.
QString trimmedQuery(const QString &search)
{
    qsizetype start = 0;
    qsizetype end = search.size();
    while (start < end && isSpace(search.at(start))) {
        ++start;
    }
    while (end > start && isSpace(search.at(end - 1))) {
        --end;
    }
    return search.mid(start, end - start);
}

// A scene with no recall time gets the first day of year 1, so it compares as older than any
// recalled one and goes to the end of the recent order.
QDateTime recallTime(const pellanor::HueScene &scene)
{
    return SceneMetrics::lastRecalled(scene).value_or(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

// Guards the gallery's single-key shortcuts: with a text field focused, Backspace has to edit text
// and not ask to delete a scene.
bool editingText()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus);
}

}

namespace SceneGallery
{

// Groups the scenes by the id of their room or zone, then walks the rooms and after them the
// zones, keeping the scenes that match the search. A match on the group's name keeps its whole set
// of scenes; otherwise each scene's own name has to match. With the search "kit", a Kitchen
// section shows its full set, while a Bedroom section shows just a scene such as "Kitten".
std::vector<SceneGroupSection> sections(pellanor::BridgeConnection &bridge, const ScenesModel &model)
{
    // Views of the ids and references to the scenes, all held by `scenes`: a keystroke copies no scene.
    std::unordered_map<std::string_view, std::vector<const pellanor::HueScene *>> byGroup;
    const auto scenes = bridge.scenes();
    for (const pellanor::HueScene &scene : *scenes) {
        byGroup[scene.group.rid].push_back(&scene);
    }
    std::vector<pellanor::HueGroup> candidates;
    for (const auto &list : { bridge.rooms(), bridge.zones() }) {
        for (const pellanor::HueGroup &group : *list) {
            if (!model.groupFilter() || *model.groupFilter() == group.id) {
                candidates.push_back(group);
            }
        }
    }
    const QString query = trimmedQuery(model.search());
    std::vector<SceneGroupSection> result;
    for (pellanor::HueGroup &group : candidates) {
        // Each section carries the scene store along with its references, so the references stay
        // valid for as long as the section lives, even after the bridge has moved on to newer
        // data.
        SceneGroupSection section { .group = std::move(group), .scenes = {}, .store = scenes };
        const QString groupName = pellanor::toQString(section.group.name());
        const bool groupMatches = query.isEmpty() || groupName.contains(query, Qt::CaseInsensitive);
        if (const auto found = byGroup.find(section.group.id); found != byGroup.end()) {
            for (const pellanor::HueScene *scene : found->second) {
                if (groupMatches || pellanor::toQString(scene->name()).contains(query, Qt::CaseInsensitive)) {
                    section.scenes.push_back(std::cref(*scene));
                }
            }
        }
        // The stable sort keeps the bridge's order among scenes with equal times, which includes
        // those never recalled, so they do not swap places between reloads. Any other sort mode
        // leaves the bridge's order as it is.
        if (model.sort() == SceneSort::recent) {
            std::stable_sort(section.scenes.begin(), section.scenes.end(),
                [](const auto &a, const auto &b) { return recallTime(a) > recallTime(b); });
        }
        // A group without scenes to show is dropped, except when the user has filtered to that
        // group and typed no search. Its header then stays, and with it the button for making a
        // first scene.
        if (!section.scenes.empty() || (model.search().isEmpty() && model.groupFilter())) {
            result.push_back(std::move(section));
        }
    }
    return result;
}

// Flattens the sections in their display order and copies each scene, so the result does not
// depend on the sections, which end with the loop.
std::vector<pellanor::HueScene> visibleScenes(pellanor::BridgeConnection &bridge, const ScenesModel &model)
{
    std::vector<pellanor::HueScene> all;
    for (const SceneGroupSection &section : sections(bridge, model)) {
        all.insert(all.end(), section.scenes.begin(), section.scenes.end());
    }
    return all;
}

// With 30 scenes on the bridge this gives "30 scenes" when all are shown and "12 of 30 scenes"
// when a search or filter leaves 12.
QString summaryTitle(int visible, int all)
{
    if (visible == all) {
        return QString::number(visible) + u" scenes"_s;
    }
    return QString::number(visible) + u" of "_s + QString::number(all) + u" scenes"_s;
}

// Counts over the whole bridge, whatever the search or filter hides. A scene is active when its
// status is present and anything but "inactive". The second number counts scenes that have a
// palette to play from, not those playing now.
QString summarySubtitle(pellanor::BridgeConnection &bridge)
{
    int active = 0;
    int dynamic = 0;
    for (const pellanor::HueScene &scene : *bridge.scenes()) {
        active += scene.status && scene.status->active && *scene.status->active != "inactive" ? 1 : 0;
        dynamic += scene.palette && !scene.palette->isEmpty() ? 1 : 0;
    }
    return QString::number(active) + u" active \u00B7 "_s + QString::number(dynamic) + u" support dynamic mode"_s;
}

// For a room with 3 scenes and 5 lights this gives "Room · 3 scenes · 5 lights". The scene count
// is the number shown after filtering, as paintHeader() passes the section's size.
QString headerCaption(const pellanor::HueGroup &group, int count, int lights)
{
    return (group.type == pellanor::ResourceType::zone ? u"Zone"_s : u"Room"_s) + u" \u00B7 "_s
        + QString::number(count) + (count == 1 ? u" scene"_s : u" scenes"_s) + u" \u00B7 "_s + QString::number(lights)
        + u" lights"_s;
}

}

SceneCardButton::SceneCardButton(SceneGalleryCanvas &canvas, std::string sceneID)
    : QAbstractButton(canvas.viewport())
    , m_canvas(canvas)
    , m_id(std::move(sceneID))
{
    installControlAccessibility();
    setObjectName(u"sceneCardButton"_s);
    // The canvas takes the pointer over the card: hover, click, double-click, drag and menu are its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    new FocusRing(this, [this] { return FocusShape { .rect = QRectF(rect()), .cornerRadius = SceneCard::radius }; });
    connect(this, &QAbstractButton::clicked, this, [this] { m_canvas.selectScene(m_id); });
}

// Runs on each sync, so it leaves early when nothing changed. The new state is stored before the
// accessibility event goes out, because a client that receives the event may ask for the state at
// once and updateAccessibleState() answers from m_selected.
void SceneCardButton::setScene(const QString &accessibleName, bool selected)
{
    if (accessibleName == m_name && selected == m_selected) {
        return;
    }
    const bool selectionChanged = selected != m_selected;
    m_name = accessibleName;
    m_selected = selected;
    if (selectionChanged) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// Press selects, as a single click does. Recall is offered separately because the double-click and
// the hover button that recall a scene are out of reach without a pointer.
QStringList SceneCardButton::accessibleActionNames() const
{
    return { QAccessibleActionInterface::pressAction(), u"Recall"_s };
}

void SceneCardButton::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::pressAction()) {
        click();
    } else if (name == u"Recall"_s) {
        m_canvas.recallScene(m_id);
    }
}

void SceneCardButton::updateAccessibleState(QAccessible::State &state) const
{
    state.selectable = true;
    state.selected = m_selected;
}

void SceneCardButton::paintEvent(QPaintEvent *)
{
    // The canvas draws the card beneath.
}

// Selecting first and then ignoring the event makes one Return both select and recall: Qt passes
// an ignored key event up the parents to SceneGalleryView::keyPressEvent(), which recalls the
// model's selection. The order matters, for otherwise the scene selected before would be recalled.
void SceneCardButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        if (!event->isAutoRepeat()) {
            click();
        }
        event->ignore(); // on to the gallery, which recalls the scene now selected
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Tabbing to a card out of sight scrolls it into view. Focus that comes from the mouse leaves the
// scroll position alone, so a card does not move under the pointer.
void SceneCardButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
        m_canvas.showCard(m_id);
    }
}

// Mouse events pass through this button, so the request comes from the keyboard and has no useful
// pointer position. The menu opens at the card's centre instead, and accepting the event keeps it
// from opening a second one further up.
void SceneCardButton::contextMenuEvent(QContextMenuEvent *event)
{
    m_canvas.openMenu(m_id, mapToGlobal(rect().center()));
    event->accept();
}

// The round plus button in a section header. Unlike a card's button it takes the mouse and paints
// itself. It keeps the group's id and hands it to the canvas, which looks the section up at click
// time, as section indexes change on reload. The menu opens at the button's lower left corner.
SceneGroupMenuButton::SceneGroupMenuButton(SceneGalleryCanvas &canvas, std::string groupID)
    : QAbstractButton(canvas.viewport())
    , m_canvas(canvas)
    , m_id(std::move(groupID))
{
    installControlAccessibility();
    setObjectName(u"sceneGroupMenuButton"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    new FocusRing(this, [this] { return FocusShape::capsule(QRectF(rect())); });
    connect(this, &QAbstractButton::clicked, this,
        [this] { m_canvas.openGroupMenu(m_id, mapToGlobal(QPoint(0, height()))); });
}

void SceneGroupMenuButton::setGroupName(const QString &name)
{
    m_help = u"New scene in "_s + name;
    setToolTip(plainToolTip(m_help));
}

QStringList SceneGroupMenuButton::accessibleActionNames() const
{
    return { QAccessibleActionInterface::showMenuAction() };
}

// Goes through click(), so assistive technology takes the same path as a mouse click and the menu
// opens in the same place.
void SceneGroupMenuButton::doAccessibleAction(const QString &name)
{
    if (name == QAccessibleActionInterface::showMenuAction()) {
        click();
    }
}

void SceneGroupMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, u"plus.circle", QRectF(rect()).adjusted(2, 2, -2, -2),
        Theme::color(isDown() ? Theme::label : Theme::secondaryLabel, palette()));
}

// Return opens the menu once; repeats from a held key are swallowed. Either way the event stays
// accepted, so it does not travel up to the gallery, where Return would recall the selected scene.
void SceneGroupMenuButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isPlainKey(*event)) {
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Connects the sources of change to the least work each one needs: bridge data, search, filter and
// sort rebuild everything, a selection only syncs the buttons and repaints, and a tick repaints
// single cards. The clock is the system's until another is set.
SceneGalleryCanvas::SceneGalleryCanvas(ScenesModel &model, const ScreenContext &context, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_context(context)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(u"sceneGalleryCanvas"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_noMatch = new EmptyState(u"No matching scenes"_s, u"magnifyingglass"_s, QString(), EmptyState::Style::placeholder);
    m_noMatch->setParent(viewport());
    m_noMatch->hide();
    // Scenes, rooms and zones make up the sections; grouped lights give the header switches their
    // state, and lights enter the count in the header caption.
    auto *watcher = new pellanor::ConnectionWatcher(context.connection,
        { pellanor::ResourceType::scene, pellanor::ResourceType::room, pellanor::ResourceType::zone,
            pellanor::ResourceType::groupedLight, pellanor::ResourceType::light },
        {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] { reload(); });
    for (auto signal : { &ScenesModel::searchChanged, &ScenesModel::groupFilterChanged, &ScenesModel::sortChanged }) {
        connect(&model, signal, this, [this] { reload(); });
    }
    // A new selection changes no section and no position, so the sections are not built again. The
    // buttons still need the sync, since it reports the selected state to accessibility.
    connect(&model, &ScenesModel::selectionChanged, this, [this] {
        syncControls();
        viewport()->update();
    });
    connect(&model, &ScenesModel::revealChanged, this, [this] { reveal(); });
    connect(&m_ticker, &SceneArtworkTicker::tick, this, [this] {
        // Only the animated cards in sight are drawn again.
        const QRectF sight(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
        // Cards are stored in content coordinates, so they are compared with the scrolled window
        // onto the content and moved by its top only for the update. The rectangle is rounded
        // outwards to cover the fractional edges.
        for (const Card &card : m_cards) {
            const pellanor::HueScene &scene = m_sections[card.section].scenes[card.index];
            if (card.rect.intersects(sight) && scene.status && scene.status->active == "dynamic_palette") {
                viewport()->update(card.rect.translated(0, -sight.top()).toAlignedRect());
            }
        }
    });
    reload();
}

// Once m_sections is replaced, the indexes in m_cards and m_blocks belong to the old sections
// until relayout() has run, so nothing that reads them may come in between. syncControls() follows
// because it ends by placing the controls on the new layout.
void SceneGalleryCanvas::reload()
{
    m_sections = SceneGallery::sections(m_context.connection, m_model);
    m_allScenes = int(m_context.connection.scenes()->size());
    m_noMatchMessage = m_model.search().isEmpty() ? u"No scenes for this room or zone yet."_s
                                                  : u"Nothing matches \u201C"_s + m_model.search() + u"\u201D."_s;
    // The message is given when the widget is built, so a changed search means a new widget.
    // relayout() gives it its place and shows or hides it.
    delete m_noMatch;
    m_noMatch = new EmptyState(u"No matching scenes"_s, u"magnifyingglass"_s, m_noMatchMessage,
        EmptyState::Style::placeholder);
    m_noMatch->setObjectName(u"sceneNoMatch"_s);
    m_noMatch->setParent(viewport());
    relayout();
    syncControls();
}

// Brings the child controls in line with the sections and reuses those whose scene or group is
// still shown, so focus survives a reload. Controls still needed are taken out of the old maps,
// and what remains there is deleted. With buttons A, B and C and sections that now show B and D, B
// is kept, D is created, and A and C go.
void SceneGalleryCanvas::syncControls()
{
    std::unordered_map<std::string, SceneCardButton *> cards;
    std::unordered_map<std::string, HeaderControls> headers;
    std::vector<QWidget *> order;
    for (const SceneGroupSection &section : m_sections) {
        const pellanor::HueGroup &group = section.group;
        const QString name = pellanor::toQString(group.name());
        HeaderControls controls;
        if (const auto found = m_headerControls.find(group.id); found != m_headerControls.end()) {
            controls = found->second;
            m_headerControls.erase(found);
        }
        if (!controls.menu) {
            controls.menu = new SceneGroupMenuButton(*this, group.id);
            controls.menu->show();
        }
        controls.menu->setGroupName(name);
        order.push_back(controls.menu);
        // A group has a switch only while it has a grouped light. The switch is created when one
        // appears and deleted when it disappears, while the menu button stays throughout.
        const auto light = pellanor::groupedLight(m_context.connection, group);
        if (light && !controls.toggle) {
            controls.toggle = new PowerToggle(viewport());
            controls.toggle->setObjectName(u"sceneGroupSwitch"_s);
            controls.toggle->setControlSize(ControlSize::small);
            controls.toggle->setTint(Theme::color(Theme::yellow, palette()));
            // The switch outlives the sections it was made from, so the handler keeps the id and
            // searches the current sections when it is used. If the group is no longer shown,
            // nothing is sent.
            connect(controls.toggle, &PowerToggle::toggleRequested, this, [this, id = group.id](bool on) {
                for (const SceneGroupSection &shown : m_sections) {
                    if (shown.group.id == id) {
                        pellanor::setOn(m_context.connection, shown.group, on);
                        return;
                    }
                }
            });
            controls.toggle->show();
        } else if (!light && controls.toggle) {
            delete controls.toggle;
            controls.toggle = nullptr;
        }
        // A switch that exists here implies a grouped light, because the branch above removed it
        // otherwise; that is why light is read without a test. A light without an on state counts
        // as off.
        if (controls.toggle) {
            const bool on = light->on && light->on->on;
            controls.toggle->setOn(on);
            // The tooltip names what a click will do and not the present state: a lit Kitchen
            // reads "Turn Kitchen off".
            controls.toggle->setToolTip(plainToolTip(u"Turn "_s + name + (on ? u" off"_s : u" on"_s)));
            controls.toggle->setAccessibleName(name);
            order.push_back(controls.toggle);
        }
        headers.emplace(group.id, controls);
        for (const pellanor::HueScene &scene : section.scenes) {
            SceneCardButton *button = nullptr;
            if (const auto found = m_cardButtons.find(scene.id); found != m_cardButtons.end()) {
                button = found->second;
                m_cardButtons.erase(found);
            } else {
                button = new SceneCardButton(*this, scene.id);
                button->show();
            }
            button->setScene(SceneCard::accessibleName(scene, m_context.connection), m_model.selection() == scene.id);
            order.push_back(button);
            cards.emplace(scene.id, button);
        }
    }
    // What no section shows any more goes; a focused control that goes hands the focus to the canvas.
    for (auto &[id, button] : m_cardButtons) {
        // The focus has to move before the button is deleted; afterwards the canvas could not tell
        // that it had been on one of its controls, and keyboard users would lose their place.
        if (button->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
        delete button;
    }
    for (auto &[id, controls] : m_headerControls) {
        for (QWidget *widget : std::initializer_list<QWidget *> { controls.menu, controls.toggle }) {
            if (widget && widget->hasFocus()) {
                setFocus(Qt::OtherFocusReason);
            }
            delete widget;
        }
    }
    // The maps are swapped in before placeControls() below, which finds the widgets through them.
    m_cardButtons = std::move(cards);
    m_headerControls = std::move(headers);
    // New widgets join the end of Qt's focus chain, so the chain is threaded anew on each sync:
    // the canvas, then for each section its menu button, its switch if any, and its cards in
    // display order.
    QWidget *previous = this;
    for (QWidget *next : order) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    placeControls();
}

// Moves the child widgets to where the painted cards and headers are at the current scroll
// position. It runs after each layout, sync and scroll, and needs m_cards and m_blocks to match
// m_sections.
void SceneGalleryCanvas::placeControls()
{
    const double scroll = verticalScrollBar()->value();
    for (const Card &card : m_cards) {
        const std::string &id = m_sections[card.section].scenes[card.index].get().id;
        // A card may have no button yet: within reload(), relayout() comes here before
        // syncControls() has made the buttons for new scenes. The same holds for the header
        // controls below.
        if (const auto found = m_cardButtons.find(id); found != m_cardButtons.end()) {
            found->second->setGeometry(card.rect.translated(0, -scroll).toAlignedRect());
        }
    }
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const auto found = m_headerControls.find(m_sections[s].group.id);
        if (found == m_headerControls.end()) {
            continue;
        }
        found->second.menu->setGeometry(headerPlusButton(s).toAlignedRect());
        if (found->second.toggle) {
            found->second.toggle->setGeometry(headerSwitch(s).toAlignedRect());
            found->second.toggle->raise();
        }
        found->second.menu->raise(); // over the cards that scroll beneath a pinned header
    }
}

SceneCardButton *SceneGalleryCanvas::cardButton(const std::string &sceneID) const
{
    const auto found = m_cardButtons.find(sceneID);
    return found == m_cardButtons.end() ? nullptr : found->second;
}

// Gives null for a section whose controls have not been made. An index past the last section
// throws, as at() checks it.
SceneGroupMenuButton *SceneGalleryCanvas::headerMenu(std::size_t section) const
{
    const auto found = m_headerControls.find(m_sections.at(section).group.id);
    return found == m_headerControls.end() ? nullptr : found->second.menu;
}

PowerToggle *SceneGalleryCanvas::headerToggle(std::size_t section) const
{
    const auto found = m_headerControls.find(m_sections.at(section).group.id);
    return found == m_headerControls.end() ? nullptr : found->second.toggle;
}

// Goes by way of the model, whose selectionChanged signal then updates the buttons and repaints
// the cards. A pointer press and a key press thus end in the same state.
void SceneGalleryCanvas::selectScene(const std::string &sceneID)
{
    m_model.setSelection(sceneID);
}

// Looks the scene up on the bridge at the time of the call, so an id whose scene has since gone
// does nothing.
void SceneGalleryCanvas::recallScene(const std::string &sceneID)
{
    if (const auto scene = m_context.connection.scene(sceneID)) {
        m_model.recall(*scene, m_context.connection);
    }
}

// Scrolls as little as needed to bring a card between the pinned header and the lower edge. The
// upper limit is 52 + 8 = 60, so a card at 20 moves the scroll back by 40. A card that is not in
// the layout has an empty rectangle and is left alone.
void SceneGalleryCanvas::showCard(const std::string &sceneID)
{
    const QRectF rect = cardRect(sceneID);
    if (rect.isEmpty()) {
        return;
    }
    const double top = headerHeight + 8; // below the pinned header
    const double bottom = viewport()->height() - 8;
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < top) {
        bar->setValue(bar->value() - int(std::ceil(top - rect.top())));
    } else if (rect.bottom() > bottom) {
        // The scroll stops as soon as the card's top reaches the upper limit, so a card taller
        // than the space shows its top. In a viewport of 600 a card from 500 to 700 needs min(700
        // - 592, 500 - 60) = 108.
        bar->setValue(bar->value() + int(std::ceil(std::min(rect.bottom() - bottom, rect.top() - top))));
    }
}

// While a card is in motion its level comes from the animation. At rest it has no entry, and the
// level is simply 1 for the hovered card and 0 for the others.
double SceneGalleryCanvas::hoverLevel(const std::string &sceneID) const
{
    const auto found = m_hoverLevels.find(sceneID);
    return found == m_hoverLevels.end() ? (m_hovered == sceneID ? 1.0 : 0.0) : found->second;
}

QVariantAnimation *SceneGalleryCanvas::hoverMotion(const std::string &sceneID) const
{
    const auto found = m_hoverMotions.find(sceneID);
    return found == m_hoverMotions.end() ? nullptr : found->second;
}

void SceneGalleryCanvas::setHovered(const std::optional<std::string> &sceneID)
{
    if (sceneID == m_hovered) {
        return;
    }
    // Each card eases from where it is towards its new look: the one left behind out, the one under the pointer in.
    const auto ease = [this](const std::string &id, double target) {
        // The level is read before the running motion is stopped, so a reversal has no jump: a
        // card that has eased out to 0.4 when the pointer returns goes on from 0.4.
        const double from = hoverLevel(id);
        QVariantAnimation *&motion = m_hoverMotions[id];
        if (!motion) {
            motion = new QVariantAnimation(this);
            motion->setDuration(SceneCard::hoverMs);
            motion->setEasingCurve(QEasingCurve::OutQuad);
            connect(motion, &QVariantAnimation::valueChanged, this, [this, id](const QVariant &value) {
                m_hoverLevels[id] = value.toDouble();
                viewport()->update();
            });
            // Dropping the entries when a motion ends keeps the maps as small as the number of
            // moving cards, and hoverLevel() falls back to the resting value. The animation is
            // deleted later because this runs inside its own signal. stop() does not emit
            // finished, so a restarted motion keeps its entries.
            connect(motion, &QVariantAnimation::finished, this, [this, id] {
                m_hoverLevels.erase(id);
                if (const auto found = m_hoverMotions.find(id); found != m_hoverMotions.end()) {
                    found->second->deleteLater();
                    m_hoverMotions.erase(found);
                }
                viewport()->update();
            });
        }
        motion->stop();
        m_hoverLevels[id] = from;
        motion->setStartValue(from);
        motion->setEndValue(target);
        motion->start();
    };
    // The card left behind is handled while m_hovered still names it. At rest its level is read
    // from m_hovered, so after the assignment it would start from 0 and not from 1, and would snap
    // back without easing.
    if (m_hovered) {
        ease(*m_hovered, 0);
    }
    m_hovered = sceneID;
    if (m_hovered) {
        ease(*m_hovered, 1);
    }
    viewport()->update();
}

// Turns the sections into blocks and card rectangles in content coordinates, where y runs down
// from the top of the whole content and scrolling plays no part. There is one block for each
// section, at the same index, which headerTop() and the painting rely on.
void SceneGalleryCanvas::relayout()
{
    m_blocks.clear();
    m_cards.clear();
    const double width = viewport()->width();
    // The first section starts at 14 + 40 + 22 = 76, below the summary strip.
    double y = 14 + stripHeight + stackSpacing;
    m_noMatch->setVisible(m_sections.empty());
    if (m_sections.empty()) {
        m_noMatch->setGeometry(0, int(y - verticalScrollBar()->value()), int(width), 320);
        y += 320 + stackSpacing;
    }
    // The inner width never falls below one minimum card, so a very narrow viewport still gets a
    // column of positive width.
    const double inner = std::max(minimumCard, width - 2 * galleryMargin);
    // Adding one gap to the width makes up for the last column, which has none after it. A
    // viewport of 800 has an inner width of 760, and 774 / 186 gives 4 columns of (760 - 42) / 4 =
    // 179.5 each.
    const int columns = std::max(1, int((inner + galleryGap) / (minimumCard + galleryGap)));
    const double cell = (inner - galleryGap * (columns - 1)) / columns;
    const double cardWidth = std::min(maximumCard, cell);
    const double cardHeight = SceneCard::height();
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        Block block;
        block.headerTop = y;
        y += headerHeight;
        const auto &scenes = m_sections[s].scenes;
        if (scenes.empty()) {
            // An empty section keeps room for one line of text with 8 above and below it;
            // paintEvent() writes the line at the same offset.
            y += 8 + QFontMetricsF(font()).height() + 8;
        } else {
            y += 8;
            for (std::size_t i = 0; i < scenes.size(); ++i) {
                const int row = int(i) / columns;
                const int column = int(i) % columns;
                // When the column is wider than the widest card, the rest is split on both sides.
                // A single column of 357 holds a card of 240 that starts 58.5 in.
                const double left = galleryMargin + column * (cell + galleryGap) + (cell - cardWidth) / 2;
                m_cards.push_back({ QRectF(left, y + row * (cardHeight + galleryGap), cardWidth, cardHeight), s, i });
            }
            // The division rounds up, so a partly filled row counts as a row: 9 scenes in 4
            // columns give 12 / 4 = 3.
            const int rows = int((scenes.size() + columns - 1) / columns);
            y += rows * cardHeight + (rows - 1) * galleryGap + 6;
        }
        block.bottom = y;
        m_blocks.push_back(block);
        y += stackSpacing;
    }
    // Takes back the spacing added after the last block and puts a bottom margin of 14 in its
    // place.
    m_contentHeight = y - stackSpacing + 14;
    // A smaller range can pull the scroll value back, which calls scrollContentsBy() at once. The
    // blocks and cards must therefore be complete by this point. Content shorter than the viewport
    // gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight - viewport()->height()))));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(24);
    placeControls();
    viewport()->update();
}

void SceneGalleryCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The distances are not needed, since each position is worked out from the scroll bar's value. The
// whole viewport is painted again because a pinned header stays put while the cards move beneath
// it.
void SceneGalleryCanvas::scrollContentsBy(int, int)
{
    if (m_noMatch->isVisible()) {
        m_noMatch->move(0, int(14 + stripHeight + stackSpacing - verticalScrollBar()->value()));
    }
    placeControls();
    viewport()->update();
}

// The rectangle is in viewport coordinates and changes with the scroll. For a scene that is not
// shown it is empty, which callers use as the test.
QRectF SceneGalleryCanvas::cardRect(const std::string &sceneID) const
{
    for (const Card &card : m_cards) {
        if (m_sections[card.section].scenes[card.index].get().id == sceneID) {
            return card.rect.translated(0, -verticalScrollBar()->value());
        }
    }
    return {};
}

// Gives the header's top in the viewport. Take a block from 500 to 900. At scroll 300 the header
// is at 200, its natural place. At 600 it would be at -100 and is held at 0. At 870 only 30 of the
// block is left, so it sits at 30 - 52 = -22. At 950 the block is gone and the header is at -450.
double SceneGalleryCanvas::headerTop(std::size_t section) const
{
    const double scroll = verticalScrollBar()->value();
    const Block &block = m_blocks[section];
    double top = block.headerTop - scroll;
    if (top < 0 && block.bottom - scroll > 0) {
        top = std::min(0.0, block.bottom - scroll - headerHeight); // pinned, pushed off by the next
    }
    return top;
}

// An empty rectangle means that the group has no grouped light and so no switch;
// headerPlusButton() then takes the place at the margin.
QRectF SceneGalleryCanvas::headerSwitch(std::size_t section) const
{
    if (!pellanor::groupedLight(m_context.connection, m_sections[section].group)) {
        return {};
    }
    const QSizeF size = hueSwitchSize(ControlSize::small);
    return { viewport()->width() - galleryMargin - size.width(), headerTop(section) + (headerHeight - size.height()) / 2,
        size.width(), size.height() };
}

// Sits 10 to the left of the switch, or against the right margin without one: in a viewport of 800
// that is from 758 to 780.
QRectF SceneGalleryCanvas::headerPlusButton(std::size_t section) const
{
    const QRectF toggle = headerSwitch(section);
    const double right = toggle.isEmpty() ? viewport()->width() - galleryMargin : toggle.left() - 10;
    return { right - 22, headerTop(section) + (headerHeight - 22) / 2, 22, 22 };
}

// Draws the bar behind the header's child controls, which paint themselves. The caller passes the
// top it has from headerTop(); headerPlusButton() works out the same value again, so any other top
// would separate the text from the controls.
void SceneGalleryCanvas::paintHeader(QPainter &painter, std::size_t section, double top)
{
    const pellanor::HueGroup &group = m_sections[section].group;
    const QPalette &pal = palette();
    const QRectF bar(0, top, viewport()->width(), headerHeight);
    // The bar is nearly opaque so that cards passing beneath a pinned header do not disturb its
    // text.
    painter.fillRect(bar, withAlpha(pal.color(QPalette::Window), 0.94));
    painter.fillRect(QRectF(0, bar.bottom() - 1, bar.width(), 1), Theme::color(Theme::separator, pal));
    paintSymbol(painter, groupSymbol(group), QRectF(galleryMargin + 3, top + 15, 20, 22),
        Theme::color(Theme::secondaryLabel, pal));
    const double textLeft = galleryMargin + 26 + 10;
    const QRectF plus = headerPlusButton(section);
    // The text ends 10 before the plus button and is cut with an ellipsis. The width is kept from
    // going negative when the window is very narrow.
    const double textWidth = std::max(0.0, plus.left() - 10 - textLeft);
    const QFont nameFont = textFont(TextStyle::title3, QFont::DemiBold);
    const QFont captionFont = textFont(TextStyle::caption);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(Theme::color(Theme::label, pal));
    painter.drawText(QRectF(textLeft, top + 8, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(pellanor::toQString(group.name()), Qt::ElideRight, textWidth));
    painter.setFont(captionFont);
    painter.setPen(Theme::color(Theme::secondaryLabel, pal));
    const int lights = int(pellanor::lightIDs(m_context.connection, { .rid = group.id, .rtype = group.type }).size());
    painter.drawText(QRectF(textLeft, top + 8 + nameMetrics.height(), textWidth, QFontMetricsF(captionFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        SceneGallery::headerCaption(group, int(m_sections[section].scenes.size()), lights));
}

// Paints from back to front: background, summary, cards, notes in empty sections, headers.
// Positions come from relayout() less the scroll value. It also decides whether the artwork ticker
// runs, as this is where the animated cards in sight are known.
void SceneGalleryCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    painter.fillRect(event->rect(), pal.color(QPalette::Window));
    const double scroll = verticalScrollBar()->value();
    // Summary strip
    const QFont titleFont = textFont(TextStyle::title2, QFont::Bold);
    const QFont subtitleFont = textFont(TextStyle::callout);
    int visible = 0;
    for (const auto &section : m_sections) {
        visible += int(section.scenes.size());
    }
    painter.setFont(titleFont);
    painter.setPen(Theme::color(Theme::label, pal));
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.drawText(QRectF(galleryMargin, 14 - scroll, viewport()->width() - 2 * galleryMargin, titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter, SceneGallery::summaryTitle(visible, m_allScenes));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::color(Theme::secondaryLabel, pal));
    painter.drawText(QRectF(galleryMargin, 14 - scroll + titleHeight + 2, viewport()->width() - 2 * galleryMargin,
                         QFontMetricsF(subtitleFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter, SceneGallery::summarySubtitle(m_context.connection));

    const QRectF sight(0, scroll, viewport()->width(), viewport()->height());
    const QDateTime now = m_now();
    bool animated = false;
    // One phase is read for the whole pass, so the animated cards stay in step with each other.
    const double phase = sceneArtworkPhase();
    for (const Card &card : m_cards) {
        // The margin of 8 keeps a card just outside the view in the pass, because hovering
        // enlarges it beyond its layout rectangle. The test uses the whole view and not the
        // event's rectangle; a partial repaint that missed an animated card would otherwise stop
        // the ticker below.
        if (!card.rect.adjusted(-8, -8, 8, 8).intersects(sight)) {
            continue;
        }
        const pellanor::HueScene &scene = m_sections[card.section].scenes[card.index];
        const bool dynamic = scene.status && scene.status->active == "dynamic_palette";
        animated = animated || dynamic;
        const double hover = hoverLevel(scene.id);
        QRectF rect = card.rect.translated(0, -scroll);
        if (hover > 0) {
            // Half of the growth goes to each side, so the card swells about its centre. With a
            // scale of 1.04 and a hover level of 0.5, each edge moves out by 0.01 of the card's
            // size.
            const double grow = (SceneCard::hoverScale - 1) / 2 * hover;
            rect.adjust(-rect.width() * grow, -rect.height() * grow, rect.width() * grow, rect.height() * grow);
        }
        SceneCard::paint(painter, rect, scene, m_model.selection() == scene.id, hover, m_artwork,
            dynamic ? std::optional(phase) : std::nullopt, now, pal);
    }
    // The ticker keeps itself going: a tick updates the animated cards, and the paint that follows
    // starts or stops it. It stops when the last animated card is scrolled away, and the repaint
    // from scrolling one back starts it again.
    m_ticker.setRunning(animated && isVisible());
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Block &block = m_blocks[s];
        if (block.bottom - scroll < 0 || block.headerTop - scroll > viewport()->height()) {
            continue;
        }
        if (m_sections[s].scenes.empty()) {
            painter.setFont(font());
            painter.setPen(Theme::color(Theme::secondaryLabel, pal));
            const QString kind = m_sections[s].group.type == pellanor::ResourceType::zone ? u"zone"_s : u"room"_s;
            painter.drawText(QRectF(galleryMargin, block.headerTop + headerHeight + 8 - scroll,
                                 viewport()->width() - 2 * galleryMargin, QFontMetricsF(font()).height()),
                Qt::AlignLeft | Qt::AlignVCenter, u"No scenes in this "_s + kind + u" yet."_s);
        }
    }
    // Headers last, so that cards scroll beneath the pinned one.
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const double top = headerTop(s);
        if (top + headerHeight >= 0 && top <= viewport()->height()) {
            paintHeader(painter, s, top);
        }
    }
}

// Finds the card under a viewport position. Headers come first because a pinned one covers cards,
// and a click on it must not reach the card beneath. The returned scene and card point into
// m_sections and m_cards, so they hold only until the next reload or layout.
const pellanor::HueScene *SceneGalleryCanvas::sceneAt(const QPointF &point, const Card **found) const
{
    if (headerAt(point)) {
        return nullptr;
    }
    const QPointF content = point + QPointF(0, verticalScrollBar()->value());
    for (const Card &card : m_cards) {
        if (card.rect.contains(content)) {
            if (found) {
                *found = &card;
            }
            return &m_sections[card.section].scenes[card.index].get();
        }
    }
    return nullptr;
}

// The lower edge belongs to what follows, so a point on the border between a header and its
// neighbour is not counted twice.
std::optional<std::size_t> SceneGalleryCanvas::headerAt(const QPointF &point) const
{
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const double top = headerTop(s);
        if (point.y() >= top && point.y() < top + headerHeight) {
            return s;
        }
    }
    return std::nullopt;
}

QString SceneGalleryCanvas::dragText(const std::string &sceneID) const
{
    const auto scene = m_context.connection.scene(sceneID);
    return scene ? SceneCard::portableText(*scene, m_context.connection) : QString();
}

// popup() returns at once and the menu deletes itself when it closes, so the returned pointer is
// good only while the menu is open. Null means that the scene has gone from the bridge.
QMenu *SceneGalleryCanvas::openMenu(const std::string &sceneID, const QPoint &global)
{
    const auto scene = m_context.connection.scene(sceneID);
    if (!scene) {
        return nullptr;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(u"sceneContextMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    SceneCard::fillMenu(*menu, *scene, m_context.connection, m_model);
    menu->popup(global);
    return menu;
}

// Turns the id kept by a header button into the section's present index, and opens nothing if the
// group is no longer shown.
QMenu *SceneGalleryCanvas::openGroupMenu(const std::string &groupID, const QPoint &global)
{
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        if (m_sections[s].group.id == groupID) {
            return openGroupMenu(s, global);
        }
    }
    return nullptr;
}

QMenu *SceneGalleryCanvas::openGroupMenu(std::size_t section, const QPoint &global)
{
    // Copied, because the menu stays open while a reload may replace m_sections, and the export
    // handler needs the group afterwards.
    const pellanor::HueGroup group = m_sections.at(section).group;
    const std::string id = group.id;
    const QString name = pellanor::toQString(group.name());
    auto *menu = new QMenu(this);
    menu->setObjectName(u"sceneGroupMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers belong to the menu and hold a guarded pointer, so a model destroyed while the
    // menu is open turns them into no-ops.
    QPointer<ScenesModel> model(&m_model);
    connect(menu->addAction(u"Save Current State as Scene\u2026"_s), &QAction::triggered, menu, [model, id] {
        if (model) {
            model->setSheet(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = id });
        }
    });
    connect(menu->addAction(u"Scene from Image\u2026"_s), &QAction::triggered, menu, [model, id] {
        if (model) {
            model->push(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = id, .file = {} });
        }
    });
    connect(menu->addAction(u"Generate Colour Harmony\u2026"_s), &QAction::triggered, menu, [model, id] {
        if (model) {
            model->push(SceneRoute { .kind = SceneRoute::Kind::harmony, .id = id, .file = {} });
        }
    });
    menu->addSeparator();
    QPointer<pellanor::BridgeConnection> bridge(&m_context.connection);
    connect(menu->addAction(menuText(u"Export "_s + name + u" Scenes\u2026"_s)), &QAction::triggered, menu,
        [model, bridge, group] {
            if (!model || !bridge) {
                return;
            }
            // Read when the entry is chosen, so the export has the group's scenes as they are
            // then, including those that the search hides in the gallery. Without any scene no
            // export file is set.
            const auto scenes = pellanor::scenes(*bridge, group);
            if (!scenes->empty()) {
                model->setExportFile(std::make_shared<const pellanor::SceneTransferFile>(
                    pellanor::SceneTransferFile::fromBridge(*scenes, *bridge)));
            }
        });
    menu->popup(global);
    return menu;
}

// A left press selects the card at once, without waiting for the release. On the recall button it
// also recalls; elsewhere on the card it notes the position and the id, from which
// mouseMoveEvent() may start a drag. Presses between the cards change nothing.
void SceneGalleryCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (headerAt(at)) {
        return; // its menu and switch take their own clicks
    }
    const Card *card = nullptr;
    if (const pellanor::HueScene *scene = sceneAt(at, &card)) {
        m_model.setSelection(scene->id);
        // The recall button counts only on the hovered card, the same condition that toolTipAt()
        // uses for its hint.
        if (m_hovered == scene->id && SceneCard::recallButton(card->rect.translated(0, -verticalScrollBar()->value())).contains(at)) {
            m_model.recall(*scene, m_context.connection);
            // Leaves before the press is noted, so pressing the recall button is not taken as the
            // start of a drag.
            return;
        }
        m_pressAt = event->position().toPoint();
        m_pressed = scene->id;
    }
}

void SceneGalleryCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const pellanor::HueScene *scene = sceneAt(event->position());
    setHovered(scene ? std::optional(scene->id) : std::nullopt);
    // The distance is the sum of both directions, so with Qt's usual limit of 10 a move of 6
    // across and 5 down starts a drag, while a shaky click does not.
    if (m_pressAt && m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        const std::string id = *m_pressed;
        // The press is cleared before exec(), which does not return until the drag ends. Moves
        // that arrive meanwhile find no press and cannot start a second drag; the id is copied
        // first for that reason.
        m_pressAt.reset();
        m_pressed.reset();
        // The drag takes ownership of the data, and Qt deletes the drag object itself once it is
        // over, so neither is deleted here.
        auto *data = new QMimeData;
        data->setText(dragText(id));
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }
}

// Qt sends this in place of the second press, so the first press has already selected the card.
// Selecting again covers a card that has moved under the pointer between the two clicks.
void SceneGalleryCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const pellanor::HueScene *scene = sceneAt(event->position())) {
        m_model.setSelection(scene->id);
        m_model.recall(*scene, m_context.connection);
    }
}

void SceneGalleryCanvas::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    setHovered(std::nullopt);
}

QString SceneGalleryCanvas::toolTipAt(const QPointF &at) const
{
    const Card *card = nullptr;
    const pellanor::HueScene *scene = sceneAt(at, &card);
    if (scene && m_hovered == scene->id
        && SceneCard::recallButton(card->rect.translated(0, -verticalScrollBar()->value())).contains(at)) {
        return u"Recall (double-click)"_s;
    }
    return {};
}

// Tooltips are handled here because the cards are painted and have no widget of their own to carry
// one. Where there is no text, a tooltip still showing is hidden, and true ends the handling in
// both cases.
bool SceneGalleryCanvas::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(text), viewport());
        }
        return true;
    }
    if (event->type() == QEvent::Leave) {
        setHovered(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SceneGalleryCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (const pellanor::HueScene *scene = sceneAt(viewport()->mapFrom(this, event->pos()))) {
        openMenu(scene->id, event->globalPos());
    }
}

// Scrolls a scene that the model asks for to the middle of the viewport. It reloads first, since
// the scene may be too new to be in the current layout. If the search or filter hides it, the
// scroll stays where it is.
void SceneGalleryCanvas::reveal()
{
    const std::optional<std::string> wanted = m_model.reveal();
    if (!wanted) {
        return;
    }
    reload();
    const QRectF rect = cardRect(*wanted);
    if (!rect.isEmpty()) {
        // cardRect() is relative to the viewport, so the scroll value is added back to get the
        // centre within the content. Near either end the scroll bar limits the value and the card
        // ends up off centre.
        const double centre = rect.center().y() + verticalScrollBar()->value();
        verticalScrollBar()->setValue(int(centre - viewport()->height() / 2.0));
    }
    // Clearing the request lets the same scene be asked for again later. Should this signal a
    // change, the call comes back here and leaves at the first test.
    m_model.setReveal(std::nullopt);
}

// Builds two pages, the gallery with its inspector and the page for a bridge without scenes, and
// lets follow() choose between them. The order in which they are added matters, as follow()
// selects them by index.
SceneGalleryView::SceneGalleryView(ScenesModel &model, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_context(context)
{
    setObjectName(u"sceneGallery"_s);
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    m_canvas = new SceneGalleryCanvas(model, context);
    m_inspector = new SceneInspector(model, context);
    // The inspector slides in from the trailing edge and out to it.
    m_side = new SidePanel(m_canvas, m_inspector, 330);
    m_pages->addWidget(m_side);
    // The empty page's actions hold the model through a guarded pointer and read the group filter
    // when clicked, so they use the filter of that moment. Saving starts disabled, and follow()
    // enables it.
    QPointer<ScenesModel> owner(&model);
    m_emptyBridge = new EmptyState(u"No scenes yet"_s, u"paintpalette"_s,
        u"A scene remembers how a room's lights look, so you can bring it back with one click, from a switch or on a "
        u"schedule."_s,
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Save Current Lights as Scene\u2026"_s, .help = {}, .isEnabled = false,
            .action = [owner] {
                if (owner) {
                    owner->setSheet(SceneSheet { .kind = SceneSheet::Kind::saveCurrent, .id = owner->groupFilter() });
                }
            } },
        EmptyStateAction { .title = u"Scene from Image\u2026"_s, .help = {}, .isEnabled = true, .action = [owner] {
                              if (owner) {
                                  owner->push(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = owner->groupFilter(), .file = {} });
                              }
                          } });
    m_emptyBridge->setObjectName(u"sceneEmptyBridge"_s);
    m_pages->addWidget(m_emptyBridge);
    layout->addWidget(m_pages);
    // Rooms and zones too: saving the current lights needs one, and one may come while the empty page shows.
    auto *watcher = new pellanor::ConnectionWatcher(context.connection,
        { pellanor::ResourceType::scene, pellanor::ResourceType::room, pellanor::ResourceType::zone },
        pellanor::ConnectionWatcher::Aspect::lastFullSync, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] { follow(); });
    connect(&model, &ScenesModel::showInspectorChanged, this, [this] { follow(); });
    // The cards' and the inspector's "recalled …" age with the screen's clock.
    auto *time = new SysScreenTime(context.clock, this);
    // The canvas and the inspector share the screen's clock from here on, so their relative times
    // agree and change on the same tick.
    setNow([time] { return time->now(); });
    connect(time, &SysScreenTime::ticked, this, [this] {
        m_canvas->viewport()->update();
        m_inspector->refreshTimes();
    });
    follow();
}

void SceneGalleryView::setNow(std::function<QDateTime()> now)
{
    m_canvas->setNow(now);
    m_inspector->setNow(now);
}

// Chooses the page and the state of the inspector; it is safe to repeat, as it works out
// everything from the model and the bridge.
void SceneGalleryView::follow()
{
    // An empty list counts only after a full sync. Before that the scenes may simply not have
    // arrived, and the empty page would flash up at each start.
    const bool empty = m_context.connection.scenes()->empty() && m_context.connection.lastFullSync();
    m_pages->setCurrentIndex(empty ? 1 : 0);
    // The button is found by its object name, so renaming it in EmptyState would leave saving
    // disabled for good. Saving needs a room or a zone to save for.
    if (auto *save = m_emptyBridge->findChild<QPushButton *>(u"primary"_s)) {
        save->setEnabled(!m_context.connection.rooms()->empty() || !m_context.connection.zones()->empty());
    }
    m_side->setPresented(m_model.showInspector() && !empty);
}

// Receives the keys that the focused child passes up, including the Return that a card's button
// ignores after selecting. Return with no scene to recall falls through to the default handling.
void SceneGalleryView::keyPressEvent(QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && event->modifiers() == Qt::NoModifier && !editingText()) {
        const std::optional<std::string> &selection = m_model.selection();
        if (const auto scene = selection ? m_context.connection.scene(*selection) : nullptr) {
            m_model.recall(*scene, m_context.connection);
            event->accept();
            return;
        }
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !editingText()
        && m_model.selection()) {
        // Nothing is deleted here; the scene is only put forward for deletion in the model, and
        // what follows is up to whoever watches that value.
        m_model.setPendingDelete(m_model.selection());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Accepts anything with URLs, as the kind of file is not checked until handleDrop() sees the drop.
void SceneGalleryView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void SceneGalleryView::dropEvent(QDropEvent *event)
{
    if (handleDrop(event->mimeData()->urls())) {
        event->acceptProposedAction();
    }
}

// Looks at the first URL only and refuses one that is not a local file. A JSON file, in any letter
// case such as "Scenes.JSON", is imported; any other file is taken for an image.
bool SceneGalleryView::handleDrop(const QList<QUrl> &urls)
{
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        return false;
    }
    const QString path = urls.first().toLocalFile();
    if (QFileInfo(path).suffix().toLower() == u"json"_s) {
        m_model.importFile(path);
    } else {
        // The image is set before the route is pushed, so whatever opens in answer to the push
        // finds it in place.
        m_model.setPendingImage(path);
        m_model.push(SceneRoute { .kind = SceneRoute::Kind::fromImage, .id = m_model.groupFilter(), .file = {} });
    }
    return true;
}

}
