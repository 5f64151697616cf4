#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "pellanor/model/DeviceRecords.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The content of the sheet that deletes a device from the bridge once its name has been typed. It tells what the
// deletion changes, following the live store, and closes `sheet` with accept() after the bridge confirmed (having
// run `onDeleted` first) and reject() on Cancel; the presenter opens the sheet with open().
class SysDeleteDeviceSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysDeleteDeviceSheet)

public:
    SysDeleteDeviceSheet(QDialog &sheet, pellanor::Device device, std::function<void()> onDeleted,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    bool isWorking() const { return m_working; }
    QString errorText() const;
    QStringList consequenceLines() const; // as shown

    // Asks the bridge to delete the device when the typed name matches and no request runs; else does nothing.
    void deleteDevice();

private:
    void refreshConsequences();
    void updateDeleteEnabled();
    void setWorking(bool working);
    void setError(const QString &text);

    QPointer<QDialog> m_sheet;
    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Device m_device;
    std::function<void()> m_onDeleted;
    bool m_working = false;
    QStringList m_lines;

    QVBoxLayout *m_bullets = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_delete = nullptr;
};

}
