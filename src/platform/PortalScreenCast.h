#pragma once

#include <cstdint>
#include <optional>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace vantrelisk
{

struct PortalAnswer;

// One monitor granted through the desktop portal's ScreenCast interface: the PipeWire node to read and the
// remote to read it on.
struct PortalCast
{
    QDBusUnixFileDescriptor remote;
    std::uint32_t node = 0;
    int width = 0; // as the portal reports the stream, 0 when it does not
    int height = 0;
};

// Asks the desktop, through its portal, for one monitor without the cursor: the portal shows its own chooser,
// and nothing is captured before the user picks a screen there. One request per object; the session closes with
// the object. Main thread only.
class PortalScreenCast final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalScreenCast)

public:
    enum class Outcome
    {
        granted,
        cancelled,
        unavailable,
        failed
    };
    Q_ENUM(Outcome)

    explicit PortalScreenCast(QDBusConnection bus, QObject *parent = nullptr);
    ~PortalScreenCast() override; // closes the session

    // Starts the request; `finished` answers it once.
    void request();
    bool isPending() const { return m_pending; }
    const std::optional<PortalCast> &cast() const { return m_cast; }
    QString sessionHandle() const { return m_session; }

signals:
    // `error` says what failed, for `failed` (and names the portal for `unavailable`).
    void finished(PortalScreenCast::Outcome outcome, const QString &error);

private:
    void probed(const QDBusMessage &reply);
    void sessionCreated(const PortalAnswer &answer);
    void sourcesSelected(const PortalAnswer &answer);
    void started(const PortalAnswer &answer);
    void finish(Outcome outcome, const QString &error = {});
    void refusedOrFailed(const PortalAnswer &answer, const char *step);

    QDBusConnection m_bus;
    QString m_owner;
    QString m_session;
    std::uint32_t m_cursorModes = 0;
    std::uint32_t m_version = 0;
    bool m_pending = false;
    bool m_requested = false;
    std::optional<PortalCast> m_cast;
    std::uint32_t m_node = 0;
    int m_width = 0;
    int m_height = 0;
};

}
