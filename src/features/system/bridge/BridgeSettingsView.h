#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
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
class BridgeGlyph;
class BridgeInfoGrid;
class BridgeLatencySection;
class BridgePageModel;
class BridgeWriteJob;
class BusyIndicator;
class NameList;
class SheetDialog;
class SysInfoValue;
class SysPill;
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
    struct Section
    {
        QWidget *box = nullptr;
        QLabel *title = nullptr;
        QLabel *footer = nullptr; // shown while it has a text
    };
    struct KeyLine
    {
        QWidget *line = nullptr;
        QLabel *appName = nullptr;
        QLabel *rawName = nullptr;
        QLabel *used = nullptr;
        QLabel *created = nullptr;
        bool own = false;
        bool removable = false;
    };

    // Every section takes what changed into the widgets it has, so the scroll position, the focus, an open menu
    // and a text being typed stay; only rows that come or go are made or deleted.
    void refresh();
    void updateRenameControls();
    void buildHeader();
    void buildIdentity();
    void buildNetwork();
    void buildSoftware();
    void buildSecurity();
    void buildAppKeys();
    void buildBackup();
    QWidget *forgetSection();
    Section makeSection(const std::optional<QString> &title, QWidget *content, const QString &name);
    void refreshHeader();
    void refreshIdentity();
    void refreshNetwork();
    void refreshSoftware();
    void refreshSecurity();
    void refreshAppKeys();
    void refreshBackup();
    KeyLine makeKeyLine(const std::string &key, bool own, bool removable);
    // Disabling the focused control would hand the focus on, and the scroll area would scroll to where it went:
    // the focus waits on the control's row and comes back when the control is enabled again.
    void setEnabledInPlace(QWidget *control, bool enabled);
    void observe(BridgeWriteJob *job);
    void confirm(const QString &title, const QString &text, const QString &action, std::function<void()> confirmed);
    void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> chosen);
    // `label` reads `prefix` and the relative time of `date`, aging with the page's clock.
    void setRelative(QLabel *label, const QString &prefix, const std::optional<QDateTime> &date);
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
    QPushButton *m_renameButton = nullptr;
    QLabel *m_nameWarning = nullptr;
    BridgeLatencySection *m_latency;
    QWidget *m_latencySection;
    bool m_showAllKeys = false;
    bool m_appeared = false;
    SaveChooser m_saveChooser;
    QPointer<BackupExportJob> m_export;
    std::vector<QPointer<BridgeWriteJob>> m_writes;
    SysScreenTime *m_time;
    struct RelativeTime
    {
        QPointer<QLabel> label;
        QString prefix;
        std::optional<QDateTime> date;
    };
    std::vector<RelativeTime> m_relativeTimes;
    SysScreenTime *m_seconds; // the bridge's local time, to the second
    bool m_askingExportFile = false;
    QPointer<QWidget> m_comparison;
    QPointer<QWidget> m_parkedFocus; // the control whose focus waits on its row while it is disabled

    // Header.
    BridgeGlyph *m_glyph = nullptr;
    QLabel *m_headerName = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    QWidget *m_statusRow = nullptr;
    SysPill *m_statusPill = nullptr;
    QLabel *m_synced = nullptr;
    QWidget *m_messageLine = nullptr;
    QLabel *m_messageSymbol = nullptr;
    QLabel *m_messageText = nullptr;
    QWidget *m_failureLine = nullptr;
    QLabel *m_failureText = nullptr;
    BusyIndicator *m_spinner = nullptr;
    // Sections with rows.
    Section m_identity;
    std::unique_ptr<BridgeInfoGrid> m_identityGrid;
    QWidget *m_nameRow = nullptr;
    Section m_network;
    std::unique_ptr<BridgeInfoGrid> m_networkGrid;
    QWidget *m_services = nullptr;
    std::vector<std::pair<QString, bool>> m_shownServices;
    Section m_software;
    std::unique_ptr<BridgeInfoGrid> m_softwareGrid;
    NameList *m_pendingDevices = nullptr;
    QPushButton *m_check = nullptr;
    QLabel *m_checking = nullptr;
    QPushButton *m_install = nullptr;
    SysInfoValue *m_fingerprint = nullptr;
    QWidget *m_securityFailure = nullptr;
    QLabel *m_securityFailureText = nullptr;
    Section m_keys;
    QLabel *m_keysNote = nullptr;
    QWidget *m_keyList = nullptr;
    std::vector<std::pair<std::string, KeyLine>> m_keyLines; // in the order shown
    QPushButton *m_showAll = nullptr;
    QPushButton *m_exportButton = nullptr;
    QLabel *m_lastExport = nullptr;
};

}
