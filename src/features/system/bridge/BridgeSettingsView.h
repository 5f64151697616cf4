#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "shared/Theme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
}

namespace vantrelisk
{

class AppModel;
class BackupExportJob;
class BridgeLatencySection;
class BridgePageModel;
class SheetDialog;
class SysInfoValue;
class SysScreenTime;
struct ScreenContext;

// The Bridge section: the bridge's identity, network, firmware update, certificate, latency, registered apps,
// backups and forgetting it. Its state lives in the bridge's BridgePageModel; the page only draws and asks.
class BridgeSettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeSettingsView)

public:
    explicit BridgeSettingsView(const ScreenContext &context, QWidget *parent = nullptr);
    ~BridgeSettingsView() override;

    BridgePageModel &page() const { return m_page; }
    // The export's file chooser; tests put their own in place of the save panel.
    using SaveChooser = std::function<void(const QString &proposedName, std::function<void(std::optional<QString>)>)>;
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    // The comparison sheet while it is open.
    QWidget *comparison() const { return m_comparison; }

    void rename();
    void exportBackup();
    void openComparison();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void updateRenameControls();
    QWidget *headerSection();
    QWidget *identitySection();
    QWidget *networkSection();
    QWidget *softwareSection();
    QWidget *securitySection();
    QWidget *appKeysSection();
    QWidget *backupSection();
    QWidget *forgetSection();
    void confirm(const QString &title, const QString &text, const QString &action, std::function<void()> confirmed);
    void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> chosen);
    // A label that reads `prefix` and the relative time of `date`, aging with the page's clock.
    QLabel *relativeLabel(const QString &prefix, const std::optional<QDateTime> &date, QWidget *parent,
        Theme::Role role);
    void updateRelativeTimes();
    void updateLocalTime();
    void observeExport(BackupExportJob *job);
    void askForExportFile();

    pellanor::BridgeConnection *liveBridge() const; // null once the connection has gone
    pellanor::BridgeConnection *m_connection;
    QPointer<QObject> m_bridgeAlive; // the connection, as a QObject
    AppModel &m_appModel;
    BridgePageModel &m_page;
    pellanor::ConnectionWatcher *m_watcher;
    QVBoxLayout *m_sections;
    QLineEdit *m_name;
    QPointer<QPushButton> m_renameButton;
    QPointer<QLabel> m_nameWarning;
    BridgeLatencySection *m_latency;
    QWidget *m_latencySection;
    bool m_showAllKeys = false;
    bool m_appeared = false;
    SaveChooser m_saveChooser;
    QPointer<BackupExportJob> m_export;
    SysScreenTime *m_time;
    struct RelativeTime
    {
        QPointer<QLabel> label;
        QString prefix;
        std::optional<QDateTime> date;
    };
    std::vector<RelativeTime> m_relativeTimes;
    SysScreenTime *m_seconds; // the bridge's local time, to the second
    QPointer<SysInfoValue> m_localTime;
    bool m_askingExportFile = false;
    QPointer<QWidget> m_comparison;
};

}
