/*
 * Holds an editable entertainment area and converts it from a configuration and back into JSON
 * request bodies. Each placement ties a service to one or more positions, and edits go through the
 * first position, which the others follow. The kind decides the shape of the arc, which serves
 * both to arrange all placements and to offer spots for a new one. Coordinates are limited to -1…1
 * when a placement is moved, while the name is shortened only when a body is built.
 */
#include "pellanor/entertainment/EntertainmentAreaDraft.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QString>
#include <QTextBoundaryFinder>

namespace pellanor
{

namespace
{

// Halves away from zero, as std::round does.
double roundedTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

double clampedUnit(double value)
{
    return std::clamp(value, -1.0, 1.0);
}

}

const std::array<EntertainmentAreaDraft::Kind, 5> &EntertainmentAreaDraft::allKinds()
{
    static constexpr std::array<Kind, 5> kinds { Kind::screen, Kind::monitor, Kind::music, Kind::space, Kind::other };
    return kinds;
}

// These strings are sent as the configuration type and read back by kindFromRaw, so changing one
// breaks the round trip. Note that space is written as "3dspace".
std::string_view EntertainmentAreaDraft::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::screen:
        return "screen";
    case Kind::monitor:
        return "monitor";
    case Kind::music:
        return "music";
    case Kind::space:
        return "3dspace";
    case Kind::other:
        break;
    }
    return "other";
}

// Searching through rawValue keeps both directions in step without a second table.
std::optional<EntertainmentAreaDraft::Kind> EntertainmentAreaDraft::kindFromRaw(std::string_view raw)
{
    for (const Kind kind : allKinds()) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view EntertainmentAreaDraft::title(Kind kind)
{
    switch (kind) {
    case Kind::screen:
        return "TV";
    case Kind::monitor:
        return "Monitor";
    case Kind::music:
        return "Music";
    case Kind::space:
        return "3D space";
    case Kind::other:
        break;
    }
    return "Other";
}

std::string_view EntertainmentAreaDraft::symbol(Kind kind)
{
    switch (kind) {
    case Kind::screen:
        return "tv";
    case Kind::monitor:
        return "display";
    case Kind::music:
        return "music.note";
    case Kind::space:
        return "cube";
    case Kind::other:
        break;
    }
    return "square.dashed";
}

bool EntertainmentAreaDraft::hasScreen(Kind kind)
{
    return kind == Kind::screen || kind == Kind::monitor;
}

EntertainmentAreaDraft::Placement::Placement(
    std::string serviceID, std::vector<Position3D> positions, std::optional<double> equalizationFactor)
    : serviceID(std::move(serviceID))
    , positions(std::move(positions))
    , equalizationFactor(equalizationFactor)
{
    // The list must never be empty, because setPosition reads its front; a service without
    // positions is put at the centre. The member is named through this because the parameter of
    // the same name has been moved from.
    if (this->positions.empty()) {
        this->positions.push_back(Position3D { 0, 0, 0 });
    }
}

void EntertainmentAreaDraft::Placement::setPosition(const Position3D &position)
{
    const Position3D first = clamped(position);
    const Position3D old = positions.front();
    const Position3D delta { first.x - old.x, first.y - old.y, first.z - old.z };
    positions.front() = first;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        positions[i] = clamped({ positions[i].x + delta.x, positions[i].y + delta.y, positions[i].z + delta.z });
    }
}

EntertainmentAreaDraft::EntertainmentAreaDraft(std::string name, Kind kind, std::vector<Placement> placements)
    : name(std::move(name))
    , kind(kind)
    , placements(std::move(placements))
{
}

// A missing or unknown configuration type becomes other, and updateBody then writes it out as
// "other". Without service locations the draft has no placements.
EntertainmentAreaDraft::EntertainmentAreaDraft(const EntertainmentConfiguration &configuration)
    : name(configuration.displayName())
    , kind(kindFromRaw(configuration.configurationType.value_or("")).value_or(Kind::other))
{
    if (!configuration.locations || !configuration.locations->serviceLocations) {
        return;
    }
    for (const EntertainmentConfiguration::ServiceLocation &location : *configuration.locations->serviceLocations) {
        // Missing positions are passed as an empty list, which the Placement constructor replaces
        // with the centre.
        placements.emplace_back(location.service.rid, location.positions.value_or(std::vector<Position3D> {}),
            location.equalizationFactor);
    }
}

bool EntertainmentAreaDraft::contains(std::string_view serviceID) const
{
    return std::any_of(placements.begin(), placements.end(),
        [&](const Placement &placement) { return placement.serviceID == serviceID; });
}

void EntertainmentAreaDraft::toggle(const std::string &serviceID)
{
    const auto found = std::find_if(placements.begin(), placements.end(),
        [&](const Placement &placement) { return placement.serviceID == serviceID; });
    if (found != placements.end()) {
        placements.erase(found);
        return;
    }
    // The spot is chosen before the placement joins the list, so the new entry does not count as
    // an obstacle to itself.
    const Position3D spot = freeSpot();
    placements.emplace_back(serviceID, std::vector<Position3D> { spot });
}

// Spots are handed out in list order, and arc returns exactly one per placement. A service with
// several positions is shifted as a group by setPosition.
void EntertainmentAreaDraft::autoArrange()
{
    const std::vector<Position3D> spots = arc(int(placements.size()), kind);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        placements[i].setPosition(spots[i]);
    }
}

// Takes the candidate whose nearest placement is farthest away, comparing first positions and
// ignoring height. Ties keep the earlier candidate. In an empty draft every clearance is infinite,
// so the first spot is used: (-0.92, 0.24) for screen kinds, (0, 0.85) for the others.
Position3D EntertainmentAreaDraft::freeSpot() const
{
    const std::vector<Position3D> candidates = arc(9, kind);
    const auto clearance = [this](const Position3D &point) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const Placement &placement : placements) {
            const Position3D at = placement.position();
            nearest = std::min(nearest, std::hypot(point.x - at.x, point.y - at.y));
        }
        return nearest;
    };
    Position3D best = candidates.front();
    double bestClearance = clearance(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const double here = clearance(candidates[i]);
        if (bestClearance < here) {
            best = candidates[i];
            bestClearance = here;
        }
    }
    return best;
}

// Angle 0 points along positive y. Screen kinds get a fan from -75.6 to 75.6 degrees: three spots
// are (-0.92, 0.24), (0, 0.95) and (0.92, 0.24). Other kinds get a full circle: four spots are (0,
// 0.85), (0.85, 0), (0, -0.85) and (-0.85, 0).
std::vector<Position3D> EntertainmentAreaDraft::arc(int count, Kind kind)
{
    std::vector<Position3D> spots;
    if (count < 1) {
        return spots;
    }
    const bool screen = hasScreen(kind);
    const double radius = screen ? 0.95 : 0.85;
    for (int i = 0; i < count; ++i) {
        double angle = 0;
        if (screen) {
            // A single spot goes to the middle of the fan; the formula would divide zero by zero.
            angle = count == 1 ? 0 : (double(i) / double(count - 1) * 0.84 - 0.42) * M_PI;
        } else {
            // Dividing by count, not count - 1, keeps the last spot from landing on the first.
            angle = (double(i) / count + double(i) / count) * M_PI;
        }
        const double x = std::round(radius * std::sin(angle) * 100) / 100;
        const double y = std::round(radius * std::cos(angle) * 100) / 100;
        spots.push_back(Position3D { x, y, 0 });
    }
    return spots;
}

Position3D EntertainmentAreaDraft::clamped(const Position3D &position)
{
    return Position3D { clampedUnit(position.x), clampedUnit(position.y), clampedUnit(position.z) };
}

std::string EntertainmentAreaDraft::trimmedName() const
{
    const QString trimmed = QString::fromStdString(name).trimmed();
    // Counts whole graphemes, since one visible character such as an emoji can take several UTF-16
    // units and a cut by length could split it. The name ends after the 32nd; a shorter one never
    // reaches that count and keeps its full size.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int characters = 0;
    qsizetype end = trimmed.size();
    while (graphemes.toNextBoundary() != -1) {
        if (++characters == 32) {
            end = graphemes.position();
            break;
        }
    }
    return trimmed.left(end).toStdString();
}

std::vector<EntertainmentChannelGeometry> EntertainmentAreaDraft::previewGeometry() const
{
    std::vector<EntertainmentChannelGeometry> channels;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        EntertainmentChannelGeometry channel;
        // The id is the index in the list, so it shifts when an earlier placement is removed.
        channel.id = std::int64_t(i);
        channel.position = placements[i].position();
        channel.memberCount = std::int64_t(placements[i].positions.size());
        channel.serviceIDs = { placements[i].serviceID };
        channels.push_back(std::move(channel));
    }
    return channels;
}

JSONValue EntertainmentAreaDraft::locationsJSON() const
{
    JSONArray locations;
    for (const Placement &placement : placements) {
        JSONArray positions;
        for (const Position3D &position : placement.positions) {
            // Four decimals are kept, so 0.123456 is sent as 0.1235.
            positions.push_back(JSONValue::object({ { "x", roundedTo(position.x, 10000) },
                { "y", roundedTo(position.y, 10000) }, { "z", roundedTo(position.z, 10000) } }));
        }
        JSONValue location = JSONValue::object({ { "service",
                                                      JSONValue::object({ { "rid", placement.serviceID },
                                                          { "rtype", "entertainment" } }) },
            { "positions", JSONValue(std::move(positions)) } });
        // The key is left out when no factor is known, so saving does not invent one.
        if (placement.equalizationFactor) {
            location.set("equalization_factor", JSONValue(*placement.equalizationFactor));
        }
        locations.push_back(std::move(location));
    }
    return JSONValue::object({ { "service_locations", JSONValue(std::move(locations)) } });
}

JSONValue EntertainmentAreaDraft::updateBody() const
{
    return JSONValue::object({ { "metadata", JSONValue::object({ { "name", trimmedName() } }) },
        { "configuration_type", std::string(rawValue(kind)) }, { "locations", locationsJSON() } });
}

// Builds on updateBody, so a field added there is sent on creation too; only the type is extra.
JSONValue EntertainmentAreaDraft::createBody() const
{
    JSONValue body = updateBody();
    body.set("type", JSONValue("entertainment_configuration"));
    return body;
}

}
