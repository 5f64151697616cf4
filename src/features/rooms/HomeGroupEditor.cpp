/*
 * Builds and runs the sheet that creates or edits a room or zone. The request decides the wording,
 * the starting state and whether a delete button appears. One state value holds the name, icon and
 * members while the sheet is open: the fields change it, and a refresh derives the count, the
 * warnings and the Save button from it. Saving turns that state into a plan, runs the plan in a
 * coroutine that does not depend on the widget, and returns to the widget with an optional error:
 * none accepts the sheet, while an error keeps it open with everything typed still in place.
 */
#include "features/rooms/HomeGroupEditor.h"

#include <exception>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/rooms/HomeArchetypePicker.h"
#include "features/rooms/HomeGroupMembers.h"
#include "features/rooms/HomeGroupSave.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/PageWrite.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

using pellanor::ResourceType;

QString homeGroupTrimmedName(const QString &typed)
{
    return pellanor::trimmed(typed);
}

// Judges the trimmed name, so surrounding spaces don't count: "  Attic " is checked as the five
// characters of "Attic", and a name of spaces alone becomes empty and is refused.
bool homeGroupNameIsValid(const QString &typed)
{
    const QString name = homeGroupTrimmedName(typed);
    return !name.isEmpty() && pellanor::characterCount(name) <= homeGroupNameLimit;
}

bool homeGroupNameTooLong(const QString &typed)
{
    return pellanor::characterCount(typed) > homeGroupNameLimit;
}

QString homeGroupEditorTitle(const HomeGroupEditorRequest &request)
{
    return (request.isNew() ? u"New "_s : u"Edit "_s) + (request.isZone() ? u"Zone"_s : u"Room"_s);
}

QString homeGroupSaveTitle(const HomeGroupEditorRequest &request)
{
    if (!request.isNew()) {
        return u"Save"_s;
    }
    return request.isZone() ? u"Create Zone"_s : u"Create Room"_s;
}

// Zones count lights and rooms count devices. Only exactly 1 drops the plural: 0 gives "0 lights
// selected", 1 gives "1 device selected".
QString homeGroupSelectionCount(std::size_t count, bool isZone)
{
    return QString::number(count) + (isZone ? u" light"_s : u" device"_s) + (count == 1 ? u""_s : u"s"_s)
        + u" selected"_s;
}

// A request without a group gets a default icon and the preselected members; the name stays as the
// state type initialises it. An existing group is copied in, its children's ids becoming the
// selected members.
HomeGroupEditorState loadHomeGroupEditor(const HomeGroupEditorRequest &request, pellanor::BridgeConnection &connection)
{
    HomeGroupEditorState state;
    if (!request.group) {
        state.archetype = request.isZone() ? "home" : "living_room";
        state.members.insert(request.preselected.begin(), request.preselected.end());
        return state;
    }
    const pellanor::HueGroup &group = *request.group;
    state.name = pellanor::toQString(group.name());
    state.archetype = group.archetype();
    for (const auto &child : group.children) {
        state.members.insert(child.rid);
    }
    // Only a room's children are looked up as devices. A room with a lamp and a wall switch passes
    // over the lamp, which has a light service, then stops at the switch, which has none, and
    // clears lightsOnly.
    if (!request.isZone()) {
        for (const auto &child : group.children) {
            const auto device = connection.device(child.rid);
            // A child the connection has no device for says nothing about its services, so it
            // leaves lightsOnly alone; its id stays among the members.
            if (!device) {
                continue;
            }
            if (device->serviceIds(ResourceType::light).empty()) {
                state.lightsOnly = false; // a room holding a switch or a sensor shows them from the start
                break;
            }
        }
    }
    return state;
}

namespace
{

// Owns copies of what it needs, so a save still running when the sheet closes completes and is told.
QCoro::Task<std::optional<QString>> saveTask(
    QPointer<pellanor::BridgeConnection> connection, HomeGroupSavePlan plan, HomeGroupEditor::SavedCallback onSaved)
{
    std::optional<QString> error;
    std::optional<std::string> savedID;
    try {
        // The move error must be caught before the catch-all to keep its own description. Every
        // other exception is described inside its handler, where current_exception still refers to
        // it.
        savedID = co_await runHomeGroupSave(connection, std::move(plan));
    } catch (const pellanor::DeviceMoveError &e) {
        error = e.description();
    } catch (...) {
        error = pellanor::describeError(std::current_exception());
    }
    if (!error && onSaved) {
        onSaved(savedID); // also when the sheet has gone: the browser still learns the new id
    }
    co_return error;
}

}

// The state is loaded from m_request because the request parameter has already been moved from;
// m_request must therefore stay declared before m_state. Signals are connected only after the
// fields have their starting values, and the closing refresh sets the first visible state.
HomeGroupEditor::HomeGroupEditor(QDialog &sheet, HomeGroupEditorRequest request,
    pellanor::BridgeConnection &connection, SavedCallback onSaved, DeleteCallback onDelete, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_request(std::move(request))
    , m_connection(&connection)
    , m_onSaved(std::move(onSaved))
    , m_onDelete(std::move(onDelete))
    , m_state(loadHomeGroupEditor(m_request, connection))
{
    setObjectName(u"homeGroupEditor"_s);
    const bool isZone = m_request.isZone();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 12);
    auto *title = new QLabel(homeGroupEditorTitle(m_request), this);
    title->setObjectName(u"editorTitle"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(u"selectionCount"_s);
    setTextRole(m_count, Theme::secondaryLabel);
    header->addWidget(m_count);
    outer->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(20);
    auto *left = new QWidget(this);
    left->setFixedWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(14);
    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    auto *nameLabel = new QLabel(u"Name"_s, left);
    nameLabel->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    nameBlock->addWidget(nameLabel);
    m_name = new QLineEdit(m_state.name, left);
    m_name->setObjectName(u"groupName"_s);
    m_name->setPlaceholderText(isZone ? u"e.g. Downstairs"_s : u"e.g. Living Room"_s);
    nameLabel->setBuddy(m_name); // the label above names the field for assistive tools
    nameBlock->addWidget(m_name);
    // The limit is written out in this text, so a change to homeGroupNameLimit has to be made here
    // too.
    m_tooLong = new QLabel(u"Names can be at most 32 characters."_s, left);
    m_tooLong->setObjectName(u"nameTooLong"_s);
    m_tooLong->setFont(textFont(TextStyle::caption));
    setTextRole(m_tooLong, Theme::red);
    nameBlock->addWidget(m_tooLong);
    leftLayout->addLayout(nameBlock);
    auto *iconBlock = new QVBoxLayout;
    iconBlock->setSpacing(6);
    auto *iconLabel = new QLabel(u"Icon"_s, left);
    iconLabel->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    iconBlock->addWidget(iconLabel);
    m_picker = new HomeArchetypePicker(isZone, left);
    m_picker->setSelection(m_state.archetype);
    iconBlock->addWidget(m_picker, 1);
    leftLayout->addLayout(iconBlock, 1);
    body->addWidget(left);
    m_members = new HomeGroupMembersColumn(connection, m_request, m_state, this);
    body->addWidget(m_members, 1);
    outer->addLayout(body, 1);

    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(u"saveError"_s);
    m_errorLine->setWordWrap(true);
    m_errorLine->setFont(textFont(TextStyle::callout));
    setTextRole(m_errorLine, Theme::red);
    m_errorLine->setContentsMargins(20, 8, 20, 0);
    outer->addWidget(m_errorLine);

    outer->addSpacing(12);
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    if (!m_request.isNew()) {
        auto *remove = new QPushButton(u"Delete "_s + (isZone ? u"Zone"_s : u"Room"_s) + u"\u2026"_s, this);
        remove->setObjectName(u"deleteGroup"_s);
        setTextRole(remove, Theme::red);
        connect(remove, &QPushButton::clicked, this, [this] {
            // The group and callback are copied to locals first because closing the sheet may
            // destroy this editor. After the close only those locals are used, and the callback
            // runs with the sheet already closed.
            const pellanor::HueGroup group = *m_request.group;
            const DeleteCallback onDelete = m_onDelete;
            if (m_sheet) {
                m_sheet->close();
            }
            if (onDelete) {
                onDelete(group);
            }
        });
        footer->addWidget(remove);
    }
    footer->addStretch(1);
    m_progress = new QProgressBar(this);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(60);
    m_progress->setTextVisible(false);
    footer->addWidget(m_progress);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancel"_s);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_sheet) {
            m_sheet->reject();
        }
    });
    footer->addWidget(cancel);
    m_saveButton = new QPushButton(homeGroupSaveTitle(m_request), this);
    m_saveButton->setObjectName(u"save"_s);
    // As the dialog's default button, Save also answers Enter in the name field.
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &HomeGroupEditor::save);
    footer->addWidget(m_saveButton);
    outer->addLayout(footer);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.name = text;
        refresh();
    });
    // Nothing that refresh() updates depends on the icon, so this only announces the change.
    connect(m_picker, &HomeArchetypePicker::selectionChanged, this, [this](const std::string &archetype) {
        m_state.archetype = archetype;
        emit stateChanged();
    });
    // No members are copied back here: the count is read from m_state, so the column has to edit
    // the state it was given.
    connect(m_members, &HomeGroupMembersColumn::membersChanged, this, &HomeGroupEditor::refresh);
    refresh();
}

// Safe to call repeatedly, since it writes to no input field and so cannot set off textChanged
// again. An error stays visible through further edits, until the next save clears it.
void HomeGroupEditor::refresh()
{
    m_count->setText(homeGroupSelectionCount(m_state.members.size(), m_request.isZone()));
    m_tooLong->setVisible(homeGroupNameTooLong(m_state.name));
    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_progress->setVisible(m_saving);
    m_saveButton->setEnabled(homeGroupNameIsValid(m_state.name) && !m_saving);
    emit stateChanged();
}

// The guard repeats the button's conditions and adds the connection, so a second call during a
// save does nothing. The plan is fixed before the write starts; edits made while it runs don't
// reach it.
void HomeGroupEditor::save()
{
    if (m_saving || !homeGroupNameIsValid(m_state.name) || !m_connection) {
        return;
    }
    // The rooms are read once, now: their order is the order of the writes.
    HomeGroupSavePlan plan = planHomeGroupSave(m_request, m_state, *m_connection->rooms());
    m_saving = true;
    m_error.reset();
    refresh();
    const QString name = homeGroupTrimmedName(m_state.name);
    const QString context = (m_request.isNew() ? u"Create \u201C"_s : u"Save \u201C"_s) + name + u"\u201D"_s;
    PageWrite::start(*m_connection, *this, context,
        [connection = m_connection, plan = std::move(plan), onSaved = m_onSaved]() {
            // The arguments are passed by value into the coroutine's own frame, so it doesn't rely
            // on this lambda's captures after its first suspension.
            return saveTask(connection, plan, onSaved);
        },
        [this](const std::optional<QString> &error) { finishSave(error); });
}

// m_saving is cleared first, so that after a failure the refresh hides the progress bar, shows the
// error and enables Save for another try.
void HomeGroupEditor::finishSave(std::optional<QString> error)
{
    m_saving = false;
    m_error = std::move(error);
    if (!m_error && m_sheet) {
        m_sheet->accept();
        return;
    }
    refresh();
}

}
