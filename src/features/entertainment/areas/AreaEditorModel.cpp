/*
 * Holds the area editor's logic apart from its widgets: it gathers the bridge's rendering lights,
 * sorts and groups them, decides whether a draft can be saved, and turns positions into words,
 * colours and canvas points. areaLights builds the list that lightsByRoom groups and
 * areaPreviewColors searches by service id. Both sorts rest on naturallyBefore and are stable, so
 * the order going in settles ties. In areaplan, planRect gives the rectangle that canvasPoint and
 * position map through in opposite directions.
 */
#include "features/entertainment/areas/AreaEditorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

using namespace Qt::StringLiterals;
using pellanor::Position3D;
using pellanor::RGB;

namespace vantrelisk
{

namespace
{

// Compares runs of digits by their value and everything else without regard to case; -1, 0 or 1.
int naturalCompare(const QString &a, const QString &b)
{
    // Both names are walked run by run, digits against digits and text against text, until a pair
    // of runs differs or one name ends.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit()) {
                ++endA;
            }
            while (endB < b.size() && b[endB].isDigit()) {
                ++endB;
            }
            QStringView digitsA = QStringView(a).mid(i, endA - i);
            QStringView digitsB = QStringView(b).mid(j, endB - j);
            // Leading zeros are dropped but one digit is kept, so "007" counts as "7" and "000" as
            // "0". "Lamp 07" and "Lamp 7" therefore compare as equal.
            while (digitsA.size() > 1 && digitsA.front() == u'0') {
                digitsA = digitsA.mid(1);
            }
            while (digitsB.size() > 1 && digitsB.front() == u'0') {
                digitsB = digitsB.mid(1);
            }
            // Without leading zeros the longer run is the larger number, so "2" comes before "10".
            // Nothing is converted to an integer, so a long run of digits cannot overflow.
            if (digitsA.size() != digitsB.size()) {
                return digitsA.size() < digitsB.size() ? -1 : 1;
            }
            if (const int order = digitsA.compare(digitsB); order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = endA;
            j = endB;
            continue;
        }
        // At least one name stands on a non-digit here, so at least one index moves on and the
        // loop ends. When the other stands on a digit its text run is empty, which puts digits
        // ahead of letters.
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && !a[endA].isDigit()) {
            ++endA;
        }
        while (endB < b.size() && !b[endB].isDigit()) {
            ++endB;
        }
        const QString textA = a.mid(i, endA - i).toCaseFolded();
        const QString textB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(textA, textB); order != 0) {
            return order < 0 ? -1 : 1;
        }
        i = endA;
        j = endB;
    }
    // The loop ends once either name is used up, so at most one has text left. That one sorts
    // later: "Lamp" comes before "Lamp 2".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

}

// Names that differ only in case or leading zeros are before each other in neither direction, so a
// stable sort keeps their order.
bool naturallyBefore(const QString &a, const QString &b)
{
    return naturalCompare(a, b) < 0;
}

std::vector<AreaLight> areaLights(pellanor::BridgeConnection &bridge)
{
    pellanor::ResourceBucket &services = bridge.bucket(pellanor::ResourceType::entertainment);
    std::vector<std::string> ids = services.ids();
    // Sorting the ids first gives lights with equal names a fixed order, which the stable sort by
    // name below preserves.
    std::sort(ids.begin(), ids.end());
    std::vector<AreaLight> lights;
    for (const std::string &id : ids) {
        const auto service = services.decoded<pellanor::EntertainmentService>(id);
        // A service that does not decode, or does not say whether it renders, is left out.
        if (!service || !service->renderer.value_or(false)) {
            continue;
        }
        AreaLight entry;
        entry.serviceID = id;
        if (service->rendererReference) {
            if (const auto light = bridge.light(service->rendererReference->rid)) {
                entry.light = *light;
            }
        }
        // The name comes from the owning device, then from the light's own metadata, and last is
        // plain "Light". A room is looked up only through the device.
        const auto device = bridge.device(service->owner.rid);
        if (device) {
            entry.name = pellanor::toQString(device->name());
            const auto room = pellanor::roomContainingDevice(bridge, device->id);
            entry.room = room ? pellanor::toQString(room->name()) : noRoom;
        } else {
            entry.name = entry.light && entry.light->metadata && entry.light->metadata->name
                ? pellanor::toQString(*entry.light->metadata->name)
                : u"Light"_s;
            entry.room = noRoom;
        }
        // Without a segment list the count keeps its default of 1.
        if (service->segments && service->segments->segments) {
            entry.segments = int(service->segments->segments->size());
        }
        lights.push_back(std::move(entry));
    }
    std::stable_sort(lights.begin(), lights.end(),
        [](const AreaLight &a, const AreaLight &b) { return naturallyBefore(a.name, b.name); });
    return lights;
}

// Lights keep their incoming order within each room. Rooms are matched by name, so two rooms with
// the same name share a group.
std::vector<std::pair<QString, std::vector<AreaLight>>> lightsByRoom(const std::vector<AreaLight> &lights)
{
    std::vector<std::pair<QString, std::vector<AreaLight>>> groups;
    for (const AreaLight &light : lights) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == light.room; });
        if (found == groups.end()) {
            groups.emplace_back(light.room, std::vector<AreaLight> {});
            // Adding a group can move the vector's storage, so the iterator is taken anew.
            found = groups.end() - 1;
        }
        found->second.push_back(light);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        // When just one of the two is the "No room" group, the other goes first whatever its name.
        if ((a.first == noRoom) != (b.first == noRoom)) {
            return b.first == noRoom;
        }
        return naturallyBefore(a.first, b.first);
    });
    return groups;
}

// A new area may be saved as it was first filled in, but an existing one must differ from the
// original. Both need a name that is not blank and at least one placement.
bool canSave(const AreaSaveState &state, const pellanor::EntertainmentAreaDraft &draft,
    const pellanor::EntertainmentAreaDraft &original)
{
    return !state.saving && !state.streaming && !draft.trimmedName().empty() && !draft.placements.empty()
        && (state.creating || !(draft == original));
}

// Each limit belongs to the word above it: -0.6 is "Low" and 0.25 is "High".
QString heightWord(double z)
{
    if (z < -0.6) {
        return u"Floor"_s;
    }
    if (z < -0.2) {
        return u"Low"_s;
    }
    if (z < 0.25) {
        return u"Eye level"_s;
    }
    if (z < 0.65) {
        return u"High"_s;
    }
    return u"Ceiling"_s;
}

QString positionText(const Position3D &position)
{
    const QString depth = position.y > 0.3 ? u"Front"_s : position.y < -0.3 ? u"Behind You"_s : u"Middle"_s;
    const QString side = std::abs(position.x) < 0.15 ? u"centre"_s : position.x < 0 ? u"left"_s : u"right"_s;
    // A point whatever the user's locale, which the C library's printf would follow.
    const QString numbers = QString::asprintf(" · x %.2f  y %.2f  z %.2f", std::clamp(position.x, -9.0, 9.0),
        std::clamp(position.y, -9.0, 9.0), std::clamp(position.z, -9.0, 9.0));
    return depth + u", "_s + side + numbers;
}

std::map<std::int64_t, RGB> areaPreviewColors(const pellanor::EntertainmentAreaDraft &draft,
    const std::vector<AreaLight> &lights, const std::optional<std::string> &selected)
{
    std::map<std::int64_t, RGB> colors;
    for (std::size_t i = 0; i < draft.placements.size(); ++i) {
        const std::string &service = draft.placements[i].serviceID;
        RGB color { 0.55, 0.6, 0.75 };
        // An absent selection equals no service id, so nothing turns white then.
        if (selected == service) {
            color = RGB { 1, 1, 1 };
        } else {
            const auto found = std::find_if(
                lights.begin(), lights.end(), [&](const AreaLight &light) { return light.serviceID == service; });
            if (found != lights.end() && found->light && found->light->isOn()) {
                color = found->light->displayRGB();
            }
        }
        colors[std::int64_t(i)] = color;
    }
    return colors;
}

namespace areaplan
{

// Keeps 46 free on each side, limits the width to 1.45 times the height, and shifts the plan down
// by 6. A canvas of 600 by 400 gives a height of 308, a width of 446.6 and a top of 52.
QRectF planRect(const QSizeF &size)
{
    const double h = size.height() - 92;
    const double w = std::min(1.45 * h, size.width() - 92);
    return QRectF((size.width() - w) / 2, (size.height() - h) / 2 + 6, w, h);
}

// x runs from -1 at the left edge to 1 at the right. y is flipped, so the front, 1, is at the top.
QPointF canvasPoint(const QRectF &plan, const Position3D &position)
{
    return QPointF(plan.left() + plan.width() * (position.x + 1) / 2, plan.top() + plan.height() * (1 - position.y) / 2);
}

// Undoes canvasPoint; the plan must have a width and height other than zero. With left 100 and
// width 300, a point at 200 gives -0.333 and so x -0.33. Points outside the plan stop at its edge,
// and z is clamped but not rounded.
Position3D position(const QPointF &point, const QRectF &plan, double z)
{
    const double x = 2 * (point.x() - plan.left()) / plan.width() - 1;
    const double y = 1 - 2 * (point.y() - plan.top()) / plan.height();
    const auto hundredths = [](double v) { return std::clamp(std::round(v * 100) / 100, -1.0, 1.0); };
    return Position3D { hundredths(x), hundredths(y), std::clamp(z, -1.0, 1.0) };
}

// Higher lights get larger dots: 28 at z -1, 31 at 0 and 34 at 1.
double dotDiameter(double z)
{
    return 28 + 3 * (z + 1);
}

RGB dotFill(const std::optional<pellanor::Light> &light)
{
    const RGB grey { 0.75, 0.75, 0.75 };
    if (!light || !light->isOn()) {
        return grey;
    }
    const RGB c = light->displayRGB();
    const double m = std::max({ c.r, c.g, c.b });
    // Dividing by the strongest channel keeps the hue and drops the dimming: 0.2, 0.1, 0.05
    // becomes 1, 0.5, 0.25. A nearly black colour turns grey instead of being divided by almost
    // zero.
    return m > 0.01 ? RGB { c.r / m, c.g / m, c.b / m } : grey;
}

}

}
