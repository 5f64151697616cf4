#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class BridgeConnection;
class ConnectionWatcher;
struct BridgeInfo;
}

namespace vantrelisk
{

class AppModel;
class BridgeGlyph;
class ElidedLabel;

// Model, address and id, as a row shows them under the name.
QString bridgeDetailLine(const pellanor::BridgeInfo &info);
// "· 12 lights · 3 rooms" once the bridge has synced fully; empty before.
QString bridgeCountsText(const std::optional<QDateTime> &lastFullSync, qsizetype lights, qsizetype rooms);
// The removal question's title; "bridge" stands for the name while none is pending.
QString removeBridgeTitle(const std::optional<QString> &name);

// One paired bridge: identity, live status and counts, and its three actions. Follows its connection.
class BridgeSettingsRow final : public QWidget
{
    Q_OBJECT

public:
    BridgeSettingsRow(pellanor::BridgeConnection &bridge, bool isCurrent, std::function<void()> makeCurrent,
        std::function<void()> forget, QWidget *parent = nullptr);
    ~BridgeSettingsRow() override;

    pellanor::BridgeConnection *bridge() const;

private:
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    std::unique_ptr<pellanor::ConnectionWatcher> m_watcher;
    BridgeGlyph *m_glyph;
    QLabel *m_name;
    QLabel *m_detail;
    QWidget *m_dot;
    ElidedLabel *m_status;
    QLabel *m_counts;
};

// Every paired bridge, one row each, with making current, reconnecting and removing, and adding another.
class BridgesSettingsTab final : public QWidget
{
    Q_OBJECT

public:
    // `openMain` brings the main window forward, where the pairing sheet shows.
    BridgesSettingsTab(AppModel &model, std::function<void()> openMain, QWidget *parent = nullptr);

    // The removal question for that bridge; its one action forgets it.
    void askToForget(const std::string &bridgeID);
    QMessageBox *pendingQuestion() const;
    // The rows shown, in the model's order.
    const std::vector<BridgeSettingsRow *> &rows() const { return m_rowWidgets; }
    // "No bridges paired yet." while the list is empty.
    QLabel *emptyText() const { return m_emptyText; }

private:
    void rebuild();

    AppModel &m_model;
    std::function<void()> m_openMain;
    QVBoxLayout *m_rows;
    QPointer<QMessageBox> m_question;
    std::vector<BridgeSettingsRow *> m_rowWidgets;
    QLabel *m_emptyText = nullptr;
};

}
