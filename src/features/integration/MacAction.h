#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace pellanor
{
class JSONValue;
}

namespace vantrelisk
{

class ConnectionSource;

// The light, room, zone or whole home an action works on: a bridge resource type name and an id.
struct MacActionTarget
{
    std::string type;
    std::string id;

    bool operator==(const MacActionTarget &) const = default;
};

// One action on lights, as every desktop driver (hot key, trigger, URL, intent) describes it.
struct MacAction
{
    enum class Kind
    {
        toggle,
        turnOn,
        turnOff,
        brighter,
        dimmer,
        setBrightness,
        setColor,
        recallScene,
        allOff
    };

    Kind kind = Kind::toggle;
    std::optional<std::string> bridgeID = std::nullopt;
    std::optional<MacActionTarget> target = std::nullopt;
    std::optional<std::string> sceneID = std::nullopt;
    std::optional<double> value = std::nullopt;
    std::optional<std::string> color = std::nullopt;
    std::optional<std::int64_t> transitionMs = std::nullopt;

    // Equal as numbers, so +0 and -0 are the same value.
    bool operator==(const MacAction &) const = default;

    static std::optional<MacAction> decode(const pellanor::JSONValue &json);
    pellanor::JSONValue encode() const;
    // One line for lists and the trigger history; names are read from the chosen bridge.
    std::string summary(const ConnectionSource &bridges) const;
};

// Hashes that agree with equality (+0 and -0 hash alike), for QHash and QSet and for the standard containers.
std::size_t qHash(const MacActionTarget &target, std::size_t seed = 0) noexcept;
std::size_t qHash(const MacAction &action, std::size_t seed = 0) noexcept;

std::string_view rawValue(MacAction::Kind kind);
std::optional<MacAction::Kind> macActionKindFromRaw(std::string_view raw);
const std::vector<MacAction::Kind> &allMacActionKinds();
bool needsTarget(MacAction::Kind kind);
bool needsValue(MacAction::Kind kind);

// How the runner sends an action.
enum class MacActionDelivery
{
    interactive, // optimistic and paced; not awaited
    direct, // one awaited request
    persistent, // awaited, sent again after failures
};

// The failure of a desktop-side operation, with its sentence.
class MacActionError final : public std::exception
{
public:
    enum class Case
    {
        notFound,
        badValue,
        noBridge
    };

    static MacActionError notFound(std::string what) { return MacActionError(Case::notFound, std::move(what)); }
    static MacActionError badValue(std::string message) { return MacActionError(Case::badValue, std::move(message)); }
    static MacActionError noBridge() { return MacActionError(Case::noBridge, {}); }

    Case kind() const { return m_case; }
    const std::string &payload() const { return m_payload; }
    const std::string &description() const { return m_description; }
    const char *what() const noexcept override { return m_description.c_str(); }
    bool operator==(const MacActionError &that) const { return m_case == that.m_case && m_payload == that.m_payload; }

private:
    MacActionError(Case kind, std::string payload);

    Case m_case;
    std::string m_payload;
    std::string m_description;
};

// The sentence of any error a desktop driver may meet: our own, the bridge client's, or another exception.
QString describe(const std::exception_ptr &error);

}

template <> struct std::hash<vantrelisk::MacActionTarget>
{
    std::size_t operator()(const vantrelisk::MacActionTarget &target) const noexcept
    {
        return vantrelisk::qHash(target);
    }
};

template <> struct std::hash<vantrelisk::MacAction>
{
    std::size_t operator()(const vantrelisk::MacAction &action) const noexcept { return vantrelisk::qHash(action); }
};
