#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "pellanor/model/DeviceRecords.h"
#include "shell/PageJob.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class SettingsSection;

// One save of the sheet: the rename, then the move. It lives under the connection, so a sheet cancelled or closed
// during the save still gets the device renamed and moved as asked, and a failure after it went is an error toast.
class DeviceEditJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceEditJob)

public:
    DeviceEditJob(pellanor::BridgeConnection &bridge, pellanor::Device device, std::optional<std::string> lightID,
        QString name, std::optional<std::string> roomID);
    ~DeviceEditJob() override;

private:
    static QCoro::Task<> run(QPointer<DeviceEditJob> job, QPointer<pellanor::BridgeConnection> bridge,
        pellanor::Device device, std::optional<std::string> lightID, QString name, std::optional<std::string> roomID);
};

// The content of the sheet that renames a device and moves it to another room or out of every room. It closes
// `sheet` with accept() after a save and reject() on Cancel; the sheet is opened by its presenter with open().
class DeviceEditSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceEditSheet)

public:
    DeviceEditSheet(QDialog &sheet, pellanor::Device device, std::optional<std::string> lightID,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    ~DeviceEditSheet() override;

    bool isBusy() const { return m_busy; }
    // The text of the last failure; empty when there is none.
    QString errorText() const;

    void save(); // does nothing while Save is disabled

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFromBridge();
    void reloadRooms();
    std::optional<std::string> selectedRoomID() const;
    void selectRoom(const std::optional<std::string> &roomID);
    void setBusy(bool busy);
    void setError(const QString &text);
    void updateSaveEnabled();
    void saveEnded();

    QPointer<QDialog> m_sheet;
    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Device m_device;
    std::optional<std::string> m_lightID;
    bool m_busy = false;
    QPointer<DeviceEditJob> m_job;

    QLabel *m_title = nullptr;
    SettingsSection *m_form = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_room = nullptr;
    QLabel *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_save = nullptr;
};

}
