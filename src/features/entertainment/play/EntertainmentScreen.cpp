/*
 * Builds the page for one bridge's entertainment areas and keeps it in step with the controller.
 * Signals from the controller and its session all lead to refresh(), which rereads their state and
 * updates the tool row, the area menu and the banners. User actions go the other way, as
 * preference edits, a stream start or stop, or a request to the editor opener, and the handlers
 * leave the widgets for refresh() to update. Show and hide events become paired calls on the
 * controller. The function at the end registers the page and supplies each screen with its
 * controller and opener.
 */
#include "features/entertainment/play/EntertainmentScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/entertainment/EntertainmentTexts.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "features/entertainment/play/EntertainmentPieces.h"
#include "features/entertainment/play/EntertainmentScreens.h"
#include "features/entertainment/play/ModePanel.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/PageShortcut.h"
#include "shared/Theme.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The button is returned without a parent; adding it to the tool row's layout gives it to the
// page.
QToolButton *toolButton(const QString &title, const QString &symbol, const QString &help)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setIcon(symbolIcon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(help);
    button->setAutoRaise(true);
    return button;
}

// The guarded pointer is taken by value, so it lives in the coroutine's own frame through the
// wait. The caller has just checked it, which covers the first line; after the wait the controller
// may be gone, so it is tested again before use.
QCoro::Task<> stopStream(QPointer<EntertainmentController> controller)
{
    co_await controller->session().stop();
    // With no screen left showing, nothing keeps the captures for a preview.
    if (controller && controller->visibleCount() == 0) {
        controller->stopCaptures();
    }
}

}

// Most widgets made here have no parent until the layouts below take them in. The action group is
// built from the menu, so the menu must stay declared before it in the class.
EntertainmentScreen::EntertainmentScreen(EntertainmentController &controller, EditorOpener opener, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_openEditor(std::move(opener))
    , m_subtitle(new QLabel)
    , m_areaMenuButton(toolButton(u"Area"_s, u"tv.and.mediabox"_s, u"Entertainment area"_s))
    , m_areaMenu(new QMenu(this))
    , m_areaGroup(new QActionGroup(m_areaMenu))
    , m_editArea(toolButton(u"Edit Area"_s, u"slider.horizontal.3"_s, u"Change this area's lights, positions and type"_s))
    , m_newArea(toolButton(u"New Area"_s, u"plus"_s, u"Create a new entertainment area"_s))
    , m_startStop(new QPushButton)
    , m_pages(new QStackedWidget)
    , m_banners(new QVBoxLayout)
    , m_visualiser(new EntertainmentVisualiser(controller))
{
    setObjectName(u"entertainmentScreen"_s);
    // Lets the page itself take the keyboard focus, by click or Tab, when no control in it has it.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 10);
    bar->setSpacing(6);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(u"Entertainment"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    titles->addWidget(title);
    m_subtitle->setObjectName(u"entertainmentSubtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::caption));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    titles->addWidget(m_subtitle);
    bar->addLayout(titles);
    bar->addStretch(1);
    m_areaMenuButton->setObjectName(u"areaMenu"_s);
    // The button has no click action of its own; pressing it anywhere opens the menu.
    m_areaMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_areaMenuButton->setMenu(m_areaMenu);
    bar->addWidget(m_areaMenuButton);
    bar->addSpacing(8);
    m_editArea->setObjectName(u"editArea"_s);
    m_newArea->setObjectName(u"newArea"_s);
    bar->addWidget(m_editArea);
    bar->addWidget(m_newArea);
    bar->addSpacing(8);
    m_startStop->setObjectName(u"startStop"_s);
    bar->addWidget(m_startStop);
    layout->addLayout(bar);
    // The selection is read at the click. Without one nothing opens, since passing no id to
    // openEditor() would ask for a new area instead.
    connect(m_editArea, &QToolButton::clicked, this, [this] {
        if (const auto area = m_controller.selectedArea()) {
            openEditor(area->id);
        }
    });
    connect(m_newArea, &QToolButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(m_startStop, &QPushButton::clicked, this, [this] { toggleStream(); });
    // Space starts and stops, unless the focused control takes the space bar itself.
    addPageShortcut(this, QKeySequence(Qt::Key_Space), [this] { toggleStream(); });

    // This becomes page 0 of the stack and the scroll area below page 1. refresh() chooses between
    // them by index, so the order of the two addWidget calls matters.
    auto *empty = new EmptyState(u"No entertainment areas"_s, u"tv.and.mediabox"_s,
        u"An entertainment area tells the bridge where your colour lights are in a room, so Vantrelisk can sync "
        u"them to music, your screen or effects."_s,
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Create Entertainment Area…"_s,
            .help = QString(),
            .isEnabled = true,
            .action = [this] { openEditor(std::nullopt); } });
    empty->setObjectName(u"entertainmentEmpty"_s);
    m_pages->addWidget(empty);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"entertainmentScroll"_s);
    scroll->setAccessibleName(u"Entertainment"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    m_banners->setContentsMargins(0, 0, 0, 0);
    m_banners->setSpacing(16);
    stack->addLayout(m_banners);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(m_visualiser);
    left->addWidget(new StatsStrip(controller));
    left->addWidget(new ChannelLegend(controller));
    left->addStretch(1);
    // Only the left column stretches, so extra width goes to the visualiser and the mode panel
    // keeps its own width at the top right.
    row->addLayout(left, 1);
    row->addWidget(new ModePanel(controller), 0, Qt::AlignTop);
    stack->addLayout(row);
    stack->addStretch(1);
    scroll->setWidget(content);
    m_pages->addWidget(scroll);
    layout->addWidget(m_pages, 1);

    const auto follow = [this] { refresh(); };
    connect(&controller, &EntertainmentController::areasChanged, this, follow);
    connect(&controller, &EntertainmentController::prefsChanged, this, follow);
    connect(&controller, &EntertainmentController::noticeChanged, this, follow);
    connect(&controller.session(), &pellanor::EntertainmentSession::changed, this, follow);
    // The signals only tell of later changes, so the first state has to be read here.
    refresh();
}

// A screen can be destroyed while still shown. By the time the base class hides the widget, the
// override of hideEvent() is out of reach, so the controller is told here. If a hide event came
// first, this call does nothing.
EntertainmentScreen::~EntertainmentScreen()
{
    disappeared();
}

QString EntertainmentScreen::subtitle() const
{
    return entertainmentSubtitle(m_controller.selectedArea(), m_controller.session().phase());
}

void EntertainmentScreen::refresh()
{
    const std::optional<pellanor::EntertainmentConfiguration> area = m_controller.selectedArea();
    const auto areas = m_controller.bridge().entertainmentConfigurations();
    // A list that is absent and one that is empty are treated alike: both lead to the page that
    // offers to create an area.
    const bool hasAreas = areas && !areas->empty();
    const bool hasKey = m_controller.bridge().credentials().clientKey.has_value();
    const pellanor::EntertainmentSession::Phase &phase = m_controller.session().phase();
    m_pages->setCurrentIndex(hasAreas ? 1 : 0);
    if (const QString text = subtitle(); text != m_subtitle->text()) {
        m_subtitle->setText(text);
    }
    // An empty subtitle is hidden, so it takes up no line under the title.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    m_areaMenuButton->setVisible(hasAreas);
    // Editing needs a selected area, while the menu and Start/Stop need only some area to exist.
    m_editArea->setVisible(area.has_value());
    m_startStop->setVisible(hasAreas);
    // The session changes many times a second while streaming: the button's texts and symbol are set only when its
    // look changes.
    const StartStopLook look = startStopLook(area.has_value(), hasKey, phase);
    // The stored look is empty until the first refresh, which therefore sets everything once.
    if (!m_shownLook || !(*m_shownLook == look)) {
        m_startStop->setText(look.title);
        m_startStop->setIcon(symbolIcon(look.symbol, Theme::color(Theme::labelOnFill, palette())));
        m_startStop->setToolTip(look.help);
        m_startStop->setEnabled(look.enabled);
        m_shownLook = look;
    }
    // Still on every refresh: the shared tint works its colour out from the button's own styled palette and comes
    // out right only on every other call, so it must not be left after a single one.
    prominentToolbarButton(m_startStop, look.stops ? Theme::red : Theme::accent);
    refreshAreaMenu();
    refreshBanners();
}

// Actions are matched to areas by position, and only what differs is written. With three actions
// and two areas, the first two are retitled where needed and the third is deleted.
void EntertainmentScreen::refreshAreaMenu()
{
    // Updated in place: the session changes many times a second while streaming, and an open menu must stay open.
    const std::optional<pellanor::EntertainmentConfiguration> selected = m_controller.selectedArea();
    const QString title = menuText(selected ? pellanor::toQString(selected->displayName()) : u"Area"_s);
    if (m_areaMenuButton->text() != title) {
        m_areaMenuButton->setText(title);
    }
    const auto areas = m_controller.bridge().entertainmentConfigurations();
    const std::size_t count = areas ? areas->size() : 0;
    // This copy is taken before any action is added, so the deletion loop at the end sees just the
    // old actions beyond the new count.
    QList<QAction *> actions = m_areaGroup->actions();
    for (std::size_t i = 0; i < count; ++i) {
        const pellanor::EntertainmentConfiguration &area = (*areas)[i];
        QAction *action = nullptr;
        if (qsizetype(i) < actions.size()) {
            action = actions[qsizetype(i)];
        } else {
            action = m_areaMenu->addAction(QString());
            action->setCheckable(true);
            m_areaGroup->addAction(action);
            // The id is read from the action when it is triggered, because a later refresh may
            // have given the same action to another area.
            connect(action, &QAction::triggered, this, [this, action] {
                const std::string id = action->data().toString().toStdString();
                m_controller.editPrefs([&id](EntertainmentPreferences &prefs) { prefs.areaID = id; });
            });
        }
        const QString id = QString::fromStdString(area.id);
        const QString text = menuText(pellanor::toQString(area.displayName()));
        if (action->data().toString() != id) {
            action->setData(id);
        }
        if (action->text() != text) {
            action->setText(text);
        }
        const bool checked = selected && selected->id == area.id;
        // Setting the mark in code does not emit triggered, so following the selection here does
        // not write it back to the preferences.
        if (action->isChecked() != checked) {
            action->setChecked(checked);
        }
    }
    for (qsizetype i = qsizetype(count); i < actions.size(); ++i) {
        // Deleting an action also takes it out of the menu and the group.
        delete actions[i];
    }
}

// The banners are replaced as a whole, and only when the wanted list differs from the one on show
// in content or order.
void EntertainmentScreen::refreshBanners()
{
    const std::vector<EntertainmentBanner> wanted
        = entertainmentBanners(m_controller.selectedArea(), m_controller.bridge().credentials().clientKey.has_value(),
            m_controller.session().phase(), m_controller.notice());
    std::vector<EntertainmentBanner> shown;
    for (int i = 0; i < m_banners->count(); ++i) {
        // The cast holds because this function is the only place that fills the layout, and it
        // adds nothing but PlayBanner widgets.
        shown.push_back(static_cast<PlayBanner *>(m_banners->itemAt(i)->widget())->banner());
    }
    if (shown == wanted) {
        return;
    }
    // It is made before the first banner goes and destroyed after the last new one is in, so its
    // lifetime spans the whole rebuild.
    const KeptPlace kept(*this);
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted.
    while (QLayoutItem *item = m_banners->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const EntertainmentBanner &banner : wanted) {
        m_banners->addWidget(new PlayBanner(banner));
    }
}

void EntertainmentScreen::toggleStream()
{
    // The space bar comes here without passing through the button, so the button's enabled state
    // must be checked for both.
    if (!m_startStop->isEnabled()) {
        return;
    }
    // The queued task holds the controller and not the screen, so it still works if the screen is
    // closed before it runs.
    const QPointer<EntertainmentController> controller(&m_controller);
    // The phase is read when the task runs, not when the button is pressed.
    QTimer::singleShot(0, &m_controller, [controller] {
        if (!controller) {
            return;
        }
        if (!controller->session().phase().isActive()) {
            controller->start();
        } else {
            // The returned task is not kept; QCoro lets the coroutine run to its end without it.
            stopStream(controller);
        }
    });
}

void EntertainmentScreen::openEditor(std::optional<std::string> areaID)
{
    if (!m_openEditor) {
        return;
    }
    // The editor may save after this screen is gone, so the callback guards the controller and
    // does not touch the screen. The saved area becomes the selected one, whether it was edited or
    // new.
    const QPointer<EntertainmentController> controller(&m_controller);
    m_openEditor(*this, std::move(areaID), [controller](const std::string &savedID) {
        if (controller) {
            controller->editPrefs([&savedID](EntertainmentPreferences &prefs) { prefs.areaID = savedID; });
        }
    });
}

// The flag pairs the calls to the controller: show, hide and then destruction give one
// viewAppeared() and one viewDisappeared(), as the last call finds the flag already cleared.
void EntertainmentScreen::appeared()
{
    if (!m_shown) {
        m_shown = true;
        m_controller.viewAppeared();
    }
}

void EntertainmentScreen::disappeared()
{
    if (m_shown) {
        m_shown = false;
        m_controller.viewDisappeared();
    }
}

void EntertainmentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    appeared();
}

void EntertainmentScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    disappeared();
}

void registerEntertainmentScreens(ScreenRegistry &registry, pellanor::RealtimeGrant *realtime)
{
    // The screen factory shares ownership of the controllers, so they last as long as the factory
    // does and outlive any single screen made by it.
    auto controllers = std::make_shared<EntertainmentControllers>(realtime);
    registry.addScreen(AppSection::entertainment, [controllers](const ScreenContext &context) -> QWidget * {
        EntertainmentController &controller
            = controllers->controller(context.connection, &context.model, context.settings, context.clock);
        // The bridge is held by a guarded pointer because the opener may be called after it has
        // gone. Without a bridge or a registry the request is dropped.
        return new EntertainmentScreen(controller,
            [bridge = QPointer<pellanor::BridgeConnection>(&controller.bridge()), registry = context.registry](
                QWidget &over, std::optional<std::string> areaID, std::function<void(const std::string &)> onSaved) {
                if (bridge && registry) {
                    registry->openAreaEditor(over, *bridge, std::move(areaID), std::move(onSaved));
                }
            });
    });
}

}
