#pragma once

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
class TaskbarEntry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskbarEntry)

public:
    // `window` must outlive this.
    explicit TaskbarEntry(QWidget &window, bool listed = true, QObject *parent = nullptr);
    ~TaskbarEntry() override;

    bool isListed() const { return m_listed; }
    void setListed(bool listed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    QWidget &m_window;
    std::unique_ptr<X11TaskbarState> m_x11;
    bool m_listed = true;
    std::optional<bool> m_mapped; // what the shown window was given; none while it is hidden
    bool m_saidUnavailable = false;
};

}
