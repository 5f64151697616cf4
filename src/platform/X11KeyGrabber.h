#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace vantrelisk
{

// Keys that work while any program is in front, grabbed on the X11 root window over a connection of our own, so
// presses arrive whatever Qt's platform plugin is. Each combination is grabbed with and without Caps Lock and
// Num Lock, and grabbed again when the keyboard mapping changes; one whose new keys another client holds stays
// wanted, is reported as refused, and is tried again at the next change. Main thread only.
class X11KeyGrabber final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11KeyGrabber)

public:
    // X modifier masks.
    static constexpr std::uint16_t shiftMask = 1;
    static constexpr std::uint16_t controlMask = 4;
    static constexpr std::uint16_t altMask = 8; // Mod1
    static constexpr std::uint16_t superMask = 64; // Mod4

    // None without an X server (no DISPLAY, or a Wayland session without XWayland).
    static std::unique_ptr<X11KeyGrabber> open(const QString &display = {});
    ~X11KeyGrabber() override;

    // False when the keysym has no key, another client holds any of the grabs, or another id of this grabber holds
    // the same keys with the same modifiers (nothing stays grabbed then).
    bool grab(std::uint32_t id, std::uint32_t keysym, std::uint16_t modifiers);
    void ungrab(std::uint32_t id);

signals:
    void pressed(std::uint32_t id);
    // After a change of the keyboard mapping, when the set changed: every grabbed id whose keys could not be
    // grabbed again (empty once all are held again).
    void refused(const std::set<std::uint32_t> &ids);

private:
    struct Grab
    {
        std::uint32_t keysym = 0;
        std::uint16_t modifiers = 0;
        std::vector<std::uint8_t> keycodes;
        bool held = true;
    };

    X11KeyGrabber(void *connection, std::uint32_t root);
    std::vector<std::uint8_t> keycodes(std::uint32_t keysym) const;
    bool heldByAnother(std::uint32_t id, const std::vector<std::uint8_t> &codes, std::uint16_t modifiers) const;
    bool grabKeys(const std::vector<std::uint8_t> &codes, std::uint16_t modifiers);
    void ungrabKeys(const std::vector<std::uint8_t> &codes, std::uint16_t modifiers);
    void readLockMasks();
    void readEvents();
    void mappingChanged(void *event);

    void *m_connection; // xcb_connection_t
    void *m_symbols = nullptr; // xcb_key_symbols_t
    std::uint32_t m_root;
    std::uint16_t m_numLockMask = 16; // Mod2, until the modifier mapping says otherwise
    std::map<std::uint32_t, Grab> m_grabs;
    std::set<std::uint32_t> m_refused;
    QSocketNotifier *m_notifier = nullptr;
};

}
