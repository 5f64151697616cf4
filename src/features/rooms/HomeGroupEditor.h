#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/rooms/HomeGroupEditorRequest.h"

#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class HomeArchetypePicker;
class HomeGroupMembersColumn;

inline constexpr std::size_t homeGroupNameLimit = 32; // the bridge's limit, in characters

// The name with spaces and tabs cut from both ends; line breaks stay.
QString homeGroupTrimmedName(const QString &typed);
// Not empty and at most 32 characters once trimmed.
bool homeGroupNameIsValid(const QString &typed);
// The red note shows while the name as typed is too long, even when trimming would fit it.
bool homeGroupNameTooLong(const QString &typed);
QString homeGroupEditorTitle(const HomeGroupEditorRequest &request); // "New Room", "Edit Zone", …
QString homeGroupSaveTitle(const HomeGroupEditorRequest &request); // "Create Room", "Create Zone" or "Save"
QString homeGroupSelectionCount(std::size_t count, bool isZone); // "1 device selected", "3 lights selected"

// The editor's starting state: for a new group its default archetype and the preselection; for an existing one its
// name, archetype and children, and for a room "Lights only" off when a child device has no light.
HomeGroupEditorState loadHomeGroupEditor(const HomeGroupEditorRequest &request, pellanor::BridgeConnection &connection);

// The sheet that creates or edits a room or zone. It writes nothing until the save button; a save that outlives
// the sheet finishes and still calls `onSaved`.
class HomeGroupEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeGroupEditor)

public:
    using SavedCallback = std::function<void(std::optional<std::string> groupID)>;
    using DeleteCallback = std::function<void(const pellanor::HueGroup &group)>;

    HomeGroupEditor(QDialog &sheet, HomeGroupEditorRequest request, pellanor::BridgeConnection &connection,
        SavedCallback onSaved, DeleteCallback onDelete, QWidget *parent = nullptr);

    const HomeGroupEditorState &state() const { return m_state; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }

    void save();

signals:
    void stateChanged();

private:
    void refresh();
    void finishSave(std::optional<QString> error);

    QPointer<QDialog> m_sheet;
    HomeGroupEditorRequest m_request;
    QPointer<pellanor::BridgeConnection> m_connection;
    SavedCallback m_onSaved;
    DeleteCallback m_onDelete;
    HomeGroupEditorState m_state;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLabel *m_count;
    QLineEdit *m_name;
    QLabel *m_tooLong;
    HomeArchetypePicker *m_picker;
    HomeGroupMembersColumn *m_members;
    QLabel *m_errorLine;
    QProgressBar *m_progress;
    QPushButton *m_saveButton;
};

}
