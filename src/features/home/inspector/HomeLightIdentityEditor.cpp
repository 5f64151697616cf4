/*
 * Shows a light's icon and function as two controls and turns a choice in either into a metadata
 * write to the bridge. The free functions work out what to show and what to send, without touching
 * widgets or the connection. The editor hands the finished write to a job that belongs to the
 * connection, which keeps one slot per kind of choice and sends the next write when the last one
 * has ended. Results come back by two paths: changed records refresh the controls, while the job's
 * change signal updates the error banner. The editor holds the job from construction to
 * destruction.
 */
#include "features/home/inspector/HomeLightIdentityEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/HomeInspectorSection.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// Builds a nested object with a single key, such as {"metadata": {"function": "mixed"}}, so a
// write names the one field being changed and leaves out the rest of the metadata.
JSONValue metadataBody(const char *key, const std::string &value)
{
    return JSONValue::object({ { "metadata", JSONValue::object({ { key, value } }) } });
}

}

// The fallback works on the value, not on the record: a device that exists but has no metadata or
// no archetype still falls through to the light's own.
std::string homeCurrentArchetype(const std::optional<pellanor::Device> &device, const pellanor::Light &light)
{
    if (device && device->metadata && device->metadata->archetype) {
        return *device->metadata->archetype;
    }
    if (light.metadata && light.metadata->archetype) {
        return *light.metadata->archetype;
    }
    return "unknown_archetype";
}

std::string homeCurrentFunction(const pellanor::Light &light)
{
    return light.metadata && light.metadata->function ? *light.metadata->function : std::string("mixed");
}

QString homeFunctionHelp(std::string_view function)
{
    for (const HomeArchetypes::Function &row : HomeArchetypes::functions()) {
        if (row.value == function) {
            return row.help;
        }
    }
    return {};
}

// Compares with the archetype now shown, so the line disappears once the user picks the factory
// icon again. A missing device, product data or product archetype gives no line either.
std::optional<QString> homeFactoryIconLine(const std::optional<pellanor::Device> &device, std::string_view current)
{
    if (!device || !device->productData || !device->productData->productArchetype
        || *device->productData->productArchetype == current) {
        return std::nullopt;
    }
    return u"Factory icon: "_s + HomeArchetypes::displayName(*device->productData->productArchetype);
}

// The resource type and the id must change together: a device id goes with the device type, the
// light's id with the light type.
HomeIdentityWrite homeArchetypeWrite(
    const std::string &archetype, const std::optional<pellanor::Device> &device, const pellanor::Light &light)
{
    if (device) {
        return { .type = ResourceType::device, .id = device->id, .body = metadataBody("archetype", archetype) };
    }
    return { .type = ResourceType::light, .id = light.id, .body = metadataBody("archetype", archetype) };
}

HomeIdentityWrite homeFunctionWrite(const std::string &function, const pellanor::Light &light)
{
    return { .type = ResourceType::light, .id = light.id, .body = metadataBody("function", function) };
}

// The job is a child of the connection, and its object name is the key by which observe() finds it
// again. Both places must build the name in the same way, or a second job for the same light could
// write alongside the first.
HomeIdentityJob::HomeIdentityJob(pellanor::BridgeConnection &bridge, const std::string &lightID)
    : PageJob(&bridge)
    , m_bridge(&bridge)
{
    setObjectName(u"identity-"_s + pellanor::toQString(lightID));
}

HomeIdentityJob *HomeIdentityJob::observe(pellanor::BridgeConnection &bridge, const std::string &lightID)
{
    if (HomeIdentityJob *job = PageJob::live<HomeIdentityJob>(bridge, u"identity-"_s + pellanor::toQString(lightID))) {
        job->adopt();
        return job;
    }
    return new HomeIdentityJob(bridge, lightID);
}

// Fills the slot of its kind and starts sending if nothing is under way. The context is composed
// here because the light's name may have changed by the time a failure is reported.
void HomeIdentityJob::choose(Kind kind, HomeIdentityWrite write, const QString &lightName)
{
    const QString context
        = (kind == Kind::archetype ? u"Change the icon of \u201C"_s : u"Change the function of \u201C"_s) + lightName
        + u"\u201D"_s;
    (kind == Kind::archetype ? m_waitingArchetype : m_waitingFunction) = Waiting { std::move(write), context };
    // Set when nothing waits yet, so the kind that began waiting first keeps its turn. With an
    // archetype write running, choosing function A, then an icon, then function B sends function B
    // first and the icon after it.
    if (!m_firstWaiting) {
        m_firstWaiting = kind;
    }
    if (!m_writing) {
        sendNext();
    }
}

// Takes one waiting choice and starts its write. m_firstWaiting must name a filled slot, since the
// slot is dereferenced without a test; choose() and the hand-over below keep that true.
void HomeIdentityJob::sendNext()
{
    if (!m_firstWaiting) {
        return;
    }
    const Kind kind = *m_firstWaiting;
    std::optional<Waiting> &slot = kind == Kind::archetype ? m_waitingArchetype : m_waitingFunction;
    std::optional<Waiting> &other = kind == Kind::archetype ? m_waitingFunction : m_waitingArchetype;
    Waiting next = std::move(*slot);
    slot.reset();
    // With one slot per kind, the other kind is the sole candidate left. If its slot is empty too,
    // the queue is marked empty and the next choice starts it afresh.
    m_firstWaiting = other ? std::optional(kind == Kind::archetype ? Kind::function : Kind::archetype) : std::nullopt;
    // Set before the coroutine starts, so a choice made while it is suspended goes into a slot
    // instead of starting a second write.
    m_writing = true;
    run(this, std::move(next), begin());
}

// Static and given a QPointer because the job can be destroyed while the write is awaited; no
// member may be touched after that without testing self. The waiting choice is taken by value, so
// it lives in the coroutine frame and the reference to its write stays valid across the
// suspension.
QCoro::Task<> HomeIdentityJob::run(QPointer<HomeIdentityJob> self, Waiting waiting, [[maybe_unused]] Running running)
{
    QPointer<pellanor::BridgeConnection> bridge = self->m_bridge;
    const HomeIdentityWrite &write = waiting.write;
    QString error;
    try {
        if (bridge) {
            co_await bridge->put(write.type, write.id, write.body, pellanor::BridgeConnection::Partial::fails);
        }
    } catch (...) {
        error = pellanor::describeError(std::current_exception());
    }
    if (!self) {
        co_return; // the connection went, and the job with it
    }
    // Cleared before notify(), so listeners that ask isWriting() see this write as finished. A
    // failure does not stop the queue: the next waiting choice is sent either way.
    self->m_writing = false;
    if (error.isEmpty()) {
        self->clearFailure();
    } else {
        self->fail(error, waiting.context);
    }
    self->notify();
    self->sendNext(); // while the next write runs, this one's guard still holds the job
}

HomeLightIdentityEditor::HomeLightIdentityEditor(
    pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
    , m_job(HomeIdentityJob::observe(bridge, m_light.id))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    m_icon = new QComboBox(this);
    m_icon->setObjectName(u"icon"_s);
    m_icon->setMaxVisibleItems(16);
    // The raw archetype is stored as item data beside the display name. Writes read it from there
    // and refresh() looks it up there, so neither depends on the displayed text.
    for (std::string_view archetype : HomeArchetypes::lights()) {
        m_icon->addItem(symbolIcon(HueSymbols::symbolForArchetype(std::string(archetype))), HomeArchetypes::displayName(archetype),
            pellanor::toQString(archetype));
    }
    form->addRow(u"Icon"_s, m_icon);

    auto *segments = new QWidget(this);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_function = new QButtonGroup(this);
    m_function->setExclusive(false); // a function outside the table selects none
    int index = 0;
    for (const HomeArchetypes::Function &row : HomeArchetypes::functions()) {
        auto *segment = new QPushButton(row.label, segments);
        segment->setObjectName(u"function-"_s + pellanor::toQString(row.value));
        segment->setCheckable(true);
        segmentRow->addWidget(segment);
        // The button id is the row's index in the function table. The click handler and refresh()
        // both use it to get from button to row and back, so the ids must follow the table's
        // order.
        m_function->addButton(segment, index++);
    }
    segmentRow->addStretch(1);
    form->addRow(u"Function"_s, segments);
    stack->addLayout(form);

    m_help = new QLabel(this);
    m_help->setObjectName(u"help"_s);
    m_help->setWordWrap(true);
    m_help->setFont(textFont(TextStyle::caption));
    setTextRole(m_help, Theme::secondaryLabel);
    stack->addWidget(m_help);
    m_factory = new QLabel(this);
    m_factory->setObjectName(u"factory"_s);
    m_factory->setWordWrap(true);
    m_factory->setFont(textFont(TextStyle::caption));
    setTextRole(m_factory, Theme::tertiaryLabel);
    stack->addWidget(m_factory);
    m_error = new HomeBanner(u"xmark.octagon.fill"_s, Theme::red, {}, this);
    m_error->setObjectName(u"error"_s);
    m_error->hide();
    stack->addWidget(m_error);

    // QComboBox::activated fires for a user's choice and not for setCurrentIndex(), and idClicked
    // likewise ignores setChecked(). That keeps refresh() from sending writes of its own.
    connect(m_icon, &QComboBox::activated, this,
        [this](int i) { setArchetype(pellanor::toStdString(m_icon->itemData(i).toString())); });
    connect(m_function, &QButtonGroup::idClicked, this, [this](int id) {
        const auto functions = HomeArchetypes::functions();
        if (id >= 0 && std::size_t(id) < functions.size()) {
            setFunction(std::string(functions[std::size_t(id)].value));
        }
    });
    // Devices are followed as well as lights, because the icon shown and the factory line can come
    // from the owning device.
    homeFollowLight(this, bridge, { ResourceType::light, ResourceType::device }, m_light, [this] { refresh(); });
    connect(m_job, &PageJob::changed, this, &HomeLightIdentityEditor::showFailure);
    refresh();
}

HomeLightIdentityEditor::~HomeLightIdentityEditor()
{
    if (m_job) {
        m_job->release(); // choices still waiting are sent; a failure from now on is an error toast
    }
}

void HomeLightIdentityEditor::showFailure()
{
    const std::optional<QString> failure = m_job ? m_job->failure() : std::nullopt;
    m_error->setText(failure.value_or(QString()));
    m_error->setVisible(failure.has_value());
}

void HomeLightIdentityEditor::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    refresh();
}

// Returns a copy, so callers hold no pointer into the connection's store. The result is empty when
// the connection has gone or knows no owner.
std::optional<pellanor::Device> HomeLightIdentityEditor::owner() const
{
    if (!m_bridge) {
        return std::nullopt;
    }
    const auto device = m_bridge->owner(m_light.id, ResourceType::light);
    return device ? std::optional(*device) : std::nullopt;
}

void HomeLightIdentityEditor::refresh()
{
    const std::optional<pellanor::Device> device = owner();
    const std::string archetype = homeCurrentArchetype(device, m_light);
    // An archetype outside the list makes findData() return -1, which leaves the combo box with no
    // selection instead of a wrong one.
    m_icon->setCurrentIndex(m_icon->findData(pellanor::toQString(archetype)));
    const std::string function = homeCurrentFunction(m_light);
    const auto functions = HomeArchetypes::functions();
    for (std::size_t i = 0; i < functions.size(); ++i) {
        m_function->button(int(i))->setChecked(functions[i].value == function);
    }
    m_help->setText(homeFunctionHelp(function));
    m_help->setVisible(!m_help->text().isEmpty());
    const std::optional<QString> factory = homeFactoryIconLine(device, archetype);
    m_factory->setText(factory.value_or(QString()));
    m_factory->setVisible(factory.has_value());
}

// The owner is looked up when the choice is made, so a write that has to wait keeps the target it
// had then.
void HomeLightIdentityEditor::setArchetype(const std::string &archetype)
{
    if (m_job) {
        m_job->choose(HomeIdentityJob::Kind::archetype, homeArchetypeWrite(archetype, owner(), m_light),
            pellanor::toQString(m_light.name()));
    }
}

void HomeLightIdentityEditor::setFunction(const std::string &function)
{
    if (m_job) {
        m_job->choose(
            HomeIdentityJob::Kind::function, homeFunctionWrite(function, m_light), pellanor::toQString(m_light.name()));
    }
    refresh(); // the segments show the stored value until the bridge reports the new one
}

// Tests isHidden() rather than isVisible(), so an error is reported even while the editor itself
// is not on screen.
QString HomeLightIdentityEditor::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}
}
