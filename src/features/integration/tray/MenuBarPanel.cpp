/*
 * Builds and updates the tray panel: a header for the current bridge, a list of group rows, chips
 * for the pinned scenes and a fixed footer. refresh() decides whether the body must be rebuilt for
 * another bridge or just updated. build() makes the widgets empty, and updateContent() fills them
 * from the store, then fits the window's height. Clicks go out as store commands, settings changes
 * or MenuBarActions, and a ConnectionWatcher brings store changes back through updateContent().
 * Rows and chips are kept by ID between updates, so a change does not replace the widget in use.
 */
#include "features/integration/tray/MenuBarPanel.h"

#include <QButtonGroup>
#include <QConicalGradient>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/tray/MenuBarModel.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/Relations.h"
#include "pellanor/store/SceneCommands.h"
#include "shared/BrightnessSlider.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/ElidedLabel.h"
#include "shared/MoreMenu.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/ColorDot.h"
#include "symbols/HueSymbols.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using pellanor::BridgeConnection;

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QLabel *textLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

// A filled circle with a symbol on it, for the group swatch and the bridge icon.
class Badge final : public QWidget
{
public:
    Badge(int size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size, size);
    }
    // Plain fields that do not repaint by themselves: whoever sets them calls update() afterwards.
    QBrush fill;
    QString symbol;
    QColor symbolColor;
    double symbolScale = 0.46;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        // The symbol's square is centred on the disc: a 26-pixel badge gives a side of about 12
        // with 7 around it.
        const double side = width() * symbolScale;
        paintSymbol(painter, symbol, QRectF((width() - side) / 2, (height() - side) / 2, side, side), symbolColor);
    }
};

QToolButton *symbolButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    setSymbolHelp(button, tip);
    return button;
}

}

// The row keeps a reference to its connection, so it must not outlive it.
MenuBarGroupRow::MenuBarGroupRow(BridgeConnection &connection, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_swatch(new Badge(26, this))
    , m_name(new ElidedLabel(this))
    , m_subtitle(textLabel({}, textFont(TextStyle::caption), Theme::secondaryLabel, this))
    , m_dots(new QWidget(this))
    , m_switch(new HueSwitch({}, this))
    , m_bar(new BrightnessSlider(this))
{
    // The list's layout puts 6 pixels between rows, so a row and its gap make up menuBarRowHeight,
    // the step groupListHeight counts with.
    setFixedHeight(menuBarRowHeight - 6);
    m_name->setObjectName(u"groupName"_s);
    m_name->setFont(sizedFont(13, QFont::DemiBold)); // one line, cut when too long
    setTextRole(m_name, Theme::label);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(9, 5, 9, 5); // the spaced rows' 70 hold a two-line name
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(9);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(m_name);
    names->addWidget(m_subtitle);
    auto *dots = new QHBoxLayout(m_dots);
    dots->setContentsMargins(0, 0, 0, 0);
    // The negative spacing makes the dots overlap: they are 10 wide and start 7 apart, so six take
    // 45 pixels.
    dots->setSpacing(-3);
    top->addWidget(m_swatch);
    // The stretch gives the names the spare width and keeps the dots and the switch at the right
    // edge.
    top->addLayout(names, 1);
    top->addSpacing(4);
    top->addWidget(m_dots);
    top->addWidget(m_switch);
    m_switch->setControlSize(ControlSize::mini);
    m_switch->setObjectName(u"groupSwitch"_s);
    m_bar->setFixedHeight(18);
    m_bar->setObjectName(u"groupBrightness"_s);
    column->addLayout(top);
    column->addWidget(m_bar);

    // Reads m_group when the switch is used, so the command goes to the group last given to
    // show().
    connect(m_switch, &HueSwitch::toggled, this, [this](bool on) { pellanor::setOn(m_connection, m_group, on); });
    // Keys and assistive steps report the stepped value, which is what the bridge gets.
    connect(m_bar, &BrightnessSlider::valueEdited, this,
        [this](double percent) { pellanor::setBrightness(m_connection, m_group, percent); });
}

// Refills the whole row from the store. It can be called again and again on the same row, which is
// how updateGroups() reuses it.
void MenuBarGroupRow::show(const pellanor::HueGroup &group)
{
    m_group = group;
    const GroupRowState state = groupRowState(m_connection, group);
    const QColor tint = state.color ? colorFromRGB(*state.color) : Theme::color(Theme::yellow, palette());
    // The cast relies on the constructor, which puts a Badge in m_swatch.
    auto *swatch = static_cast<Badge *>(m_swatch);
    if (state.isOn) {
        // The gradient runs over the badge's 26 pixels, so a change of the badge's size must be
        // made here too.
        QLinearGradient soft(0, 0, 0, 26);
        soft.setColorAt(0, tint.lighter(115));
        soft.setColorAt(1, tint);
        swatch->fill = soft;
        // A dark room colour would swallow the dark symbol: it steps towards white there.
        swatch->symbolColor = readableOn(withAlpha(Theme::color(Theme::shadow, palette()), 0.6),
            std::vector { tint, tint.lighter(115) }, Theme::minimumSymbolContrast + 0.3);
    } else {
        swatch->fill = withAlpha(Theme::color(Theme::label, palette()), 0.08);
        swatch->symbolColor = Theme::color(Theme::secondaryLabel, palette());
    }
    swatch->symbol = groupSymbol(group);
    swatch->update();
    m_name->setText(qs(group.name()));
    m_subtitle->setText(groupSubtitle(state.lit, state.total, state.isOn));

    QLayout *dots = m_dots->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted; otherwise the
    // old dots would stay as children of m_dots.
    while (QLayoutItem *item = dots->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string &id : state.dotLights) {
        // The dots carry IDs, so each light is looked up again and left out when it is not found.
        if (const auto light = m_connection.light(id)) {
            dots->addWidget(new ColorDot(lightSwatch(*light, palette()), 10, m_dots));
        }
    }
    m_switch->setOn(state.isOn);
    m_switch->setTint(tint);
    m_bar->setValue(state.brightness);
    m_bar->setTint(tint);
    m_bar->setShowsEnabled(state.isOn);
    // While the group is off the bar shows 0 and takes no input, so brightness is not sent to a
    // group that is off.
    m_bar->setEnabled(state.isOn);
    setAccessibleName(m_name->text());
    update();
}

void MenuBarGroupRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), 0.045));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void MenuBarGroupRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The scenes are read when the menu is asked for, so it lists the current ones; a group
    // without scenes opens no menu.
    const auto scenes = pellanor::scenes(m_connection, m_group);
    if (scenes->empty()) {
        return;
    }
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed. As a
    // child of the row it also goes when the row is deleted.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const pellanor::HueScene &scene : *scenes) {
        // Copied into the action, since the loop's scene is not there any more when the action is
        // triggered.
        const std::string id = scene.id;
        menu->addAction(menuText(qs(scene.name())), this,
            [this, id] { pellanor::recall(m_connection, id, pellanor::SceneRecallAction::active); });
    }
    menu->popup(event->globalPos());
}

SceneChip::SceneChip(BridgeConnection &connection, IntegrationSettings &settings, QWidget *parent)
    : QAbstractButton(parent)
    , m_connection(connection)
    , m_settings(settings)
{
    // Lets a chip shrink below its hint, so long scene names are cut with an ellipsis instead of
    // widening the fixed-width panel.
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Recalls the scene last given to show(), since the ID is read at the click.
    connect(this, &QAbstractButton::clicked, this,
        [this] { pellanor::recall(m_connection, m_scene.id, pellanor::SceneRecallAction::active); });
}

void SceneChip::show(const pellanor::HueScene &scene)
{
    m_scene = scene;
    // Looked up here and stored, so painting needs no access to the store.
    m_room = qs(pellanor::resourceName(m_connection, scene.group));
    const QString name = qs(scene.name());
    setText(menuText(name)); // a button's text takes "&" for a mnemonic too
    setToolTip(u"Recall "_s + name);
    setAccessibleName(toolTip());
    update();
}

QSize SceneChip::sizeHint() const
{
    // The 22-pixel dot with 6 above and 6 below, the same 6 that paintEvent leaves to its left.
    return { 150, 22 + 12 };
}

void SceneChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = m_scene.isActive();
    // Inset by half a pixel so that the one-pixel ring falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The active scene's ring, held on the panel and the chip's shade as a control's tint is.
    painter.setPen(active ? QPen(tintOn(Theme::color(Theme::accent, palette()), palette()), 1) : Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), m_hovering ? 0.10 : 0.05));
    painter.drawRoundedRect(box, 8, 8);

    std::vector<pellanor::RGB> colors = m_scene.previewColors();
    if (colors.size() > 6) {
        colors.resize(6);
    }
    const QRectF dot(6, (height() - 22) / 2.0, 22, 22);
    if (active && !colors.empty()) {
        paintCircleShadow(painter, dot, 3, withAlpha(colorFromRGB(colors.front()), 0.5));
    }
    QConicalGradient ring(dot.center(), 0);
    if (colors.empty()) {
        ring.setColorAt(0, Theme::color(Theme::gray, palette()));
        ring.setColorAt(1, Theme::color(Theme::gray, palette()));
    } else {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            // The colours are spread evenly and the first one closes the circle: three colours sit
            // at 0, 1/3 and 2/3, with the first again at 1, so no hard edge shows where the ends
            // meet.
            ring.setColorAt(double(i) / double(colors.size()), colorFromRGB(colors[i]));
        }
        ring.setColorAt(1, colorFromRGB(colors.front()));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    painter.drawEllipse(dot);
    if (active) {
        painter.setPen(QPen(withAlpha(Theme::color(Theme::labelOnPicture, palette()), 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        // Moved in by one pixel, so the two-pixel stroke covers the dot's outermost two pixels and
        // does not spill over its edge.
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }

    // The text starts 7 after the dot and ends 6 before the right edge: the dot ends at 28, so the
    // text begins at 35 and is the width less 41.
    const QRectF texts(dot.right() + 7, 4, width() - dot.right() - 13, height() - 8);
    const QFont nameFont = textFont(TextStyle::caption, QFont::DemiBold);
    const QFont roomFont = sizedFont(9);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF roomMetrics(roomFont);
    // Centres the name and the room as one block, with no gap between the two lines.
    const double top = texts.top() + (texts.height() - nameMetrics.height() - roomMetrics.height()) / 2;
    painter.setFont(nameFont);
    painter.setPen(Theme::color(Theme::label, palette()));
    // Draws the scene's own name and not text(), which went through menuText for its "&".
    painter.drawText(QRectF(texts.left(), top, texts.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(qs(m_scene.name()), Qt::ElideRight, texts.width()));
    painter.setFont(roomFont);
    painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
    painter.drawText(QRectF(texts.left(), top + nameMetrics.height(), texts.width(), roomMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, roomMetrics.elidedText(m_room, Qt::ElideRight, texts.width()));
}

void SceneChip::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *dynamic = menu->addAction(u"Recall as Dynamic Scene"_s, this,
        [this] { pellanor::recall(m_connection, m_scene.id, pellanor::SceneRecallAction::dynamicPalette); });
    // A dynamic recall plays the scene's palette, so the entry is greyed out without one.
    dynamic->setEnabled(m_scene.palette && !m_scene.palette->isEmpty());
    const std::string sceneID = m_scene.id;
    const std::string bridgeID = m_connection.id();
    // A chip stands for a pinned scene, so the toggle takes the pin away. The IDs are copied so
    // that the entry keeps to the scene it was opened for.
    menu->addAction(u"Unpin"_s, this, [this, sceneID, bridgeID] { m_settings.toggleFavourite(sceneID, bridgeID); });
    menu->popup(event->globalPos());
}

void SceneChip::enterEvent(QEnterEvent *event)
{
    // The flag picks the darker or lighter background in paintEvent, so a repaint must follow the
    // change.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SceneChip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The bridges and the settings are held by reference and must outlive the panel. The members of
// m_actions are called without a test, so the caller supplies each one the panel uses.
MenuBarPanel::MenuBarPanel(
    const ConnectionSource &bridges, IntegrationSettings &settings, MenuBarActions actions, QWidget *parent)
    : QFrame(parent)
    , m_bridges(bridges)
    , m_settings(settings)
    , m_actions(std::move(actions))
{
    setObjectName(u"menuBarPanel"_s);
    setFixedWidth(menuBarPanelWidth);
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // A place of its own for the body: build() puts a new one here, while the divider and footer
    // below are made once and stay.
    m_bodyLayout = new QVBoxLayout;
    outer->addLayout(m_bodyLayout);
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);

    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(4);
    auto *open = new QToolButton(footer);
    open->setObjectName(u"openMain"_s);
    open->setAutoRaise(true);
    open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    open->setIcon(symbolIcon(u"macwindow"_s));
    open->setText(u"Open Vantrelisk"_s);
    open->setFont(textFont(TextStyle::callout));
    connect(open, &QToolButton::clicked, this, [this] { m_actions.openMain(); });
    auto *gear = symbolButton(u"gearshape"_s, u"Settings"_s, footer);
    connect(gear, &QToolButton::clicked, this, [this] { m_actions.openSettings(); });
    auto *quit = symbolButton(u"power.circle"_s, u"Quit Vantrelisk"_s, footer);
    connect(quit, &QToolButton::clicked, this, [this] { m_actions.quit(); });
    row->addWidget(open);
    row->addStretch(1);
    row->addWidget(gear);
    row->addWidget(quit);
    outer->addWidget(footer);

    // Made once for the panel's whole life, unlike the watcher, which belongs to one bridge. With
    // no bridge shown, updateContent() returns without doing anything.
    connect(&m_settings, &IntegrationSettings::favouriteScenesChanged, this, [this] { updateContent(); });
    refresh();
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::refresh()
{
    BridgeConnection *current = m_bridges.current();
    // The last test matters when there is no bridge: both pointers are then null and equal, and
    // the panel must go to build(), not to an update.
    if (m_body && current == m_connection.data() && m_connection) {
        updateContent(); // the header's bridge menu may list another set
        return;
    }
    build();
}

// Replaces the whole body. The order matters: the watcher goes first so it cannot call
// updateContent() on widgets being deleted, and the maps are emptied because their rows and chips
// are descendants of m_body and are deleted with it.
void MenuBarPanel::build()
{
    m_watcher.reset();
    m_rows.clear();
    m_chips.clear();
    // Doubles as a mark: it stays null when the body is the one without a bridge, which
    // updateContent() checks.
    m_bridgeName = nullptr;
    delete m_body;
    m_body = new QWidget(this);
    m_bodyLayout->addWidget(m_body);
    m_connection = m_bridges.current();
    if (!m_connection) {
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(10);
        auto *symbol = new QLabel(m_body);
        symbol->setPixmap(symbolPixmap(u"lightbulb.2"_s, QSize(30, 30), Theme::color(Theme::secondaryLabel, palette()),
            devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        auto *title = textLabel(u"No bridge yet"_s, textFont(TextStyle::headline), Theme::label, m_body);
        title->setAlignment(Qt::AlignCenter);
        auto *add = new QToolButton(m_body);
        add->setObjectName(u"addBridge"_s);
        add->setText(u"Add a Bridge…"_s);
        connect(add, &QToolButton::clicked, this, [this] {
            // The request to add a bridge comes before the main window is opened.
            m_actions.addBridge();
            m_actions.openMain();
        });
        column->addWidget(symbol);
        column->addWidget(title);
        column->addWidget(add, 0, Qt::AlignCenter);
        // A new child widget counts as hidden, and a layout leaves hidden widgets out of its size,
        // so this comes before fitHeight().
        m_body->show();
        fitHeight();
        return;
    }
    // Read from the settings once for each build; after that choosePanelZones() changes both
    // together.
    m_showZones = m_settings.menuBarShowsZones();
    buildBridge(*m_connection);
    m_body->show();
    updateContent();
}

// Lays out the body's widgets, mostly without content, for updateContent() to fill. They are
// children of m_body, so the next build() removes them with it.
void MenuBarPanel::buildBridge(BridgeConnection &connection)
{
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_bridgeIcon = new QLabel(m_body);
    m_bridgeIcon->setFixedSize(32, 32);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    m_bridgeName = textLabel({}, textFont(TextStyle::headline), Theme::label, m_body);
    // The same name as m_bridgeName, but as a button with a menu; updateHeader() shows the label
    // for one bridge and the button for several.
    m_bridgeMenu = new QToolButton(m_body);
    m_bridgeMenu->setObjectName(u"bridgeMenu"_s);
    m_bridgeMenu->setAutoRaise(true);
    m_bridgeMenu->setFont(textFont(TextStyle::headline));
    m_bridgeMenu->setPopupMode(QToolButton::InstantPopup);
    // One menu for the button's lifetime; updateHeader() clears and refills it.
    m_bridgeMenu->setMenu(new QMenu(m_bridgeMenu));
    m_status = textLabel({}, textFont(TextStyle::caption), Theme::secondaryLabel, m_body);
    m_status->setObjectName(u"bridgeStatus"_s);
    m_statusSymbol = new QLabel(m_body);
    m_statusSymbol->setObjectName(u"bridgeStatusSymbol"_s);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    statusRow->addWidget(m_statusSymbol, 0, Qt::AlignTop);
    statusRow->addWidget(m_status, 1);
    names->addWidget(m_bridgeName);
    names->addWidget(m_bridgeMenu, 0, Qt::AlignLeft);
    names->addLayout(statusRow);
    m_switchOff = new QToolButton(m_body);
    m_switchOff->setObjectName(u"switchOff"_s);
    m_switchOff->setFixedSize(28, 28);
    m_switchOff->setIconSize(QSize(28, 28));
    m_switchOff->setToolTip(u"Turn off all lights"_s);
    m_switchOff->setAccessibleName(m_switchOff->toolTip());
    m_switchOff->setAutoRaise(true);
    connect(m_switchOff, &QToolButton::clicked, this, [this] {
        // Tested at the click, since the bridge may have gone since the button was made. The home
        // can be missing as well, and then nothing is sent.
        if (!m_connection) {
            return;
        }
        if (const auto home = m_connection->home()) {
            pellanor::setOn(*m_connection, *home, false);
        }
    });
    header->addWidget(m_bridgeIcon);
    header->addLayout(names, 1);
    header->addWidget(m_switchOff);
    column->addLayout(header);

    m_picker = new QWidget(m_body);
    auto *segments = new QHBoxLayout(m_picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one of the two unchecks the other.
    auto *choice = new QButtonGroup(m_picker);
    m_roomsButton = new QToolButton(m_picker);
    m_zonesButton = new QToolButton(m_picker);
    m_roomsButton->setObjectName(u"showRooms"_s);
    m_zonesButton->setObjectName(u"showZones"_s);
    for (auto [button, title] : { std::pair { m_roomsButton, u"Rooms"_s }, std::pair { m_zonesButton, u"Zones"_s } }) {
        button->setText(title);
        button->setCheckable(true);
        setControlSize(button, ControlSize::small);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        choice->addButton(button);
        segments->addWidget(button);
    }
    // Connected to clicked, which setChecked() does not emit, so updateGroups() can set the
    // buttons without coming back here.
    connect(m_roomsButton, &QToolButton::clicked, this, [this] { choosePanelZones(false); });
    connect(m_zonesButton, &QToolButton::clicked, this, [this] { choosePanelZones(true); });
    column->addWidget(m_picker);

    m_list = new QScrollArea(m_body);
    m_list->setObjectName(u"groupList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    // Makes the rows take the list's width, which is needed since the horizontal scroll bar is
    // off.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget(m_list);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    // Pushes the rows to the top. It has to stay the last item, so updateGroups() inserts rows by
    // index before it.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(rows);
    column->addWidget(m_list);

    m_emptyList = new QWidget(m_body);
    // At least one row high, so an empty list does not collapse the panel.
    m_emptyList->setMinimumHeight(menuBarRowHeight);
    auto *empty = new QVBoxLayout(m_emptyList);
    empty->setSpacing(4);
    m_syncing = new BusyIndicator(14, m_emptyList);
    m_syncing->setObjectName(u"groupsSyncing"_s);
    m_emptyTitle = textLabel({}, textFont(TextStyle::callout, QFont::Medium), Theme::label, m_emptyList);
    m_emptyHint = textLabel({}, textFont(TextStyle::caption), Theme::secondaryLabel, m_emptyList);
    m_emptyHint->setWordWrap(true);
    // The casts give the list one element type, since the three pointers differ.
    for (QWidget *widget : { static_cast<QWidget *>(m_syncing), static_cast<QWidget *>(m_emptyTitle),
             static_cast<QWidget *>(m_emptyHint) }) {
        empty->addWidget(widget, 0, Qt::AlignHCenter);
    }
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyList);

    auto *favourites = new QVBoxLayout;
    favourites->setSpacing(6);
    auto *favHeader = new QHBoxLayout;
    favHeader->addWidget(
        textLabel(u"Favourite Scenes"_s, textFont(TextStyle::caption, QFont::DemiBold), Theme::secondaryLabel, m_body));
    favHeader->addStretch(1);
    // Without the menu arrow, which the small button would draw over its symbol.
    auto *pin = new MoreMenu(u"Pin scenes"_s, m_body);
    pin->setIcon(symbolIcon(u"plus.circle"_s));
    pin->setIconSize(QSize(16, 16));
    pin->setAutoRaise(true);
    pin->setObjectName(u"pinMenu"_s);
    QMenu *pinMenu = pin->content();
    // Filled each time it opens, so it follows the current scenes and pins without being part of
    // updateContent().
    connect(pinMenu, &QMenu::aboutToShow, this, [this, pinMenu] {
        pinMenu->clear();
        if (!m_connection) {
            return;
        }
        const auto pins = m_settings.favouriteScenes();
        const auto found = pins.find(m_connection->id());
        // Pins are stored by bridge ID, and a bridge that has none may not be in the map.
        const std::vector<std::string> pinned = found == pins.end() ? std::vector<std::string> {} : found->second;
        std::vector<pellanor::HueGroup> groups = *m_connection->rooms();
        const auto zones = m_connection->zones();
        // Zones are added after the rooms, so rooms come first in the menu.
        groups.insert(groups.end(), zones->begin(), zones->end());
        for (const pellanor::HueGroup &group : groups) {
            const auto scenes = pellanor::scenes(*m_connection, group);
            if (scenes->empty()) {
                continue;
            }
            QMenu *sub = pinMenu->addMenu(menuText(qs(group.name())));
            for (const pellanor::HueScene &scene : *scenes) {
                QAction *item = sub->addAction(menuText(qs(scene.name())));
                item->setCheckable(true);
                item->setChecked(std::find(pinned.begin(), pinned.end(), scene.id) != pinned.end());
                const std::string sceneID = scene.id;
                const std::string bridgeID = m_connection->id();
                // IDs are captured, not the scene or the connection, since either may be gone when
                // the entry is triggered.
                connect(item, &QAction::triggered, this,
                    [this, sceneID, bridgeID] { m_settings.toggleFavourite(sceneID, bridgeID); });
            }
        }
    });
    favHeader->addWidget(pin);
    favourites->addLayout(favHeader);
    m_noFavourites
        = textLabel(u"Pin the scenes you use most with +."_s, textFont(TextStyle::caption), Theme::tertiaryLabel, m_body);
    m_noFavourites->setContentsMargins(0, 4, 0, 4);
    favourites->addWidget(m_noFavourites);
    m_chipsLayout = new QGridLayout;
    m_chipsLayout->setHorizontalSpacing(6);
    m_chipsLayout->setVerticalSpacing(6);
    favourites->addLayout(m_chipsLayout);
    column->addLayout(favourites);

    // Lists the resource types and aspects the panel draws from: lights and groups for the rows,
    // scenes for the chips, status, info and last sync for the texts. Anything new shown in the
    // body must be covered here, or it goes stale. The watcher is made last, when the widgets that
    // updateContent() fills all exist.
    m_watcher = std::make_unique<pellanor::ConnectionWatcher>(connection,
        std::vector<pellanor::ResourceType> { pellanor::ResourceType::light, pellanor::ResourceType::groupedLight,
            pellanor::ResourceType::room, pellanor::ResourceType::zone, pellanor::ResourceType::bridgeHome,
            pellanor::ResourceType::scene, pellanor::ResourceType::device },
        pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info
            | pellanor::ConnectionWatcher::Aspect::lastFullSync);
    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &MenuBarPanel::updateContent);
}

// Called by the two picker buttons. The constructor listens for favourites alone, so this choice
// has to refresh the content itself.
void MenuBarPanel::choosePanelZones(bool zones)
{
    m_showZones = zones;
    m_settings.setMenuBarShowsZones(zones);
    updateContent();
}

void MenuBarPanel::updateContent()
{
    if (!m_connection) {
        // With no connection, a null m_bridgeName means the body without a bridge is already
        // shown. Otherwise the bridge has gone under a body made for it, and build() replaces
        // that.
        if (m_body && !m_bridgeName) {
            return;
        }
        build();
        return;
    }
    updateHeader(*m_connection);
    updateGroups(*m_connection);
    updateFavourites(*m_connection);
    // Last, because the rows, chips and status text set above decide the height.
    fitHeight();
}

void MenuBarPanel::fitHeight()
{
    // Applies when the panel is its own window; placed inside another widget, its size belongs to
    // the parent.
    if (!isWindow() || !layout()) {
        return;
    }
    // The body's layout answers first: the panel's own layout keeps the body's last hint until then.
    if (m_body && m_body->layout()) {
        m_body->layout()->activate();
        m_body->updateGeometry();
    }
    layout()->activate();
    // Wrapped labels need more height in a narrow panel, so the height is asked for at the current
    // width.
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (wanted == height()) {
        return;
    }
    // A panel that opened above the tray icon keeps its bottom edge there.
    QRect frame = geometry();
    const QScreen *shownOn = screen();
    if (isVisible() && shownOn && frame.center().y() > shownOn->availableGeometry().center().y()) {
        // QRect's bottom is top plus height less 1, hence the 1: a frame from 500 with height 300
        // has its bottom at 799, and with 200 wanted its top moves to 600.
        frame.setTop(frame.bottom() + 1 - wanted);
    } else {
        frame.setHeight(wanted);
    }
    setGeometry(frame);
}

void MenuBarPanel::updateHeader(BridgeConnection &connection)
{
    const bool lit = bridgeIsLit(connection);
    // The pixmap is sized in device pixels and then marked with the ratio, so at ratio 2 it holds
    // 64 by 64 while the drawing below still uses 32 by 32.
    QPixmap icon(QSize(32, 32) * devicePixelRatioF());
    icon.setDevicePixelRatio(devicePixelRatioF());
    icon.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed on.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 32, 32);
        const QColor gray = Theme::color(Theme::gray, palette());
        fill.setColorAt(0, lit ? Theme::color(Theme::yellow, palette()) : withAlpha(gray, 0.5));
        fill.setColorAt(1, lit ? Theme::color(Theme::orange, palette()) : withAlpha(gray, 0.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(0, 0, 32, 32));
        // White where it shows on the disc's colours, else the least step towards black.
        const std::vector<QColor> disc = lit
            ? std::vector { Theme::color(Theme::yellow, palette()), Theme::color(Theme::orange, palette()) }
            : std::vector { mixed(palette().color(QPalette::Window), opaque(gray), 0.5) };
        // The off disc is translucent, so its contrast is judged against the gray mixed half into
        // the window's colour, not against the gray alone.
        paintSymbol(painter, lit ? u"lightbulb.fill"_s : u"lightbulb"_s, QRectF(9, 9, 14, 14),
            readableOn(Theme::color(Theme::labelOnFill, palette()), disc, Theme::minimumSymbolContrast + 0.3));
    }
    m_bridgeIcon->setPixmap(icon);

    const QString name = qs(connection.info().name);
    const std::vector<BridgeConnection *> all = m_bridges.connections();
    m_bridgeName->setVisible(all.size() < 2);
    m_bridgeMenu->setVisible(all.size() >= 2);
    m_bridgeName->setText(name);
    m_bridgeMenu->setText(menuText(name));
    QMenu *menu = m_bridgeMenu->menu();
    // Removes the entries of the last update; the list is made anew since bridges and their names
    // can change.
    menu->clear();
    for (BridgeConnection *other : all) {
        QAction *item = menu->addAction(menuText(qs(other->info().name)));
        item->setCheckable(true);
        item->setChecked(other == &connection);
        const std::string id = other->id();
        connect(item, &QAction::triggered, this, [this, id] {
            m_actions.chooseBridge(id);
            // Picks up the source's current bridge after the choice: refresh() rebuilds the body
            // when it differs and updates it when it is the same.
            refresh();
        });
    }

    const StatusLine status = statusLine(connection);
    m_status->setText(status.text);
    m_status->setWordWrap(status.maxLines > 1);
    setTextRole(m_status, status.role);
    m_statusSymbol->setVisible(status.warning);
    if (status.warning) {
        m_statusSymbol->setPixmap(symbolPixmap(u"exclamationmark.triangle.fill"_s, QSize(11, 11),
            Theme::color(status.role, palette()), devicePixelRatioF()));
    }

    // The switch-off button is a filled circle: red with a white symbol while it can act, else faint.
    const bool canSwitch = canSwitchHomeOff(connection);
    m_switchOff->setEnabled(canSwitch);
    QPixmap face(QSize(28, 28) * devicePixelRatioF());
    face.setDevicePixelRatio(devicePixelRatioF());
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(canSwitch ? withAlpha(Theme::color(Theme::red, palette()), 0.85)
                             : withAlpha(Theme::color(Theme::label, palette()), 0.08));
        painter.drawEllipse(QRectF(0, 0, 28, 28));
        paintSymbol(painter, u"power"_s, QRectF(7.5, 7.5, 13, 13),
            canSwitch ? Theme::color(Theme::labelOnPicture, palette())
                      : Theme::color(Theme::secondaryLabel, palette()));
    }
    // Without a pixmap for the disabled state Qt would derive a greyed one, so the same face is
    // given for both.
    QIcon switchIcon;
    switchIcon.addPixmap(face, QIcon::Normal);
    switchIcon.addPixmap(face, QIcon::Disabled); // its look already says whether it can be pressed
    m_switchOff->setIcon(switchIcon);
}

void MenuBarPanel::updateGroups(BridgeConnection &connection)
{
    const bool hasZones = !connection.zones()->empty();
    // Without zones there is nothing to choose, and panelGroups() falls back to rooms. m_showZones
    // is left as it is, so zones come back when the bridge has some again.
    m_picker->setVisible(hasZones);
    m_roomsButton->setChecked(!m_showZones);
    m_zonesButton->setChecked(m_showZones);
    const std::vector<pellanor::HueGroup> groups = panelGroups(connection, m_showZones);

    // Rows still wanted move from m_rows to `kept`, so what is left in m_rows has no group any
    // more. With rows A, B, C and groups B, C, D, rows B and C are reused, D is new and A is
    // deleted.
    std::map<std::string, MenuBarGroupRow *> kept;
    for (const pellanor::HueGroup &group : groups) {
        auto found = m_rows.find(group.id);
        MenuBarGroupRow *row = found != m_rows.end() ? found->second : new MenuBarGroupRow(connection, m_list->widget());
        if (found != m_rows.end()) {
            m_rows.erase(found);
        }
        row->show(group);
        kept[group.id] = row;
    }
    for (auto &gone : m_rows) {
        delete gone.second;
    }
    m_rows = std::move(kept);
    // In name order, before the closing stretch.
    for (const pellanor::HueGroup &group : groups) {
        // Takes the row out of the layout without deleting it. All are taken out first, so the
        // indexes below count from 0 and leave the stretch at the end.
        m_rowsLayout->removeWidget(m_rows.at(group.id));
    }
    int index = 0;
    for (const pellanor::HueGroup &group : groups) {
        m_rowsLayout->insertWidget(index++, m_rows.at(group.id));
        m_rows.at(group.id)->setVisible(true);
    }

    m_list->setVisible(!groups.empty());
    m_list->setFixedHeight(groupListHeight(int(groups.size())));
    m_emptyList->setVisible(groups.empty());
    const bool synced = connection.lastFullSync().has_value();
    // The title and hint below are seen when the list is empty, and then this follows the user's
    // choice: with zones chosen and neither zones nor rooms present, they speak of zones.
    const bool zones = panelShowsZones(connection, m_showZones) || (m_showZones && groups.empty());
    // Before the first full sync an empty list may just not be loaded yet, so the busy sign stands
    // in for the title and hint.
    m_syncing->setVisible(!synced);
    m_emptyTitle->setVisible(synced);
    m_emptyHint->setVisible(synced);
    m_emptyTitle->setText(zones ? u"No zones yet"_s : u"No rooms yet"_s);
    m_emptyHint->setText(u"Open Vantrelisk to add lights and group them into "_s + (zones ? u"zones"_s : u"rooms"_s)
        + u"."_s);
}

// Works like updateGroups(): chips are reused by scene ID, what remains in m_chips is deleted, and
// the order comes from the pins.
void MenuBarPanel::updateFavourites(BridgeConnection &connection)
{
    const auto pins = m_settings.favouriteScenes();
    const auto found = pins.find(connection.id());
    const std::vector<pellanor::HueScene> scenes
        = favouriteScenes(connection, found == pins.end() ? std::vector<std::string> {} : found->second);
    std::map<std::string, SceneChip *> kept;
    for (const pellanor::HueScene &scene : scenes) {
        auto chip = m_chips.find(scene.id);
        SceneChip *shown = chip != m_chips.end() ? chip->second : new SceneChip(connection, m_settings, m_body);
        if (chip != m_chips.end()) {
            m_chips.erase(chip);
        }
        shown->show(scene);
        kept[scene.id] = shown;
    }
    for (auto &gone : m_chips) {
        delete gone.second;
    }
    m_chips = std::move(kept);
    int index = 0;
    for (const pellanor::HueScene &scene : scenes) {
        SceneChip *chip = m_chips.at(scene.id);
        m_chipsLayout->removeWidget(chip);
        // Fills two columns row by row: chips 0 and 1 go to the first row, chip 2 starts the
        // second. A reused chip is removed first, so it does not keep its old cell.
        m_chipsLayout->addWidget(chip, index / 2, index % 2);
        chip->setVisible(true);
        ++index;
    }
    // Goes by the scenes found, not the stored pins, so the hint also shows when no pinned scene
    // is in the store.
    m_noFavourites->setVisible(scenes.empty());
}

}
