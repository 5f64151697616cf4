#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "pellanor/network/HueEvent.h"

class QLineEdit;

class QToolButton;

namespace pellanor
{
class BridgeConnection;
class Clock;
class EventSubscription;
class V1Datastore;
}

namespace vantrelisk
{

class BusyIndicator;

// Re-reads a bridge's classic rules and sensors shortly after it reports a press or a sensor change, so runs and
// sensor states show without a reload. A run of such events gives one re-read, `delay` after the last of them,
// on one restartable wake-up of the screen's clock. Main thread.
class V1LiveRefresh final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1LiveRefresh)

public:
    static constexpr std::chrono::milliseconds delay { 900 };

    // An event with an item whose "type" is one of the press and sensor types, compared exactly.
    static bool isTrigger(const pellanor::HueEvent &event);

    explicit V1LiveRefresh(pellanor::Clock &clock, QObject *parent = nullptr);
    ~V1LiveRefresh() override;

    // Listens to the bridge's events from now on; called again with another bridge it listens to that one only.
    void start(pellanor::BridgeConnection &bridge, pellanor::V1Datastore &store);
    // Stops listening; a re-read already scheduled still runs when its time comes.
    void stop();
    bool isListening() const { return m_events != nullptr; }
    bool isScheduled() const { return m_scheduled; }

signals:
    void reReadStarted(); // the rules and sensors are being read again

private:
    void takeEvents();
    void schedule();

    pellanor::Clock &m_clock;
    std::unique_ptr<pellanor::EventSubscription> m_events;
    QPointer<pellanor::V1Datastore> m_store;
    std::uint64_t m_generation = 0; // the newest wake-up; older ones do nothing
    bool m_scheduled = false;
};

// The initial load of an automation screen: the whole classic state, unless every list of it was read within the
// last 20 s (a live re-read reads only some). A store that never loaded loads at every appearance.
inline constexpr std::chrono::seconds v1FreshnessLimit { 20 };
bool v1NeedsLoad(const std::optional<QDateTime> &lastRefresh, const QDateTime &now);
// Starts the load when `v1NeedsLoad` says so; true when it did.
bool v1InitialLoad(pellanor::V1Datastore &store, const QDateTime &now);

// The screen's Reload button: a spinner, and no press, while a whole load runs.
class AutoReloadButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoReloadButton)

public:
    explicit AutoReloadButton(pellanor::V1Datastore &store, QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }
    BusyIndicator *spinner() const { return m_spinner; }

private:
    void update();

    QPointer<pellanor::V1Datastore> m_store;
    QToolButton *m_button;
    BusyIndicator *m_spinner;
};

// The tool row of a list screen over the classic store: its title, a search field, Reload and one add button
// (named `addName`), in that order. The screen connects the field and the button.
struct AutoToolRow
{
    QWidget *bar;
    QLineEdit *search;
    QToolButton *add;
};
struct AutoToolRowTexts
{
    QString title;
    QString searchPlaceholder;
    QString addName;
    QString addText;
    QString addToolTip;
};
AutoToolRow makeAutoToolRow(const AutoToolRowTexts &texts, pellanor::V1Datastore &store, QWidget *parent);

}
