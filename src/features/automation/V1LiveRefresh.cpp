/*
 * Keeps the rules and sensors of a bridge current, and builds the tool row with its reload button.
 * Bridge events pass from takeEvents() through isTrigger() to schedule(), which lets a burst
 * settle before one re-read of the store. Nothing is scheduled until start() has supplied both the
 * subscription and the store. Separately, v1InitialLoad() refreshes a store only when its last
 * refresh is missing or too old, and AutoReloadButton follows the store's loading state.
 */
#include "features/automation/V1LiveRefresh.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr std::array<std::string_view, 6> triggerTypes { "button", "relative_rotary", "motion", "light_level",
    "temperature", "contact" };

}

// One matching item is enough for the whole event. Items whose "type" is absent or not a string
// are skipped, and the match is exact and case-sensitive.
bool V1LiveRefresh::isTrigger(const pellanor::HueEvent &event)
{
    for (const pellanor::JSONValue &item : event.data) {
        const pellanor::JSONValue *type = item.find("type");
        const std::string *text = type ? type->asString() : nullptr;
        if (text && std::ranges::find(triggerTypes, std::string_view(*text)) != triggerTypes.end()) {
            return true;
        }
    }
    return false;
}

V1LiveRefresh::V1LiveRefresh(pellanor::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

V1LiveRefresh::~V1LiveRefresh() = default;

void V1LiveRefresh::start(pellanor::BridgeConnection &bridge, pellanor::V1Datastore &store)
{
    m_events = bridge.events();
    m_store = &store;
    connect(m_events.get(), &pellanor::EventSubscription::eventsAvailable, this, &V1LiveRefresh::takeEvents);
}

// Ends the intake of events only: a re-read already scheduled still runs, because the generation
// is left alone.
void V1LiveRefresh::stop()
{
    m_events.reset();
}

void V1LiveRefresh::takeEvents()
{
    if (!m_events) {
        return;
    }
    bool matched = false;
    // The whole batch is taken at once and leads to at most one schedule() call, however many
    // events match.
    for (const pellanor::SharedEvent &event : m_events->takeAvailable()) {
        matched = matched || isTrigger(*event);
    }
    if (matched) {
        schedule();
    }
}

// Each call makes the pending callbacks stale, so the re-read comes one delay after the last
// trigger. With triggers at 0 and at half a delay, the first callback finds generation 1 against 2
// and returns; the second re-reads at one and a half delays.
void V1LiveRefresh::schedule()
{
    const std::uint64_t generation = ++m_generation;
    m_scheduled = true;
    // The store of the bridge the events came from, even when the screen has moved to another bridge since.
    m_clock.callAt(m_clock.now() + delay, this, [this, generation, store = m_store] {
        if (generation != m_generation) {
            return;
        }
        m_scheduled = false;
        if (store) {
            emit reReadStarted();
            store->refreshRulesAndSensors();
        }
    });
}

// An age exactly at the limit still counts as fresh, and so does a last refresh later than now,
// since msecsTo() is then negative.
bool v1NeedsLoad(const std::optional<QDateTime> &lastRefresh, const QDateTime &now)
{
    if (!lastRefresh) {
        return true;
    }
    return lastRefresh->msecsTo(now) > std::chrono::milliseconds(v1FreshnessLimit).count();
}

// Returns whether a refresh was requested, not whether it has finished.
bool v1InitialLoad(pellanor::V1Datastore &store, const QDateTime &now)
{
    if (!v1NeedsLoad(store.lastRefresh(), now)) {
        return false;
    }
    store.refresh();
    return true;
}

AutoReloadButton::AutoReloadButton(pellanor::V1Datastore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_button(new QToolButton(this))
    , m_spinner(new BusyIndicator(12, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_spinner);
    layout->addWidget(m_button);
    m_button->setText(u"Reload"_s);
    m_button->setIcon(symbolIcon(u"arrow.clockwise"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    setToolTip(u"Reload from the bridge"_s);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_store && !m_store->isLoading()) {
            m_store->refresh();
        }
    });
    connect(&store, &pellanor::V1Datastore::isLoadingChanged, this, &AutoReloadButton::update);
    // Sets the first state by hand, as the store may already be loading and would then send no
    // change for it.
    update();
}

void AutoReloadButton::update()
{
    const bool loading = m_store && m_store->isLoading();
    // Must come before the button is hidden, because Qt moves focus away from a widget that
    // disappears.
    if (loading && m_button->hasFocus()) {
        setFocus(Qt::OtherFocusReason); // held here while the spinner shows, not passed on to the next control
    }
    m_button->setVisible(!loading);
    m_button->setEnabled(!loading);
    m_spinner->setVisible(loading);
    // Focus goes back only if it is still held here, so a user who moved on meanwhile is not
    // pulled back. The button has to be visible and enabled by now to take it.
    if (!loading && hasFocus()) {
        m_button->setFocus(Qt::OtherFocusReason);
    }
}

// The caller connects the returned search field and add button; the reload button works by itself.
// Both belong to the bar, which the caller must own if parent is null.
AutoToolRow makeAutoToolRow(const AutoToolRowTexts &texts, pellanor::V1Datastore &store, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto *title = new QLabel(texts.title, bar);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    auto *search = new QLineEdit(bar);
    search->setObjectName(QStringLiteral("searchField"));
    search->setProperty("searchField", true);
    search->setPlaceholderText(texts.searchPlaceholder);
    search->setClearButtonEnabled(true);
    search->setAccessibleName(search->placeholderText()); // no label beside it: its prompt names it
    search->setFixedWidth(220);
    row->addWidget(search);
    row->addWidget(new AutoReloadButton(store, bar));
    auto *add = new QToolButton(bar);
    add->setObjectName(texts.addName);
    add->setText(texts.addText);
    add->setIcon(symbolIcon(u"plus"));
    add->setToolTip(texts.addToolTip);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    row->addWidget(add);
    return { bar, search, add };
}

}
