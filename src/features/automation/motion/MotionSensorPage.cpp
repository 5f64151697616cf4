/*
 * Builds and redraws the page of one motion sensor. The constructor makes the header once;
 * rebuild() then updates that header in place and replaces the whole body from m_ctx, m_info and
 * m_now, and refresh() swaps those three and runs it again. setNow() is the light path, rewriting
 * one label. The menu and the card buttons all end in edit(), which opens a single set-up sheet on
 * the window and keeps m_editing for as long as the sheet is up. Whether the classic rules have
 * been read decides which card is shown and whether editing is possible.
 */
#include "features/automation/motion/MotionSensorPage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutoDetailPage.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "features/system/SysDeviceNameAndRoom.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/SheetDialog.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace pellanor;

namespace vantrelisk
{

namespace
{

// A faint rounded band behind the live readings.
class LiveStrip final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour is taken from the palette at each paint, so the band follows a change of theme
    // without being rebuilt.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath band;
        band.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(band, withAlpha(Theme::color(Theme::label, palette()), 0.04));
    }
};

// Plain text format keeps a sensor, scene or rule name containing markup characters from being
// rendered as rich text. The live strip passes wraps as false to keep each reading on one line;
// the cards let long sentences wrap.
QWidget *symbolLabel(const QString &symbol, Theme::Role symbolRole, const QString &text, Theme::Role textRole,
    const QFont &font, QWidget *parent, bool wraps = true)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, QSize(16, 16), symbolRole, holder), 0, Qt::AlignTop);
    auto *label = new QLabel(text, holder);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    label->setFont(font);
    setTextRole(label, textRole);
    row->addWidget(label, 1);
    return holder;
}

}

MotionSensorPage::MotionSensorPage(
    AppModel &model, const AutomationContext &ctx, MotionSensorInfo info, const QDateTime &now, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_ctx(ctx)
    , m_info(std::move(info))
    , m_now(now)
{
    setObjectName(u"motionSensorPage"_s);
    m_column = makeAutoScrollPage(*this);
    // The header goes in before the stretch, and rebuild() inserts the body at index 1, between
    // the two. rebuild() also needs the widgets that makeHeader() creates, so it has to come last.
    m_column->addWidget(makeHeader());
    m_column->addStretch(1);
    rebuild();
}

MotionSensorPage::~MotionSensorPage()
{
    // The sheet belongs to the window; a write it started goes on without it.
    if (m_sheet) {
        // Closing can emit finished at once, and its handler resets m_editing; that works here
        // because the members still exist while the destructor's body runs.
        m_sheet->close();
    }
}

SheetDialog *MotionSensorPage::sheet() const
{
    return m_sheet;
}

// The cast holds because edit() is the one place that sets m_sheet, and it gives the sheet a
// MotionSetupSheet as content. After the sheet deletes itself the QPointer is null, and so is the
// result.
MotionSetupSheet *MotionSensorPage::setupSheet() const
{
    return m_sheet ? static_cast<MotionSetupSheet *>(m_sheet->content()) : nullptr;
}

// Runs once, from the constructor. Whatever changes with the sensor is kept in a member or, for
// the tile, found by its object name, so that rebuild() can update it without making a new header
// or menu.
QWidget *MotionSensorPage::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *tile = new AutoTintedTile(u"figure.walk.motion"_s, Theme::secondaryLabel, Theme::label, 0.06, header);
    tile->setObjectName(u"motionTile"_s);
    row->addWidget(tile, 0, Qt::AlignTop);
    // Left empty here; rebuild() fills it with the name and room.
    m_nameHolder = new QVBoxLayout;
    m_nameHolder->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_nameHolder, 1);

    m_battery = new QWidget(header);
    auto *battery = new QVBoxLayout(m_battery);
    battery->setContentsMargins(0, 0, 0, 0);
    battery->setSpacing(2);
    m_badge = new AutoBatteryBadge(m_battery);
    battery->addWidget(m_badge, 0, Qt::AlignRight);
    m_batteryText = new QLabel(m_battery);
    m_batteryText->setObjectName(u"batteryText"_s);
    m_batteryText->setFont(textFont(TextStyle::caption));
    battery->addWidget(m_batteryText, 0, Qt::AlignRight);
    row->addWidget(m_battery, 0, Qt::AlignTop);

    m_more = new MoreMenu(u"More"_s, header);
    // A single ampersand in an action's text marks a shortcut letter, so it is doubled to show as
    // "Edit Name & Room…".
    QAction *editName = m_more->content()->addAction(symbolIcon(u"pencil"_s), u"Edit Name && Room…"_s);
    // The device id is read when the action fires, so it is that of the sensor last given to
    // refresh().
    connect(editName, &QAction::triggered, this, [this] {
        m_model.setEditDeviceRequest(DeviceEditRequest { .deviceID = m_info.device.id, .lightID = std::nullopt });
    });
    m_setupSeparator = m_more->content()->addSeparator();
    m_setupAction = m_more->content()->addAction(symbolIcon(u"figure.walk.motion"_s), u"Set Up…"_s);
    connect(m_setupAction, &QAction::triggered, this, &MotionSensorPage::openSetup);
    row->addWidget(m_more, 0, Qt::AlignTop);
    return header;
}

// The members are replaced before rebuild(), which reads nothing else. A set-up sheet that is
// already open is left as it is, along with m_editing.
void MotionSensorPage::refresh(const AutomationContext &ctx, MotionSensorInfo info, const QDateTime &now)
{
    m_ctx = ctx;
    m_info = std::move(info);
    m_now = now;
    rebuild();
}

// Looks the label up by name each time, since rebuild() deletes the old strip and a kept pointer
// would dangle. Only the text depends on the clock; the symbol and its colour change with the
// sensor's state, through refresh().
void MotionSensorPage::setNow(const QDateTime &now)
{
    m_now = now;
    auto *status = findChild<QWidget *>(u"liveStatus"_s);
    auto *label = status ? status->findChild<QLabel *>() : nullptr;
    if (label) {
        label->setText(statusText(m_ctx, m_info, m_now).value_or(u"\u2014"_s));
    }
}

void MotionSensorPage::rebuild()
{
    const KeptPlace kept(*this);
    const bool motion = m_info.motion.isMotion();
    // The name has to match the one given in makeHeader(), where the widget is created as an
    // AutoTintedTile; that is what makes the cast valid.
    static_cast<AutoTintedTile *>(findChild<QWidget *>(u"motionTile"_s))
        ->setRole(motion ? Theme::orange : Theme::secondaryLabel);

    // takeAt() hands over the layout item but not the widget in it, so both are deleted; otherwise
    // the old name would stay on screen under the new one.
    while (QLayoutItem *item = m_nameHolder->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::optional<QString> product;
    if (m_info.device.productData && m_info.device.productData->productName) {
        product = toQString(*m_info.device.productData->productName);
    }
    m_nameHolder->addWidget(new DeviceNameAndRoom(*m_ctx.bridge, m_info.device, product));

    // Points into m_info, which does not change during this method. A device without a power state
    // or a battery level gets no battery column at all.
    const auto *power = m_info.power && m_info.power->powerState ? &*m_info.power->powerState : nullptr;
    const bool hasBattery = power && power->batteryLevel;
    m_battery->setVisible(hasBattery);
    if (hasBattery) {
        m_badge->setBattery(power->batteryLevel,
            power->batteryState ? std::optional(toQString(*power->batteryState)) : std::nullopt);
        // The limit is inclusive: 10 percent shows the red warning, 11 percent the plain caption.
        const bool low = *power->batteryLevel <= 10;
        m_batteryText->setText(low ? u"Replace the battery soon"_s : u"Battery"_s);
        setTextRole(m_batteryText, low ? Theme::red : Theme::secondaryLabel);
    }

    const std::optional<MotionSetup> existing = existingSetup(m_ctx, m_info);
    // Until the rules are read, neither what the sensor does nor a set-up that would write over it is offered.
    const bool unknown = v1StateUnknown(*m_ctx.store, v1AutomationLists);
    // Without a classic id the set-up entry is hidden along with its separator; with one, but with
    // the rules not yet read, it is shown disabled.
    m_setupSeparator->setVisible(m_info.v1PresenceID.has_value());
    m_setupAction->setVisible(m_info.v1PresenceID.has_value());
    m_setupAction->setEnabled(!unknown);
    m_setupAction->setText(existing ? u"Change Setup…"_s : u"Set Up…"_s);

    // Deleting the old body also takes it out of the column, which frees index 1 for the new one.
    // On the first run the pointer is null and nothing happens. The cards and their buttons go
    // with the body, so no pointer to them may be kept across a rebuild.
    delete m_body;
    m_body = new QWidget;
    m_body->setObjectName(u"motionPageBody"_s);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    body->addWidget(makeLiveStrip(m_now));
    // Fetched before the cards because the set-up card words its hint by whether there are other
    // rules. Without a classic id the list is empty, so the last card is left out as well.
    const std::vector<V1Rule> others = otherRules(m_ctx, m_info);
    if (!m_info.v1PresenceID) {
        body->addWidget(symbolLabel(u"exclamationmark.triangle"_s, Theme::orange,
            u"The bridge doesn't offer this sensor to rules, so it can't be set up here."_s, Theme::orange,
            textFont(TextStyle::body), m_body));
    } else if (unknown) {
        body->addWidget(makeUnknownCard());
    } else {
        body->addWidget(makeSetupCard(existing, !others.empty()));
    }
    if (!others.empty()) {
        body->addWidget(makeOtherRulesCard(others));
    }
    m_column->insertWidget(1, m_body);
}

// Items run from motion through light and temperature to the "Turned off" mark, and a reading the
// sensor doesn't have adds no item. The strip has no parent until rebuild() adds it to the body.
QWidget *MotionSensorPage::makeLiveStrip(const QDateTime &now)
{
    auto *strip = new LiveStrip;
    strip->setObjectName(u"liveStrip"_s);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(18);
    const QFont font = textFont(TextStyle::callout);
    const QFont readings = figureFont(TextStyle::callout);
    const bool motion = m_info.motion.isMotion();
    const std::optional<QString> status = statusText(m_ctx, m_info, now);
    auto add = [&](const QString &symbol, Theme::Role role, const QString &text, const QString &name) {
        // The status is words and takes the text font; light and temperature are figures and take
        // the figure font.
        const bool reading = name != u"liveStatus";
        QWidget *item = symbolLabel(symbol, role, text, Theme::label, reading ? readings : font, strip, false);
        item->setObjectName(name);
        row->addWidget(item);
    };
    add(motion ? u"figure.walk.motion"_s : u"figure.stand"_s, motion ? Theme::orange : Theme::label,
        status.value_or(u"\u2014"_s), u"liveStatus"_s);
    // The moon appears below 1 lx, the same limit at which luxText() says "Dark", so 0.4 lx gives
    // both; the two have to change together.
    if (const auto lux = m_info.light ? m_info.light->lux() : std::nullopt) {
        add(*lux < 1 ? u"moon"_s : u"sun.max"_s, Theme::label, luxText(*lux), u"liveLux"_s);
    }
    if (const auto celsius = m_info.temperature ? m_info.temperature->celsius() : std::nullopt) {
        add(u"thermometer.medium"_s, Theme::label, temperatureText(*celsius), u"liveTemperature"_s);
    }
    if (m_info.motion.enabled == false) {
        QWidget *item
            = symbolLabel(u"pause.circle"_s, Theme::orange, u"Turned off"_s, Theme::orange, font, strip, false);
        item->setObjectName(u"liveOff"_s);
        row->addWidget(item);
    }
    row->addStretch(1);
    return strip;
}

// With a set-up it lists the sentences of describe() and offers a change; without one it explains
// and offers a suggestion. rebuild() calls it only once the rules are read and the sensor has a
// classic id.
QWidget *MotionSensorPage::makeSetupCard(const std::optional<MotionSetup> &existing, bool hasOtherRules)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (existing) {
        for (const MotionDescription &row : describe(m_ctx, *existing)) {
            column->addWidget(symbolLabel(
                row.symbol, Theme::secondaryLabel, row.sentence, Theme::label, textFont(TextStyle::body), content));
        }
        auto *change = new QPushButton(u"Change…"_s, content);
        change->setObjectName(u"changeSetup"_s);
        // The set-up is captured by value because existing belongs to rebuild() and is gone by the
        // time of the click. The sheet therefore opens on just what the card shows.
        connect(change, &QPushButton::clicked, this, [this, setup = *existing] { edit(setup, false); });
        buttons->addWidget(change);
    } else {
        auto *paragraph = new QLabel(hasOtherRules
                ? u"Vantrelisk hasn't set this sensor up. The rules below come from another app or were written by "
                  u"hand."_s
                : u"Nothing yet. Set it up to turn a room's lights on when someone walks in, and off again when they "
                  u"leave."_s,
            content);
        paragraph->setObjectName(u"setupParagraph"_s);
        paragraph->setWordWrap(true);
        setTextRole(paragraph, Theme::secondaryLabel);
        column->addWidget(paragraph);
        auto *setUp = makeProminentButton(u"Set Up…"_s, content);
        setUp->setObjectName(u"setUp"_s);
        // The suggestion is worked out at the click, from the groups and scenes known then.
        connect(setUp, &QPushButton::clicked, this, [this] { edit(suggested(m_ctx, m_info), true); });
        buttons->addWidget(setUp);
    }
    column->addLayout(buttons);
    auto *card = new AutoCard(u"What it does"_s, u"figure.walk.motion"_s, content);
    card->setObjectName(u"whatItDoes"_s);
    return card;
}

// Takes the place of makeSetupCard() under the same title and object name, so a lookup of
// "whatItDoes" finds whichever of the two was built.
QWidget *MotionSensorPage::makeUnknownCard()
{
    auto *paragraph = new QLabel(v1UnknownText(*m_ctx.store, v1AutomationLists));
    paragraph->setObjectName(u"rulesUnknown"_s);
    paragraph->setWordWrap(true);
    setTextRole(paragraph, Theme::secondaryLabel);
    auto *card = new AutoCard(u"What it does"_s, u"figure.walk.motion"_s, paragraph);
    card->setObjectName(u"whatItDoes"_s);
    return card;
}

QWidget *MotionSensorPage::makeOtherRulesCard(const std::vector<V1Rule> &rules)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // One describer serves all the rows.
    const V1Describer describer = m_ctx.describer();
    for (const V1Rule &rule : rules) {
        column->addLayout(makeAutoRuleLine(toQString(rule.status), describer.summarize(rule).sentence(),
            u"otherRule"_s, { { ruleOrigin(m_ctx, rule), u"otherRuleOrigin"_s } }, 4, content));
    }
    auto *note = new QLabel(u"Edit these in System \u203A Rules."_s, content);
    note->setFont(textFont(TextStyle::caption));
    setTextRole(note, Theme::secondaryLabel);
    column->addWidget(note);
    auto *card = new AutoCard(u"Other rules for this sensor"_s, u"point.3.connected.trianglepath.dotted"_s, content);
    card->setObjectName(u"otherRules"_s);
    return card;
}

// Checks again what rebuild() used to hide or disable the action, because the store may have
// changed since the last redraw. A set-up found on the bridge is opened as a change, a suggested
// one as new.
void MotionSensorPage::openSetup()
{
    if (!m_info.v1PresenceID || v1StateUnknown(*m_ctx.store, v1AutomationLists)) {
        return;
    }
    const std::optional<MotionSetup> existing = existingSetup(m_ctx, m_info);
    edit(existing ? *existing : suggested(m_ctx, m_info), !existing);
}

void MotionSensorPage::edit(MotionSetup setup, bool isNew)
{
    if (m_sheet || v1StateUnknown(*m_ctx.store, v1AutomationLists)) {
        return; // one sheet per page, as for any sheet item; none over rules not read
    }
    // Copied before setup is moved into the sheet below.
    m_editing = setup;
    // The window is the parent, not the page, so deleting the page doesn't delete the sheet; the
    // destructor closes it instead. With WA_DeleteOnClose the dialog frees itself, and m_sheet
    // turns null, which lets the next edit() through.
    auto *sheet = new SheetDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setContent(new MotionSetupSheet(m_ctx, m_info.device.name(), std::move(setup), isNew));
    // Passing this as the context drops the connection when the page is destroyed, so a sheet that
    // outlives it can't touch m_editing.
    connect(sheet, &QDialog::finished, this, [this] { m_editing.reset(); });
    m_sheet = sheet;
    // open() returns at once, so the sheet is still up when edit() ends; the m_sheet check above
    // is what stops a second one.
    sheet->open();
}

}
