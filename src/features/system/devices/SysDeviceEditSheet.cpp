#include "features/system/devices/SysDeviceEditSheet.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "features/system/devices/SysDeviceEdit.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/RoomMembership.h"
#include "shared/Theme.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::Device;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

QFont scaledFont(const QFont &base, double factor, bool bold)
{
    QFont font = base;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    font.setBold(bold);
    return font;
}

// Built outside co_await expressions: g++ 12 miscompiles brace lists there.
JSONValue renameBody(const std::string &name)
{
    return JSONValue::object({ { "metadata", JSONValue::object({ { "name", JSONValue(name) } }) } });
}

}

DeviceEditSheet::DeviceEditSheet(
    QDialog &sheet, Device device, std::optional<std::string> lightID, BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_bridge(&bridge)
    , m_device(std::move(device))
    , m_lightID(std::move(lightID))
{
    setFixedWidth(420);
    auto *stack = new QVBoxLayout(this);
    // The sheet's margins are the layout's: a label's own margins are not kept by a word-wrapped title.
    stack->setContentsMargins(20, 20, 20, 16);
    stack->setSpacing(14);

    m_title = new QLabel(this);
    m_title->setObjectName(u"title"_s);
    m_title->setFont(scaledFont(font(), 1.3, true));
    m_title->setWordWrap(true);
    stack->addWidget(m_title);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"name"_s);
    form->addRow(u"Name"_s, m_name);
    m_room = new QComboBox(this);
    m_room->setObjectName(u"room"_s);
    form->addRow(u"Room"_s, m_room);
    if (const QString hintText = deviceEditHint(m_device); !hintText.isEmpty()) {
        auto *hint = new QLabel(hintText, this);
        hint->setObjectName(u"hint"_s);
        hint->setWordWrap(true);
        hint->setFont(scaledFont(font(), 0.85, false));
        setTextRole(hint, Theme::secondaryLabel);
        form->addRow(hint);
    }
    m_error = new QLabel(this);
    m_error->setObjectName(u"error"_s);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setFont(scaledFont(font(), 0.95, false));
    setTextRole(m_error, Theme::red);
    m_error->hide();
    form->addRow(m_error);
    stack->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 10);
    m_progress->hide();
    buttons->addWidget(m_progress);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancel"_s);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_save = new QPushButton(u"Save"_s, this);
    m_save->setObjectName(u"save"_s);
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_job) {
            m_job->release(); // a running save goes on to its end; a failure is told as an error toast
            m_job = nullptr;
        }
        if (m_sheet) {
            m_sheet->reject();
        }
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
    connect(m_save, &QPushButton::clicked, this, &DeviceEditSheet::save);
    connect(m_name, &QLineEdit::textChanged, this, &DeviceEditSheet::updateSaveEnabled);
    auto *rooms = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::room }, {}, this);
    connect(rooms, &pellanor::ConnectionWatcher::changed, this, &DeviceEditSheet::reloadRooms);

    reloadRooms();
    fillFromBridge();
}

QString DeviceEditSheet::errorText() const
{
    return m_error->text();
}

void DeviceEditSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        fillFromBridge();
    }
}

void DeviceEditSheet::fillFromBridge()
{
    if (!m_bridge) {
        return;
    }
    const QString displayName = deviceEditDisplayName(*m_bridge, m_device, m_lightID);
    m_title->setText(u"Edit "_s + displayName);
    m_name->setText(displayName);
    selectRoom(deviceEditCurrentRoomID(*m_bridge, m_device));
    updateSaveEnabled();
}

void DeviceEditSheet::reloadRooms()
{
    if (!m_bridge) {
        return;
    }
    const std::optional<std::string> selected = selectedRoomID();
    const QString selectedName = m_room->currentText();
    m_room->clear();
    m_room->addItem(u"Not in a room"_s);
    m_room->insertSeparator(1);
    for (const pellanor::HueGroup &room : *m_bridge->rooms()) {
        m_room->addItem(symbolIcon(groupSymbol(room)), pellanor::toQString(room.name()), pellanor::toQString(room.id));
    }
    if (selected && m_room->findData(pellanor::toQString(*selected)) < 0) {
        // The chosen room went away: keep the choice in view so that saving says so instead of moving elsewhere.
        m_room->addItem(selectedName, pellanor::toQString(*selected));
    }
    selectRoom(selected);
}

std::optional<std::string> DeviceEditSheet::selectedRoomID() const
{
    const QVariant data = m_room->currentData();
    if (!data.isValid() || data.toString().isEmpty()) {
        return std::nullopt;
    }
    return pellanor::toStdString(data.toString());
}

void DeviceEditSheet::selectRoom(const std::optional<std::string> &roomID)
{
    const int index = roomID ? m_room->findData(pellanor::toQString(*roomID)) : 0;
    m_room->setCurrentIndex(index < 0 ? 0 : index);
}

void DeviceEditSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    updateSaveEnabled();
}

void DeviceEditSheet::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void DeviceEditSheet::updateSaveEnabled()
{
    m_save->setEnabled(deviceEditCanSave(m_name->text(), m_busy));
}

void DeviceEditSheet::save()
{
    if (!m_bridge || !deviceEditCanSave(m_name->text(), m_busy)) {
        return;
    }
    setBusy(true);
    setError({});
    if (m_job) {
        m_job->release();
    }
    m_job = new DeviceEditJob(*m_bridge, m_device, m_lightID, m_name->text(), selectedRoomID());
    connect(m_job, &PageJob::finished, this, &DeviceEditSheet::saveEnded);
    if (!m_job->isRunning()) { // a save that could not start has ended already
        saveEnded();
    }
}

void DeviceEditSheet::saveEnded()
{
    if (!m_job || m_job->isRunning()) {
        return;
    }
    if (m_job->failure()) {
        setError(*m_job->failure());
        setBusy(false);
        return;
    }
    if (m_sheet) {
        m_sheet->accept();
    }
    setBusy(false);
}

DeviceEditSheet::~DeviceEditSheet()
{
    if (m_job) {
        m_job->release(); // a running save goes on; a failure is told as an error toast
    }
}

DeviceEditJob::DeviceEditJob(BridgeConnection &bridge, Device device, std::optional<std::string> lightID, QString name,
    std::optional<std::string> roomID)
    : PageJob(&bridge)
{
    run(this, &bridge, std::move(device), std::move(lightID), std::move(name), std::move(roomID));
}

DeviceEditJob::~DeviceEditJob() = default;

QCoro::Task<> DeviceEditJob::run(QPointer<DeviceEditJob> job, QPointer<BridgeConnection> bridge, Device device,
    std::optional<std::string> lightID, QString name, std::optional<std::string> roomID)
{
    auto running = job->begin();
    try {
        const QString displayName = deviceEditDisplayName(*bridge, device, lightID);
        if (const std::optional<DeviceRename> rename = deviceEditRename(name, displayName, device, lightID)) {
            if (rename->type == pellanor::ResourceType::light) {
                co_await pellanor::rename(*bridge, rename->type, rename->id, rename->name);
            } else {
                JSONValue body = renameBody(rename->name);
                co_await bridge->put(rename->type, rename->id, std::move(body));
            }
        }
        if (!job || !bridge) {
            co_return; // the connection has gone, and the job with it
        }
        if (roomID != deviceEditCurrentRoomID(*bridge, device)) {
            co_await pellanor::moveDevice(bridge, device.id, roomID);
        }
    } catch (...) {
        if (job) {
            job->fail(deviceEditErrorText(std::current_exception()),
                u"Edit name and room of \u201C"_s + pellanor::toQString(device.name()) + u"\u201D"_s);
        }
    }
}

DeviceNameAndRoom::DeviceNameAndRoom(
    BridgeConnection &bridge, Device device, std::optional<QString> detail, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_device(std::move(device))
    , m_detail(std::move(detail))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    m_name = new QLabel(pellanor::toQString(m_device.name()), this);
    m_name->setObjectName(u"name"_s);
    m_name->setFont(scaledFont(font(), 1.7, true));
    stack->addWidget(m_name);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"subtitle"_s);
    setTextRole(m_subtitle, Theme::secondaryLabel);
    stack->addWidget(m_subtitle);
    auto *rooms = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::room }, {}, this);
    connect(rooms, &pellanor::ConnectionWatcher::changed, this, &DeviceNameAndRoom::refresh);
    refresh();
}

void DeviceNameAndRoom::refresh()
{
    if (m_bridge) {
        m_subtitle->setText(deviceNameAndRoomSubtitle(*m_bridge, m_device, m_detail));
    }
}

}
