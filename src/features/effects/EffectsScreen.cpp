#include "features/effects/EffectsScreen.h"

#include <cmath>
#include <set>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSettings>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/effects/EffectCards.h"
#include "features/effects/EffectOptionsStore.h"
#include "features/effects/EffectScreens.h"
#include "features/effects/EffectPanel.h"
#include "features/effects/EffectPreview.h"
#include "features/effects/EffectTargetList.h"
#include "features/effects/TimeOfDaySheet.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/EmptyState.h"
#include "shared/KeptPlace.h"
#include "shared/PopupPlace.h"
#include "shared/SheetDialog.h"
#include "shared/SidePanel.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "shared/TabOrder.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shell/SysScreenTime.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

double nativeSpeed(double speed)
{
    return std::min(std::max((std::log2(std::max(speed, 0.25)) + 2) * 0.25, 0.0), 1.0);
}

std::optional<pellanor::RGB> ownColour(const pellanor::LightEffectConfig &config)
{
    if (!config.colorRGB || config.colorRGB->size() != 3) {
        return std::nullopt;
    }
    return pellanor::RGB { (*config.colorRGB)[0], (*config.colorRGB)[1], (*config.colorRGB)[2] };
}

QString effectsSubtitle(std::size_t lights, std::size_t playing)
{
    QString text = QString::number(lights) + (lights == 1 ? u" light"_s : u" lights"_s);
    if (playing > 0) {
        text += u" · "_s + QString::number(playing) + u" playing"_s;
    }
    return text;
}

QString hiddenEffectsNote(int hidden)
{
    return QString::number(hidden) + u" more effect"_s + (hidden == 1 ? u" is"_s : u"s are"_s)
        + u" built into some Hue lights, but not the ones you've chosen."_s;
}

EffectsScreen::EffectsScreen(pellanor::LightEffectsEngine &engine, AppModel &model, QSettings &settings,
    pellanor::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_model(model)
    , m_settings(settings)
    , m_options(EffectOptionsStore::load(settings))
    , m_selectedID(settings::effectsSelected.read(settings).toStdString())
    , m_previewClock(new PreviewClock(this))
    , m_watcher(new pellanor::ConnectionWatcher(*engine.bridge(),
          { pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::zone,
              pellanor::ResourceType::device },
          {}, this))
    , m_reapply(new QTimer(this))
    , m_seconds(new SysScreenTime(clock, this, std::chrono::seconds(1)))
{
    setObjectName(u"effectsScreen"_s);
    setWindowTitle(u"Effects"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolRow());

    auto *content = new QWidget(this);
    auto *stack = new QStackedLayout(content);
    m_emptyPage = new EmptyState(u"No lights yet"_s, u"sparkles"_s,
        u"Effects play candlelight, colour loops, sunrises and more on your lights. Add some lights first."_s,
        EmptyState::Style::page,
        EmptyStateAction { .title = u"Add Lights…"_s, .help = {}, .isEnabled = true, .action = [this] {
                              m_model.setAddDevicesRoomID(std::nullopt);
                              m_model.setAddingDevices(true);
                          } },
        std::nullopt, content);
    stack->addWidget(m_emptyPage);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"effectsGallery"_s);
    scroll->setAccessibleName(u"Effects"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gallery = new QWidget(scroll);
    m_galleryLayout = new QVBoxLayout(m_gallery);
    m_galleryLayout->setContentsMargins(20, 20, 20, 20);
    m_galleryLayout->setSpacing(22);
    scroll->setWidget(m_gallery);
    m_panel = new EffectPanel(m_previewClock);
    m_side = new SidePanel(scroll, m_panel, 340, content);
    m_side->setPresented(settings::effectsPanel.read(settings), false);
    connect(m_side, &SidePanel::settled, this, &EffectsScreen::refresh);
    stack->addWidget(m_side);
    column->addWidget(content, 1);

    connect(m_panel, &EffectPanel::edited, this, [this](const std::string &id, const EffectConfigEdit &change) {
        if (const EffectItem *item = EffectItem::item(id)) {
            pellanor::LightEffectConfig edited = config(*item);
            change(edited);
            setConfig(*item, edited);
        }
    });
    connect(m_panel, &EffectPanel::playRequested, this, [this] { play(selected()); });
    connect(m_panel, &EffectPanel::stopRequested, this, [this] {
        if (const auto entry = playing(selected())) {
            stop(*entry);
        }
    });
    connect(m_panel, &EffectPanel::editTimeOfDay, this, &EffectsScreen::openTimeOfDay);
    connect(m_panel, &EffectPanel::smartScenes, this, &EffectsScreen::goToSmartScenes);

    m_reapply->setSingleShot(true);
    m_reapply->setInterval(reapplyMs);
    connect(m_reapply, &QTimer::timeout, this, &EffectsScreen::applyEdited);
    m_panel->setNow([this] { return m_seconds->now().toLocalTime(); });
    connect(m_seconds, &SysScreenTime::ticked, this, [this] {
        if (!isVisible()) {
            return;
        }
        const QDateTime now = m_seconds->now().toLocalTime();
        for (NowPlayingCard *card : m_nowCards) {
            card->refreshTime(now);
        }
    });
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &EffectsScreen::refresh);
    connect(&m_engine, &pellanor::LightEffectsEngine::runningChanged, this, &EffectsScreen::refresh);
    // A long Stop says how far it is, in place, until its last write has left.
    connect(
        &m_engine, &pellanor::LightEffectsEngine::stoppingChanged, this, [this] { m_subtitle->setText(subtitle()); });
    refresh();
}

// An edit made just before the screen went still reaches what plays.
EffectsScreen::~EffectsScreen()
{
    applyEdited();
}

QWidget *EffectsScreen::makeToolRow()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"effectsToolRow"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *title = new QLabel(u"Effects"_s, bar);
    title->setObjectName(u"effectsTitle"_s);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    row->addWidget(title);
    m_subtitle = new QLabel(bar);
    m_subtitle->setObjectName(u"effectsSubtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::callout));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    row->addWidget(m_subtitle);
    row->addStretch(1);

    m_targetButton = new QToolButton(bar);
    m_targetButton->setObjectName(u"targetButton"_s);
    m_targetButton->setIcon(symbolIcon(u"lightbulb.2"));
    m_targetButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_targetButton->setAutoRaise(true);
    m_targetButton->setToolTip(u"Choose which lights effects play on"_s);
    connect(m_targetButton, &QToolButton::clicked, this, &EffectsScreen::showTargets);
    row->addWidget(m_targetButton);

    m_stopAll = new QToolButton(bar);
    m_stopAll->setObjectName(u"stopAll"_s);
    m_stopAll->setText(u"Stop All"_s);
    m_stopAll->setIcon(symbolIcon(u"stop.fill"));
    m_stopAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_stopAll->setAutoRaise(true);
    m_stopAll->setToolTip(u"Stop every effect and put the lights back"_s);
    connect(m_stopAll, &QToolButton::clicked, this, [this] { m_engine.stopAll(); });
    row->addWidget(m_stopAll);

    m_inspector = new QToolButton(bar);
    m_inspector->setObjectName(u"inspectorButton"_s);
    m_inspector->setText(u"Inspector"_s);
    m_inspector->setAccessibleName(u"Inspector"_s);
    m_inspector->setIcon(symbolIcon(u"sidebar.trailing"));
    m_inspector->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_inspector->setCheckable(true);
    m_inspector->setChecked(settings::effectsPanel.read(m_settings));
    m_inspector->setAutoRaise(true);
    m_inspector->setToolTip(u"Show or hide the effect settings"_s);
    connect(m_inspector, &QToolButton::clicked, this, [this] {
        const bool shown = !settings::effectsPanel.read(m_settings);
        settings::effectsPanel.write(m_settings, shown);
        m_side->setPresented(shown);
        m_inspector->setChecked(shown);
    });
    row->addWidget(m_inspector);
    return bar;
}

std::vector<pellanor::ResourceRef> EffectsScreen::targets() const
{
    return decodeTargets(settings::effectsTargets.read(m_settings));
}

void EffectsScreen::setTargets(const std::vector<pellanor::ResourceRef> &targets)
{
    settings::effectsTargets.write(m_settings, encodeTargets(targets));
    refresh();
}

std::vector<pellanor::Light> EffectsScreen::lights() const
{
    std::vector<pellanor::Light> found;
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    if (!bridge) {
        return found;
    }
    for (const std::string &id : m_engine.lightIDs(targets())) {
        if (const auto light = bridge->light(id)) {
            found.push_back(*light);
        }
    }
    return found;
}

const EffectItem &EffectsScreen::selected() const
{
    const EffectItem *item = EffectItem::item(m_selectedID);
    return item ? *item : EffectItem::all().front();
}

void EffectsScreen::select(const EffectItem &item)
{
    m_selectedID = item.id;
    settings::effectsSelected.write(m_settings, QString::fromStdString(item.id));
    settings::effectsPanel.write(m_settings, true);
    m_side->setPresented(true);
    m_inspector->setChecked(true);
    refresh();
}

pellanor::LightEffectConfig EffectsScreen::config(const EffectItem &item) const
{
    auto found = m_options.configs.find(item.id);
    return found != m_options.configs.end() ? found->second : EffectOptionsStore::defaults(item);
}

void EffectsScreen::setConfig(const EffectItem &item, const pellanor::LightEffectConfig &config)
{
    m_options.configs.insert_or_assign(item.id, config);
    m_options.unreadable.erase(item.id);
    EffectOptionsStore::save(m_settings, m_options);
    // A burst of edits (a slider dragged) reaches what plays once, 0.3 s after the last.
    m_edited.insert(item.id);
    m_reapply->start();
    refresh();
}

void EffectsScreen::applyEdited()
{
    m_reapply->stop();
    const std::set<std::string> edited = std::exchange(m_edited, {});
    for (const std::string &id : edited) {
        if (const EffectItem *item = EffectItem::item(id)) {
            applyLive(*item);
        }
    }
}

std::vector<PlayingEffect> EffectsScreen::nowPlaying() const
{
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    if (!bridge) {
        return {};
    }
    return vantrelisk::nowPlaying(m_engine.running(), *bridge->lights());
}

QString EffectsScreen::subtitle() const
{
    const QString base = effectsSubtitle(lights().size(), nowPlaying().size());
    const QString stopping = pellanor::LightEffectsEngine::stoppingText(m_engine.stopping());
    return stopping.isEmpty() ? base : base + u" · "_s + stopping;
}

std::optional<PlayingEffect> EffectsScreen::playing(const EffectItem &item) const
{
    std::set<std::string> chosen;
    for (const pellanor::Light &light : lights()) {
        chosen.insert(light.id);
    }
    for (const PlayingEffect &entry : nowPlaying()) {
        if (!entry.item || entry.item->id != item.id) {
            continue;
        }
        for (const std::string &id : entry.lightIDs()) {
            if (chosen.contains(id)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

void EffectsScreen::play(const EffectItem &item)
{
    const EffectPlan plan(item, lights());
    const pellanor::LightEffectConfig c = config(item);
    pellanor::LightEffectConfig driven = c;
    driven.targets = targets();
    if (item.engine.appKind) {
        driven.kind = *item.engine.appKind;
    }
    switch (item.engine.kind) {
    case EffectItem::EngineKind::builtIn:
        m_engine.playNative(item.engine.effect, plan.onLights, nativeSpeed(c.speed), ownColour(c), c.brightness);
        break;
    case EffectItem::EngineKind::builtInOrApp:
        m_engine.playNative(item.engine.effect, plan.onLights, nativeSpeed(c.speed), ownColour(c), c.brightness);
        if (!plan.byApp.empty()) {
            m_engine.start(driven, plan.byApp);
        }
        break;
    case EffectItem::EngineKind::bridgeTimedOrApp:
        m_engine.playTimed(item.engine.effect, plan.onLights, c.durationMinutes);
        if (!plan.byApp.empty()) {
            m_engine.start(driven, plan.byApp);
        }
        break;
    case EffectItem::EngineKind::app:
    case EffectItem::EngineKind::timeOfDay:
        m_engine.start(driven, plan.byApp);
        break;
    }
    m_liveApplied.insert_or_assign(item.id, c);
    refresh();
}

void EffectsScreen::stop(const PlayingEffect &entry)
{
    const bool restore = entry.item ? config(*entry.item).restoreOnStop : true;
    for (const auto &effect : entry.appEffects) {
        m_engine.stop(effect);
    }
    if (!entry.builtInLights.empty()) {
        m_engine.stopNative(entry.builtInLights, restore);
    }
    if (pellanor::BridgeConnection *bridge = m_engine.bridge()) {
        for (const std::string &id : entry.timedLights) {
            pellanor::setTimedEffect(*bridge, id, "no_effect", std::nullopt, pellanor::WriteScheduler::Kind::putBack);
        }
    }
    if (entry.item) {
        m_liveApplied.erase(entry.item->id);
    }
    refresh();
}

void EffectsScreen::applyLive(const EffectItem &item)
{
    const std::optional<PlayingEffect> entry = playing(item);
    if (!entry) {
        return;
    }
    const pellanor::LightEffectConfig c = config(item);
    if (auto applied = m_liveApplied.find(item.id); applied != m_liveApplied.end() && applied->second == c) {
        return;
    }
    for (const auto &effect : entry->appEffects) {
        pellanor::LightEffectConfig retuned = c;
        retuned.targets = targets();
        m_engine.retune(effect, retuned); // keeps the effect's own kind
    }
    // Every light of the entry, as Stop acts on them, whoever started its own effect: the edit is the user's request.
    const bool ownEffect = item.engine.kind == EffectItem::EngineKind::builtIn
        || item.engine.kind == EffectItem::EngineKind::builtInOrApp;
    if (ownEffect && !entry->builtInLights.empty()) {
        m_engine.playNative(
            item.engine.effect, entry->builtInLights, nativeSpeed(c.speed), ownColour(c), c.brightness);
    }
    m_liveApplied.insert_or_assign(item.id, c);
}

void EffectsScreen::seed()
{
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    if (!bridge || !targets().empty()) {
        return;
    }
    const auto rooms = bridge->rooms();
    if (rooms->empty()) {
        return;
    }
    const pellanor::HueGroup *chosen = &rooms->front();
    for (const pellanor::HueGroup &room : *rooms) {
        const std::vector<pellanor::Light> inRoom = pellanor::lights(*bridge, room);
        if (std::any_of(inRoom.begin(), inRoom.end(), [](const pellanor::Light &light) { return light.isOn(); })) {
            chosen = &room;
            break;
        }
    }
    setTargets({ pellanor::ResourceRef { .rid = chosen->id, .rtype = chosen->type } });
}

void EffectsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_previewClock->setRunning(true);
    seed();
}

void EffectsScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_previewClock->setRunning(false);
    applyEdited();
}

void EffectsScreen::showTargets()
{
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    if (!bridge) {
        return;
    }
    if (m_targetList) {
        m_targetList->close();
        return;
    }
    auto *list = new EffectTargetList(*bridge, targets(), this);
    list->setWindowFlag(Qt::Popup);
    list->setAttribute(Qt::WA_DeleteOnClose);
    connect(list, &EffectTargetList::selectionEdited, this,
        [this](const std::vector<pellanor::ResourceRef> &selection) { setTargets(selection); });
    showPopupOnScreen(*list, m_targetButton->mapToGlobal(QPoint(0, m_targetButton->height())), *m_targetButton);
    m_targetList = list;
}

void EffectsScreen::openTimeOfDay()
{
    const EffectItem *item = EffectItem::item("timeOfDay");
    if (m_timeOfDay || !item) {
        return;
    }
    auto *sheet = new SheetDialog(window());
    sheet->setObjectName(u"timeOfDayDialog"_s);
    sheet->setWindowTitle(u"Follow the Time of Day"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new TimeOfDaySheet(config(*item));
    sheet->setContent(content);
    sheet->setFixedSize(TimeOfDaySheet::sheetSize);
    // Only the curve and the switch are the sheet's; the rest of the options stay as they are now.
    connect(content, &TimeOfDaySheet::saved, this, [this, item, sheet](const pellanor::LightEffectConfig &edited) {
        pellanor::LightEffectConfig kept = config(*item);
        kept.curve = edited.curve;
        kept.onlyLightsThatAreOn = edited.onlyLightsThatAreOn;
        sheet->close();
        setConfig(*item, kept);
    });
    connect(content, &TimeOfDaySheet::cancelled, sheet, &QDialog::close);
    connect(content, &TimeOfDaySheet::smartScenes, this, [this, sheet] {
        sheet->close();
        goToSmartScenes();
    });
    m_timeOfDay = sheet;
    sheet->open();
}

void EffectsScreen::goToSmartScenes()
{
    m_model.setScenesTab(ScenesTab::smart);
    m_model.setSelectedSection(AppSection::scenes);
}

void EffectsScreen::refresh()
{
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    const std::vector<pellanor::Light> chosen = lights();
    const std::vector<PlayingEffect> playingNow = nowPlaying();
    const std::vector<pellanor::ResourceRef> chosenTargets = targets();
    m_subtitle->setText(subtitle());
    m_targetButton->setText(chosenTargets.empty()
            ? u"Choose Lights"_s
            : menuText(QString::fromStdString(m_engine.describe(chosenTargets))));
    m_stopAll->setVisible(!playingNow.empty());
    auto *stack = static_cast<QStackedLayout *>(m_side->parentWidget()->layout());
    const bool noLights = !bridge || bridge->lights()->empty();
    stack->setCurrentIndex(noLights ? 0 : 1);
    if (noLights) {
        return;
    }

    // What the gallery holds; rebuilt only when that changes, else its cards are brought up to date.
    std::vector<const EffectItem *> available;
    std::map<EffectItem::Group, int> hidden;
    for (const EffectItem &item : EffectItem::all()) {
        if (EffectPlan(item, chosen).isEmpty()) {
            ++hidden[item.group];
        } else {
            available.push_back(&item);
        }
    }
    QString shape = QString::number(chosen.empty());
    for (const PlayingEffect &entry : playingNow) {
        shape += u"|p:"_s + QString::fromStdString(entry.id);
    }
    for (const EffectItem *item : available) {
        shape += u"|"_s + QString::fromStdString(item->id);
    }
    for (const auto &[group, count] : hidden) {
        shape += u"|h"_s + QString::number(int(group)) + u':' + QString::number(count);
    }
    if (shape != m_galleryShape) {
        m_galleryShape = shape;
        rebuildGallery();
    }
    const QDateTime now = m_seconds->now().toLocalTime();
    for (std::size_t i = 0; i < m_nowCards.size() && i < playingNow.size(); ++i) {
        const PlayingEffect &entry = playingNow[i];
        m_nowCards[i]->present(entry, *bridge, entry.item && entry.item->id == selected().id, now);
    }
    for (EffectCard *card : m_cards) {
        const EffectItem &item = card->item();
        const pellanor::LightEffectConfig c = config(item);
        card->present(EffectPlan(item, chosen), pellanor::EntertainmentPalette::named(c.paletteID), c.curve,
            item.id == selected().id, playing(item).has_value());
    }
    const QString lightsName
        = chosenTargets.empty() ? u"Choose Lights"_s : QString::fromStdString(m_engine.describe(chosenTargets));
    // Another entry's options are built only once the panel shows at rest: building them in the turn that opened it
    // would keep the slide from being drawn, and a click on the toggle meanwhile would meet a state never shown.
    // Till then the panel is left empty rather than showing the entry chosen before.
    if (selected().id != m_panelItem && (!m_side->isPresented() || m_side->isSliding())) {
        m_panel->hide();
        return;
    }
    m_panel->show();
    m_panelItem = selected().id;
    m_panel->present(EffectPlan(selected(), chosen), lightsName, config(selected()), playing(selected()).has_value());
}

void EffectsScreen::rebuildGallery()
{
    const KeptPlace kept(*m_gallery);
    while (QLayoutItem *item = m_galleryLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    m_cards.clear();
    m_nowCards.clear();
    pellanor::BridgeConnection *bridge = m_engine.bridge();
    const std::vector<pellanor::Light> chosen = lights();
    const std::vector<PlayingEffect> playingNow = nowPlaying();
    const auto heading = [this](const QString &text, QWidget *parent) {
        auto *label = new QLabel(text, parent);
        label->setFont(textFont(TextStyle::title3, QFont::Bold));
        return label;
    };
    if (!playingNow.empty()) {
        auto *section = new QWidget(m_gallery);
        section->setObjectName(u"nowPlayingSection"_s);
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(heading(u"Now Playing"_s, section));
        auto *grid = new AdaptiveGridLayout(280, 10000, 10);
        grid->setSpreadsFewItems(true); // a card's places and lights read whole where the row has room
        for (const PlayingEffect &entry : playingNow) {
            auto *card = new NowPlayingCard(section);
            const std::string id = entry.id;
            connect(card, &NowPlayingCard::selected, this, [this, id] {
                for (const PlayingEffect &current : nowPlaying()) {
                    if (current.id == id && current.item) {
                        select(*current.item);
                    }
                }
            });
            connect(card, &NowPlayingCard::stopped, this, [this, id] {
                for (const PlayingEffect &current : nowPlaying()) {
                    if (current.id == id) {
                        stop(current);
                        return;
                    }
                }
            });
            grid->addWidget(card);
            m_nowCards.push_back(card);
        }
        column->addLayout(grid);
        m_galleryLayout->addWidget(section);
    }
    if (chosen.empty()) {
        auto *choose = new EmptyState(u"Choose lights"_s, u"lightbulb.2"_s,
            u"Pick a room, zone or some lights to play effects on."_s, EmptyState::Style::placeholder,
            EmptyStateAction { .title = u"Choose Lights…"_s,
                .help = {},
                .isEnabled = true,
                .action = [this] { QTimer::singleShot(0, this, &EffectsScreen::showTargets); } },
            std::nullopt, m_gallery);
        choose->setObjectName(u"chooseLights"_s);
        choose->setFixedHeight(220);
        m_galleryLayout->addWidget(choose);
    }
    for (EffectItem::Group group : EffectItem::groups()) {
        std::vector<const EffectItem *> items;
        int hidden = 0;
        for (const EffectItem &item : EffectItem::all()) {
            if (item.group != group) {
                continue;
            }
            if (EffectPlan(item, chosen).isEmpty()) {
                ++hidden;
            } else {
                items.push_back(&item);
            }
        }
        if (items.empty() && (hidden == 0 || chosen.empty())) {
            continue;
        }
        auto *section = new QWidget(m_gallery);
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(heading(EffectItem::groupTitle(group), section));
        auto *grid = new AdaptiveGridLayout(190, 10000, 12);
        for (const EffectItem *item : items) {
            auto *card = new EffectCard(*item, m_previewClock, section);
            connect(card, &EffectCard::selected, this, [this, item] { select(*item); });
            connect(card, &EffectCard::playToggled, this, [this, item] {
                select(*item);
                if (const auto entry = playing(*item)) {
                    stop(*entry);
                } else {
                    play(*item);
                }
            });
            grid->addWidget(card);
            m_cards.push_back(card);
        }
        column->addLayout(grid);
        if (hidden > 0 && !chosen.empty()) {
            auto *note = new QLabel(hiddenEffectsNote(hidden), section);
            note->setWordWrap(true);
            note->setFont(textFont(TextStyle::caption));
            setTextRole(note, Theme::secondaryLabel);
            column->addWidget(note);
        }
        m_galleryLayout->addWidget(section);
    }
    m_galleryLayout->addStretch(1);
    (void)bridge;
    orderTabsAsLaidOut(this); // the gallery is made anew after the panel beside it
}

void registerEffectScreens(ScreenRegistry &registry)
{
    struct Engines
    {
        pellanor::LightEffectsEngines engines;
        QPointer<AppModel> followed;
    };
    auto state = std::make_shared<Engines>();
    registry.addScreen(AppSection::effects, [state](const ScreenContext &context) -> QWidget * {
        if (state->followed != &context.model) {
            state->followed = &context.model;
            // A bridge's connection replaced (a re-trust, a pairing again): its effects go on through the new one,
            // whichever screen is showing.
            QObject::connect(&context.model, &AppModel::connectionsChanged, &context.model,
                [weak = std::weak_ptr<Engines>(state), model = &context.model] {
                    if (const auto held = weak.lock()) {
                        for (pellanor::BridgeConnection *connection : model->connections()) {
                            held->engines.follow(*connection);
                        }
                    }
                });
        }
        return new EffectsScreen(
            state->engines.shared(context.connection), context.model, context.settings, context.clock);
    });
}

}
