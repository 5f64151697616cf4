#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

class QDBusMessage;

namespace vantrelisk
{

struct PortalAnswer;

// A trigger in the form the desktop portal takes ("CTRL+ALT+l"); empty for a keysym without a name.
QString portalTrigger(std::uint32_t keysym, bool ctrl, bool alt, bool shift, bool logo);

// Global shortcuts through the desktop portal's GlobalShortcuts interface, the only way a program sees keys while
// another has the focus under Wayland. The portal binds a session's shortcuts once, so a changed list is bound
// in a fresh session; the desktop, not the program, has the last word on each shortcut's keys. Main thread only.
class PortalShortcuts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalShortcuts)

public:
    struct Shortcut
    {
        QString id;
        QString description;
        QString preferredTrigger;
        bool operator==(const Shortcut &) const = default;
    };
    enum class State
    {
        idle,
        probing,
        unavailable,
        ready
    };

    explicit PortalShortcuts(QDBusConnection bus, QObject *parent = nullptr);
    ~PortalShortcuts() override; // closes the session

    // Asks whether the portal offers GlobalShortcuts; once.
    void start();
    State state() const { return m_state; }
    QString sessionHandle() const { return m_session; }

    // The shortcuts to have bound from now on; answered by `bound`.
    void bind(std::vector<Shortcut> shortcuts);

signals:
    void availabilityKnown(bool available);
    // For the latest list: the ids the desktop did not bind or left without keys, as the session's own list
    // (ListShortcuts) says after the bind. Sent again when the user changes the shortcuts in the desktop's settings.
    void bound(const std::set<QString> &unavailable);
    void activated(const QString &id);
    void deactivated(const QString &id);

private slots:
    void activatedSignal(const QDBusMessage &message);
    void deactivatedSignal(const QDBusMessage &message);
    void shortcutsChangedSignal(const QDBusMessage &message);

private:
    void probed(bool available, const QString &owner);
    void openSession();
    void sessionCreated(unsigned generation, const PortalAnswer &answer);
    void shortcutsBound(unsigned generation, const QString &session, const PortalAnswer &answer);
    void publishBound(std::set<QString> unavailable);
    // Our ids that an a(sa{sv}) list of the portal leaves out or without keys.
    std::set<QString> unpressable(const QVariant &shortcuts) const;
    void closeSession();
    bool fromOurSession(const QDBusMessage &message) const;
    std::set<QString> allIDs() const;

    QDBusConnection m_bus;
    State m_state = State::idle;
    QString m_owner; // the portal's unique name
    QString m_session;
    unsigned m_generation = 0;
    std::vector<Shortcut> m_wanted;
    bool m_wantedSet = false;
    std::vector<Shortcut> m_bound; // the list m_session was bound with
    std::set<QString> m_unavailable;
};

}
