#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

class QWidget;

namespace vantrelisk
{

class X11TaskbarState;

// Keeps the main window in the desktop's taskbar or out of it, as the activation policy says. The state is written
// into the window before each time it is mapped (a window manager drops it when the window is hidden), and asked of
// the window manager while it is shown. Only X11 can be told: elsewhere nothing changes and the log says so once.
// The window leaves the taskbar only while a tray icon actually shows, so the user always has a way back to it.
class TaskbarEntry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskbarEntry)

public:
    // `window` must outlive this.
    explicit TaskbarEntry(QWidget &window, bool listed = true, QObject *parent = nullptr);
    ~TaskbarEntry() override;

    // What the policy asks for; the window stays listed all the same while no tray icon shows.
    bool isListed() const { return m_listed; }
    void setListed(bool listed);
    // Asked at each change and each show: no desktop tells when a tray comes or goes.
    void setTrayIconShown(std::function<bool()> shown) { m_trayIconShown = std::move(shown); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QWidget &m_window;
    std::unique_ptr<X11TaskbarState> m_x11;
    bool m_listed = true;
    std::function<bool()> m_trayIconShown; // none: the policy alone decides
    std::optional<bool> m_mapped; // what the shown window was given; none while it is hidden
    bool m_saidUnavailable = false;
};

}
