/*
 * Shows the one resource the browser has selected, or a placeholder when nothing is selected or
 * the selected resource is no longer in the store. refresh() reads the browser's navigation and
 * tab, then either rebuilds the whole content or, when resource and tab are the same, hands over
 * to update(). update() stops early while the store's revision stands, and otherwise uses the
 * queued events to bring the incoming references, the name, the JSON and the outgoing references
 * up to date in place. The widget pointers belong to the current content, so a rebuild clears them
 * before it makes new ones. Navigation clicks go back to the browser as queued calls, so a click
 * handler has ended before its content can be replaced.
 */
#include "features/system/explorer/SysResourceDetail.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysConnectionQueries.h"
#include "features/system/SysJSON.h"
#include "features/system/SysJSONViewer.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueEvent.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ResourceBucket.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/Separator.h"
#include "shared/StandardKeys.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// One line of selectable text, cut in the middle when it does not fit. Copying all of a cut text copies it whole.
class SelectableElidedLabel final : public QLabel
{
public:
    // m_full keeps the whole text for good, while the label's own text may be a cut form of it.
    // The tooltip and the accessible name are set from the whole text once and don't follow the
    // cut.
    explicit SelectableElidedLabel(QString text)
        : m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setToolTip(m_full);
        setAccessibleName(m_full);
        setText(m_full);
    }

    // Measured on the whole text, not on what is shown: a hint taken from the cut text would
    // shrink with it, and the label would not grow back when the pane gets wider.
    QSize sizeHint() const override
    {
        return { fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height() };
    }
    // A width of 0 lets the layout squeeze the label below its text. QLabel's own minimum would
    // hold the pane at least as wide as the text.
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // elidedText returns the text unchanged when it fits, so widening brings back the whole
        // id. The comparison below matters because setText drops the selection and asks for a new
        // layout, which should not happen on a resize that changes nothing.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width());
        if (shown != text()) {
            setText(shown);
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Takes over only when the text is cut and all of it is selected. A partial selection is
        // copied by QLabel as it is seen, with the ellipsis if that is inside. Returning here
        // keeps QLabel from putting the cut text on the clipboard afterwards.
        if (isStandardKey(event, QKeySequence::Copy) && text() != m_full && selectedText() == text()) {
            QApplication::clipboard()->setText(m_full);
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    QString m_full;
};

QString detailTypeName(const ResourceType &type)
{
    return pellanor::toQString(std::string(type.rawValue()));
}

void copyDetailText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// The label has no parent yet; the layout it is added to gives it one.
QLabel *detailCaption(const QString &text, Theme::Role role, bool mono = false)
{
    auto *label = new QLabel(text);
    label->setFont(mono ? monospacedFont(10) : textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

}

// Drops references to the resource itself, compared by rid alone: for id "a", the references a, b,
// c become b, c. The order found in the JSON is kept, and followShown() compares these lists in
// order, so a mere reordering counts as a change.
std::vector<ResourceRef> sysOutgoingRefs(const JSONValue &json, const std::string &id)
{
    std::vector<ResourceRef> refs = SysJSON::refs(json);
    std::erase_if(refs, [&](const ResourceRef &ref) { return ref.rid == id; });
    return refs;
}

// For a light with rid "42" the path is "/resource/light/42". Only the exact method "PUT" gets a
// body, an empty object with a blank line to type in; other methods get none.
SysRequestDraft sysResourceDraft(const ResourceRef &ref, const QString &method)
{
    return SysRequestDraft { .api = SysAPIKind::v2,
        .method = method,
        .path = u"/resource/"_s + detailTypeName(ref.rtype) + u'/' + pellanor::toQString(ref.rid),
        .body = method == u"PUT"_s ? u"{\n  \n}"_s : QString() };
}

// The v1 id already has the form of a path, such as "/lights/3", and is used as it stands.
SysRequestDraft sysV1Draft(const QString &idV1)
{
    return SysRequestDraft { .api = SysAPIKind::v1, .method = u"GET"_s, .path = idV1 };
}

SysResourceDetail::SysResourceDetail(
    SysResourceBrowser &browser, pellanor::BridgeConnection &bridge, AppModel &model, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_bridge(bridge)
    , m_model(model)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"resourceDetail"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Which resources an event touched: only those can have started or stopped referring to the shown one.
    m_events = bridge.events();
    // While a frame is awaited the events stay queued, because the update that comes with it needs
    // them in followIncoming(). Without one they are taken and dropped, so they don't pile up.
    connect(m_events.get(), &pellanor::EventSubscription::eventsAvailable, this, [this] {
        if (!m_browser.awaitsFrame()) {
            (void)m_events->takeAvailable(); // of no concern here: no frame came for it
        }
    });
}

SysResourceDetail::~SysResourceDetail() = default;

// Tells whether anything in the store changed, not what. With two types at revisions 3 and 5 the
// sum is 8; when the second grows to 6 it is 9.
std::int64_t SysResourceDetail::storeRevision() const
{
    std::int64_t sum = 0;
    for (const ResourceType &type : m_bridge.knownTypes()) {
        sum += m_bridge.bucket(type).revision(); // revisions only grow, so the sum moves with any change
    }
    return sum;
}

// Only looks at the event and takes nothing from the subscription. An item matters if it is the
// shown resource, one it refers to, one that referred to it, or one whose data names its id
// anywhere. The incoming list is checked because such a resource may have dropped its reference,
// which its partial data need not show. Items without a string id are ignored.
bool SysResourceDetail::concerns(const pellanor::HueEvent &event) const
{
    if (m_state != State::resource || !m_shown) {
        return false; // what can bring a resource back is an add, which the list follows
    }
    const auto among = [](const std::vector<ResourceRef> &refs, const std::string &id) {
        return std::ranges::any_of(refs, [&](const ResourceRef &ref) { return ref.rid == id; });
    };
    return std::ranges::any_of(event.data, [&](const JSONValue &item) {
        const JSONValue *idValue = item.find("id");
        const std::string *id = idValue ? idValue->asString() : nullptr;
        return id
            && (*id == m_shown->rid || among(m_outgoing, *id) || among(m_incoming, *id)
                || SysJSON::contains(item, m_shown->rid));
    });
}

// Two incoming and three outgoing references give "References (2 in · 3 out)". Both lists must be
// filled before this is called.
QString SysResourceDetail::referencesTabText() const
{
    return u"References ("_s + QString::number(m_incoming.size()) + u" in \u00B7 "_s + QString::number(m_outgoing.size())
        + u" out)"_s;
}

// Brings m_incoming up to date from the queued events instead of searching the whole store. False
// means there were no events, so the caller has to read everything again; true means they were
// handled, even if nothing moved. The two flags are only ever raised here, so the caller starts
// them at false. m_outgoing is still the list from before the change, since followShown() runs
// later.
bool SysResourceDetail::followIncoming(const ResourceRef &ref, bool &touchesShown, bool &changed)
{
    const std::vector<pellanor::SharedEvent> events = m_events->takeAvailable();
    if (events.empty()) {
        return false;
    }
    bool moved = false;
    for (const pellanor::SharedEvent &event : events) {
        for (const JSONValue &item : event->data) {
            const JSONValue *idValue = item.find("id");
            const JSONValue *typeValue = item.find("type");
            const std::string *id = idValue ? idValue->asString() : nullptr;
            const std::string *type = typeValue ? typeValue->asString() : nullptr;
            if (!id || !type) {
                continue;
            }
            // The shown resource itself, or one it refers to (its name may come from its owner).
            touchesShown = touchesShown || *id == ref.rid
                || std::ranges::any_of(m_outgoing, [&](const ResourceRef &out) { return out.rid == *id; });
            // A resource that names its own id is not its own referrer.
            if (*id == ref.rid) {
                continue;
            }
            const ResourceRef other { .rid = *id, .rtype = ResourceType::fromRawValue(*type) };
            const auto known = std::ranges::find(m_incoming, other);
            // A change can add a reference only by naming the id: the partial data is enough to tell, and the
            // stored object is read only for a resource that referred to the shown one before.
            bool refers = false;
            if (known != m_incoming.end() || SysJSON::contains(item, ref.rid)) {
                // The store, not the event, decides. A resource that has been removed gives null
                // here, so refers stays false and an entry known from before is erased below.
                const JSONValue *stored = m_bridge.bucket(other.rtype).find(other.rid);
                refers = stored && SysJSON::contains(*stored, ref.rid);
            }
            // Nothing to do when the list already agrees: a known referrer that still refers, or
            // an unknown one that doesn't.
            if (refers == (known != m_incoming.end())) {
                continue;
            }
            moved = true;
            // The list is corrected at once so that later items of the same batch see it. If one
            // batch names a new referrer twice, the first pushes it and the second finds it known
            // and changes nothing.
            if (refers) {
                m_incoming.push_back(other);
            } else {
                m_incoming.erase(known);
            }
        }
    }
    if (moved) {
        m_incoming = sysReferences(m_bridge, ref.rid); // in the shown order; rare
        changed = true;
    }
    return true;
}

// Runs only when the content was built for this same resource, so the header's widgets exist. The
// history buttons are set before the revision check because the history can change while the store
// doesn't.
void SysResourceDetail::update(const ResourceRef &ref, const JSONValue &json)
{
    const SysBrowserNavigation &nav = m_browser.navigation();
    m_back->setEnabled(!nav.back.empty());
    m_forward->setEnabled(!nav.forward.empty());
    const std::int64_t revision = storeRevision();
    if (revision == m_revision) {
        return;
    }
    m_revision = revision;
    bool touchesShown = false;
    bool refsChanged = false;
    // The revision moved but no event tells why, so the referrers are searched for anew and
    // compared with the old list.
    if (!followIncoming(ref, touchesShown, refsChanged)) {
        std::vector<ResourceRef> incoming = sysReferences(m_bridge, ref.rid);
        refsChanged = incoming != m_incoming;
        m_incoming = std::move(incoming);
        touchesShown = true; // nothing known of what changed
    }
    if (touchesShown) { // else other resources' states: nothing shown here reads them
        // followShown() has to stand on the left: with refsChanged first, a changed incoming list
        // would short-circuit the call and leave the name and JSON stale.
        refsChanged = followShown(ref, json) || refsChanged;
    }
    if (refsChanged) {
        m_refsTab->setText(referencesTabText());
        if (m_references) {
            fillReferences();
        }
    }
}

// Returns whether the outgoing references changed, not whether the JSON did. A brightness going
// from 40 to 60 updates the viewer and still returns false. The name is compared before the JSON
// because it can change while the resource's own JSON stays equal.
bool SysResourceDetail::followShown(const ResourceRef &ref, const JSONValue &json)
{
    const QString name = pellanor::toQString(pellanor::resourceName(m_bridge, ref));
    if (m_name->text() != name) {
        m_name->setText(name);
    }
    if (json == m_json) {
        return false;
    }
    // Kept current on either tab, since "Copy JSON" reads it. The viewer exists only on the JSON
    // tab.
    m_json = json;
    std::vector<ResourceRef> outgoing = sysOutgoingRefs(json, ref.rid);
    const bool refsChanged = outgoing != m_outgoing;
    m_outgoing = std::move(outgoing);
    if (m_viewer) {
        m_viewer->setValue(json);
    }
    return refsChanged;
}

// Decides between keeping and rebuilding the content. Keeping it preserves what the user has
// scrolled to, expanded or selected, so a rebuild happens only when the state, the resource or the
// tab differs.
void SysResourceDetail::refresh()
{
    const SysBrowserNavigation &nav = m_browser.navigation();
    const std::optional<ResourceRef> shown = nav.shown();
    const JSONValue *json = shown ? m_bridge.bucket(shown->rtype).find(shown->rid) : nullptr;
    // A selected resource that its bucket no longer holds counts as removed and stays selected, so
    // it comes back by itself if the store has it again at a later refresh.
    const State state = !shown ? State::none : !json ? State::removed : State::resource;
    const QString tab = m_browser.detailTab();
    // The tab counts only for a resource: the placeholders have no tabs, so a tab change leaves
    // them alone.
    if (m_content && state == m_state && shown == m_shown && (state != State::resource || tab == m_tab)) {
        if (state == State::resource) {
            update(*shown, *json);
        }
        return;
    }
    // deleteLater puts off the deletion until control is back in the event loop, in case a widget
    // inside is still handling an event. The pointers are cleared now because they point into the
    // old content, and update() relies on null to tell which tab's widget is absent.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
        m_actions = nullptr;
        m_back = nullptr;
        m_forward = nullptr;
        m_refsTab = nullptr;
        m_name = nullptr;
        m_viewer = nullptr;
        m_references = nullptr;
    }
    // Counts full builds; updates in place don't raise it.
    ++m_builds;
    m_state = state;
    m_shown = shown;
    m_tab = tab;
    m_json = JSONValue();
    m_incoming.clear();
    m_outgoing.clear();
    (void)m_events->takeAvailable(); // what came before is in the store that is read now
    // Records the state this build reads, so that a following refresh without a store change ends
    // early in update().
    m_revision = storeRevision();
    if (state == State::none) {
        m_content = new EmptyState(u"Select a Resource"_s, u"list.bullet.indent"_s,
            u"Browse every resource the bridge exposes, live. Click any {rid, rtype} reference to follow it."_s,
            EmptyState::Style::placeholder);
    } else if (state == State::removed) {
        m_content = new EmptyState(u"Resource Removed"_s, u"questionmark.folder"_s,
            detailTypeName(shown->rtype) + u'/' + pellanor::toQString(shown->rid) + u" no longer exists on the bridge."_s,
            EmptyState::Style::placeholder);
    } else {
        // These three are filled before makeResource(), which puts the counts in the tab's text
        // and may list the references at once.
        m_json = *json;
        m_incoming = sysReferences(m_bridge, shown->rid);
        m_outgoing = sysOutgoingRefs(*json, shown->rid);
        m_content = makeResource(*shown, *json);
    }
    m_layout->addWidget(m_content);
}

// Builds the header, the tab buttons and the body of the chosen tab, and sets the member pointers
// that update() works through. The returned widget has no parent; refresh() adds it to the layout,
// which makes this pane its owner.
QWidget *SysResourceDetail::makeResource(const ResourceRef &ref, const JSONValue &json)
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    const SysBrowserNavigation &nav = m_browser.navigation();
    auto *backButton = new QToolButton;
    m_back = backButton;
    backButton->setObjectName(u"goBack"_s);
    backButton->setIcon(symbolIcon(u"chevron.left"));
    setSymbolHelp(backButton, u"Back"_s);
    backButton->setEnabled(!nav.back.empty());
    auto *forwardButton = new QToolButton;
    m_forward = forwardButton;
    forwardButton->setObjectName(u"goForward"_s);
    forwardButton->setIcon(symbolIcon(u"chevron.right"));
    setSymbolHelp(forwardButton, u"Forward"_s);
    forwardButton->setEnabled(!nav.forward.empty());
    // A local copy for the lambdas. The browser is also the context of the queued calls, so Qt
    // drops a call still waiting when the browser is destroyed.
    SysResourceBrowser *browser = &m_browser;
    connect(backButton, &QToolButton::clicked, this,
        [browser] { QMetaObject::invokeMethod(browser, [browser] { browser->goBack(); }, Qt::QueuedConnection); });
    connect(forwardButton, &QToolButton::clicked, this,
        [browser] { QMetaObject::invokeMethod(browser, [browser] { browser->goForward(); }, Qt::QueuedConnection); });
    header->addWidget(backButton);
    header->addWidget(forwardButton);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(1);
    auto *name = new QLabel(pellanor::toQString(pellanor::resourceName(m_bridge, ref)));
    name->setObjectName(u"resourceName"_s);
    m_name = name;
    name->setFont(textFont(TextStyle::headline));
    identity->addWidget(name);
    auto *ids = new QHBoxLayout;
    ids->setSpacing(6);
    ids->addWidget(detailCaption(detailTypeName(ref.rtype), Theme::accent, true));
    // An id longer than the pane is cut in the middle, whole in its tooltip and in "Copy ID".
    auto *id = new SelectableElidedLabel(pellanor::toQString(ref.rid));
    id->setObjectName(u"resourceID"_s);
    id->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    id->setFont(monospacedFont(10));
    setTextRole(id, Theme::label);
    id->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ids->addWidget(id); // gives way when the pane is narrow, else as wide as the id
    // When id_v1 is missing or not a string, idV1 is null, and both its caption and its menu entry
    // are left out.
    const JSONValue *v1 = json.find("id_v1");
    const std::string *idV1 = v1 ? v1->asString() : nullptr;
    if (idV1) {
        ids->addWidget(detailCaption(pellanor::toQString(*idV1), Theme::secondaryLabel, true));
    }
    ids->addStretch(1);
    identity->addLayout(ids);
    header->addLayout(identity, 1);

    m_actions = new QToolButton;
    m_actions->setObjectName(u"resourceActions"_s);
    m_actions->setIcon(symbolIcon(u"ellipsis.circle"));
    m_actions->setText(u"Actions"_s);
    m_actions->setToolTip(u"Actions"_s);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_actions);
    AppModel *model = &m_model;
    // The draft is captured by value because the call runs after the menu action has returned.
    auto compose = [model](SysRequestDraft draft) {
        // Queued: composing replaces this pane's whole screen.
        QMetaObject::invokeMethod(
            model, [model, draft] { model->systemNavigator().compose(draft, *model); }, Qt::QueuedConnection);
    };
    menu->addAction(u"GET in Composer"_s, this, [compose, ref] { compose(sysResourceDraft(ref, u"GET"_s)); });
    menu->addAction(u"PUT in Composer"_s, this, [compose, ref] { compose(sysResourceDraft(ref, u"PUT"_s)); });
    if (idV1) {
        // Copied, because idV1 points into the JSON, which may be replaced before the entry is
        // chosen.
        const QString path = pellanor::toQString(*idV1);
        menu->addAction(u"GET v1 "_s + path + u" in Composer"_s, this, [compose, path] { compose(sysV1Draft(path)); });
    }
    menu->addSeparator();
    menu->addAction(u"Copy ID"_s, this, [ref] { copyDetailText(pellanor::toQString(ref.rid)); });
    // Reads m_json when chosen, so it copies the latest state and not the one the menu was built
    // with.
    menu->addAction(u"Copy JSON"_s, this, [this] { copyDetailText(pellanor::toQString(m_json.prettyString())); });
    if (ref.rtype == ResourceType::device) {
        const std::string deviceID = ref.rid;
        menu->addAction(u"Show in Devices"_s, this, [model, deviceID] {
            model->systemNavigator().setDevicesSelection(deviceID);
            model->setSelectedSection(AppSection::devices);
        });
    }
    m_actions->setMenu(menu);
    header->addWidget(m_actions);
    column->addLayout(header);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(10, 0, 10, 8);
    tabs->setSpacing(0);
    auto *jsonTab = new QToolButton;
    jsonTab->setObjectName(u"jsonTab"_s);
    jsonTab->setText(u"JSON"_s);
    auto *refsTab = new QToolButton;
    refsTab->setObjectName(u"refsTab"_s);
    refsTab->setText(referencesTabText());
    m_refsTab = refsTab;
    // Any value other than "json" shows the references.
    const bool showsRefs = m_browser.detailTab() != u"json"_s;
    for (QToolButton *tab : { jsonTab, refsTab }) {
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tabs->addWidget(tab);
    }
    jsonTab->setChecked(!showsRefs);
    refsTab->setChecked(showsRefs);
    connect(jsonTab, &QToolButton::clicked, this, [browser] {
        QMetaObject::invokeMethod(browser, [browser] { browser->setDetailTab(u"json"_s); }, Qt::QueuedConnection);
    });
    connect(refsTab, &QToolButton::clicked, this, [browser] {
        QMetaObject::invokeMethod(browser, [browser] { browser->setDetailTab(u"refs"_s); }, Qt::QueuedConnection);
    });
    tabs->addStretch(1);
    column->addLayout(tabs);
    auto *line = separatorLine(Qt::Horizontal);
    column->addWidget(line);

    // Only the chosen tab's body is built; the other pointer stays null until a rebuild for the
    // other tab.
    if (!showsRefs) {
        // The viewer may ask for a name later, so the bridge is held by a pointer that turns null
        // with its destruction; the name is then empty.
        QPointer<pellanor::BridgeConnection> bridge(&m_bridge);
        SysJSONTreeContext context;
        context.expandDepth = 3;
        context.nameForRef = [bridge](const ResourceRef &target) {
            return bridge ? pellanor::toQString(pellanor::resourceName(*bridge, target)) : QString();
        };
        // Passing true records the move in the history, so Back returns to this resource.
        context.openRef = [browser](const ResourceRef &target) {
            QMetaObject::invokeMethod(browser, [browser, target] { browser->open(target, true); }, Qt::QueuedConnection);
        };
        auto *viewer = new SysJSONViewer(json, std::move(context), m_settings);
        viewer->setObjectName(u"resourceJSON"_s);
        m_viewer = viewer;
        column->addWidget(viewer, 1);
    } else {
        column->addWidget(makeReferences(), 1);
    }
    return view;
}

// The list is kept in m_references so that update() can refill it without a rebuild. Selection is
// off because each reference row is a button of its own.
QWidget *SysResourceDetail::makeReferences()
{
    m_references = new QListWidget;
    m_references->setObjectName(u"referenceList"_s);
    m_references->setFrameShape(QFrame::NoFrame);
    m_references->setSelectionMode(QAbstractItemView::NoSelection);
    fillReferences();
    return m_references;
}

// Replaces all rows from m_incoming and m_outgoing, so both must be current. It serves the first
// fill as well as later changes.
void SysResourceDetail::fillReferences()
{
    QListWidget *list = m_references;
    // Read before clear(), which would lose it, and handed back to the scroll bar once the rows
    // are in.
    const int scrolled = list->verticalScrollBar()->value();
    list->clear();
    SysResourceBrowser *browser = &m_browser;
    // Items made with the list as parent are appended, so each heading is followed by its own
    // rows. An empty section still gets its heading, with a count of 0, and one line of text
    // saying so.
    auto section = [&](const QString &title, const std::vector<ResourceRef> &refs, const QString &none) {
        auto *head = new QListWidgetItem(title, list);
        head->setFlags(Qt::ItemIsEnabled);
        head->setFont(textFont(TextStyle::caption, QFont::Bold));
        if (refs.empty()) {
            auto *item = new QListWidgetItem(list);
            item->setFlags(Qt::ItemIsEnabled);
            auto *text = new QLabel(none);
            text->setContentsMargins(10, 2, 10, 2);
            setTextRole(text, Theme::secondaryLabel);
            // The list sizes a row by its item, not by the widget put in it, so the hint has to be
            // set by hand.
            item->setSizeHint(text->sizeHint());
            list->setItemWidget(item, text);
            return;
        }
        for (const ResourceRef &ref : refs) {
            auto *item = new QListWidgetItem(list);
            item->setFlags(Qt::ItemIsEnabled);
            auto *button = new QPushButton;
            button->setObjectName(u"refRow"_s);
            button->setFlat(true);
            // Identifies the row as "<type>/<id>", the same form as the identity of an item in the
            // browser's list.
            button->setProperty("ref", QString(detailTypeName(ref.rtype) + u'/' + pellanor::toQString(ref.rid)));
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(10, 3, 10, 3);
            row->addWidget(new QLabel(pellanor::toQString(pellanor::resourceName(m_bridge, ref))));
            row->addStretch(1);
            row->addWidget(detailCaption(detailTypeName(ref.rtype), Theme::secondaryLabel, true));
            auto *chevron = new QLabel;
            chevron->setPixmap(symbolPixmap(u"chevron.right", QSize(10, 10), Theme::color(Theme::tertiaryLabel, palette())));
            row->addWidget(chevron);
            // A push button measures its own text and icon, of which it has none here, and not the
            // layout inside it. The row's height is therefore set as its minimum.
            button->setMinimumHeight(row->sizeHint().height());
            // The reference is captured by value, since the vector it comes from may be replaced
            // before the click.
            connect(button, &QPushButton::clicked, this, [browser, ref] {
                QMetaObject::invokeMethod(browser, [browser, ref] { browser->open(ref, true); }, Qt::QueuedConnection);
            });
            // Takes the larger value in each direction: a button of 20 by 24 and a row of 180 by
            // 22 give 180 by 24.
            item->setSizeHint(button->minimumSizeHint().expandedTo(row->sizeHint()));
            list->setItemWidget(item, button);
        }
    };
    section(u"Referenced by ("_s + QString::number(m_incoming.size()) + u")"_s, m_incoming,
        u"Nothing references this resource"_s);
    section(u"References ("_s + QString::number(m_outgoing.size()) + u")"_s, m_outgoing,
        u"This resource doesn't reference others"_s);
    list->verticalScrollBar()->setValue(scrolled);
}

}
