/*
 * Gathers a light's records from the connection, formats them as labelled facts and shows those
 * that have a value in a grid, with buttons that copy the stored JSON. Data flows one way:
 * homeTechSources reads the connection, homeTechFacts formats what it got, and refresh puts the
 * result in the grid. refresh runs at construction, on setLight and when homeFollowLight calls
 * back. It rebuilds the grid only when the facts differ from those shown. The copy methods read
 * the connection again when called, so they copy the record stored then, not the widget's own.
 */
#include "features/home/inspector/HomeLightTechInfo.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/home/HomePowerOn.h"
#include "features/home/HomeSmallViews.h"
#include "features/home/HomeSupport.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/Buttons.h"
#include "shared/HomeInspectorSection.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// A missing value stays missing instead of becoming an empty string.
std::optional<QString> text(const std::optional<std::string> &value)
{
    return value ? std::optional(pellanor::toQString(*value)) : std::nullopt;
}

// For protocol words: "connectivity_issue" is shown as "connectivity issue".
std::optional<QString> spaced(const std::optional<std::string> &value)
{
    return value ? std::optional(pellanor::toQString(*value).replace(u'_', u' ')) : std::nullopt;
}

QString corner(const pellanor::XY &xy)
{
    return QString::asprintf("%.3f,%.3f", xy.x, xy.y);
}

QString joined(const std::vector<std::string> &values)
{
    QStringList list;
    for (const std::string &value : values) {
        list.append(pellanor::toQString(value));
    }
    return list.join(u", "_s);
}

}

// Whatever the connection lacks leaves its member empty, so a partly known light still yields
// facts.
HomeTechSources homeTechSources(pellanor::BridgeConnection &bridge, const pellanor::Light &light)
{
    HomeTechSources sources;
    // The software update hangs off the device, so without an owner both stay empty. The lookups
    // further down go by the light's ID and do not depend on this branch.
    if (const auto device = bridge.owner(light.id, ResourceType::light)) {
        sources.device = *device;
        const auto updates
            = bridge.services<pellanor::DeviceSoftwareUpdate>(*device, ResourceType::deviceSoftwareUpdate);
        // front() needs a non-empty list. If a device has several update services, the first is
        // used.
        if (!updates.empty()) {
            sources.update = updates.front();
        }
    }
    sources.zigbee = homeZigbee(bridge, light.id);
    if (const auto room = pellanor::roomContainingLight(bridge, light.id)) {
        sources.room = room->name();
    }
    for (const pellanor::HueGroup &zone : *pellanor::zonesContainingLight(bridge, light.id)) {
        sources.zones.push_back(zone.name());
    }
    return sources;
}

// The gamut the light reports wins; without one, HueColor supplies it from the type. Type "C" with
// red at 0.692, 0.308 starts the text "C — R 0.692,0.308", and a missing type is written as "?". A
// light without colour gets a text too, so homeTechFacts asks supportsColor() first.
QString homeGamutText(const pellanor::Light &light)
{
    const std::optional<std::string> type = light.color ? light.color->gamutType : std::nullopt;
    const pellanor::Gamut gamut = light.color && light.color->gamut ? *light.color->gamut
                                                                    : pellanor::HueColor::gamut(type);
    return (type ? pellanor::toQString(*type) : u"?"_s) + u" — R "_s + corner(gamut.red) + u" G "_s
        + corner(gamut.green) + u" B "_s + corner(gamut.blue);
}

// Kelvin is 1,000,000 divided by mirek, so the largest mirek is the warmest and gives the lowest
// kelvin. That is why the maximum is converted first: 200 to 500 mirek reads as 2000 to 5000 K.
// Raising the divisors to at least 1 avoids a division by zero, while the mirek figures are
// printed as given.
QString homeMirekText(std::int64_t minimum, std::int64_t maximum)
{
    const double warm = 1'000'000.0 / double(std::max<std::int64_t>(maximum, 1));
    const double cool = 1'000'000.0 / double(std::max<std::int64_t>(minimum, 1));
    return QString::number(minimum) + u'–' + QString::number(maximum) + u" ("_s + wholeNumberText(warm) + u'–'
        + wholeNumberText(cool) + u" K)"_s;
}

// Reads nothing but its arguments. Absent facts stay in the list without a value, so positions
// never shift and refresh can compare two lists directly.
std::vector<HomeFact> homeTechFacts(const pellanor::Light &light, const HomeTechSources &sources)
{
    const std::optional<pellanor::ProductData> product
        = sources.device ? sources.device->productData : std::nullopt;
    // Takes a pointer to a ProductData member, so one check for missing product data serves all
    // the product rows.
    auto productText = [&product](auto member) { return product ? text((*product).*member) : std::nullopt; };
    std::optional<QString> certified;
    // Three outcomes: true and false each get a text, and an unknown certification gets no value.
    if (product && product->certified) {
        certified = *product->certified ? u"Yes (Friends of Hue)"_s : u"No"_s;
    }
    std::optional<QString> mirek;
    // The schema is dereferenced without a check of its own, so this relies on
    // supportsColorTemperature() being true only when the schema is there.
    if (light.supportsColorTemperature()) {
        const auto &schema = *light.colorTemperature->mirekSchema;
        mirek = homeMirekText(schema.mirekMinimum, schema.mirekMaximum);
    }
    std::optional<QString> minDim;
    // A level of 0.2 becomes "0.20%"; the doubled percent sign prints one.
    if (light.dimming && light.dimming->minDimLevel) {
        minDim = QString::asprintf("%.2f%%", *light.dimming->minDimLevel);
    }
    std::optional<QString> gradient;
    // A count the light does not report is written as 0, for example "5 points · 0 pixels".
    if (light.gradient) {
        gradient = QString::number(light.gradient->pointsCapable.value_or(0)) + u" points · "_s
            + QString::number(light.gradient->pixelCount.value_or(0)) + u" pixels"_s;
    }
    // An empty list counts as missing, as joining it would give an empty text.
    auto list = [](const std::optional<std::vector<std::string>> &values) -> std::optional<QString> {
        return values && !values->empty() ? std::optional(joined(*values)) : std::nullopt;
    };
    return {
        { u"Light ID"_s, pellanor::toQString(light.id), true },
        { u"v1 ID"_s, text(light.idV1), true },
        { u"Device ID"_s, sources.device ? std::optional(pellanor::toQString(sources.device->id)) : std::nullopt, true },
        { u"Product"_s, productText(&pellanor::ProductData::productName), false },
        { u"Model"_s, productText(&pellanor::ProductData::modelId), true },
        { u"Maker"_s, productText(&pellanor::ProductData::manufacturerName), false },
        { u"Firmware"_s, productText(&pellanor::ProductData::softwareVersion), true },
        { u"Update"_s, sources.update ? spaced(sources.update->state) : std::nullopt, false },
        { u"Hardware"_s, productText(&pellanor::ProductData::hardwarePlatformType), true },
        { u"Certified"_s, certified, false },
        { u"Zigbee MAC"_s, sources.zigbee ? text(sources.zigbee->macAddress) : std::nullopt, true },
        { u"Zigbee"_s, sources.zigbee ? spaced(sources.zigbee->status) : std::nullopt, false },
        { u"Mode"_s, text(light.mode), false },
        { u"Gamut"_s, light.supportsColor() ? std::optional(homeGamutText(light)) : std::nullopt, false },
        { u"Mirek"_s, mirek, false },
        { u"Min dim"_s, minDim, false },
        { u"Gradient"_s, gradient, false },
        { u"Dynamics"_s, light.dynamics ? list(light.dynamics->statusValues) : std::nullopt, false },
        { u"Alerts"_s, light.alert ? list(light.alert->actionValues) : std::nullopt, false },
        { u"Room"_s, text(sources.room), false },
        { u"Zones"_s, sources.zones.empty() ? std::nullopt : std::optional(joined(sources.zones)), false },
        { u"Service ID"_s, light.serviceId ? std::optional(QString::number(*light.serviceId)) : std::nullopt, false },
    };
}

QString homeStoredJSON(pellanor::BridgeConnection &bridge, const ResourceType &type, const std::string &id)
{
    const std::optional<pellanor::JSONValue> stored = bridge.resource(pellanor::ResourceRef { .rid = id, .rtype = type });
    return stored ? pellanor::toQString(stored->prettyString()) : QString();
}

// The grid and the device button must exist before refresh() runs, because it uses both without a
// null check.
HomeLightTechInfo::HomeLightTechInfo(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_light(std::move(light))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_grid = new QWidget(this);
    m_grid->setObjectName(u"facts"_s);
    stack->addWidget(m_grid);
    auto *buttons = new QHBoxLayout;
    auto *copyLight = new QPushButton(u"Copy JSON"_s, this);
    copyLight->setObjectName(u"copyJSON"_s);
    setControlSize(copyLight, ControlSize::small);
    buttons->addWidget(copyLight);
    m_copyDevice = new QPushButton(u"Copy Device JSON"_s, this);
    m_copyDevice->setObjectName(u"copyDeviceJSON"_s);
    setControlSize(m_copyDevice, ControlSize::small);
    buttons->addWidget(m_copyDevice);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    connect(copyLight, &QPushButton::clicked, this, &HomeLightTechInfo::copyLightJSON);
    connect(m_copyDevice, &QPushButton::clicked, this, &HomeLightTechInfo::copyDeviceJSON);
    // Follows all resource types because the facts also draw on the device, its radio and update
    // records, the room and the zones.
    homeFollowLight(this, bridge, ResourceType::allCases(), m_light, [this] { refresh(); });
    refresh();
}

void HomeLightTechInfo::setLight(pellanor::Light light)
{
    m_light = std::move(light);
    refresh();
}

void HomeLightTechInfo::refresh()
{
    // The pointer clears itself when the connection is destroyed; the last facts then stay on
    // show.
    if (!m_bridge) {
        return;
    }
    const HomeTechSources sources = homeTechSources(*m_bridge, m_light);
    // Kept for copyDeviceJSON. This and the button's state are set before the early return below,
    // so they are current even when no fact changed.
    m_deviceID = sources.device ? std::optional(sources.device->id) : std::nullopt;
    m_copyDevice->setEnabled(m_deviceID.has_value());
    std::vector<HomeFact> facts = homeTechFacts(m_light, sources);
    if (m_grid->layout() && facts == m_facts) {
        return; // it follows every resource, most of which say nothing here
    }
    m_facts = std::move(facts);
    // A widget takes no second layout while it has one, so the old one goes first. Deleting a
    // layout leaves the widgets it arranged alive; without the next line the old rows would stay
    // beneath the new ones.
    delete m_grid->layout();
    qDeleteAll(m_grid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const HomeFact &fact : m_facts) {
        // The row advances only when something was added, so facts without a value leave no gap:
        // if "v1 ID" is missing, "Device ID" takes row 1, right after "Light ID".
        if (HomeInfoRow::add(*grid, row, fact.label, fact.value, fact.monospaced)) {
            ++row;
        }
    }
}

// If the store no longer holds the light, the clipboard ends up with an empty text.
void HomeLightTechInfo::copyLightJSON()
{
    if (!m_bridge) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(homeStoredJSON(*m_bridge, ResourceType::light, m_light.id));
}

void HomeLightTechInfo::copyDeviceJSON()
{
    // The button is disabled without a device, but the method is public and so checks for itself.
    if (!m_bridge || !m_deviceID) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(homeStoredJSON(*m_bridge, ResourceType::device, *m_deviceID));
}

}
