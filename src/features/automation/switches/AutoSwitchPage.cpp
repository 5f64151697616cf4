/*
 * Shows one switch as a page: a header, a banner about other applications' rules, the live drawing
 * with its recent presses, and a card per button. Changes to the rules or the device reach
 * reread(), which calls buildBody() only if what the page would show differs. Live presses come in
 * through setLive() and update the drawing, tag and cards without making the cards again. Taps,
 * cards and the menu ask setEditing() for a sheet, and it keeps at most one open. The members
 * holding the last reading, names and header key describe what is on screen, so they must change
 * together with the widgets.
 */
#include "features/automation/switches/AutoSwitchPage.h"

#include <algorithm>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutoTransition.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/SwitchButtonCard.h"
#include "features/automation/switches/SwitchConfigView.h"
#include "features/automation/switches/SwitchTakeoverSheet.h"
#include "features/automation/switches/SwitchesView.h"
#include "features/system/SysDeviceNameAndRoom.h"
#include "features/system/SysFormat.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shared/DateFormat.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/SheetDialog.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::SwitchReading;

namespace vantrelisk
{

namespace switchpage
{

// A faint rounded square, or the banner's tinted box: a fill behind the content.
class Backdrop final : public QWidget
{
public:
    Backdrop(Theme::Role role, double opacity, double radius, QWidget *parent)
        : QWidget(parent)
        , m_role(role)
        , m_opacity(opacity)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, withAlpha(Theme::color(m_role, palette()), m_opacity));
    }

private:
    // Kept as a role and turned into a colour at each paint, so a change of palette shows at the
    // next repaint.
    Theme::Role m_role;
    double m_opacity;
    double m_radius;
};

// The last press as a capsule in the accent colour. Each new press brings its own capsule, which fades in over the
// one before as that fades out.
class TagLabel final : public QWidget
{
public:
    static constexpr int fadeMs = 150;

    explicit TagLabel(QWidget *parent)
        : QWidget(parent)
        , m_fade(new AutoTransition(this, fadeMs, [this](double) { update(); }))
    {
        setFont(textFont(TextStyle::caption, QFont::DemiBold));
        // Starts with the fade finished, so fade() does not report one running before the first
        // press.
        m_fade->jump(1);
    }

    // The serial tells presses apart: the same text with a new serial fades in again, while a call
    // repeating both does nothing and leaves a running fade alone. Empty text without a serial
    // fades the last capsule out.
    void showPress(const QString &text, std::optional<std::int64_t> serial)
    {
        if (text == m_text && serial == m_serial) {
            return;
        }
        // Must come before m_text is overwritten. Only one earlier capsule is remembered, so a
        // quick third press drops the first.
        m_previous = m_text;
        m_text = text;
        m_serial = serial;
        setAccessibleName(text);
        // Both capsules are painted during the fade, so the wider one sets the width; otherwise a
        // long text would be cut while a short one replaces it.
        setMinimumWidth(std::max(capsuleWidth(m_text), capsuleWidth(m_previous)));
        m_fade->jump(0);
        m_fade->go(1);
    }
    const QString &text() const { return m_text; }
    double fade() const { return m_fade->value(); }
    // The width follows the minimum set by showPress(), and the height matches the one the page
    // fixes for the tag.
    QSize sizeHint() const override { return { minimumWidth(), 20 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The two opacities add up to 1: at 0.25 the old capsule is drawn at 0.75 and the new one
        // at 0.25.
        const double shown = m_fade->value();
        drawCapsule(painter, m_previous, 1 - shown);
        drawCapsule(painter, m_text, shown);
    }

private:
    int capsuleWidth(const QString &text) const
    {
        // 8 pixels of room on either side of the text; without text there is no capsule and no
        // width.
        return text.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text) + 16;
    }

    void drawCapsule(QPainter &painter, const QString &text, double opacity) const
    {
        // Skips the old capsule once its opacity has reached 0, and both sides while there is no
        // text.
        if (text.isEmpty() || opacity <= 0) {
            return;
        }
        const QColor accent = Theme::color(Theme::accent, palette());
        // 3 pixels above and below the text, but no taller than the widget: a font height of 16
        // asks for 22 and gets 20 in the page's tag.
        const int tall = std::min(height(), QFontMetrics(font()).height() + 6);
        const QRectF capsule((width() - capsuleWidth(text)) / 2.0, (height() - tall) / 2.0, capsuleWidth(text), tall);
        painter.setOpacity(opacity);
        painter.fillPath(capsulePath(capsule), withAlpha(accent, 0.12));
        painter.setPen(accent);
        painter.drawText(capsule, Qt::AlignCenter, text);
    }

    AutoTransition *m_fade;
    QString m_text;
    QString m_previous;
    std::optional<std::int64_t> m_serial;
};

// QLabel guesses the format of its text by default. Plain text is set because device, room and
// rule names are free text, and one holding tags would otherwise be shown as markup.
QLabel *plainLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

}

using namespace switchpage;

AutoSwitchPage::AutoSwitchPage(const ScreenContext &context, pellanor::V1Datastore &store, AutoSwitchInfo info,
    std::vector<AutoSwitchInfo> allSwitches, QWidget *parent)
    : QScrollArea(parent)
    , m_context(context)
    , m_store(&store)
    , m_info(std::move(info))
    , m_all(std::move(allSwitches))
{
    setObjectName(u"switchPage"_s);
    setAccessibleName(u"Switch settings"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(18);

    // The header and the banner are lasting containers: buildHeader() and buildBody() replace what
    // is inside them, so their places in the column stay fixed.
    m_header = new QWidget(content);
    m_column->addWidget(m_header);
    m_banner = new Backdrop(Theme::accent, 0.07, 10, content);
    m_banner->setObjectName(u"otherAppBanner"_s);
    m_banner->hide();
    m_column->addWidget(m_banner);

    // A QBoxLayout, not a QHBoxLayout, because fitBody() changes its direction on narrow panes.
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_body = row;
    row->setSpacing(24);
    auto *left = new QWidget(content);
    m_left = left;
    // The same 240 is the upper limit in fitDrawing(), so the picture cannot outgrow its column.
    left->setFixedWidth(240);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    m_drawing = new AutoSwitchDrawing(left);
    m_drawing->setScale(1.3);
    // Scale and model are set before fitDrawing(), which takes its size from the drawing's size
    // hint.
    m_drawing->setModel(m_info.model, m_info.controlIDs());
    fitDrawing();
    connect(m_drawing, &AutoSwitchDrawing::tapped, this,
        [this](int button) { setEditing(SwitchPageText::tapSheet(m_reading, button)); });
    leftColumn->addWidget(m_drawing, 0, Qt::AlignHCenter);
    m_tag = new TagLabel(left);
    m_tag->setObjectName(u"lastPressTag"_s);
    // The fixed height keeps the list below from moving when the tag empties.
    m_tag->setFixedHeight(20);
    leftColumn->addWidget(m_tag, 0, Qt::AlignHCenter);
    m_recentBlock = new QWidget(left);
    m_recentBlock->setObjectName(u"recentPresses"_s);
    auto *recentColumn = new QVBoxLayout(m_recentBlock);
    recentColumn->setContentsMargins(4, 0, 4, 0);
    recentColumn->setSpacing(4);
    leftColumn->addWidget(m_recentBlock);
    leftColumn->addStretch(1);
    row->addWidget(left, 0, Qt::AlignTop);

    auto *right = new QWidget(content);
    m_right = right;
    m_cards = new QVBoxLayout(right);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    row->addWidget(right, 1, Qt::AlignTop);
    m_column->addLayout(row);
    m_column->addStretch(1);
    setWidget(content);

    // The header, tag and recent list are filled from the empty live state first; setLive() brings
    // the presses later.
    buildHeader();
    showTag();
    showRecent();
    connect(&store, &pellanor::V1Datastore::snapshotChanged, this, &AutoSwitchPage::reread);
    // The cards say the rules are unknown until they are read, and how the reading goes meanwhile.
    for (const auto signal : { &pellanor::V1Datastore::lastRefreshChanged, &pellanor::V1Datastore::readStateChanged,
             &pellanor::V1Datastore::isLoadingChanged }) {
        connect(&store, signal, this, &AutoSwitchPage::reread);
    }
    tickWithClock(m_context.clock, this, [this] { showLastPressed(); });
    // Comes last, as it builds the banner and cards into the containers made above.
    reread();
}

// Changes only the label's words, so the clock can call it often without the header being made
// again. buildHeader() makes the label and calls this for its first text.
void AutoSwitchPage::showLastPressed()
{
    const auto pressed = SwitchIcon::lastPressed(m_info);
    if (m_lastPressed && pressed) {
        m_lastPressed->setText(u"Last pressed "_s
            + SysFormat::relative(pressed, m_context.model.v1Stores().now(), SysFormat::Relative::wide));
    }
}

AutoSwitchPage::~AutoSwitchPage()
{
    // The sheet's parent is the window, not the page, so it would outlive the page. It is deleted
    // later rather than at once, because the page may be going away while the sheet's own code is
    // still running.
    if (m_sheet) {
        m_sheet->deleteLater();
    }
}

// Made afresh at each call, so the id index matches the connection at that moment. The store
// pointer in it may be null.
AutomationContext AutoSwitchPage::context() const
{
    return AutomationContext {
        .bridge = &m_context.connection, .store = m_store.data(), .index = pellanor::makeV1IDIndex(m_context.connection)
    };
}

void AutoSwitchPage::setSwitches(AutoSwitchInfo info, std::vector<AutoSwitchInfo> allSwitches)
{
    // Any event on the connection lands here: only what changed is made again, so the page holds still under the user.
    const bool sameDrawing = info.controlIDs() == m_info.controlIDs() && info.model == m_info.model;
    // The sensor id decides which rules are read, and the cards are built from m_info, so a new
    // name or key set needs new cards too.
    const bool sameReading
        = sameDrawing && info.v1SensorID == m_info.v1SensorID && info.device.name() == m_info.device.name();
    // Both comparisons above need the old value, so the move must come after them.
    m_info = std::move(info);
    m_all = std::move(allSwitches);
    if (!sameDrawing) {
        m_drawing->setModel(m_info.model, m_info.controlIDs());
        fitDrawing();
    }
    // The key is worked out from the new info and compared with the one stored when the header was
    // last built.
    if (headerKey(m_info) != m_headerKey) {
        buildHeader();
    } else {
        showLastPressed();
    }
    if (!sameReading) {
        // The rules may read the same although the name or the keys changed; clearing this gets
        // reread() past its own comparison.
        m_bodyBuilt = false;
        reread();
    }
}

// What the header shows; the last press's time is kept up by its label.
QStringList AutoSwitchPage::headerKey(const AutoSwitchInfo &info)
{
    const auto &product = info.device.productData;
    const auto *power = info.power && info.power->powerState ? &*info.power->powerState : nullptr;
    // Values that are not known become empty strings, so each entry keeps its place in the list.
    // For the last press only its presence counts: the first one brings a new header with the
    // label, later ones just change the label's text.
    return { QString::number(static_cast<int>(info.model.shape)), QString::fromStdString(info.device.id),
        QString::fromStdString(info.device.name()),
        product && product->productName ? QString::fromStdString(*product->productName) : QString(),
        SwitchIcon::lastPressed(info) ? u"pressed"_s : QString(),
        power && power->batteryLevel ? QString::number(*power->batteryLevel) : QString(),
        power && power->batteryState ? QString::fromStdString(*power->batteryState) : QString() };
}

// Room around the picture for its shadows, which the widget's edge would otherwise cut.
void AutoSwitchPage::fitDrawing()
{
    // A hint of 200 by 180 gives 220 by 204; a hint 230 wide would give 250 and is held to 240.
    const QSize size = m_drawing->sizeHint() + QSize(20, 24);
    m_drawing->setFixedSize(std::min(size.width(), 240), size.height());
}

void AutoSwitchPage::buildHeader()
{
    // Made before the old widgets go and kept until the function ends, so that the user's place
    // can be carried over to the new ones.
    const KeptPlace kept(*this);
    m_headerKey = headerKey(m_info);
    // A widget takes a new layout only when it has none, so the old one goes first. Deleting a
    // layout leaves its widgets alive, which is why they are deleted separately.
    delete m_header->layout();
    // Direct children only: deleting a child takes its own children along, and a list holding
    // those too would delete them twice.
    qDeleteAll(m_header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto *tile = new Backdrop(Theme::label, 0.06, 12, m_header);
    tile->setFixedSize(48, 48);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new SymbolView(switchSymbol(m_info.model.shape), QSize(24, 24), Theme::secondaryLabel, tile),
        0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(3);
    const auto &product = m_info.device.productData;
    identity->addWidget(new DeviceNameAndRoom(m_context.connection, m_info.device,
        product && product->productName ? std::optional(QString::fromStdString(*product->productName)) : std::nullopt,
        m_header));
    if (SwitchIcon::lastPressed(m_info)) {
        m_lastPressed = plainLabel({}, textFont(TextStyle::callout), Theme::secondaryLabel, m_header);
        m_lastPressed->setObjectName(u"lastPressed"_s);
        identity->addWidget(m_lastPressed);
        showLastPressed();
    }
    row->addLayout(identity, 1);

    const auto *power = m_info.power && m_info.power->powerState ? &*m_info.power->powerState : nullptr;
    if (power && power->batteryLevel) {
        auto *battery = new QVBoxLayout;
        battery->setSpacing(2);
        auto *badge = new AutoBatteryBadge(m_header);
        badge->setBattery(power->batteryLevel,
            power->batteryState ? std::optional(QString::fromStdString(*power->batteryState)) : std::nullopt);
        badge->setFont(textFont(TextStyle::title3));
        battery->addWidget(badge, 0, Qt::AlignRight);
        // A level of 10 already counts as low, 11 does not.
        const bool low = *power->batteryLevel <= 10;
        auto *caption = plainLabel(low ? u"Replace the battery soon"_s : u"Battery"_s, textFont(TextStyle::caption),
            low ? Theme::red : Theme::secondaryLabel, m_header);
        caption->setObjectName(u"batteryCaption"_s);
        battery->addWidget(caption, 0, Qt::AlignRight);
        row->addLayout(battery);
    }

    m_more = new MoreMenu(u"More"_s, m_header);
    m_more->setObjectName(u"switchMore"_s);
    row->addWidget(m_more, 0, Qt::AlignTop);
    // The menu follows the reading, so its items are made each time it opens.
    connect(m_more->content(), &QMenu::aboutToShow, this, [this] {
        QMenu *menu = m_more->content();
        menu->clear();
        // The doubled ampersand shows as one; a single one would mark a shortcut letter.
        QAction *edit = menu->addAction(symbolIcon(u"pencil"), u"Edit Name && Room\u2026"_s);
        connect(edit, &QAction::triggered, this, [this] {
            m_context.model.setEditDeviceRequest(
                DeviceEditRequest { .deviceID = m_info.id(), .lightID = std::nullopt });
        });
        menu->addSeparator();
        QAction *all = menu->addAction(symbolIcon(u"wand.and.stars"), u"Set Up All Buttons\u2026"_s);
        // Off without a classic sensor, and while the rules are unread; in that second case
        // setEditing() would refuse the sheet anyway.
        all->setEnabled(m_info.v1SensorID.has_value() && !m_unknown);
        connect(all, &QAction::triggered, this, [this] { setEditing(SwitchSheet::forAll()); });
        const std::set<int> foreign = m_reading ? SwitchPageText::foreignButtons(*m_reading) : std::set<int> {};
        if (!foreign.empty()) {
            QAction *take
                = menu->addAction(symbolIcon(u"arrow.triangle.2.circlepath"), u"Take Over All Buttons\u2026"_s);
            // The set is captured by value, since the local one is gone by the time the item is
            // chosen.
            connect(take, &QAction::triggered, this, [this, foreign] { setEditing(SwitchSheet::takeOver(foreign)); });
        }
    });
}

// The names the cards and the banner may show, each after its id.
std::vector<std::string> AutoSwitchPage::shownNames(const pellanor::V1Snapshot &snapshot)
{
    std::vector<std::string> names;
    const auto add = [&names](const auto &items) {
        for (const auto &item : items) {
            // The separator keeps id and name apart: without it, id 1 with name "2a" and id 12
            // with name "a" would give the same text.
            names.push_back(item.id + '\x1f' + item.name);
        }
    };
    add(snapshot.groups);
    add(snapshot.scenes);
    add(snapshot.lights);
    for (const auto &entry : snapshot.whitelist) {
        names.push_back(entry.name);
    }
    return names;
}

void AutoSwitchPage::reread()
{
    // Stays empty if the switch has no classic sensor, the store is gone or a needed list is still
    // unread. The cards then get no gestures.
    std::optional<pellanor::SwitchReading> reading;
    // Until every list the page names was read, it shows nothing of what the switch does: a reading from the rules
    // alone would name rooms and scenes that were never read.
    if (m_info.v1SensorID && m_store && !v1StateUnknown(*m_store, v1AutomationLists)) {
        reading = pellanor::SwitchReader::read(*m_info.v1SensorID, m_store->snapshot());
    }
    // The classic state is read again after most events; cards made again would lose the user's place.
    std::vector<std::string> names = m_store ? shownNames(m_store->snapshot()) : std::vector<std::string> {};
    const std::optional<QString> unknown
        = m_store && v1StateUnknown(*m_store, v1AutomationLists) ? std::optional(v1UnknownText(*m_store, v1AutomationLists)) : std::nullopt;
    // All three are compared because each can change alone: the names when a scene is renamed
    // while the rules stay the same, the unknown text while the reading moves on.
    if (m_bodyBuilt && reading == m_reading && names == m_names && unknown == m_unknown) {
        return;
    }
    // These are stored before buildBody(), which reads m_reading, and m_unknown also decides
    // whether setEditing() lets a sheet open.
    m_reading = std::move(reading);
    m_names = std::move(names);
    m_unknown = unknown;
    m_bodyBuilt = true;
    buildBody();
}

void AutoSwitchPage::buildBody()
{
    const KeptPlace kept(*this);
    // Taken once, so the cards and the rule texts below work from the same id index.
    const AutomationContext ctx = context();
    // The banner.
    delete m_banner->layout();
    // The banner is emptied even when it is about to be hidden, so no old names stay behind in it.
    qDeleteAll(m_banner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    const std::set<int> foreign = m_reading ? SwitchPageText::foreignButtons(*m_reading) : std::set<int> {};
    if (!foreign.empty() && m_store) {
        const QStringList names = SwitchPageText::otherAppNames(*m_reading, m_store->snapshot());
        auto *row = new QHBoxLayout(m_banner);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        row->addWidget(new SymbolView(u"info.circle.fill"_s, QSize(16, 16), Theme::accent, m_banner), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *title = plainLabel(
            SwitchPageText::bannerTitle(names), textFont(TextStyle::callout, QFont::DemiBold), Theme::label, m_banner);
        title->setObjectName(u"bannerTitle"_s);
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *detail = plainLabel(
            SwitchPageText::bannerDetail(names), textFont(TextStyle::callout), Theme::secondaryLabel, m_banner);
        detail->setObjectName(u"bannerDetail"_s);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        m_banner->show();
    } else {
        m_banner->hide();
    }

    // The cards, then the rules that are no gesture.
    for (SwitchButtonCard *card : m_cardWidgets) {
        // Deleting a widget also takes it out of its layout, so m_cards needs no clearing of its
        // own.
        delete card;
    }
    m_cardWidgets.clear();
    delete m_unreadable;
    m_unreadable = nullptr;
    QWidget *holder = m_cards->parentWidget();
    // The layout and m_cardWidgets are filled in the same order, and the card of rules without a
    // gesture goes below them.
    for (const int button : SwitchPageText::cardButtons(m_info)) {
        auto *card = new SwitchButtonCard(
            ctx, m_info, button, m_reading ? m_reading->gesturesOf(button) : std::vector<SwitchReading::Gesture> {},
            [this, button] { setEditing(SwitchSheet::forButton(button)); },
            [this, button] { setEditing(SwitchSheet::takeOver({ button })); }, holder);
        m_cards->addWidget(card);
        m_cardWidgets.push_back(card);
    }
    if (m_reading && !m_reading->unreadable.empty()) {
        auto *rules = new QWidget;
        auto *lines = new QVBoxLayout(rules);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        const pellanor::V1Describer describer = ctx.describer();
        for (const pellanor::V1Rule &rule : m_reading->unreadable) {
            auto *text = new AutoPhraseText(describer.summarize(rule).sentence(), textFont(TextStyle::callout), rules);
            text->setObjectName(u"unreadableRule"_s);
            lines->addWidget(text);
        }
        m_unreadable
            = new AutoCard(u"Also reacts to this switch"_s, u"point.3.connected.trianglepath.dotted"_s, rules, holder);
        m_unreadable->setObjectName(u"unreadableCard"_s);
        m_cards->addWidget(m_unreadable);
    }
    // New cards know of no press yet; without this a rebuild would take presses still on show off
    // the cards.
    refreshCardPresses();
    // The new cards may need a different width, which can change whether they fit beside the
    // drawing.
    fitBody();
}

void AutoSwitchPage::resizeEvent(QResizeEvent *event)
{
    // The scroll area handles the new size first, because fitBody() measures the viewport.
    QScrollArea::resizeEvent(event);
    fitBody();
}

void AutoSwitchPage::fitBody()
{
    // Beside the cards where both fit the pane, else the switch above them: the page never runs wider than its pane.
    const QMargins margins = m_column->contentsMargins();
    // With a viewport of 800 and margins of 20 there is room for 760. The left column's 240, the
    // spacing of 24 and cards needing 400 make 664, so they stand side by side; at 700 the room is
    // 660 and they are stacked.
    const int room = viewport()->width() - margins.left() - margins.right();
    const int beside = m_left->width() + m_body->spacing() + m_right->minimumSizeHint().width();
    const bool side = room >= beside;
    const QBoxLayout::Direction direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The layout is touched only when the direction really changes, so ordinary resizing does not
    // force it to be worked out again.
    if (m_body->direction() != direction) {
        m_body->setDirection(direction);
        // In a row the drawing sits at the top beside the cards; stacked, it is centred above
        // them.
        m_body->setAlignment(m_left, side ? Qt::AlignTop : Qt::AlignHCenter);
    }
}

void AutoSwitchPage::setLive(const std::map<int, AutoButtonPress> &states, const std::optional<AutoRotary> &rotary,
    const std::deque<AutoSwitchEvent> &feed)
{
    m_drawing->setStates(states);
    m_drawing->setRotary(rotary);
    // Compared before m_states is overwritten below. The tag and cards are refreshed only on a
    // difference, while the drawing gets the states and the turn at each call.
    const bool pressesChanged = states != m_states;
    m_states = states;
    m_rotary = rotary;
    if (pressesChanged) {
        showTag();
        refreshCardPresses();
        // An open configurator lights the keys pressed on the real switch, as the page does.
        if (auto *configurator = qobject_cast<SwitchConfiguratorView *>(m_sheetContent.data())) {
            // The cast gives null when no sheet is open or the open one is a takeover sheet, so
            // this is reached for a configurator only.
            configurator->setStates(m_states);
        }
    }
    // Checked apart from the presses, since the feed can change while they do not. An equal list
    // is left as it is, so its lines are not made again.
    std::vector<AutoSwitchEvent> recent = SwitchPageText::recentPresses(feed, m_info.id());
    if (recent != m_recent) {
        m_recent = std::move(recent);
        showRecent();
    }
}

void AutoSwitchPage::showTag()
{
    const auto latest = SwitchPageText::latestPress(m_states);
    // The serial goes along so that pressing the same button the same way twice still counts as
    // two presses.
    m_tag->showPress(latest ? SwitchPageText::pressTag(m_info.model, latest->first, latest->second) : QString(),
        latest ? std::optional(latest->second.serial) : std::nullopt);
}

QString AutoSwitchPage::tagText() const
{
    return m_tag->text();
}

double AutoSwitchPage::tagFade() const
{
    return m_tag->fade();
}

void AutoSwitchPage::refreshCardPresses()
{
    // Read once, so that the cards all measure from the same moment.
    const QDateTime now = m_context.model.v1Stores().now();
    for (SwitchButtonCard *card : m_cardWidgets) {
        const auto press = m_states.find(card->button());
        // A button without a press on show is given an empty value, which tells its card that the
        // earlier press is over.
        card->setPress(press == m_states.end() ? std::nullopt : std::optional(press->second), now);
    }
}

void AutoSwitchPage::showRecent()
{
    const KeptPlace kept(*this);
    QLayout *column = m_recentBlock->layout();
    // takeAt() hands the item to the caller, and a layout item does not own its widget, so both
    // are deleted here. The loop ends when the column is empty and takeAt() returns null.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    // With nothing pressed yet the hint stands in for both the heading and the list.
    if (m_recent.empty()) {
        auto *hint = plainLabel(u"Press a button on the real switch to see it light up here. Pressing any switch "
                                u"opens its page."_s,
            textFont(TextStyle::caption), Theme::secondaryLabel, m_recentBlock);
        hint->setObjectName(u"recentHint"_s);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        return;
    }
    column->addWidget(plainLabel(
        u"Recent presses"_s, textFont(TextStyle::caption, QFont::DemiBold), Theme::secondaryLabel, m_recentBlock));
    for (const AutoSwitchEvent &event : m_recent) {
        auto *line = new QWidget(m_recentBlock);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new SymbolView(
            SwitchPageText::recentPressSymbol(m_info.model, event), QSize(16, 14), Theme::secondaryLabel, line));
        auto *text = plainLabel(
            SwitchPageText::recentPressText(m_info.model, event), textFont(TextStyle::caption), Theme::label, line);
        text->setObjectName(u"recentText"_s);
        row->addWidget(text, 1);
        // The interface font's figures are tabular already; Qt 6.4 can't ask for them.
        const QFont digits = textFont(TextStyle::caption);
        row->addWidget(plainLabel(DateFormat::skeleton(event.date, u"jms"_s, QTimeZone::systemTimeZone()), digits,
            Theme::tertiaryLabel, line));
        column->addWidget(line);
    }
}

QStringList AutoSwitchPage::recentTexts() const
{
    QStringList texts;
    // Finds the labels by the object name showRecent() gives them, so the name must be changed in
    // both places. The hint and the times have no part in the result.
    for (const QLabel *label : m_recentBlock->findChildren<QLabel *>(u"recentText"_s)) {
        texts << label->text();
    }
    return texts;
}

// Null for a button without a card. The pointer holds until the next buildBody(), which deletes
// the cards.
SwitchButtonCard *AutoSwitchPage::card(int button) const
{
    for (SwitchButtonCard *card : m_cardWidgets) {
        if (card->button() == button) {
            return card;
        }
    }
    return nullptr;
}

// The one way to open, replace or close a sheet; an empty value closes it. That still works while
// the rules are unknown, as the first check only turns away new sheets.
void AutoSwitchPage::setEditing(std::optional<SwitchSheet> sheet)
{
    if (sheet && m_unknown) {
        return; // a sheet would write over rules this page has not read
    }
    // Asking again for the sheet already open leaves it alone, so what the user has entered in it
    // is kept.
    if (sheet && m_editing && m_sheet && sheet->id() == m_editing->id()) {
        return;
    }
    m_editing = std::move(sheet);
    if (m_sheet) {
        QDialog *old = m_sheet;
        // The members are cleared and the signals cut before close(), because closing emits
        // finished, whose handler would otherwise call back into setEditing() halfway through.
        m_sheet = nullptr;
        m_sheetContent = nullptr;
        old->disconnect(this);
        old->close();
        // Deleted later, since the request to close may come from a button inside this very sheet.
        old->deleteLater();
    }
    if (m_editing) {
        openSheet(*m_editing);
    }
}

void AutoSwitchPage::openSheet(const SwitchSheet &sheet)
{
    auto *dialog = new SheetDialog(window());
    dialog->setObjectName(u"switchSheet"_s);
    // Guarded pointers, because the page or the dialog may be gone when this runs. The last test
    // ignores a late call from a sheet that has since been replaced, so it cannot close its
    // successor.
    const auto close = [page = QPointer(this), dialog = QPointer<QDialog>(dialog)] {
        if (page && dialog && page->m_sheet == dialog) {
            page->setEditing(std::nullopt);
        }
    };
    QWidget *content = nullptr;
    // A takeover needs neither the configurator nor a sensor id checked here, so it is handled
    // before both tests.
    if (sheet.kind == SwitchSheet::Kind::takeover) {
        dialog->resize(680, 600);
        content = new SwitchTakeoverSheet(context(), m_info, sheet.buttons, m_recordsFolder, close, dialog);
    } else if (m_info.v1SensorID && m_configurator) {
        // One button gets a smaller sheet with that button in focus; setting up all buttons gets
        // the larger one and no focus.
        const bool one = sheet.kind == SwitchSheet::Kind::button;
        dialog->resize(one ? QSize(720, 560) : QSize(900, 680));
        content = m_configurator(*dialog,
            SwitchConfiguratorRequest { .ctx = context(),
                .info = m_info,
                .sensorID = *m_info.v1SensorID,
                .states = m_states,
                .focusButton = one ? std::optional(sheet.button) : std::nullopt,
                .startingConfig = sheet.starting,
                .copySources = SwitchPageText::copySources(m_all, m_info),
                .onClose = close });
    }
    if (!content) {
        // No configurator to show (none connected, or a switch without a classic sensor): no empty sheet.
        delete dialog;
        // No sheet was opened, so the page must not go on claiming that one is being edited.
        m_editing.reset();
        return;
    }
    dialog->setContent(content);
    // Set before the dialog opens, as the close function compares against it and setLive() reaches
    // the configurator through m_sheetContent.
    m_sheet = dialog;
    m_sheetContent = content;
    // Covers closings that do not come from the content, such as the Escape key, so that m_editing
    // and m_sheet are reset then too.
    connect(dialog, &QDialog::finished, this, [close] { close(); });
    // open() returns at once, unlike exec(), so the page goes on taking live presses while the
    // sheet is up.
    dialog->open();
}

}
