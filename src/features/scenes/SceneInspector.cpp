#include "features/scenes/SceneInspector.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/SceneCard.h"
#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/GroupCommands.h"
#include "pellanor/store/NameOrder.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/ElidedLabel.h"
#include "shared/EmptyState.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/RenameField.h"
#include "shared/Theme.h"
#include "shell/ScreenContext.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SceneRecallAction;

namespace vantrelisk
{

namespace
{

const QString middleDot = u" \u00B7 "_s;

bool usablePalette(const pellanor::HueScene &scene)
{
    return scene.palette && !scene.palette->isEmpty();
}

QLabel *caption(const QString &text, Theme::Role role = Theme::secondaryLabel, TextStyle style = TextStyle::caption)
{
    return sceneText(text, style, role);
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        if (QLayout *inner = item->layout()) {
            clearLayout(inner); // the item is the layout itself
        }
        delete item;
    }
}

QCoro::Task<> renameScene(QPointer<pellanor::BridgeConnection> bridge, std::string id, std::string name)
{
    if (!bridge) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await pellanor::rename(*bridge, pellanor::ResourceType::scene, id, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && bridge) {
        bridge->report(failure, u"Rename scene"_s);
    }
}

// The palette's colours side by side, sharing the width.
class InspectorPaletteStrip final : public QWidget
{
public:
    explicit InspectorPaletteStrip(std::vector<pellanor::RGB> colors)
        : m_colors(std::move(colors))
    {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double n = double(m_colors.size());
        const double each = (width() - 6 * (n - 1)) / n;
        for (std::size_t i = 0; i < m_colors.size(); ++i) {
            const QRectF box(i * (each + 6), 0, each, height());
            QPainterPath path;
            path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.fillPath(path, colorFromRGB(m_colors[i]));
            painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.1), 1));
            painter.drawPath(path);
        }
    }

private:
    std::vector<pellanor::RGB> m_colors;
};

}

namespace SceneInspectorText
{

QString subtitle(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge, const QDateTime &now)
{
    QStringList items;
    items << pellanor::toQString(pellanor::resourceName(bridge, scene.group));
    items << lightCount(scene.actions.size());
    if (usablePalette(scene)) {
        items << u"dynamic"_s;
    }
    if (const std::optional<QString> recalled = SceneCard::recalledText(scene, now)) {
        items << u"recalled "_s + *recalled;
    }
    return items.join(middleDot);
}

QString transition(int ms)
{
    return ms == 0 ? u"Default"_s : QString::asprintf("%.1f s", ms / 1000.0);
}

int transitionMs(double seconds)
{
    return int(std::round(seconds * 10)) * 100;
}

double initialBrightness(const pellanor::HueScene &scene)
{
    const double rounded = std::round(SceneMetrics::averageBrightness(scene));
    return rounded < 1 ? 100 : rounded;
}

double speedValue(double speed)
{
    return std::round(speed * 10000) / 10000;
}

QStringList paletteSummary(const pellanor::ScenePaletteDraft &palette)
{
    QStringList items;
    if (!palette.colors.empty()) {
        items << QString::number(palette.colors.size()) + u" colours"_s;
    }
    if (!palette.temperatures.empty()) {
        items << QString::number(
                     std::lround(1'000'000.0 / double(std::max<std::int64_t>(palette.temperatures[0].mirek, 1))))
                + u" K"_s;
    }
    if (!palette.dimming.empty()) {
        items << QString::number(std::lround(palette.dimming[0])) + u"%"_s;
    }
    for (const std::string &effect : palette.effects) {
        items << pellanor::toQString(pellanor::SceneTools::effectName(effect));
    }
    return items;
}

pellanor::JSONValue rawAction(
    pellanor::BridgeConnection &bridge, const std::string &sceneID, const std::string &lightID)
{
    const pellanor::JSONValue empty = pellanor::JSONObject {};
    const pellanor::JSONValue *scene = bridge.bucket(pellanor::ResourceType::scene).find(sceneID);
    const pellanor::JSONValue *actions = scene ? scene->find("actions") : nullptr;
    const pellanor::JSONArray *list = actions ? actions->asArray() : nullptr;
    if (!list) {
        return empty;
    }
    for (const pellanor::JSONValue &element : *list) {
        const pellanor::JSONValue *rid = element.findPath("target.rid");
        if (rid && rid->asString() && *rid->asString() == lightID) {
            const pellanor::JSONValue *action = element.find("action");
            return action ? *action : empty;
        }
    }
    return empty;
}

std::vector<std::pair<std::string, QString>> lightOrder(
    const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge)
{
    std::vector<std::pair<std::string, QString>> rows;
    for (const pellanor::SceneAction &action : scene.actions) {
        const std::shared_ptr<const pellanor::Light> light = bridge.light(action.target.rid);
        rows.emplace_back(action.target.rid, light ? pellanor::toQString(light->name()) : QString());
    }
    return pellanor::sortByName(std::move(rows), [](const auto &row) { return pellanor::toStdString(row.second); });
}

std::vector<std::pair<QString, QString>> details(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge)
{
    std::vector<std::pair<QString, QString>> rows;
    const std::shared_ptr<const pellanor::HueGroup> group = bridge.group(scene.group);
    rows.emplace_back(group && group->type == pellanor::ResourceType::zone ? u"Zone"_s : u"Room"_s,
        pellanor::toQString(pellanor::resourceName(bridge, scene.group)));
    const bool dynamic = usablePalette(scene);
    rows.emplace_back(u"Dynamic palette"_s, dynamic ? u"Yes"_s : u"No"_s);
    if (dynamic) {
        rows.emplace_back(
            u"Starts dynamic"_s, scene.autoDynamic.value_or(false) ? u"Automatically"_s : u"Only when asked"_s);
    }
    if (const std::optional<QDateTime> when = SceneMetrics::lastRecalled(scene)) {
        rows.emplace_back(u"Last recalled"_s, DateFormat::abbreviatedDateTime(*when, QTimeZone::systemTimeZone()));
    }
    rows.emplace_back(u"ID"_s, pellanor::toQString(scene.id));
    return rows;
}

}

SceneActionSwatch::SceneActionSwatch(pellanor::SceneLightDraft draft, int size, QWidget *parent)
    : QWidget(parent)
    , m_draft(std::move(draft))
    , m_size(size)
{
    setFixedSize(size, size);
}

void SceneActionSwatch::setDraft(const pellanor::SceneLightDraft &draft)
{
    if (draft != m_draft) {
        m_draft = draft;
        update();
    }
}

double SceneActionSwatch::opacity(const pellanor::SceneLightDraft &draft)
{
    return draft.on ? 0.55 + 0.45 * draft.brightness / 100 : 1.0;
}

void SceneActionSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(opacity(m_draft), 0.0, 1.0));
    const QRectF circle(0, 0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    if (!m_draft.on) {
        painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
        painter.drawEllipse(circle);
        const double mark = m_size * 0.42;
        paintSymbol(painter, u"power", QRectF(circle.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
            Theme::color(Theme::secondaryLabel, palette()));
    } else if (m_draft.mode == pellanor::SceneLightMode::gradient && m_draft.gradientPoints.size() >= 2) {
        // Qt's conical gradient turns counter-clockwise: the stops go in reverse to run clockwise from angle 0.
        QConicalGradient ring(circle.center(), 0);
        const std::size_t n = m_draft.gradientPoints.size();
        for (std::size_t i = 0; i <= n; ++i) {
            const pellanor::RGB rgb = pellanor::HueColor::rgb(m_draft.gradientPoints[i % n], 1, true);
            ring.setColorAt(1.0 - double(i) / double(n), colorFromRGB(rgb));
        }
        painter.setBrush(ring);
        painter.drawEllipse(circle);
    } else if (m_draft.mode == pellanor::SceneLightMode::effect) {
        painter.setBrush(colorFromRGB(m_draft.displayRGB().value_or(pellanor::RGB { 1, 1, 1 })));
        painter.drawEllipse(circle);
        const double mark = m_size * 0.45;
        paintSymbol(painter, u"sparkles", QRectF(circle.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
            withAlpha(Theme::color(Theme::shadow, palette()), 0.55));
    } else {
        painter.setBrush(colorFromRGB(m_draft.displayRGB().value_or(pellanor::RGB { 1, 1, 1 })));
        painter.drawEllipse(circle);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.15), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}

QVBoxLayout *sceneLightTexts(pellanor::BridgeConnection &bridge, const pellanor::SceneLightDraft &draft)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    const auto light = bridge.light(draft.id);
    auto *name = new QLabel(light ? pellanor::toQString(light->name()) : QString());
    name->setTextFormat(Qt::PlainText); // names come from the bridge
    name->setFont(textFont(TextStyle::callout));
    name->setObjectName(u"lightName"_s);
    auto *summary = new QLabel(pellanor::toQString(draft.summary()));
    summary->setFont(textFont(TextStyle::caption));
    setTextRole(summary, Theme::secondaryLabel);
    texts->addWidget(name);
    texts->addWidget(summary);
    return texts;
}

SceneInspector::SceneInspector(ScenesModel &model, const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_context(context)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(u"sceneInspector"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    auto *empty = new EmptyState(u"No Scene Selected"_s, u"cursorarrow.click.2"_s,
        u"Click a scene to see its details. Double-click to recall it."_s, EmptyState::Style::placeholder);
    empty->setObjectName(u"sceneInspectorPlaceholder"_s);
    m_stack->addWidget(empty);
    layout->addWidget(m_stack);
    auto *watcher = new pellanor::ConnectionWatcher(context.connection,
        { pellanor::ResourceType::scene, pellanor::ResourceType::light, pellanor::ResourceType::room,
            pellanor::ResourceType::zone, pellanor::ResourceType::groupedLight },
        {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, [this] { follow(); });
    connect(&model, &ScenesModel::selectionChanged, this, [this] { follow(); });
    follow();
}

void SceneInspector::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    if (m_content) {
        m_content->refresh();
    }
}

void SceneInspector::refreshTimes()
{
    if (m_content) {
        m_content->refreshTimes();
    }
}

void SceneInspector::follow()
{
    const std::optional<std::string> &selection = m_model.selection();
    const bool present = selection && m_context.connection.scene(*selection);
    if (m_content && (!present || m_content->sceneID() != *selection)) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (!present) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_content) {
        m_content = new SceneInspectorContent(*selection, m_model, m_context, [this] { return m_now(); });
        m_stack->addWidget(m_content);
    } else {
        m_content->refresh();
    }
    m_stack->setCurrentWidget(m_content);
}

SceneInspectorContent::SceneInspectorContent(std::string sceneID, ScenesModel &model, const ScreenContext &context,
    std::function<QDateTime()> now, QWidget *parent)
    : QWidget(parent)
    , m_sceneID(std::move(sceneID))
    , m_model(model)
    , m_context(context)
    , m_now(std::move(now))
{
    setObjectName(u"sceneInspectorContent"_s);
    build();
    if (const auto scene = context.connection.scene(m_sceneID)) {
        m_speed = scene->speed.value_or(0.5);
        m_brightness = SceneInspectorText::initialBrightness(*scene);
    }
    refresh();
}

void SceneInspectorContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (const auto scene = m_context.connection.scene(m_sceneID)) {
        m_speed = scene->speed.value_or(0.5);
        m_brightness = SceneInspectorText::initialBrightness(*scene);
        showSpeed();
        m_brightnessSlider->setValue(m_brightness);
    }
}

void SceneInspectorContent::showSpeed()
{
    m_showingSpeed = true;
    m_speedSlider->setValue(int(std::lround(m_speed * 1000)));
    m_showingSpeed = false;
}

void SceneInspectorContent::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = homeInspectorPage(this, scroll);
    outer->addWidget(scroll);

    // Header
    m_artwork = new SceneArtwork;
    m_artwork->setFixedHeight(96);
    column->addWidget(m_artwork);
    column->addSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_name = new RenameField;
    m_name->setObjectName(u"sceneName"_s);
    m_name->setAccessibleName(u"Scene name"_s); // the title edits in place, with no label beside it
    m_name->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_name->setFrame(false);
    connect(m_name, &RenameField::committed, this, [this](const QString &text) {
        renameScene(&m_context.connection, m_sceneID, pellanor::SceneTools::clampName(pellanor::toStdString(text)));
    });
    titleRow->addWidget(m_name, 1);
    titleRow->addSpacing(4);
    auto *edit = new QPushButton(u"Edit"_s);
    edit->setObjectName(u"sceneEdit"_s);
    edit->setToolTip(u"Edit the scene's lights and palette"_s);
    connect(edit, &QPushButton::clicked, this,
        [this] { m_model.push(SceneRoute { .kind = SceneRoute::Kind::edit, .id = m_sceneID, .file = {} }); });
    titleRow->addWidget(edit);
    auto *more = new MoreMenu(u"More"_s);
    more->setObjectName(u"sceneMore"_s);
    QMenu *menu = more->content();
    connect(menu->addAction(symbolIcon(u"arrow.left.arrow.right"), u"Compare with Current State"_s),
        &QAction::triggered, this,
        [this] { m_model.push(SceneRoute { .kind = SceneRoute::Kind::diff, .id = m_sceneID, .file = {} }); });
    connect(menu->addAction(symbolIcon(u"plus.square.on.square"), u"Duplicate\u2026"_s), &QAction::triggered, this,
        [this] { m_model.setSheet(SceneSheet { .kind = SceneSheet::Kind::duplicate, .id = m_sceneID }); });
    connect(menu->addAction(symbolIcon(u"square.and.arrow.up"), u"Export\u2026"_s), &QAction::triggered, this, [this] {
        if (const auto scene = m_context.connection.scene(m_sceneID)) {
            m_model.setExportFile(std::make_shared<const pellanor::SceneTransferFile>(
                pellanor::SceneTransferFile::fromBridge({ *scene }, m_context.connection)));
        }
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(symbolIcon(u"trash"), u"Delete Scene\u2026"_s);
    markDestructive(remove);
    connect(remove, &QAction::triggered, this, [this] { m_model.setPendingDelete(m_sceneID); });
    titleRow->addWidget(more);
    column->addLayout(titleRow);
    column->addSpacing(10);
    m_subtitle = caption({}, Theme::secondaryLabel, TextStyle::callout);
    m_subtitle->setObjectName(u"sceneSubtitle"_s);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(12);

    // Recall
    auto *recallBody = new QWidget;
    auto *recallColumn = new QVBoxLayout(recallBody);
    recallColumn->setContentsMargins(0, 0, 0, 0);
    recallColumn->setSpacing(12);
    auto *modes = new QHBoxLayout;
    modes->setSpacing(0);
    m_modes = new QButtonGroup(this);
    for (const auto &[action, text] :
        { std::pair { SceneRecallAction::active, u"Default"_s }, std::pair { SceneRecallAction::static_, u"Static"_s },
            std::pair { SceneRecallAction::dynamicPalette, u"Dynamic"_s } }) {
        auto *segment = new QPushButton(text);
        segment->setCheckable(true);
        modes->addWidget(segment, 1);
        m_modes->addButton(segment, int(action));
    }
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.setRecallAction(SceneRecallAction(id));
        refresh();
    });
    recallColumn->addLayout(modes);
    m_noPalette = caption(u"This scene has no palette, so it will recall statically."_s);
    m_noPalette->setWordWrap(true);
    recallColumn->addWidget(m_noPalette);
    auto *transitionRow = new QHBoxLayout;
    auto *transitionLabel = new QLabel(u"Transition"_s);
    transitionRow->addWidget(transitionLabel);
    m_transition = new QSlider(Qt::Horizontal);
    transitionLabel->setBuddy(m_transition); // names the slider for assistive tools
    m_transition->setObjectName(u"sceneTransition"_s);
    m_transition->setRange(0, 300); // tenths of a second
    connect(m_transition, &QSlider::valueChanged, this, [this](int tenths) {
        m_model.setTransitionMs(SceneInspectorText::transitionMs(tenths / 10.0));
        m_transitionText->setText(SceneInspectorText::transition(m_model.transitionMs()));
    });
    transitionRow->addWidget(m_transition, 1);
    m_transitionText = caption({});
    m_transitionText->setFixedWidth(52);
    m_transitionText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    transitionRow->addWidget(m_transitionText);
    recallColumn->addLayout(transitionRow);
    m_speedRow = new QWidget;
    m_speedRow->setToolTip(u"How fast the dynamic palette changes. Saved with the scene."_s);
    auto *speed = new QHBoxLayout(m_speedRow);
    speed->setContentsMargins(0, 0, 0, 0);
    speed->addWidget(new QLabel(u"Speed"_s));
    auto *slow = new QLabel;
    slow->setPixmap(symbolIcon(u"tortoise", Theme::color(Theme::secondaryLabel, palette())).pixmap(16, 16));
    speed->addWidget(slow);
    m_speedSlider = new QSlider(Qt::Horizontal);
    m_speedSlider->setObjectName(u"sceneSpeed"_s);
    m_speedSlider->setRange(0, 1000);
    m_speedSlider->setSingleStep(10); // 1 % a key press
    m_speedSlider->setPageStep(100); // 10 % a Page key or a click on the groove
    connect(m_speedSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_showingSpeed) {
            return; // our own set, not the user's
        }
        m_speed = value / 1000.0;
        if (!m_speedSlider->isSliderDown()) {
            finishSpeedDrag(); // a key or the groove: written at once; a drag is written when it ends
        }
    });
    connect(m_speedSlider, &QSlider::sliderReleased, this, [this] { finishSpeedDrag(); });
    speed->addWidget(m_speedSlider, 1);
    auto *fast = new QLabel;
    fast->setPixmap(symbolIcon(u"hare", Theme::color(Theme::secondaryLabel, palette())).pixmap(16, 16));
    speed->addWidget(fast);
    recallColumn->addWidget(m_speedRow);
    m_overrideBox = new QCheckBox(u"Override brightness"_s);
    m_overrideBox->setObjectName(u"sceneOverride"_s);
    connect(m_overrideBox, &QCheckBox::toggled, this, [this](bool on) {
        m_override = on;
        m_brightnessSlider->setVisible(on);
    });
    recallColumn->addWidget(m_overrideBox);
    m_brightnessSlider = new BrightnessSlider;
    m_brightnessSlider->setTint(Theme::color(Theme::yellow, palette()));
    m_brightnessSlider->setFixedHeight(22);
    m_brightnessSlider->setVisible(false);
    connect(
        m_brightnessSlider, &BrightnessSlider::valueEdited, this, [this](double percent) { m_brightness = percent; });
    recallColumn->addWidget(m_brightnessSlider);
    auto *buttons = new QHBoxLayout;
    QPushButton *recallButton = makeProminentButton(u"Recall"_s);
    recallButton->setObjectName(u"sceneRecall"_s);
    recallButton->setIcon(symbolIcon(u"play.fill", Theme::color(Theme::labelOnFill, palette())));
    recallButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    recallButton->setToolTip(u"Recall the scene (Ctrl+Return)"_s);
    connect(recallButton, &QPushButton::clicked, this, [this] { recall(); });
    buttons->addWidget(recallButton, 1);
    m_power = new QToolButton;
    m_power->setObjectName(u"sceneGroupOff"_s);
    m_power->setIcon(symbolIcon(u"power"));
    connect(m_power, &QToolButton::clicked, this, [this] {
        const auto scene = m_context.connection.scene(m_sceneID);
        const auto group = scene ? m_context.connection.group(scene->group) : nullptr;
        if (group) {
            const std::optional<std::int64_t> ms = m_model.transition();
            pellanor::setOn(m_context.connection, *group, false, ms ? std::optional<int>(int(*ms)) : std::nullopt);
        }
    });
    buttons->addWidget(m_power);
    recallColumn->addLayout(buttons);
    column->addWidget(new HomeInspectorSection(
        u"Recall"_s, u"play.circle"_s, settings::sceneRecallCollapsed, m_context.settings, recallBody));

    // Lights
    auto *lightsBody = new QWidget;
    m_lights = new QVBoxLayout(lightsBody);
    m_lights->setContentsMargins(0, 0, 0, 0);
    m_lights->setSpacing(8);
    m_lightCount = caption({}, Theme::secondaryLabel, TextStyle::callout);
    m_lightCount->setFont(figureFont(TextStyle::callout));
    column->addWidget(new HomeInspectorSection(
        u"Lights"_s, u"lightbulb.2"_s, settings::sceneLightsCollapsed, m_context.settings, lightsBody, m_lightCount));

    // Palette
    auto *paletteBody = new QWidget;
    m_palette = new QVBoxLayout(paletteBody);
    m_palette->setContentsMargins(0, 0, 0, 0);
    m_palette->setSpacing(8);
    m_paletteSection = new HomeInspectorSection(
        u"Palette"_s, u"paintpalette"_s, settings::scenePaletteCollapsed, m_context.settings, paletteBody);
    column->addWidget(m_paletteSection);

    // Details
    auto *detailsBody = new QWidget;
    m_details = new QVBoxLayout(detailsBody);
    m_details->setContentsMargins(0, 0, 0, 0);
    m_details->setSpacing(6);
    column->addWidget(new HomeInspectorSection(
        u"Details"_s, u"info.circle"_s, settings::sceneDetailsCollapsed, m_context.settings, detailsBody));
    column->addStretch(1);
}

void SceneInspectorContent::refreshTimes()
{
    if (const auto scene = m_context.connection.scene(m_sceneID)) {
        m_subtitle->setText(SceneInspectorText::subtitle(*scene, m_context.connection, m_now()));
    }
}

void SceneInspectorContent::refresh()
{
    const auto scene = m_context.connection.scene(m_sceneID);
    if (!scene) {
        return;
    }
    const std::optional<std::string> status = scene->status ? scene->status->active : std::nullopt;
    m_artwork->set(
        SceneMetrics::artColors(*scene), SceneMetrics::averageBrightness(*scene), status == "dynamic_palette", 12);
    m_artwork->setStatus(status);
    m_name->setInitial(pellanor::toQString(scene->name()));
    m_subtitle->setText(SceneInspectorText::subtitle(*scene, m_context.connection, m_now()));
    m_modes->button(int(m_model.recallAction()))->setChecked(true);
    m_noPalette->setVisible(m_model.recallAction() == SceneRecallAction::dynamicPalette && !usablePalette(*scene));
    {
        const QSignalBlocker quiet(m_transition);
        m_transition->setValue(int(std::lround(m_model.transitionMs() / 100.0)));
    }
    m_transitionText->setText(SceneInspectorText::transition(m_model.transitionMs()));
    m_speedRow->setVisible(usablePalette(*scene));
    if (!m_speedSlider->isSliderDown()) {
        showSpeed();
    }
    m_brightnessSlider->setValue(m_brightness);
    const auto group = m_context.connection.group(scene->group);
    m_power->setVisible(group != nullptr);
    if (group) {
        // The tooltip is escaped because the name comes from the bridge; assistive tools read the plain text.
        const QString help = u"Turn "_s + pellanor::toQString(group->name()) + u" off"_s;
        m_power->setToolTip(plainToolTip(help));
        m_power->setAccessibleName(help);
    }
    m_lightCount->setText(QString::number(scene->actions.size()));
    fillLights(*scene);
    fillPalette(*scene);
    fillDetails(*scene);
}

void SceneInspectorContent::fillLights(const pellanor::HueScene &scene)
{
    const KeptPlace kept(*this);
    clearLayout(m_lights);
    for (const auto &[lightID, name] : SceneInspectorText::lightOrder(scene, m_context.connection)) {
        const pellanor::SceneLightDraft draft = pellanor::SceneLightDraft::read(
            lightID, SceneInspectorText::rawAction(m_context.connection, m_sceneID, lightID));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new SceneActionSwatch(draft, 22));
        auto *label = new ElidedLabel;
        label->setText(m_context.connection.light(lightID) ? name : u"Unknown light"_s);
        row->addWidget(label, 1);
        row->addSpacing(6);
        row->addWidget(caption(pellanor::toQString(draft.summary())));
        m_lights->addLayout(row);
    }
}

void SceneInspectorContent::fillPalette(const pellanor::HueScene &)
{
    const KeptPlace kept(*this);
    clearLayout(m_palette);
    const pellanor::JSONValue *json = m_context.connection.bucket(pellanor::ResourceType::scene).find(m_sceneID);
    const pellanor::JSONValue *raw = json ? json->find("palette") : nullptr;
    const pellanor::ScenePaletteDraft draft
        = pellanor::ScenePaletteDraft::read(raw ? std::optional(*raw) : std::nullopt);
    m_paletteSection->setVisible(!draft.isEmpty());
    if (draft.isEmpty()) {
        return;
    }
    if (const std::vector<pellanor::RGB> colors = draft.previewColors(); !colors.empty()) {
        m_palette->addWidget(new InspectorPaletteStrip(colors));
    }
    auto *summary = new QHBoxLayout;
    summary->setSpacing(12);
    for (const QString &item : SceneInspectorText::paletteSummary(draft)) {
        summary->addWidget(caption(item));
    }
    summary->addStretch(1);
    m_palette->addLayout(summary);
}

void SceneInspectorContent::fillDetails(const pellanor::HueScene &scene)
{
    const KeptPlace kept(*this);
    clearLayout(m_details);
    for (const auto &[label, value] : SceneInspectorText::details(scene, m_context.connection)) {
        auto *row = new QHBoxLayout;
        row->addWidget(caption(label, Theme::secondaryLabel, TextStyle::callout));
        row->addStretch(1);
        if (label == u"ID"_s) {
            auto *id = new QLabel(value);
            id->setTextFormat(Qt::PlainText);
            id->setFont(monospacedFont(10));
            id->setTextInteractionFlags(Qt::TextSelectableByMouse);
            id->setObjectName(u"sceneID"_s);
            row->addWidget(id);
        } else {
            row->addWidget(caption(value, Theme::label, TextStyle::callout));
        }
        m_details->addLayout(row);
    }
}

void SceneInspectorContent::recall()
{
    if (const auto scene = m_context.connection.scene(m_sceneID)) {
        m_model.recall(
            *scene, m_context.connection, std::nullopt, m_override ? std::optional(m_brightness) : std::nullopt);
    }
}

void SceneInspectorContent::finishSpeedDrag()
{
    m_context.connection.update(pellanor::ResourceType::scene, m_sceneID,
        pellanor::JSONValue::object({ { "speed", SceneInspectorText::speedValue(m_speed) } }));
}

}
