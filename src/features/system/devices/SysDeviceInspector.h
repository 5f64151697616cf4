#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QScrollArea>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/ResourceType.h"
#include "shell/ScreenContext.h"

namespace pellanor
{
class ConnectionWatcher;
}

class QVBoxLayout;

namespace vantrelisk
{

class SysJSONTree;

// The inspector of one device beside the devices table: its header and actions, and its status, product, services
// and replace-or-remove sections, following the live store as the bridge reports changes: a change of a service
// updates the status and service rows in place, and the opened JSON keeps what the user opened or closed in it. It
// sends only Identify;
// "Delete Device…" runs `onDelete`, which the table answers with the delete sheet.
class SysDeviceInspector final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysDeviceInspector)

public:
    SysDeviceInspector(std::string deviceID, const ScreenContext &context, std::function<void()> onDelete,
        QWidget *parent = nullptr);

    const std::string &deviceID() const { return m_deviceID; }
    const std::optional<std::string> &expandedService() const { return m_expanded; }
    // Opens the service's detail, or closes it when it is the open one.
    void toggleService(const std::string &serviceID);

protected:
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void rebuild();
    void updateInPlace(); // the same device, room and services: only their states changed
    // The types the pane draws from: the device's, its room's and those of each of its services.
    std::vector<pellanor::ResourceType> shownTypes() const;
    // The stored objects the pane draws: the device, each of its services, its room.
    std::vector<std::optional<pellanor::JSONValue>> shownRecords() const;
    void watch(std::vector<pellanor::ResourceType> types);
    QWidget *makeHeader();
    QWidget *makeStatus();
    QWidget *makeProduct();
    QWidget *makeServices();
    QWidget *makeManage();

    std::string m_deviceID;
    ScreenContext m_context; // a copy: the one handed to the factory is gone once it returns
    std::function<void()> m_onDelete;
    std::optional<std::string> m_expanded;
    pellanor::ConnectionWatcher *m_watcher = nullptr;
    std::vector<pellanor::ResourceType> m_watchedTypes;
    std::vector<std::optional<pellanor::JSONValue>> m_records;
    QWidget *m_page = nullptr;
    QWidget *m_statusHolder = nullptr;
    QPointer<SysJSONTree> m_tree; // the open service's, kept across redraws of the pane
};

}
