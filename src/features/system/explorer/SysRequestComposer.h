#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "features/system/SysAPIResponse.h"
#include "pellanor/core/Setting.h"
#include "shell/SysRequestDraft.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class SysExplorerStore;
class SystemNavigator;

namespace settings
{
// The request being edited, in the explorer file's request form with the key masked.
inline const pellanor::Setting<QString> explorerDraft { QStringLiteral("sys.explorer.draft"), QString() };
}

// The state of the API explorer's request composer: the draft (kept in the settings at every change), the last
// answer or failure, and the send pipeline. A send outlives the composer: it records its history entry in the
// store, and touches the composer only while it exists. Main thread only.
class SysRequestComposer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysRequestComposer)

public:
    static inline const QString eventStreamRefusal
        = QStringLiteral("The event stream never ends \u2014 use the Event Log to watch it.");
    static inline const QString methodRefusal
        = QStringLiteral("This method isn\u2019t an HTTP method, so the request was not sent.");

    SysRequestComposer(pellanor::BridgeConnection &bridge, SysExplorerStore &store, QSettings &settings,
        SystemNavigator &navigator, QObject *parent = nullptr);

    // Each appearance: a waiting preset wins, else the kept draft, else a new request.
    void appear();

    const SysRequestDraft &draft() const { return m_draft; }
    void setDraft(const SysRequestDraft &draft); // kept in the settings when it differs
    const std::optional<SysAPIResponse> &response() const { return m_response; }
    const std::optional<QString> &sendError() const { return m_sendError; }
    bool isSending() const { return m_sending; }
    pellanor::BridgeConnection &bridge() const;
    SysExplorerStore &store() const { return m_store; }
    std::optional<QString> appKey() const;

    // Why the body cannot be sent, or nothing (GET, DELETE and a blank body are never refused).
    std::optional<QString> bodyError() const;
    // "Copy as curl": absent when the method cannot be sent.
    std::optional<QString> curl(bool includeKey) const;

    // The checks, then either the DELETE confirmation (confirmDeleteRequested) or perform().
    void send();
    void perform();
    void load(const SysRequestDraft &stored);
    void newRequest();

    // The end of a send: the answer or the failure's sentence.
    void finishSend(std::optional<SysAPIResponse> response, std::optional<QString> failure);

    static bool methodHasBody(const QString &method);
    static bool isHTTPToken(const QString &method);

signals:
    void draftChanged();
    void responseChanged(); // response or sendError
    void sendingChanged();
    void confirmDeleteRequested(); // ask, then perform() on "Delete"

private:
    void setSending(bool sending);

    QPointer<pellanor::BridgeConnection> m_bridge;
    SysExplorerStore &m_store;
    QSettings &m_settings;
    SystemNavigator &m_navigator;
    SysRequestDraft m_draft;
    std::optional<SysAPIResponse> m_response;
    std::optional<QString> m_sendError;
    bool m_sending = false;
};

}
