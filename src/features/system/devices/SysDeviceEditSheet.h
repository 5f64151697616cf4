#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "pellanor/model/DeviceRecords.h"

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

// The content of the sheet that renames a device and moves it to another room or out of every room. It closes
// `sheet` with accept() after a save and reject() on Cancel; the sheet is opened by its presenter with open().
class DeviceEditSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceEditSheet)

public:
    DeviceEditSheet(QDialog &sheet, pellanor::Device device, std::optional<std::string> lightID,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    // The text of the last failure; empty when there is none.
    QString errorText() const;

    void save(); // does nothing while Save is disabled

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runSave(QPointer<DeviceEditSheet> self, QPointer<pellanor::BridgeConnection> bridge,
        pellanor::Device device, std::optional<std::string> lightID, QString name, std::optional<std::string> roomID);

    void fillFromBridge();
    void reloadRooms();
    std::optional<std::string> selectedRoomID() const;
    void selectRoom(const std::optional<std::string> &roomID);
    void setBusy(bool busy);
    void setError(const QString &text);
    void updateSaveEnabled();
    void finishSaved();

    QPointer<QDialog> m_sheet;
    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Device m_device;
    std::optional<std::string> m_lightID;
    bool m_busy = false;

    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_room = nullptr;
    QLabel *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_save = nullptr;
};

// A device's name over its room and an optional detail.
class DeviceNameAndRoom final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceNameAndRoom)

public:
    DeviceNameAndRoom(pellanor::BridgeConnection &bridge, pellanor::Device device,
        std::optional<QString> detail = std::nullopt, QWidget *parent = nullptr);

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Device m_device;
    std::optional<QString> m_detail;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
};

}
