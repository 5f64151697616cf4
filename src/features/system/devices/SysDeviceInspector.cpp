/*
 * Draws the scrolling pane for one device, which it looks up by ID in the live store whenever it
 * needs it. A watcher on the buckets concerned calls follow(), which compares a snapshot of the
 * device's raw records with the last one and then leaves the page alone, updates it in place or
 * rebuilds it. The make methods build the header and the section contents; they dereference the
 * device unchecked, so their callers must have found it first. The expanded service's ID and its
 * JSON tree outlive a page, so a redraw keeps what the user opened.
 */
#include "features/system/devices/SysDeviceInspector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysBadges.h"
#include "features/system/SysConnectionQueries.h"
#include "features/system/SysDeviceCategory.h"
#include "features/system/SysEventSummary.h"
#include "features/system/SysFormat.h"
#include "features/system/SysJSONTree.h"
#include "features/system/SysStatus.h"
#include "pellanor/core/Setting.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/ElidedLabel.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

void inspCopy(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QLabel *inspLabel(const QString &text, QWidget *parent, Theme::Role role = Theme::label, TextStyle style = TextStyle::body)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(style));
    // The default role sets no colour at all, so such a label keeps the text colour of its
    // palette.
    if (role != Theme::label) {
        setTextRole(label, role);
    }
    return label;
}

// Returns the page and hands its grid back through the reference argument; the page owns the grid.
// Column 1 takes the spare width, so the names in column 0 stay as narrow as their text.
QWidget *inspGridPage(QGridLayout *&grid)
{
    auto *page = new QWidget;
    grid = new QGridLayout(page);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    return page;
}

// The device's symbol on a faint disc of the secondary colour.
class SymbolDisc final : public QWidget
{
public:
    SymbolDisc(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(40, 40);
    }
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::color(Theme::secondaryLabel, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(secondary, 0.12));
        painter.drawEllipse(QRectF(rect()));
        // The symbol is centred by its numbers: 9 + 22 + 9 fills the fixed 40 of the disc. A
        // change of one of them needs the others changed too.
        paintSymbol(painter, m_symbol, QRectF(9, 9, 22, 22), secondary);
    }

private:
    QString m_symbol;
};

// A service's JSON on a rounded face of the text background, 8 in from its edge.
class JSONFace final : public QWidget
{
public:
    explicit JSONFace(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(rect()), 6, 6);
        // The colour is read from the palette at each paint, so the face follows a palette change
        // without further work.
        painter.fillPath(face, palette().color(QPalette::Base));
    }
};

// Gives the first record of that type among the device's services, or nullopt when it has none.
// Further records of the same type are ignored, and the result is the caller's own, moved out of a
// local vector.
template <class T> std::optional<T> inspFirst(pellanor::BridgeConnection &bridge, const pellanor::Device &device, ResourceType type)
{
    std::vector<T> records = bridge.services<T>(device, type);
    if (records.empty()) {
        return std::nullopt;
    }
    return std::move(records.front());
}

QString inspText(const std::optional<std::string> &value)
{
    // Only a missing value becomes the dash; a value that is present but empty stays an empty
    // text.
    return value ? QString::fromStdString(*value) : SysFormat::dash;
}

}

namespace
{

QString serviceSummary(const pellanor::JSONValue *json)
{
    // A service whose record is not in the store, and a record without a detail, both give an
    // empty summary, which serviceTitle() then leaves out together with its gap.
    return json ? SysEventSummary::detail(*json).value_or(QString()) : QString();
}

QString serviceTitle(const pellanor::ResourceRef &ref, const QString &summary)
{
    const QString title = QString::fromStdString(ref.rtype.displayName());
    return summary.isEmpty() ? title : title + u"   "_s + summary;
}

// A service's first line, one tap target over its whole width: the chevron, the type's name and, cut to what is
// left of the pane, the service's one-line detail. Its width is the pane's: a long detail never widens it.
class ServiceLine final : public QAbstractButton
{
public:
    ServiceLine(const pellanor::ResourceRef &ref, QWidget *parent)
        : QAbstractButton(parent)
        , m_chevron(new QLabel(this))
        , m_title(new QLabel(QString::fromStdString(ref.rtype.displayName()), this))
        , m_summary(new ElidedLabel(this))
    {
        // This name is the key by which updateInPlace() finds the line again, so both places must
        // build it in the same way from the service's ID.
        setObjectName(u"service."_s + QString::fromStdString(ref.rid));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_chevron->setFixedWidth(10);
        m_chevron->setAlignment(Qt::AlignCenter);
        row->addWidget(m_chevron);
        m_title->setObjectName(u"serviceType"_s);
        row->addWidget(m_title);
        row->addSpacing(6);
        m_summary->setObjectName(u"serviceDetail"_s);
        m_summary->setFont(textFont(TextStyle::caption));
        m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextRole(m_summary, Theme::secondaryLabel);
        row->addWidget(m_summary, 1);
        for (QWidget *child : { static_cast<QWidget *>(m_chevron), static_cast<QWidget *>(m_title),
                 static_cast<QWidget *>(m_summary) }) {
            // The mouse passes through the labels to the button, so a press on a label counts as a
            // press on the line and a right click opens the line's own menu.
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    void showService(const pellanor::ResourceRef &ref, const QString &summary, bool open)
    {
        setText(serviceTitle(ref, summary)); // what a screen reader says, the detail whole
        setProperty("summary", summary);
        m_summary->setText(summary);
        m_summary->setToolTip(summary);
        m_chevron->setPixmap(symbolIcon(open ? u"chevron.down" : u"chevron.right").pixmap(QSize(10, 10)));
    }

    // As wide as the chevron and the type's name; the detail takes what the pane leaves it.
    QSize sizeHint() const override { return layout()->minimumSize(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // QAbstractButton leaves this method pure virtual. The child labels show everything there is
    // to see, and drawing the button's text here as well would put it underneath them.
    void paintEvent(QPaintEvent *) override {}

private:
    QLabel *m_chevron;
    QLabel *m_title;
    ElidedLabel *m_summary;
};

}

SysDeviceInspector::SysDeviceInspector(
    std::string deviceID, const ScreenContext &context, std::function<void()> onDelete, QWidget *parent)
    : QScrollArea(parent)
    , m_deviceID(std::move(deviceID))
    , m_context(context)
    , m_onDelete(std::move(onDelete))
{
    setObjectName(u"deviceInspector"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    watch(shownTypes());
    // The snapshot belongs to the page drawn next. Without it the first signal caused by some
    // other device would look like a change of this one and build the page again.
    m_records = shownRecords();
    rebuild();
}

// Lists each bucket the pane depends on once. Device and room are watched even while the device is
// missing, so its return to the store is noticed. A device with two lights and a button gives
// device, room, light, button; the order follows the services, which lets watch() compare lists
// directly.
std::vector<ResourceType> SysDeviceInspector::shownTypes() const
{
    std::vector<ResourceType> types { ResourceType::device, ResourceType::room };
    if (const auto device = m_context.connection.device(m_deviceID)) {
        for (const pellanor::ResourceRef &service : device->services) {
            if (std::ranges::find(types, service.rtype) == types.end()) {
                types.push_back(service.rtype);
            }
        }
    }
    return types;
}

// The order is a contract with follow(): the device's record first, its services in their own
// order, its room last. A device with two services gives four entries, one that has left the store
// gives a single entry.
std::vector<std::optional<pellanor::JSONValue>> SysDeviceInspector::shownRecords() const
{
    pellanor::BridgeConnection &bridge = m_context.connection;
    std::vector<std::optional<pellanor::JSONValue>> records;
    records.push_back(bridge.bucket(ResourceType::device).value(m_deviceID));
    const auto device = bridge.device(m_deviceID);
    if (!device) {
        return records;
    }
    for (const pellanor::ResourceRef &service : device->services) {
        records.push_back(bridge.bucket(service.rtype).value(service.rid));
    }
    const auto room = sysRoom(bridge, *device);
    // A device without a room still gets an entry here, an empty one. Otherwise the last entry
    // would be a service and follow() would take it for the room.
    records.push_back(room ? bridge.bucket(ResourceType::room).value(room->id) : std::nullopt);
    return records;
}

void SysDeviceInspector::watch(std::vector<ResourceType> types)
{
    // The list is compared first because follow() calls this on every signal; with the same types
    // the present watcher already covers the pane and is kept.
    if (m_watcher && types == m_watchedTypes) {
        return;
    }
    if (m_watcher) {
        m_watcher->deleteLater(); // it may be the sender of the signal being handled
    }
    m_watchedTypes = std::move(types);
    m_watcher = new pellanor::ConnectionWatcher(m_context.connection, m_watchedTypes, {}, this);
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &SysDeviceInspector::follow);
}

// Watching comes first, since a change of the device may have brought a service of a type not
// watched so far. A snapshot with one entry means the device is missing; the size test keeps that
// case away from the in-place update, as its only entry would pass for both first and last.
void SysDeviceInspector::follow()
{
    // Other devices' changes come through the same buckets: the pane is drawn again only when its own records
    // changed, so an open menu stays open.
    watch(shownTypes());
    std::vector<std::optional<pellanor::JSONValue>> records = shownRecords();
    if (records == m_records) {
        return;
    }
    // The device's record (its name and services) and its room come first and last: with both the same, only
    // service states changed.
    const bool sameShape = m_page && records.size() == m_records.size() && records.size() > 1
        && records.front() == m_records.front() && records.back() == m_records.back();
    m_records = std::move(records);
    // With the entries device, light, button, room, a dimmed light changes only the second one and
    // the page is updated in place. A new name changes the first and a move to another room the
    // last, and both rebuild the page.
    if (sameShape) {
        updateInPlace();
    } else {
        rebuild();
    }
}

// Renews the service lines, the open JSON tree and the Status block on the page that is already
// there. Header, Product and the section for replacing or removing draw only on the device and its
// room, which follow() has just found unchanged, so they are left as they are.
void SysDeviceInspector::updateInPlace()
{
    pellanor::BridgeConnection &bridge = m_context.connection;
    const auto device = bridge.device(m_deviceID);
    if (!device) {
        rebuild();
        return;
    }
    // The Status block is made again: its range is short until it is laid out, so the place is put back then.
    const KeptPlace kept(*this);
    for (const pellanor::ResourceRef &ref : device->services) {
        const pellanor::JSONValue *json = bridge.bucket(ref.rtype).find(ref.rid);
        if (auto *line = m_page->findChild<ServiceLine *>(u"service."_s + QString::fromStdString(ref.rid))) {
            line->showService(ref, serviceSummary(json), m_expanded == ref.rid);
        }
        // Giving the existing tree a new value, instead of making a new tree, is enough for the
        // one service that is open; the others have no tree.
        if (m_tree && json && m_expanded == ref.rid) {
            m_tree->setValue(*json);
        }
    }
    if (m_statusHolder) {
        QLayout *holder = m_statusHolder->layout();
        // takeAt() hands over the layout item alone. Deleting that does not delete the widget it
        // stands for, so the widget goes first and separately, or the old block would remain
        // inside the holder.
        while (QLayoutItem *item = holder->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        holder->addWidget(makeStatus());
    }
    m_page->adjustSize();
}

void SysDeviceInspector::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // The page is null until the constructor calls rebuild(), and change events may arrive before
    // that; they need no drawing.
    if (event->type() == QEvent::PaletteChange && m_page) {
        rebuild(); // the header's symbol is drawn in the palette's colours
    }
}

// At most one service is open at a time. A click on the open one closes it; with A open, a click
// on B makes B the expanded one. The tree is dropped in both cases, because makeServices() reuses
// a tree that still exists and B would otherwise get the one made for A.
void SysDeviceInspector::toggleService(const std::string &serviceID)
{
    m_expanded = m_expanded == serviceID ? std::nullopt : std::optional(serviceID);
    if (m_tree) {
        m_tree->hide();
        m_tree->deleteLater(); // a service opened again starts afresh
        m_tree = nullptr;
    }
    rebuild();
}

void SysDeviceInspector::rebuild()
{
    // Made before the old page is taken out, while the scroll area still has the place the user
    // was at.
    const KeptPlace kept(*this);
    if (m_tree) { // kept for the new page, with what the user opened in it
        m_tree->hide();
        // The tree is a descendant of the old page and would be deleted with it. As a child of the
        // pane it survives until makeServices() puts it into the new page.
        m_tree->setParent(this);
    }
    // The holder belongs to the page about to go. If the device is missing no new one is made, and
    // updateInPlace() must then find null and not a dangling pointer.
    m_statusHolder = nullptr;
    // The old page may be running the click that asked for this.
    if (QWidget *old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_page = new QWidget;
    m_page->setObjectName(u"deviceInspectorPage"_s);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    const auto device = m_context.connection.device(m_deviceID);
    // Without the device the page is blank, holding only the stretch at the end. The device bucket
    // stays watched, so follow() fills the pane again when the device comes back.
    if (device) {
        column->addWidget(makeHeader());
        column->addSpacing(12);
        // The setting's key holds the section's name but not the device's ID: folding Product for
        // one device, stored under home.inspector.collapsed.device.product, applies to the pane of
        // other devices too.
        auto section = [&](const QString &title, const QString &symbol, const QString &key, bool collapsed,
                           QWidget *content, QWidget *accessory = nullptr) {
            auto *made = new HomeInspectorSection(title, symbol,
                pellanor::Setting<bool> { u"home.inspector.collapsed.device."_s + key, collapsed }, m_context.settings,
                content, accessory, m_page);
            made->setObjectName(u"section."_s + key);
            column->addWidget(made);
        };
        // The extra widget lets updateInPlace() exchange the Status block while the section around
        // it, with its folded state, stays untouched.
        m_statusHolder = new QWidget;
        auto *holder = new QVBoxLayout(m_statusHolder);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(makeStatus());
        section(u"Status"_s, u"waveform.path.ecg"_s, u"status"_s, false, m_statusHolder);
        section(u"Product"_s, u"shippingbox"_s, u"product"_s, true, makeProduct());
        auto *count = inspLabel(QString::number(device->services.size()), nullptr, Theme::secondaryLabel,
            TextStyle::callout);
        count->setFont(figureFont(TextStyle::callout));
        section(u"Services"_s, u"square.stack.3d.up"_s, u"services"_s, true, makeServices(), count);
        // The bridge's own device record gets no such section, so the pane offers no way to reach
        // the delete callback for it.
        if (!device->isBridge()) {
            section(u"Replace or Remove"_s, u"arrow.triangle.2.circlepath"_s, u"manage"_s, true, makeManage());
        }
    }
    column->addStretch(1);
    setWidget(m_page);
    m_page->adjustSize();
}

QWidget *SysDeviceInspector::makeHeader()
{
    const auto device = m_context.connection.device(m_deviceID);
    auto *header = new QWidget(m_page);
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    auto *symbol = new SymbolDisc(sysSymbol(*device), header);
    symbol->setObjectName(u"deviceSymbol"_s);
    first->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *name = inspLabel(QString::fromStdString(device->name()), header, Theme::label, TextStyle::title3);
    name->setObjectName(u"deviceName"_s);
    name->setFont(textFont(TextStyle::title3, QFont::Bold));
    titles->addWidget(name);
    // With a room the line shows the room's name, a dot and the category; without one it shows the
    // category alone, and joining a single entry adds no dot.
    QStringList subtitle;
    if (const auto room = sysRoom(m_context.connection, *device)) {
        subtitle << QString::fromStdString(room->name());
    }
    subtitle << rawValue(sysCategory(*device));
    auto *sub = inspLabel(subtitle.join(u" \u00B7 "_s), header, Theme::secondaryLabel, TextStyle::caption);
    sub->setObjectName(u"deviceSubtitle"_s);
    titles->addWidget(sub);
    first->addLayout(titles, 1);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    auto *identify = new QPushButton(symbolIcon(u"wave.3.right"), u"Identify"_s, header);
    identify->setObjectName(u"identify"_s);
    identify->setToolTip(u"Blink or beep the device so you can find it"_s);
    connect(identify, &QPushButton::clicked, this,
        [this] { pellanor::identify(m_context.connection, m_deviceID); });
    second->addWidget(identify);
    if (sysCategory(*device) == SysDeviceCategory::sensors) {
        auto *history = new QPushButton(symbolIcon(u"chart.xyaxis.line"), u"History"_s, header);
        history->setObjectName(u"history"_s);
        history->setToolTip(u"Show this sensor's readings over time"_s);
        connect(history, &QPushButton::clicked, this, [this] {
            // The selection is set before the section changes, so the sensors section already has
            // this device selected when it comes up.
            m_context.model.systemNavigator().setSensorsSelection(SysSensorSelection::device(m_deviceID));
            m_context.model.setSelectedSection(AppSection::sensors);
        });
        second->addWidget(history);
    }
    second->addStretch(1);
    auto *more = new MoreMenu(u"More"_s, header);
    more->setObjectName(u"deviceMore"_s);
    // A single ampersand in an action's text marks a shortcut letter; two of them show as one.
    connect(more->content()->addAction(symbolIcon(u"pencil"), u"Edit Name && Room\u2026"_s), &QAction::triggered, this,
        [this] { m_context.model.setEditDeviceRequest(DeviceEditRequest { m_deviceID, std::nullopt }); });
    more->content()->addSeparator();
    connect(more->content()->addAction(symbolIcon(u"curlybraces"), u"Show in API Explorer"_s), &QAction::triggered,
        this, [this] {
            m_context.model.systemNavigator().reveal({ m_deviceID, ResourceType::device }, m_context.model);
        });
    connect(more->content()->addAction(symbolIcon(u"doc.on.doc"), u"Copy ID"_s), &QAction::triggered, this,
        [this] { inspCopy(QString::fromStdString(m_deviceID)); });
    second->addWidget(more);
    rows->addLayout(second);
    return header;
}

// Makes a new block on every call, for rebuild() as well as for updateInPlace(). The Zigbee badge
// is always there; the battery and firmware parts appear only when the device has such a record.
QWidget *SysDeviceInspector::makeStatus()
{
    pellanor::BridgeConnection &bridge = m_context.connection;
    const auto device = bridge.device(m_deviceID);
    QGridLayout *grid = nullptr;
    QWidget *page = inspGridPage(grid);
    auto *outer = new QWidget;
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    auto addRow = [&](const QString &label, QWidget *value) {
        // Each row goes below those already added, so rows show in the order of the calls and a
        // value the device lacks leaves no gap.
        const int row = grid->rowCount();
        auto *name = inspLabel(label, page, Theme::secondaryLabel);
        grid->addWidget(name, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
    };

    const auto zigbee = inspFirst<pellanor::ZigbeeConnectivity>(bridge, *device, ResourceType::zigbeeConnectivity);
    std::optional<QString> status;
    // A reported status wins. The bridge itself counts as connected when it reports none, and for
    // another device the badge gets no status at all.
    if (zigbee && zigbee->status) {
        status = QString::fromStdString(*zigbee->status);
    } else if (device->isBridge()) {
        status = u"connected"_s;
    }
    auto *badge = new SysZigbeeStatus(status, false, false, page);
    badge->setObjectName(u"zigbeeBadge"_s);
    addRow(u"Zigbee"_s, badge);
    if (zigbee && zigbee->macAddress) {
        addRow(u"MAC"_s, new SysInfoValue(QString::fromStdString(*zigbee->macAddress), true, true, page));
    }
    if (zigbee && zigbee->channel && zigbee->channel->value) {
        // The value channel_25 is shown as 25.
        addRow(u"Channel"_s,
            new SysInfoValue(QString::fromStdString(*zigbee->channel->value).remove(u"channel_"_s), false, true, page));
    }
    const auto power = inspFirst<pellanor::DevicePower>(bridge, *device, ResourceType::devicePower);
    if (power && power->powerState) {
        auto *battery = new QWidget(page);
        auto *line = new QHBoxLayout(battery);
        line->setContentsMargins(0, 0, 0, 0);
        // The level is checked before it is cast to int: 87 is kept, while -1 and 5000 count as no
        // level. The state is read independently, so it can be shown even without a level.
        const auto level = power->powerState->batteryLevel;
        const std::optional<QString> state = power->powerState->batteryState
            ? std::optional(QString::fromStdString(*power->powerState->batteryState))
            : std::nullopt;
        // A level beyond any percentage is shown as none rather than wrapped.
        const std::optional<int> percent
            = level && *level >= 0 && *level <= 1000 ? std::optional(int(*level)) : std::nullopt;
        line->addWidget(new SysBattery(percent, state, true, battery));
        line->addWidget(inspLabel(SysFormat::humanize(state), battery, Theme::secondaryLabel));
        line->addStretch(1);
        addRow(u"Battery"_s, battery);
    }
    const auto firmware = inspFirst<pellanor::DeviceSoftwareUpdate>(bridge, *device, ResourceType::deviceSoftwareUpdate);
    if (firmware) {
        const std::optional<QString> state
            = firmware->state ? std::optional(QString::fromStdString(*firmware->state)) : std::nullopt;
        auto *value = inspLabel(SysUpdateState::label(state), page, SysUpdateState::tint(state));
        value->setObjectName(u"firmwareState"_s);
        addRow(u"Firmware"_s, value);
        // The explanation and the list of problems are added to the outer column below the grid,
        // where wrapped text has the full width instead of that of the value column.
        auto *explanation = inspLabel(SysUpdateState::explanation(state), outer, Theme::secondaryLabel, TextStyle::caption);
        explanation->setWordWrap(true);
        column->addWidget(explanation);
        if (firmware->problems && !firmware->problems->empty()) {
            QStringList problems;
            for (const std::string &problem : *firmware->problems) {
                problems << SysFormat::humanize(QString::fromStdString(problem));
            }
            auto *warning = inspLabel(problems.join(u", "_s), outer, Theme::orange, TextStyle::caption);
            warning->setObjectName(u"firmwareProblems"_s);
            warning->setWordWrap(true);
            column->addWidget(warning);
        }
    }
    return outer;
}

QWidget *SysDeviceInspector::makeProduct()
{
    const auto device = m_context.connection.device(m_deviceID);
    QGridLayout *grid = nullptr;
    QWidget *page = inspGridPage(grid);
    const auto &product = device->productData;
    auto add = [&](const QString &label, const QString &value, bool mono) {
        SysInfoRow { label, value, mono, true }.addTo(*grid);
    };
    // These three rows appear even when the record lacks the value and then show the dash.
    // Hardware, Certified and v1 ID further down are left out instead.
    add(u"Product"_s, inspText(product ? product->productName : std::nullopt), false);
    add(u"Model"_s, inspText(product ? product->modelId : std::nullopt), true);
    add(u"Maker"_s, inspText(product ? product->manufacturerName : std::nullopt), false);
    std::optional<std::string> archetype = device->metadata ? device->metadata->archetype : std::nullopt;
    // The archetype in the device's own metadata comes first; the product's is used only when the
    // metadata or its archetype is missing.
    if (!archetype && product) {
        archetype = product->productArchetype;
    }
    add(u"Archetype"_s,
        SysFormat::humanize(archetype ? std::optional(QString::fromStdString(*archetype)) : std::nullopt), false);
    add(u"Software"_s, inspText(product ? product->softwareVersion : std::nullopt), true);
    if (product && product->hardwarePlatformType) {
        add(u"Hardware"_s, QString::fromStdString(*product->hardwarePlatformType), true);
    }
    // The flag has three cases: true and false each give a row with their own text, while a
    // missing flag gives no row.
    if (product && product->certified) {
        add(u"Certified"_s, *product->certified ? u"Friends of Hue / Signify"_s : u"No"_s, false);
    }
    add(u"ID"_s, QString::fromStdString(device->id), true);
    if (device->idV1) {
        add(u"v1 ID"_s, QString::fromStdString(*device->idV1), true);
    }
    return page;
}

// Adds one line per service in the order of the device's record. Only the service named by
// m_expanded gets its ID, the link and the JSON face below its line.
QWidget *SysDeviceInspector::makeServices()
{
    pellanor::BridgeConnection &bridge = m_context.connection;
    const auto device = bridge.device(m_deviceID);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const pellanor::ResourceRef &ref : device->services) {
        const pellanor::JSONValue *json = bridge.bucket(ref.rtype).find(ref.rid);
        const bool open = m_expanded == ref.rid;
        auto *row = new QWidget(list);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 5, 0, 5);
        rowColumn->setSpacing(4);
        auto *line = new ServiceLine(ref, row);
        line->showService(ref, serviceSummary(json), open);
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        // The loop's reference points into a local copy of the device that ends with this method,
        // so the click handler needs its own copy of the ID. The other handlers copy the whole
        // reference for the same reason.
        const std::string rid = ref.rid;
        connect(line, &QAbstractButton::clicked, this, [this, rid] { toggleService(rid); });
        connect(line, &QWidget::customContextMenuRequested, this, [this, ref, line](const QPoint &at) {
            // exec() returns only when the menu has closed, so a menu on the stack lives long
            // enough for its actions to run.
            QMenu menu;
            connect(menu.addAction(u"Copy ID"_s), &QAction::triggered, this,
                [ref] { inspCopy(QString::fromStdString(ref.rid)); });
            connect(menu.addAction(u"Show in API Explorer"_s), &QAction::triggered, this,
                [this, ref] { m_context.model.systemNavigator().reveal(ref, m_context.model); });
            menu.exec(line->mapToGlobal(at));
        });
        rowColumn->addWidget(line);
        // An expanded service whose record is not in the store shows its line with the open
        // chevron and nothing below it.
        if (open && json) {
            auto *idLine = new QHBoxLayout;
            auto *rid = inspLabel(QString::fromStdString(ref.rid), row, Theme::secondaryLabel, TextStyle::caption);
            rid->setFont(monospacedFont(10));
            rid->setTextInteractionFlags(Qt::TextSelectableByMouse);
            idLine->addWidget(rid, 1);
            QPushButton *openButton = makeLinkButton(u"Open"_s, Theme::link, row);
            openButton->setObjectName(u"openService"_s);
            openButton->setFont(textFont(TextStyle::caption));
            connect(openButton, &QPushButton::clicked, this,
                [this, ref] { m_context.model.systemNavigator().reveal(ref, m_context.model); });
            idLine->addWidget(openButton);
            rowColumn->addLayout(idLine);
            auto *face = new JSONFace(row);
            face->setObjectName(u"serviceJSONFace"_s);
            face->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // A tree is left over only when the page was rebuilt while the same service stayed
            // open. It gets the current record, since that may be what changed, and an explicit
            // show(), because a widget is hidden by moving it to another parent.
            if (m_tree) {
                m_tree->setParent(face);
                m_tree->setValue(*json);
                m_tree->show();
            } else {
                SysJSONTreeContext context;
                context.expandDepth = 2;
                // The capture refers to the connection object itself and not to a local of this
                // method, so the callback works after the return, for as long as the connection
                // lives.
                context.nameForRef = [&bridge](const pellanor::ResourceRef &target) {
                    return QString::fromStdString(pellanor::resourceName(bridge, target));
                };
                context.openRef = [this](const pellanor::ResourceRef &target) {
                    m_context.model.systemNavigator().reveal(target, m_context.model);
                };
                m_tree = new SysJSONTree(*json, context, false, face);
                m_tree->setObjectName(u"serviceJSON"_s);
                // As wide as the pane, not as its longest line: a long value must not push the pane past its edge.
                m_tree->setSizePolicy(QSizePolicy::Ignored, m_tree->sizePolicy().verticalPolicy());
            }
            face->layout()->addWidget(m_tree);
            rowColumn->addWidget(face);
        }
        column->addWidget(row);
    }
    return list;
}

QWidget *SysDeviceInspector::makeManage()
{
    const auto device = m_context.connection.device(m_deviceID);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    // Only a device with at least one light service gets the offer of a replacement; for others
    // the section consists of the delete part alone.
    if (!device->serviceIds(ResourceType::light).empty()) {
        auto *text = inspLabel(u"Swapping this light for a new one? Replace it: the new light takes over its room, "
                               u"scenes and automations."_s,
            page, Theme::secondaryLabel, TextStyle::callout);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *replace = new QPushButton(u"Replace Light\u2026"_s, page);
        replace->setObjectName(u"replaceLight"_s);
        connect(replace, &QPushButton::clicked, this,
            [this] { m_context.model.replaceLight(m_deviceID, std::nullopt); });
        column->addWidget(replace, 0, Qt::AlignLeft);
    }
    auto *text = inspLabel(u"Deleting removes the device from the bridge and from its rooms, zones, scenes and "
                           u"automations. To use it again you'll have to reset it and add it back."_s,
        page, Theme::secondaryLabel, TextStyle::callout);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *remove = new QPushButton(u"Delete Device\u2026"_s, page);
    remove->setObjectName(u"deleteDevice"_s);
    setTextRole(remove, Theme::red);
    connect(remove, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        // The pane deletes nothing itself and leaves that to whoever supplied the callback.
        if (m_onDelete) {
            m_onDelete();
        }
    });
    column->addWidget(remove, 0, Qt::AlignLeft);
    return page;
}

}
