#include "features/system/bridge/BridgeSettingsView.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "features/system/SystemRequests.h"
#include "features/system/bridge/BridgeLatencySection.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsTexts.h"
#include "features/system/bridge/SysBackupDiffSheet.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BridgeGlyph.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/FileDialogs.h"
#include "shared/NameList.h"
#include "shared/SheetDialog.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/SysScreenTime.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::ResourceType;

namespace
{

QLabel *textLabel(const QString &text, QWidget *parent, Theme::Role role = Theme::label,
    TextStyle style = TextStyle::body, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    setTextRole(label, role);
    return label;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent, Theme::Role role, TextStyle style)
{
    QLabel *label = textLabel(text, parent, role, style);
    label->setWordWrap(true);
    return label;
}

// A section: its heading above a card, and an optional footer below.
QWidget *section(const std::optional<QString> &title, QWidget *content, const std::optional<QString> &footer,
    const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (title) {
        QLabel *heading = textLabel(*title, box, Theme::secondaryLabel, TextStyle::headline, QFont::DemiBold);
        heading->setObjectName(u"sectionTitle"_s);
        layout->addWidget(heading);
    }
    layout->addWidget(new SysCard(std::nullopt, std::nullopt, content, nullptr, box));
    if (footer) {
        QLabel *below = wrappedLabel(*footer, box, Theme::secondaryLabel, TextStyle::caption);
        below->setObjectName(u"sectionFooter"_s);
        layout->addWidget(below);
    }
    return box;
}

QGridLayout *rowGrid(QWidget *content)
{
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    return grid;
}

// A labelled row whose value is a widget of the caller's; `fill` lets the value take the row's width.
void addWidgetRow(QGridLayout &grid, const QString &label, QWidget *value, bool fill = false)
{
    const int row = grid.count() == 0 ? 0 : grid.rowCount();
    QLabel *cell = textLabel(label, value->parentWidget(), Theme::secondaryLabel);
    cell->setObjectName(u"infoLabel"_s);
    grid.addWidget(cell, row, 0, Qt::AlignRight | (fill ? Qt::AlignTop : Qt::AlignVCenter));
    if (fill) {
        grid.addWidget(value, row, 1);
    } else {
        grid.addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    grid.setColumnStretch(1, 1);
}

// Selectable values with "Copy", wrapping in the width the card gives them.
void addRows(QGridLayout &grid, const std::vector<BridgeTexts::Row> &rows)
{
    QWidget *parent = grid.parentWidget();
    for (const BridgeTexts::Row &row : rows) {
        addWidgetRow(grid, row.label, new SysInfoValue(row.value, row.mono, true, parent), true);
    }
}

// Title and explanation on the left, a button on the right.
QWidget *actionRow(const QString &title, const QString &explanation, QPushButton *button, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, row));
    texts->addWidget(wrappedLabel(explanation, row, Theme::secondaryLabel, TextStyle::caption));
    layout->addLayout(texts, 1);
    button->setParent(row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

QWidget *hbox(QWidget *parent, int spacing = 6)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

}

BridgeSettingsView::BridgeSettingsView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_connection(&context.connection)
    , m_bridgeAlive(&context.connection)
    , m_appModel(context.model)
    , m_page(BridgePageModel::of(context.connection, context.clock))
    , m_time(new SysScreenTime(context.clock, this))
    , m_seconds(new SysScreenTime(context.clock, this, std::chrono::seconds(1)))
{
    connect(m_time, &SysScreenTime::ticked, this, &BridgeSettingsView::updateRelativeTimes);
    connect(m_seconds, &SysScreenTime::ticked, this, &BridgeSettingsView::updateLocalTime);
    setObjectName(u"bridgeSettings"_s);
    m_watcher = new pellanor::ConnectionWatcher(context.connection,
        { ResourceType(ResourceType::device), ResourceType(ResourceType::deviceSoftwareUpdate),
            ResourceType(ResourceType::zigbeeConnectivity), ResourceType(ResourceType::bridge),
            ResourceType(ResourceType::matter) },
        pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info
            | pellanor::ConnectionWatcher::Aspect::lastFullSync,
        this);
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &BridgeSettingsView::rebuild);
    connect(&context.connection, &BridgeConnection::v1ConfigChanged, this, &BridgeSettingsView::rebuild);
    connect(&m_page, &BridgePageModel::changed, this, &BridgeSettingsView::rebuild);
    connect(&m_page, &BridgePageModel::writeFailed, this, [this](const QString &reason) {
        auto *alert = new QMessageBox(QMessageBox::Critical, u"The backup could not be saved."_s, reason,
            QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"bridgeSettingsContent"_s);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 20, 24, 24);
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(18);
    contentLayout->addLayout(m_sections);
    contentLayout->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);

    m_name = new QLineEdit(this);
    m_name->setObjectName(u"bridgeName"_s);
    m_name->setPlaceholderText(u"Name"_s);
    // As wide as the name it holds, whatever the bridge was called elsewhere.
    auto fitName = [this] {
        const int text = m_name->fontMetrics().horizontalAdvance(m_name->text()) + 24;
        m_name->setFixedWidth(std::clamp(text, 220, 420));
    };
    connect(m_name, &QLineEdit::textChanged, this, fitName);
    connect(m_name, &QLineEdit::textChanged, this, &BridgeSettingsView::updateRenameControls);
    connect(m_name, &QLineEdit::returnPressed, this, &BridgeSettingsView::rename);
    // A configuration read again on its own brings the bridge's name into the field that still shows the name it
    // was paired with (the connection takes the new name only after this signal), unless the user typed another.
    connect(&context.connection, &BridgeConnection::v1ConfigChanged, m_name, [this] {
        const BridgeConnection *bridge = liveBridge();
        if (bridge && !m_name->isModified() && m_name->text() == pellanor::toQString(bridge->info().name)) {
            m_name->setText(BridgeTexts::currentName(*bridge));
        }
    });

    QPointer<BridgeConnection> bridge = this->liveBridge();
    auto *latency = new QWidget(this);
    auto *latencyLayout = new QVBoxLayout(latency);
    latencyLayout->setContentsMargins(0, 0, 0, 0);
    m_latency = new BridgeLatencySection(m_page.latency(), [bridge]() -> pellanor::HueClient & { return bridge->client(); }, latency);
    latencyLayout->addWidget(m_latency);
    m_latencySection = section(u"Network Latency"_s, latency, BridgeTexts::latencyFooter(m_page.latency().interval()),
        u"latencySection"_s);
    m_latencySection->setParent(this);

    m_saveChooser = [this](const QString &name, std::function<void(std::optional<QString>)> chosen) {
        chooseSaveFile(name, std::move(chosen));
    };
    m_name->setText(BridgeTexts::currentName(context.connection));
    rebuild();
    // An export whose page went while the bridge was read still waits for its file: this page asks for it.
    if (BackupExportJob *pending = m_page.runningExport()) {
        QMetaObject::invokeMethod(this, [this, job = QPointer(pending)] { observeExport(job); }, Qt::QueuedConnection);
    }
}

BridgeConnection *BridgeSettingsView::liveBridge() const
{
    return m_bridgeAlive ? m_connection : nullptr;
}

BridgeSettingsView::~BridgeSettingsView()
{
    if (m_export) {
        m_export->release();
    }
    if (liveBridge()) { // the page's model goes with its connection
        m_page.latency().stop();
    }
}

void BridgeSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!liveBridge()) {
        return;
    }
    QPointer<BridgeConnection> bridge = this->liveBridge();
    m_page.latency().start([bridge]() -> pellanor::HueClient & { return bridge->client(); });
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    m_name->setText(BridgeTexts::currentName(*liveBridge()));
    if (!liveBridge()->v1Config()) {
        QPointer self(this);
        [](QPointer<BridgeSettingsView> self, QPointer<BridgeConnection> bridge) -> QCoro::Task<> {
            co_await bridge->refreshV1Config();
            if (self && bridge) {
                self->m_name->setText(BridgeTexts::currentName(*bridge));
            }
        }(self, liveBridge());
    }
}

void BridgeSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (liveBridge()) {
        m_page.latency().stop();
    }
}

void BridgeSettingsView::rebuild()
{
    if (!liveBridge()) {
        return;
    }
    // The name field and the latency section are kept across redraws: one holds what the user types, the other
    // follows its monitor on its own.
    m_name->setParent(this);
    m_name->hide();
    m_latencySection->setParent(this);
    m_latencySection->hide();
    m_relativeTimes.clear();
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_latencySection) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_sections->addWidget(headerSection());
    m_sections->addWidget(identitySection());
    m_sections->addWidget(networkSection());
    m_sections->addWidget(softwareSection());
    m_sections->addWidget(securitySection());
    m_sections->addWidget(m_latencySection);
    m_latencySection->show();
    m_sections->addWidget(appKeysSection());
    m_sections->addWidget(backupSection());
    m_sections->addWidget(forgetSection());
    updateRenameControls();
}

QWidget *BridgeSettingsView::headerSection()
{
    BridgeConnection &bridge = *liveBridge();
    auto *box = new QWidget;
    box->setObjectName(u"headerSection"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    auto *glyph = new BridgeGlyph(52, box);
    glyph->setFixedSize(56, 56);
    glyph->setStatus(std::nullopt);
    std::optional<std::string> model = BridgeTexts::modelID(bridge);
    if (!model) {
        model = bridge.bridgeModelID();
    }
    glyph->setPro(model == "BSB003");
    row->addWidget(glyph);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    QLabel *name = textLabel(BridgeTexts::currentName(bridge), box, Theme::label, TextStyle::title2, QFont::Bold);
    name->setObjectName(u"headerName"_s);
    column->addWidget(name);
    QLabel *subtitle = textLabel(BridgeTexts::modelName(BridgeTexts::modelID(bridge)) + u" \u00B7 "_s
            + pellanor::toQString(bridge.info().host),
        box, Theme::secondaryLabel);
    subtitle->setObjectName(u"headerSubtitle"_s);
    column->addWidget(subtitle);
    QWidget *status = hbox(box);
    status->layout()->addWidget(new SysPill(bridge.status().label(),
        bridge.status().isConnected() ? Theme::green : Theme::orange, u"circle.fill"_s, status));
    if (bridge.lastFullSync()) {
        status->layout()->addWidget(relativeLabel(u"synced "_s, bridge.lastFullSync(), status, Theme::secondaryLabel));
    }
    qobject_cast<QHBoxLayout *>(status->layout())->addStretch();
    column->addWidget(status);
    row->addLayout(column);
    row->addStretch();

    if (const std::optional<BridgePageModel::Message> &message = m_page.message()) {
        QWidget *line = hbox(box);
        line->setObjectName(u"statusMessage"_s);
        auto *symbol = new QLabel(line);
        const Theme::Role role = message->success ? Theme::green : Theme::red;
        symbol->setPixmap(symbolPixmap(message->success ? u"checkmark.circle" : u"exclamationmark.triangle",
            QSize(14, 14), Theme::color(role, palette())));
        line->layout()->addWidget(symbol);
        QLabel *text = wrappedLabel(message->text, line, role, TextStyle::callout);
        text->setObjectName(u"statusText"_s);
        text->setMaximumWidth(360);
        line->layout()->addWidget(text);
        row->addWidget(line);
    }
    if (const std::optional<QString> failure = BridgeTexts::configFailure(bridge)) {
        // Refresh beside it reads the configuration again.
        QWidget *line = hbox(box);
        line->setObjectName(u"configFailure"_s);
        auto *symbol = new QLabel(line);
        symbol->setPixmap(symbolPixmap(u"exclamationmark.triangle", QSize(14, 14), Theme::color(Theme::orange, palette())));
        line->layout()->addWidget(symbol);
        QLabel *text = wrappedLabel(*failure, line, Theme::label, TextStyle::callout);
        text->setObjectName(u"configFailureText"_s);
        text->setMaximumWidth(360);
        line->layout()->addWidget(text);
        row->addWidget(line);
    }
    if (m_page.working()) {
        auto *spinner = new BusyIndicator(16, box);
        spinner->setObjectName(u"working"_s);
        row->addWidget(spinner);
    }
    auto *refresh = new QPushButton(symbolIcon(u"arrow.clockwise"), u"Refresh"_s, box);
    refresh->setObjectName(u"refresh"_s);
    refresh->setToolTip(u"Reload bridge configuration"_s);
    connect(refresh, &QPushButton::clicked, this, [this] {
        [](QPointer<BridgeConnection> bridge) -> QCoro::Task<> {
            if (!bridge) {
                co_return;
            }
            co_await bridge->refreshV1Config();
            if (!bridge) {
                co_return;
            }
            try {
                co_await bridge->fullSync();
            } catch (...) {
                // A failed sync shows nothing here; the connection reports it.
            }
        }(liveBridge());
    });
    row->addWidget(refresh, 0, Qt::AlignTop);
    return box;
}

QWidget *BridgeSettingsView::identitySection()
{
    auto *content = new QWidget;
    QGridLayout *grid = rowGrid(content);
    QWidget *nameRow = hbox(content);
    m_name->setParent(nameRow);
    m_name->show();
    nameRow->layout()->addWidget(m_name);
    auto *button = new QPushButton(u"Rename"_s, nameRow);
    button->setObjectName(u"rename"_s);
    connect(button, &QPushButton::clicked, this, &BridgeSettingsView::rename);
    nameRow->layout()->addWidget(button);
    m_renameButton = button;
    addWidgetRow(*grid, u"Name"_s, nameRow);
    QLabel *warning = textLabel(u"Bridge names must be 4\u201316 characters."_s, content, Theme::red, TextStyle::caption);
    warning->setObjectName(u"nameWarning"_s);
    grid->addWidget(warning, grid->rowCount(), 1);
    m_nameWarning = warning;
    addRows(*grid, BridgeTexts::identityRows(*liveBridge(), m_seconds->now()));
    m_localTime = nullptr;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QLayoutItem *title = grid->itemAtPosition(row, 0);
        const QLayoutItem *value = grid->itemAtPosition(row, 1);
        const auto *label = title ? qobject_cast<const QLabel *>(title->widget()) : nullptr;
        if (label && value && label->text() == u"Bridge local time"_s) {
            m_localTime = qobject_cast<SysInfoValue *>(value->widget());
        }
    }
    return section(u"Bridge"_s, content, BridgeTexts::configUnknownNote(*liveBridge()), u"identitySection"_s);
}

QLabel *BridgeSettingsView::relativeLabel(
    const QString &prefix, const std::optional<QDateTime> &date, QWidget *parent, Theme::Role role)
{
    QLabel *label = textLabel(prefix + SysFormat::relative(date, m_time->now()), parent, role, TextStyle::caption);
    m_relativeTimes.push_back({ label, prefix, date });
    return label;
}

void BridgeSettingsView::updateRelativeTimes()
{
    const QDateTime now = m_time->now();
    for (const RelativeTime &shown : m_relativeTimes) {
        const QString text = shown.prefix + SysFormat::relative(shown.date, now);
        if (shown.label && shown.label->text() != text) {
            shown.label->setText(text);
        }
    }
}

void BridgeSettingsView::updateLocalTime()
{
    if (!m_localTime || !liveBridge()) {
        return;
    }
    const std::optional<QString> local = BridgeTexts::bridgeLocalTime(*liveBridge(), m_seconds->now());
    if (!local || *local == m_localTime->value()) {
        return;
    }
    auto *grid = qobject_cast<QGridLayout *>(m_localTime->parentWidget()->layout());
    auto *shown = new SysInfoValue(*local, false, true, m_localTime->parentWidget());
    QLayoutItem *was = grid ? grid->replaceWidget(m_localTime, shown) : nullptr;
    if (!was) {
        delete shown;
        return;
    }
    delete was;
    delete m_localTime.data();
    m_localTime = shown;
}

void BridgeSettingsView::updateRenameControls()
{
    if (!liveBridge()) {
        return;
    }
    const QString trimmed = BridgeTexts::trimmedName(m_name->text());
    if (m_renameButton) {
        m_renameButton->setEnabled(BridgeTexts::canRename(
            m_name->text(), BridgeTexts::currentName(*liveBridge()), m_page.working().has_value()));
    }
    if (m_nameWarning) {
        m_nameWarning->setVisible(!m_name->text().isEmpty() && !BridgeTexts::isValidName(trimmed));
    }
}

void BridgeSettingsView::rename()
{
    if (!liveBridge()) {
        return;
    }
    const QString trimmed = BridgeTexts::trimmedName(m_name->text());
    if (!BridgeTexts::isValidName(trimmed)) {
        return;
    }
    const std::optional<pellanor::JSONValue> &config = liveBridge()->v1Config();
    const pellanor::JSONValue *name = config ? config->find("name") : nullptr;
    if (name && name->asString() && pellanor::toQString(*name->asString()) == trimmed) {
        return;
    }
    m_page.v1Put(pellanor::JSONValue::object({ { "name", pellanor::toStdString(trimmed) } }),
        u"Renamed to \u201C"_s + trimmed + u"\u201D"_s, 0.5);
}

QWidget *BridgeSettingsView::networkSection()
{
    auto *content = new QWidget;
    QGridLayout *grid = rowGrid(content);
    addRows(*grid, BridgeTexts::networkRows(BridgeTexts::config(*liveBridge()), pellanor::toQString(liveBridge()->info().host)));
    if (const auto services = BridgeTexts::internetServices(BridgeTexts::config(*liveBridge()))) {
        QWidget *pills = hbox(content);
        pills->setObjectName(u"internetServices"_s);
        for (const BridgeTexts::ServicePill &pill : *services) {
            pills->layout()->addWidget(new SysPill(pill.text, pill.connected ? Theme::green : Theme::secondaryLabel,
                pill.connected ? u"checkmark"_s : u"xmark"_s, pills));
        }
        addWidgetRow(*grid, u"Internet services"_s, pills);
    }
    return section(u"Network"_s, content, BridgeTexts::configUnknownNote(*liveBridge()), u"networkSection"_s);
}

QWidget *BridgeSettingsView::softwareSection()
{
    const BridgeTexts::Software software = BridgeTexts::software(*liveBridge());
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget(content);
    QGridLayout *grid = rowGrid(rows);
    addRows(*grid, software.rows);
    if (software.pendingDevices) {
        // Hundreds of devices may wait: a few lines of their names, the whole list a click away.
        auto *devices = new NameList(rows);
        devices->setObjectName(u"pendingDevices"_s);
        devices->label()->setFont(textFont(TextStyle::body));
        setTextRole(devices->label(), Theme::secondaryLabel);
        devices->setAlignment(Qt::AlignRight | Qt::AlignTop);
        devices->setNames(*software.pendingDevices);
        addWidgetRow(*grid, u"Devices with updates"_s, devices, true);
    }
    layout->addWidget(rows);

    QWidget *buttons = hbox(content);
    auto *check = new QPushButton(u"Check for Updates"_s, buttons);
    check->setObjectName(u"checkForUpdates"_s);
    check->setEnabled(!m_page.working() && !software.checking);
    connect(check, &QPushButton::clicked, this, [this] {
        if (!liveBridge()) {
            return;
        }
        m_page.v1Put(SystemRequests::checkForUpdate, u"Checking for updates\u2026"_s, 8.0);
    });
    buttons->layout()->addWidget(check);
    if (software.checking) {
        buttons->layout()->addWidget(textLabel(u"Checking\u2026"_s, buttons, Theme::secondaryLabel));
    }
    qobject_cast<QHBoxLayout *>(buttons->layout())->addStretch();
    auto *install = new QPushButton(u"Install Update\u2026"_s, buttons);
    install->setObjectName(u"installUpdate"_s);
    install->setEnabled(software.readyToInstall && !m_page.working());
    install->setToolTip(software.readyToInstall ? u"Install the downloaded update"_s : u"No update is ready to install"_s);
    connect(install, &QPushButton::clicked, this, [this] {
        confirm(u"Install the bridge software update now?"_s,
            u"The bridge (and any devices with staged updates) will install new firmware. Lights may turn off or "
            u"become unresponsive for several minutes, and automations won't run until the bridge restarts. Don't "
            u"unplug the bridge."_s,
            u"Install Update"_s,
            [this] {
                if (liveBridge()) {
                    m_page.v1Put(SystemRequests::installUpdate, u"Install requested"_s, 0.5);
                }
            });
    });
    buttons->layout()->addWidget(install);
    layout->addWidget(buttons);
    return section(
        u"Software Update"_s, content, BridgeTexts::configUnknownNote(*liveBridge()), u"softwareSection"_s);
}

QWidget *BridgeSettingsView::securitySection()
{
    BridgeConnection &bridge = *liveBridge();
    const QString fingerprint = SysFormat::fingerprint(
        bridge.info().certificateSHA256 ? std::optional(pellanor::toQString(*bridge.info().certificateSHA256)) : std::nullopt);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget(content);
    QGridLayout *grid = rowGrid(rows);
    auto *value = new SysInfoValue(fingerprint, true, true, rows);
    value->setObjectName(u"fingerprint"_s);
    value->setFont(monospacedFont(10));
    value->setMaximumWidth(420);
    addWidgetRow(*grid, u"Certificate (SHA-256)"_s, value, true);
    layout->addWidget(rows);
    layout->addWidget(wrappedLabel(u"The bridge's certificate is pinned on first connection and its name must match "
                                   u"the bridge ID, so another device on your network can't impersonate the bridge."_s,
        content, Theme::secondaryLabel, TextStyle::caption));
    QWidget *buttons = hbox(content);
    auto *copy = new QPushButton(u"Copy Fingerprint"_s, buttons);
    copy->setObjectName(u"copyFingerprint"_s);
    connect(copy, &QPushButton::clicked, this, [fingerprint] { QApplication::clipboard()->setText(fingerprint); });
    buttons->layout()->addWidget(copy);
    qobject_cast<QHBoxLayout *>(buttons->layout())->addStretch();
    auto *retrust = new QPushButton(u"Re-trust Certificate\u2026"_s, buttons);
    retrust->setObjectName(u"retrust"_s);
    connect(retrust, &QPushButton::clicked, this, [this] {
        if (!liveBridge()) {
            return;
        }
        confirm(u"Re-trust the bridge certificate?"_s,
            u"Vantrelisk pins the bridge's TLS certificate the first time it connects. Only re-trust if you know the "
            u"certificate legitimately changed (for example after a factory reset or a bridge firmware update that "
            u"replaced it). The next certificate seen at "_s
                + pellanor::toQString(liveBridge()->info().host)
                + u" will be pinned, provided its name still matches the bridge ID."_s,
            u"Re-trust Certificate"_s, [this] {
                if (liveBridge()) {
                    liveBridge()->retrustCertificate();
                }
            });
    });
    buttons->layout()->addWidget(retrust);
    layout->addWidget(buttons);
    if (bridge.status().kind() == BridgeConnection::Status::Kind::failed) {
        QWidget *failure = hbox(content);
        auto *symbol = new QLabel(failure);
        symbol->setPixmap(symbolPixmap(u"lock.trianglebadge.exclamationmark", QSize(14, 14),
            Theme::color(Theme::red, palette())));
        failure->layout()->addWidget(symbol);
        failure->layout()->addWidget(wrappedLabel(bridge.status().text(), failure, Theme::red, TextStyle::body));
        layout->addWidget(failure);
    }
    return section(u"Security"_s, content, std::nullopt, u"securitySection"_s);
}

QWidget *BridgeSettingsView::appKeysSection()
{
    BridgeConnection &bridge = *liveBridge();
    const std::vector<BridgeTexts::KeyRow> rows = BridgeTexts::keyRows(BridgeTexts::config(bridge));
    const bool canDelete = BridgeTexts::canDeleteKeys(bridge);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (const std::optional<QString> unknown = BridgeTexts::configUnknownNote(bridge)) {
        layout->addWidget(textLabel(*unknown, content, Theme::secondaryLabel));
    } else if (!bridge.v1Config()) {
        layout->addWidget(textLabel(u"Loading\u2026"_s, content, Theme::secondaryLabel));
    }
    const bool all = m_showAllKeys || rows.size() <= 8;
    for (std::size_t i = 0; i < rows.size() && (all || i < 8); ++i) {
        const BridgeTexts::KeyRow &key = rows[i];
        const bool own = key.key == bridge.credentials().appKey;
        QWidget *line = hbox(content, 10);
        line->setObjectName(u"keyRow"_s);
        auto *symbol = new QLabel(line);
        symbol->setFixedWidth(18);
        symbol->setPixmap(symbolPixmap(own ? u"star.circle.fill" : u"app.badge", QSize(16, 16),
            Theme::color(own ? Theme::accent : Theme::secondaryLabel, palette())));
        line->layout()->addWidget(symbol);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        QWidget *title = hbox(line);
        QLabel *appName = textLabel(BridgeTexts::appName(key.name), title);
        appName->setObjectName(u"appName"_s);
        title->layout()->addWidget(appName);
        if (own) {
            title->layout()->addWidget(new SysPill(u"This app"_s, Theme::accent, std::nullopt, title));
        }
        qobject_cast<QHBoxLayout *>(title->layout())->addStretch();
        names->addWidget(title);
        names->addWidget(textLabel(key.name, line, Theme::secondaryLabel, TextStyle::caption));
        qobject_cast<QHBoxLayout *>(line->layout())->addLayout(names, 1);
        auto *dates = new QVBoxLayout;
        dates->setSpacing(1);
        QLabel *used = relativeLabel(u"used "_s, key.used, line, Theme::label);
        used->setAlignment(Qt::AlignRight);
        dates->addWidget(used);
        QLabel *created = textLabel(u"created "_s
                + (key.created ? QLocale().toString(key.created->toLocalTime().date(), u"MMM d, yyyy"_s) : SysFormat::dash),
            line, Theme::secondaryLabel, TextStyle::caption);
        created->setAlignment(Qt::AlignRight);
        dates->addWidget(created);
        qobject_cast<QHBoxLayout *>(line->layout())->addLayout(dates);
        if (canDelete && !own) {
            auto *remove = new QPushButton(symbolIcon(u"minus.circle", Theme::color(Theme::red, palette())), QString(), line);
            remove->setObjectName(u"removeKey"_s);
            remove->setFlat(true);
            remove->setToolTip(u"Remove this app key"_s);
            const std::string removed = key.key;
            connect(remove, &QPushButton::clicked, this, [this, removed] {
                confirm(u"Remove app key?"_s,
                    u"The app using this key will lose access to the bridge and must be paired again."_s,
                    u"Remove"_s, [this, removed] {
                        if (liveBridge()) {
                            m_page.deleteKey(removed);
                        }
                    });
            });
            line->layout()->addWidget(remove);
        }
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        const QString rawName = key.name;
        connect(line, &QWidget::customContextMenuRequested, line, [line, rawName](const QPoint &at) {
            auto *menu = new QMenu(line);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(u"Copy Name"_s, menu, [rawName] { QApplication::clipboard()->setText(rawName); });
            menu->popup(line->mapToGlobal(at));
        });
        layout->addWidget(line);
    }
    if (rows.size() >= 9) {
        QPushButton *toggle = makeLinkButton(
            m_showAllKeys ? u"Show Recent Only"_s : u"Show All "_s + QString::number(rows.size()) + u" Apps"_s,
            Theme::link, content);
        toggle->setObjectName(u"showAllKeys"_s);
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_showAllKeys = !m_showAllKeys;
            rebuild();
        });
        layout->addWidget(toggle, 0, Qt::AlignLeft);
    }
    return section(BridgeTexts::keysTitle(bridge, rows.size()), content,
        BridgeTexts::keysFooter(canDelete), u"appKeysSection"_s);
}

QWidget *BridgeSettingsView::backupSection()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *exporting = new QPushButton(u"Export Backup\u2026"_s);
    exporting->setObjectName(u"exportBackup"_s);
    exporting->setEnabled(!m_page.working());
    connect(exporting, &QPushButton::clicked, this, &BridgeSettingsView::exportBackup);
    layout->addWidget(actionRow(u"Export a complete snapshot"_s,
        u"All CLIP v2 resources plus v1 rules, schedules, sensors, scenes, groups, resource links and config. App "
        u"keys are redacted."_s,
        exporting, content));
    auto *compare = new QPushButton(u"Compare\u2026"_s);
    compare->setObjectName(u"compareBackups"_s);
    connect(compare, &QPushButton::clicked, this, &BridgeSettingsView::openComparison);
    layout->addWidget(actionRow(u"Compare"_s,
        u"See exactly what changed between two backups, or between a backup and the bridge right now."_s, compare,
        content));
    if (m_page.lastBackup()) {
        QLabel *last = wrappedLabel(u"Last export: "_s + *m_page.lastBackup(), content, Theme::secondaryLabel,
            TextStyle::caption);
        last->setObjectName(u"lastExport"_s);
        last->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(last);
    }
    return section(u"Backup"_s, content, std::nullopt, u"backupSection"_s);
}

QWidget *BridgeSettingsView::forgetSection()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *forget = new QPushButton(u"Forget\u2026"_s);
    forget->setObjectName(u"forget"_s);
    setTextRole(forget, Theme::red);
    connect(forget, &QPushButton::clicked, this, [this] {
        if (!liveBridge()) {
            return;
        }
        const std::string id = liveBridge()->id();
        QPointer<AppModel> model(&m_appModel);
        confirm(u"Forget this bridge?"_s,
            u"Vantrelisk will disconnect and remove this bridge from its list. Nothing on the bridge is changed; the "
            u"app key stays registered on the bridge. You can add it again later (pressing the link button)."_s,
            u"Forget \u201C"_s + pellanor::toQString(liveBridge()->info().name) + u"\u201D"_s, [model, id] {
                if (model) {
                    model->forget(id); // stops the bridge's sensor history first
                }
            });
    });
    layout->addWidget(actionRow(u"Forget Bridge"_s,
        u"Removes the bridge from Vantrelisk. Nothing on the bridge changes."_s, forget, content));
    return section(std::nullopt, content, std::nullopt, u"forgetSection"_s);
}

void BridgeSettingsView::confirm(
    const QString &title, const QString &text, const QString &action, std::function<void()> confirmed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
    box->setObjectName(u"confirmation"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *go = box->addButton(menuText(action), QMessageBox::DestructiveRole); // "Forget “Bed & Study”"
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [box, go, confirmed = std::move(confirmed)](QAbstractButton *button) {
        if (button == go && confirmed) {
            confirmed();
        }
        (void)box;
    });
    box->open();
}

void BridgeSettingsView::exportBackup()
{
    if (!liveBridge()) {
        return;
    }
    observeExport(m_page.exportBackup());
}

void BridgeSettingsView::observeExport(BackupExportJob *job)
{
    if (job != m_export) {
        if (m_export) {
            m_export->release();
        }
        m_export = job;
        if (job) {
            connect(job, &PageJob::changed, this, &BridgeSettingsView::askForExportFile);
        }
    }
    askForExportFile();
}

void BridgeSettingsView::askForExportFile()
{
    if (!m_export || !m_export->awaitsFile() || m_askingExportFile) {
        return;
    }
    m_askingExportFile = true;
    // The answer goes to the job, which outlives this page; a chooser that goes with the page leaves the job
    // waiting for the next one.
    QPointer<BackupExportJob> job = m_export;
    QPointer<BridgeSettingsView> self(this);
    m_saveChooser(job->proposedName(), [job, self](std::optional<QString> path) {
        if (self) {
            self->m_askingExportFile = false;
        }
        if (job) {
            job->choose(path);
        }
    });
}

void BridgeSettingsView::chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> chosen)
{
    auto *dialog = fileDialog(this, m_appModel.settings(), FileKind::backup, QString());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({ u"application/json"_s });
    dialog->setDefaultSuffix(u"json"_s);
    dialog->selectFile(proposedName);
    connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.constFirst()) : std::nullopt);
    });
    dialog->open();
}

void BridgeSettingsView::openComparison()
{
    if (!liveBridge() || m_comparison) {
        return;
    }
    auto *dialog = new SheetDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Compare Backups"_s);
    const std::optional<QString> &last = m_page.lastBackup();
    auto *sheet = new SysBackupDiffSheet(*liveBridge(), m_appModel.splitSettings(),
        last ? SysBackupDiffModel::Source::file(*last) : SysBackupDiffModel::Source::none(),
        SysBackupDiffModel::Source::live(), false, dialog);
    dialog->setContent(sheet);
    connect(sheet, &SysBackupDiffSheet::done, dialog, &QDialog::accept);
    m_comparison = dialog;
    dialog->open();
}

}
