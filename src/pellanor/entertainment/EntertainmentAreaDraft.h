#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/EntertainmentRecords.h"

namespace pellanor
{

// The editable model of one entertainment area: its name, what it is for and where each of its lights stands.
// Coordinates are those of the entertainment space, each kept within -1…1.
struct EntertainmentAreaDraft
{
    enum class Kind
    {
        screen,
        monitor,
        music,
        space,
        other,
    };
    static const std::array<Kind, 5> &allKinds();
    static std::string_view rawValue(Kind kind); // the bridge's configuration_type
    static std::optional<Kind> kindFromRaw(std::string_view raw); // exact, case-sensitive
    static std::string_view title(Kind kind);
    static std::string_view symbol(Kind kind);
    static bool hasScreen(Kind kind);

    // One light of the area; `positions` (one per segment) is never empty.
    struct Placement
    {
        std::string serviceID; // the light's entertainment service
        std::vector<Position3D> positions;
        std::optional<double> equalizationFactor; // kept as the bridge gave it

        Placement(std::string serviceID, std::vector<Position3D> positions,
            std::optional<double> equalizationFactor = std::nullopt);
        Position3D position() const { return positions.front(); }
        // Moves the whole light: the main position clamped, further segments by the same offset, each clamped.
        void setPosition(const Position3D &position);
        bool operator==(const Placement &) const = default;
    };

    std::string name; // as typed
    Kind kind = Kind::screen;
    std::vector<Placement> placements; // in channel order

    EntertainmentAreaDraft() = default;
    EntertainmentAreaDraft(std::string name, Kind kind, std::vector<Placement> placements);
    explicit EntertainmentAreaDraft(const EntertainmentConfiguration &configuration);
    bool operator==(const EntertainmentAreaDraft &) const = default;

    bool contains(std::string_view serviceID) const;
    // Removes the light, or appends it at a free spot.
    void toggle(const std::string &serviceID);
    // Every light on the standard spots again, at height 0.
    void autoArrange();
    // Of nine standard spots, the one farthest (on the floor plan) from every light; the first on a tie.
    Position3D freeSpot() const;
    static std::vector<Position3D> arc(int count, Kind kind);
    static Position3D clamped(const Position3D &position);

    // Trimmed of white space and cut to 32 user-perceived characters.
    std::string trimmedName() const;
    // One channel per light, numbered from 0 in placement order.
    std::vector<EntertainmentChannelGeometry> previewGeometry() const;
    JSONValue createBody() const;
    JSONValue updateBody() const;

private:
    JSONValue locationsJSON() const;
};

}
