#pragma once

#include <functional>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace vantrelisk::sim
{

struct HttpResponse;

// What the bridge page changes and reads of a bridge: the configuration's name, firmware update and whitelist
// (PUT "/config", DELETE "/config/whitelist/<key>"), other applications' keys, and resource types that the full
// listing leaves out. Times come from the simulator's monotonic clock, read when an answer is made.
class BridgeAdministration final
{
public:
    using Now = std::function<qint64()>; // monotonic milliseconds
    using Revoke = std::function<bool(const QString &key)>; // a paired key; false when there is none

    // How a type left out of the full listing answers its own GET.
    enum class Absent
    {
        none, // an empty list
        missing, // 404, as a bridge without that feature
        failing, // 500
    };

    BridgeAdministration(Now now, Revoke revoke);

    // Eight other applications, two of them the owners of the classic fixture's rules and schedules.
    void addOtherApplications();
    void setOtherApplication(const QString &key, const QJsonObject &entry);

    // The public facts and the full configuration as changed here.
    void decoratePublic(QJsonObject &config) const;
    void decorateFull(QJsonObject &config) const;
    // PUT "/config" and DELETE "/config/whitelist/<key>" with a valid key; nullopt for every other request.
    std::optional<HttpResponse> handle(const QString &method, const QStringList &rest, const QByteArray &body);

    void setApiVersion(const QString &version) { m_apiVersion = version; }
    // A check for updates reads true for `delayMs`, then the states given (the bridge's defaults to the overall).
    void setUpdateCheck(qint64 delayMs, const QString &state, const QString &bridgeState = {});
    void setUpdateState(const QString &state, const QString &bridgeState);
    void setInstallDuration(qint64 ms) { m_installMs = ms; }

    void leaveOutOfListing(const QString &type, Absent how);
    QJsonArray listing(const QJsonArray &all) const;
    // The answer of GET "/clip/v2/resource/<type>" for a left-out type; nullopt for the others.
    std::optional<HttpResponse> typeAnswer(const QString &type) const;

    // Control-port commands "setApiVersion", "setUpdateCheck", "setUpdateState", "leaveOutOfListing",
    // "addOtherApplications"; nullopt for any other command.
    std::optional<QJsonObject> control(const QJsonObject &command);

private:
    void settle() const; // moves a finished check or install on to its outcome
    QString olderNow() const;

    Now m_now;
    Revoke m_revoke;
    std::optional<QString> m_name;
    std::optional<QString> m_apiVersion;
    QJsonObject m_others;
    QMap<QString, Absent> m_leftOut;

    mutable QString m_state = QStringLiteral("noupdates");
    mutable QString m_bridgeState = QStringLiteral("noupdates");
    mutable std::optional<QString> m_lastInstall;
    mutable std::optional<qint64> m_checkEnds;
    mutable std::optional<qint64> m_installEnds;
    qint64 m_checkMs = 8'000;
    QString m_checkState = QStringLiteral("noupdates");
    QString m_checkBridgeState = QStringLiteral("noupdates");
    qint64 m_installMs = 2'000;
};

}
