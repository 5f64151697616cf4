/*
 * Builds the form for a device's name and room and hands each save to a separate job. The form is
 * filled from the bridge on construction and again whenever the program shows it, while a watcher
 * on rooms refreshes just the room list. The job sends the rename first and the room move second;
 * the sheet holds a weak pointer to it and reads its failure once it has ended. Save, the busy
 * state and the name field meet in updateSaveEnabled(), which has to follow a change of either
 * input.
 */
#include "features/system/devices/SysDeviceEditSheet.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "features/system/SysDeviceNameAndRoom.h"
#include "features/system/devices/SysDeviceEdit.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/RoomMembership.h"
#include "shared/SettingsForm.h"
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

// Built outside co_await expressions: g++ 12 miscompiles brace lists there.
JSONValue renameBody(const std::string &name)
{
    // For the name Desk the body is {"metadata":{"name":"Desk"}}, so no other field of the device
    // is part of the request.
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
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The title's padding is its layout's: a label's own margins are not kept by a word-wrapped title.
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(20, 20, 20, 20);
    m_title = new QLabel(this);
    m_title->setObjectName(u"title"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_title->setWordWrap(true);
    titleBox->addWidget(m_title);
    stack->addLayout(titleBox);

    // A grouped form: its rows on one card, inset from the sheet's sides.
    m_form = new SettingsSection({}, this);
    m_form->setObjectName(u"form"_s);
    m_name = new QLineEdit;
    m_name->setObjectName(u"name"_s);
    m_room = new QComboBox;
    m_room->setObjectName(u"room"_s);
    for (QWidget *row : { m_form->addRow(u"Name"_s, m_name), m_form->addRow(u"Room"_s, m_room) }) {
        // The cast and the two stretch calls rely on addRow() laying a row out as a QHBoxLayout
        // with label, gap and field at indexes 0, 1 and 2.
        auto *line = static_cast<QHBoxLayout *>(row->layout());
        line->setStretch(1, 0); // the field, not the gap, takes the room left by the label
        line->setStretch(2, 1);
        row->findChild<QLabel *>(u"rowLabel"_s)->setMinimumWidth(60);
    }
    if (const QString hintText = deviceEditHint(m_device); !hintText.isEmpty()) {
        QLabel *hint = styledLabel(hintText, TextStyle::caption, Theme::secondaryLabel);
        hint->setObjectName(u"hint"_s);
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        m_form->addRow(hint);
    }
    m_error = styledLabel(QString(), TextStyle::callout, Theme::red);
    m_error->setObjectName(u"error"_s);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(m_error);
    m_form->setRowVisible(m_error, false);
    auto *formBox = new QVBoxLayout;
    formBox->setContentsMargins(20, 0, 20, 0);
    formBox->addWidget(m_form);
    stack->addLayout(formBox);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->addStretch();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage; a save reports
    // no steps.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 10);
    m_progress->hide();
    buttons->addWidget(m_progress);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancel"_s);
    // In a dialog a focused auto-default button takes over the Enter key. Switching that off here
    // leaves Enter to Save.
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
    // Escape goes through Cancel's click, so the job is released before the dialog is rejected.
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
    connect(m_save, &QPushButton::clicked, this, &DeviceEditSheet::save);
    connect(m_name, &QLineEdit::textChanged, this, &DeviceEditSheet::updateSaveEnabled);
    auto *rooms = new pellanor::ConnectionWatcher(bridge, { pellanor::ResourceType::room }, {}, this);
    connect(rooms, &pellanor::ConnectionWatcher::changed, this, &DeviceEditSheet::reloadRooms);

    // The rooms must be in the list before fillFromBridge() selects one, as selectRoom() falls
    // back to the first row for an ID it can't find.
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
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Refilling then would overwrite what the user has typed.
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
    // Both the ID and the text of the selection are read before clear() wipes them. On the first
    // call the list is empty, which gives nullopt and later selects row 0.
    const std::optional<std::string> selected = selectedRoomID();
    const QString selectedName = m_room->currentText();
    m_room->clear();
    // Row 0 carries no data, and selectedRoomID() reads that as no room. The separator takes row
    // 1, so rooms start at row 2.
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
    m_form->setRowVisible(m_error, !text.isEmpty());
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
    // After a failed attempt m_job can still point at the old job; it is let go before the pointer
    // is overwritten.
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
    // Cancel clears m_job, so a job that finishes afterwards changes nothing here.
    if (!m_job || m_job->isRunning()) {
        return;
    }
    if (m_job->failure()) {
        // The sheet stays open with the fields as typed, and ending the busy state offers Save
        // again for another try.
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
    // A QCoro task starts at once and runs to its first suspension inside this constructor, so the
    // job may already have ended when the caller gets it.
    run(this, &bridge, std::move(device), std::move(lightID), std::move(name), std::move(roomID));
}

DeviceEditJob::~DeviceEditJob() = default;

// Everything is taken by value because the coroutine outlives the call that started it, and
// references to the caller's objects could dangle after a co_await. The two QPointers become null
// when their objects are destroyed, so they need checking again after each suspension.
QCoro::Task<> DeviceEditJob::run(QPointer<DeviceEditJob> job, QPointer<BridgeConnection> bridge, Device device,
    std::optional<std::string> lightID, QString name, std::optional<std::string> roomID)
{
    auto running = job->begin();
    try {
        // The typed name is compared with the name the store has now, not with the one the sheet
        // was filled with; if they are equal no rename is sent.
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
        // The room is read after the rename has ended, so a move made elsewhere in the meantime
        // counts. Equal values, including two times no room, send nothing. A rename that throws
        // skips this step, so the device then stays where it is.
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

}
