/*
 * Shows a searchable list of motion sensors and a fixed daylight entry next to a detail area, and
 * keeps both in step with the bridge. Changes in the connection or the classic snapshot go through
 * remake(), which reads the sensors again, filters them by the search text and then redraws rows
 * and detail. A search or a selection does without the reading, and a clock tick touches just the
 * rows and the sensor page. Rows and detail both ask effectiveSelection(), so they agree on the
 * entry even when nothing has been chosen yet. Showing the view starts the loading and live
 * refresh of the classic rules, and hiding it stops the refresh.
 */
#include "features/automation/motion/MotionView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutoListPane.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/motion/DaylightPage.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/automation/V1LiveRefresh.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shared/ElidedLabel.h"
#include "shared/EmptyState.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace pellanor;

namespace vantrelisk
{

namespace
{

// The values are positions in m_detail. The constructor inserts the pages in this order, so a new
// page needs its constant and its insertWidget call at the same place.
enum DetailPage
{
    sensorIndex,
    daylightIndex,
    removedIndex
};

// A list row's content as wide as the pane allows.
class WideRow final : public QWidget
{
public:
    // The preferred 420 lies above the 380 that the split allows the list at most, so the pane and
    // not the text decides where a line is cut.
    QSize sizeHint() const override { return { 420, QWidget::sizeHint().height() }; }
    // 120 is below the list's smallest width of 250, so a long text cannot force the pane wider.
    QSize minimumSizeHint() const override { return { 120, QWidget::minimumSizeHint().height() }; }
};

// One line, cut with an ellipsis when the list is narrow.
ElidedLabel *oneLine(TextStyle style, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(parent);
    label->setFont(textFont(style, weight));
    return label;
}

}

// The prefix keeps device ids apart from the daylight key: a sensor with id "abc" gives
// "sensor:abc". fromKey() has to undo exactly this form.
QString MotionSelection::key() const
{
    return sensor ? u"sensor:"_s + toQString(*sensor) : u"daylight"_s;
}

MotionSelection MotionSelection::fromKey(const QString &key)
{
    if (key.startsWith(u"sensor:")) {
        // 7 is the length of "sensor:", so "sensor:abc" gives back "abc". A key without the prefix
        // ends up as daylight.
        return of(toStdString(key.mid(7)));
    }
    return daylight();
}

QString motionSensorCountText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? u" sensor"_s : u" sensors"_s);
}

// Keeps the order of the input, which matters because the first shown sensor becomes the default
// selection.
std::vector<MotionSensorInfo> shownMotionSensors(const std::vector<MotionSensorInfo> &all, const QString &search)
{
    if (search.isEmpty()) {
        return all;
    }
    std::vector<MotionSensorInfo> shown;
    for (const MotionSensorInfo &info : all) {
        const bool byName = toQString(info.device.name()).contains(search, Qt::CaseInsensitive);
        // A sensor without a room can be found by its name only; testing the room first also
        // guards the access to its name.
        const bool byRoom = info.room && toQString(info.room->name()).contains(search, Qt::CaseInsensitive);
        if (byName || byRoom) {
            shown.push_back(info);
        }
    }
    return shown;
}

MotionSelection effectiveMotionSelection(
    const std::optional<MotionSelection> &chosen, const std::vector<MotionSensorInfo> &shown)
{
    // A chosen entry is returned without looking for it in the shown sensors. It therefore stays
    // selected while a search hides its row, and refreshDetail() can tell when its sensor has gone
    // from the bridge.
    if (chosen) {
        return *chosen;
    }
    return shown.empty() ? MotionSelection::daylight() : MotionSelection::of(shown.front().id());
}

// Only the fixed looks are set here. Whatever depends on the sensor, including the colour of the
// status line, is left to show().
MotionSensorRow::MotionSensorRow(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_symbol = new SymbolView(u"figure.walk.motion"_s, QSize(28, 20), Theme::secondaryLabel, this);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_name = oneLine(TextStyle::body, this, QFont::Medium);
    m_status = oneLine(TextStyle::caption, this);
    m_status->setObjectName(u"motionRowStatus"_s);
    m_summary = oneLine(TextStyle::caption, this);
    m_summary->setObjectName(u"motionRowSummary"_s);
    setTextRole(m_summary, Theme::tertiaryLabel);
    column->addWidget(m_name);
    column->addWidget(m_status);
    column->addWidget(m_summary);
    row->addLayout(column, 1);
    row->addSpacing(4);
    m_battery = new AutoBatteryBadge(this);
    row->addWidget(m_battery, 0, Qt::AlignVCenter);
}

// Sets each part for both the motion and the resting state, so calling it again after motion has
// ended takes the orange and the pulsing away.
void MotionSensorRow::show(const AutomationContext &ctx, const MotionSensorInfo &info, const QDateTime &now)
{
    const bool motion = info.motion.isMotion();
    m_symbol->setRole(motion ? Theme::orange : Theme::secondaryLabel);
    m_symbol->setPulsing(motion);
    m_name->setText(toQString(info.device.name()));
    QStringList status;
    if (info.room) {
        status << toQString(info.room->name());
    }
    if (const auto text = MotionSensorPage::statusText(ctx, info, now)) {
        status << *text;
    }
    // Room and state are joined by a dot only when both exist. With one of them it stands alone,
    // and with neither the line is hidden so the column closes up.
    m_status->setText(status.join(u" \u00B7 "_s));
    m_status->setVisible(!status.isEmpty());
    setTextRole(m_status, motion ? Theme::orange : Theme::secondaryLabel);
    m_summary->setText(MotionSensorPage::whatItDoesShort(ctx, info));
    // Null when the sensor has no power resource or the resource carries no state; the badge then
    // gets no level and no battery state. The pointer looks into info and is good for this call
    // only.
    const auto *power = info.power && info.power->powerState ? &*info.power->powerState : nullptr;
    // The member is declared as a plain QWidget, but the constructor puts nothing other than an
    // AutoBatteryBadge there, which makes the cast valid.
    static_cast<AutoBatteryBadge *>(m_battery)
        ->setBattery(power ? power->batteryLevel : std::nullopt,
            power && power->batteryState ? std::optional(toQString(*power->batteryState)) : std::nullopt);
}

QString MotionSensorRow::statusLine() const
{
    // isVisibleTo() asks whether the label itself was hidden, so the answer is right even while
    // the row or its window is not on screen.
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

QString MotionSensorRow::summaryLine() const
{
    return m_summary->text();
}

QSize MotionSensorRow::sizeHint() const
{
    return { 420, QWidget::sizeHint().height() };
}

QSize MotionSensorRow::minimumSizeHint() const
{
    return { 120, QWidget::minimumSizeHint().height() };
}

bool MotionSensorRow::isPulsing() const
{
    return m_symbol->isPulsing();
}

// The order of the steps matters: the tool row makes m_search and makeList() makes m_list, and the
// closing remake() uses both as well as the detail pages. The store belongs to the model's stores
// and is only referred to here.
MotionView::MotionView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(context.model.v1Stores().store(context.connection.id()))
    , m_liveRefresh(new V1LiveRefresh(context.clock, this))
    , m_watcher(new ConnectionWatcher(context.connection,
          { ResourceType::device, ResourceType::motion, ResourceType::lightLevel, ResourceType::temperature,
              ResourceType::devicePower, ResourceType::room, ResourceType::zone },
          ConnectionWatcher::Aspect::lastFullSync, this))
{
    setObjectName(u"motionView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeToolRow());
    auto *divider = separatorLine(Qt::Horizontal, this);
    outer->addWidget(divider);
    // The sensors' set-ups and other applications' rules are read from the classic rules.
    outer->addWidget(new AutoLoadFailure(m_store, v1AutomationLists,
        u"The bridge's rules couldn't be read, so rules that use these sensors may be missing here."_s, this));

    m_detail = new QStackedWidget;
    m_detail->setMinimumWidth(500);
    // An empty widget holds the sensor position until refreshDetail() puts a real page there.
    // Without it the daylight and removed pages would not sit at their constants.
    m_detail->insertWidget(sensorIndex, new QWidget);
    m_daylightPage = new DaylightPage(context.settings, context.registry, ctx());
    m_detail->insertWidget(daylightIndex, m_daylightPage);
    m_removed = new EmptyState(u"Sensor removed"_s, u"figure.walk.motion"_s, QString(), EmptyState::Style::placeholder);
    m_detail->insertWidget(removedIndex, m_removed);

    auto *split = new MasterDetailSplit(context.model.splitSettings(), u"motion"_s, makeList(), m_detail,
        MasterDetailBounds { .minWidth = 250, .idealWidth = 280, .maxWidth = 380, .minDetailWidth = 360 });
    outer->addWidget(split, 1);

    connect(m_watcher, &ConnectionWatcher::changed, this, &MotionView::remake);
    connect(&m_store, &V1Datastore::snapshotChanged, this, &MotionView::remake);
    // Until the rules are read the rows and pages say so, and how the reading goes.
    for (const auto signal :
        { &V1Datastore::lastRefreshChanged, &V1Datastore::readStateChanged, &V1Datastore::isLoadingChanged }) {
        // These signals also fire when the text about unread rules stays the same, so the text is
        // compared first and the full remake runs only on a difference. Once the state is known
        // the value is empty.
        connect(&m_store, signal, this, [this] {
            const std::optional<QString> unknown
                = v1StateUnknown(m_store, v1AutomationLists) ? std::optional(v1UnknownText(m_store, v1AutomationLists)) : std::nullopt;
            if (unknown != m_unknown) {
                m_unknown = unknown;
                remake();
            }
        });
    }
    // Set before any signal arrives, so the first one is compared with the present state and not
    // with an empty value.
    m_unknown = v1StateUnknown(m_store, v1AutomationLists) ? std::optional(v1UnknownText(m_store, v1AutomationLists)) : std::nullopt;
    tickWithClock(m_context.clock, this, [this] { followClock(); });
    remake();
}

MotionView::~MotionView() = default;

// The id index is made anew on each call. refreshRows() therefore takes one context for all its
// rows instead of asking again per row.
AutomationContext MotionView::ctx() const
{
    return { &m_context.connection, &m_store, makeV1IDIndex(m_context.connection) };
}

// Passing time changes only texts and states that depend on the moment, so the sensors are not
// read again. m_sensorPage is null until a sensor has first been opened, and it is kept up to date
// even while the daylight page covers it.
void MotionView::followClock()
{
    refreshRows();
    if (m_sensorPage) {
        m_sensorPage->setNow(now());
    }
}

QDateTime MotionView::now() const
{
    // The stores' clock is used throughout, so the rows, the sensor page and the initial load work
    // with the same time.
    return m_context.model.v1Stores().now();
}

QWidget *MotionView::makeToolRow()
{
    const AutoToolRow tools = makeAutoToolRow({ .title = u"Motion & Sunset"_s,
                                                  .searchPlaceholder = u"Name or room"_s,
                                                  .addName = u"addSensors"_s,
                                                  .addText = u"Add Sensors"_s,
                                                  .addToolTip = u"Search for new sensors"_s },
        m_store, this);
    m_search = tools.search;
    // The detail is refreshed too, because without a chosen entry the first match becomes the
    // selection. The handler needs m_list and m_detail, which are made later in the constructor,
    // so the field must not be changed in code before then.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_shown = shownMotionSensors(m_all, m_search->text());
        refreshRows();
        refreshDetail();
    });
    connect(tools.add, &QToolButton::clicked, this, [this] { addSensors(); });
    return tools.bar;
}

// The label's parent comes from m_list, so the list pane has to exist before this is called.
QLabel *MotionView::makeHeader(const QString &title)
{
    auto *header = new QLabel(title.toUpper(), m_list->rowsHolder());
    header->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    setTextRole(header, Theme::secondaryLabel);
    header->setContentsMargins(10, 10, 10, 4);
    return header;
}

QWidget *MotionView::makeList()
{
    m_list = new AutoListPane({ .list = u"motionList"_s, .row = u"motionRow"_s, .add = u"Add Sensors"_s },
        [this] { addSensors(); }, [this](const QString &key) { select(MotionSelection::fromKey(key)); },
        [this](const QString &key) -> QWidget * { return this->row(MotionSelection::fromKey(key)); });
    QWidget *holder = m_list->rowsHolder();
    QVBoxLayout *rows = m_list->rowsLayout();
    // The fixed items start as header 0, empty text 1, daylight header 2 and daylight row 3.
    // refreshRows() places the sensor rows from position 1, between the first header and the rest.
    int position = 0;
    rows->insertWidget(position++, makeHeader(u"Motion Sensors"_s));
    m_noSensors = new QLabel(u"No motion sensors on this bridge."_s, holder);
    m_noSensors->setFont(textFont(TextStyle::callout));
    m_noSensors->setWordWrap(true);
    setTextRole(m_noSensors, Theme::secondaryLabel);
    m_noSensors->setContentsMargins(10, 0, 10, 6);
    rows->insertWidget(position++, m_noSensors);
    rows->insertWidget(position++, makeHeader(u"Daylight"_s));

    auto *daylight = new WideRow;
    auto *row = new QHBoxLayout(daylight);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolView(u"sun.horizon"_s, QSize(28, 20), Theme::orange, daylight), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    ElidedLabel *title = oneLine(TextStyle::body, daylight, QFont::Medium);
    title->setText(u"Sunrise & Sunset"_s);
    texts->addWidget(title);
    m_daylightSummary = oneLine(TextStyle::caption, daylight);
    m_daylightSummary->setObjectName(u"daylightSummary"_s);
    setTextRole(m_daylightSummary, Theme::secondaryLabel);
    texts->addWidget(m_daylightSummary);
    row->addLayout(texts, 1);
    // This row is not among those placeRows() handles, so refreshRows() sets its text and its
    // selected state separately.
    m_daylightRow = new AutoSelectableRow(daylight, [this] { select(MotionSelection::daylight()); }, holder);
    m_daylightRow->setObjectName(u"daylightRow"_s);
    rows->insertWidget(position++, m_daylightRow);
    return m_list;
}

void MotionView::addSensors()
{
    startAddingDevices(m_context.model);
}

ListFooter *MotionView::footer() const
{
    return m_list->footer();
}

void MotionView::select(const MotionSelection &selection)
{
    // Nothing sets this back to empty, so after the first choice the default of the first shown
    // sensor no longer applies.
    m_selection = selection;
    refreshRows();
    refreshDetail();
}

AutoSelectableRow *MotionView::row(const MotionSelection &selection) const
{
    return selection.sensor ? m_list->row(*selection.sensor) : m_daylightRow;
}

// m_all has to be read before it is filtered, and m_shown has to be ready before either refresh,
// as both take the default selection from it.
void MotionView::remake()
{
    m_all = MotionSensorInfo::all(m_context.connection);
    m_shown = shownMotionSensors(m_all, m_search->text());
    refreshRows();
    refreshDetail();
}

void MotionView::refreshRows()
{
    const AutomationContext context = ctx();
    const MotionSelection selected = effectiveSelection();
    const QDateTime moment = now();
    // After the list's header.
    m_list->placeRows(
        m_shown, 1,
        [this](const MotionSensorInfo &info) {
            // The id is copied for the click handler, since the info belongs to a list that the
            // next remake or search replaces.
            const std::string id = info.id();
            return AutoListPane::NewRow { new MotionSensorRow, [this, id] { select(MotionSelection::of(id)); } };
        },
        [&](QWidget &content, const MotionSensorInfo &info) {
            // The function above makes only MotionSensorRow contents, so the cast holds.
            static_cast<MotionSensorRow &>(content).show(context, info, moment);
        },
        selected.sensor);
    // The keys follow the order on screen, with daylight at the end: sensors a and b give
    // "sensor:a", "sensor:b", "daylight".
    QStringList keys;
    for (const MotionSensorInfo &info : m_shown) {
        keys << MotionSelection::of(info.id()).key();
    }
    keys << MotionSelection::daylight().key();
    // Tests all sensors and not the shown ones, so a search without a match does not claim that
    // the bridge has none. The count passed on below is likewise independent of the search.
    m_noSensors->setVisible(m_all.empty());
    m_daylightSummary->setText(DaylightPage::summary(context));
    m_daylightRow->setSelected(!selected.sensor);
    m_list->setNavigation(keys, selected.key(), motionSensorCountText(m_all.size()));
}

void MotionView::refreshDetail()
{
    const MotionSelection selected = effectiveSelection();
    const AutomationContext context = ctx();
    if (!selected.sensor) {
        m_daylightPage->refresh(context);
        m_detail->setCurrentIndex(daylightIndex);
        return;
    }
    // Searches m_all, so the page of a sensor stays open while the search text hides its row.
    const auto info = std::find_if(
        m_all.begin(), m_all.end(), [&](const MotionSensorInfo &each) { return each.id() == *selected.sensor; });
    if (info == m_all.end()) {
        // The old sensor page stays in the stack behind this one. If the same sensor comes back,
        // it is refreshed and shown again.
        m_detail->setCurrentIndex(removedIndex);
        return;
    }
    // The same sensor keeps its page, so a new snapshot does not throw away what is being edited
    // there.
    if (m_sensorPage && m_sensorPage->info().id() == info->id()) {
        m_sensorPage->refresh(context, *info, now());
    } else {
        // Another sensor gets a page of its own, with nothing being edited.
        QWidget *old = m_detail->widget(sensorIndex);
        // Inserting at 0 moves the old page to 1, daylight to 2 and removed to 3; taking the old
        // one out brings those two back to their constants. removeWidget() does not delete, hence
        // the deleteLater(), which also lets a handler still running in the old page finish.
        m_sensorPage = new MotionSensorPage(m_context.model, context, *info, now());
        m_detail->insertWidget(sensorIndex, m_sensorPage);
        m_detail->removeWidget(old);
        old->deleteLater();
    }
    m_detail->setCurrentIndex(sensorIndex);
}

void MotionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They are passed over here and in hideEvent(), so the live refresh runs on through
    // a minimize and is not started twice.
    if (event->spontaneous()) {
        return;
    }
    v1InitialLoad(m_store, now());
    m_liveRefresh->start(m_context.connection, m_store);
}

void MotionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_liveRefresh->stop();
    }
}

}
