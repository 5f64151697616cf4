#pragma once

#include <chrono>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "shell/AppSection.h"

class QStackedLayout;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class AppModel;
struct AppContext;
class BusyIndicator;

// The section's symbol and title, with a spinner that shows only when the placeholder stays on screen.
class SectionPlaceholder final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds spinnerDelay { 150 };

    SectionPlaceholder(AppSection section, AppContext &context, QWidget *parent = nullptr);
    bool showsSpinner() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    AppSection m_section;
    BusyIndicator *m_spinner;
};

// The screen of a section that no feature registered: its symbol and its title.
class UnbuiltSection final : public QWidget
{
    Q_OBJECT

public:
    explicit UnbuiltSection(AppSection section, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    AppSection m_section;
};

// The screen of one section: the factory the context holds for it, else the plain placeholder naming it.
QWidget *makeSectionDestination(AppSection section, AppContext &context, pellanor::BridgeConnection &bridge);

// A section shown first as its placeholder; its screen is built 24 ms later and laid out and faded in at the turn
// after, so switching sections never waits for a screen to be built, nor the window for both steps at once.
class DeferredSection final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds mountDelay { 24 };

    DeferredSection(
        AppSection section, AppContext &context, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    AppSection section() const { return m_section; }
    // Built and shown, which is a turn after it was built.
    bool isMounted() const { return m_shown; }
    QWidget *screen() const { return m_screen; }
    // On its way out: its screen is never built.
    void retire() { m_retired = true; }

private:
    void mount();
    void reveal();

    AppSection m_section;
    AppContext &m_context;
    QPointer<pellanor::BridgeConnection> m_bridge;
    QStackedLayout *m_stack;
    SectionPlaceholder *m_placeholder;
    QWidget *m_screen = nullptr;
    bool m_shown = false;
    bool m_retired = false;
};

// The detail column's content for one bridge: the syncing view until the bridge's first full sync, then the
// selected section.
class SectionHost final : public QWidget
{
    Q_OBJECT

public:
    SectionHost(AppContext &context, pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);

    // The view shown now: a BridgeSyncingView or a DeferredSection.
    QWidget *content() const { return m_content; }

private:
    void refresh();

    AppContext &m_context;
    QPointer<pellanor::BridgeConnection> m_bridge;
    QStackedLayout *m_stack;
    QWidget *m_content = nullptr;
};

}
