#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellanor/core/Hashing.h"

namespace pellanor
{

enum class ButtonEventKind
{
    initialPress,
    repeat,
    shortRelease,
    longPress,
    longRelease,
    doubleShortRelease
};

inline constexpr ButtonEventKind allButtonEventKinds[] = { ButtonEventKind::initialPress, ButtonEventKind::repeat,
    ButtonEventKind::shortRelease, ButtonEventKind::longPress, ButtonEventKind::longRelease,
    ButtonEventKind::doubleShortRelease };
// The gestures a switch button can be bound to, in the order an editor offers them.
inline constexpr ButtonEventKind configurableButtonEvents[] = { ButtonEventKind::shortRelease,
    ButtonEventKind::initialPress, ButtonEventKind::repeat, ButtonEventKind::longRelease };

std::optional<ButtonEventKind> buttonEventKindFromRaw(std::string_view text); // "short_release", …
std::optional<ButtonEventKind> buttonEventKindFromV1Suffix(std::int64_t suffix); // 0…3
std::string_view rawValue(ButtonEventKind kind);
std::optional<int> v1Suffix(ButtonEventKind kind); // none for long press and double press
std::string_view label(ButtonEventKind kind);
std::string_view shortLabel(ButtonEventKind kind);

// One classic "buttonevent" number: button × 1000 + gesture, or one of the tap switch's four codes.
struct V1ButtonCode
{
    std::int64_t button = 0; // 0 when the code names no button
    std::optional<ButtonEventKind> event;
    std::int64_t raw = 0;

    static V1ButtonCode fromRaw(std::int64_t raw);
    static V1ButtonCode make(std::int64_t button, ButtonEventKind event); // a gesture without suffix counts 0
    static std::optional<std::int64_t> code(std::int64_t button, ButtonEventKind event);

    std::string description() const; // "button 1 short", "button 1 event 5", or the bare number
    bool operator==(const V1ButtonCode &) const = default;
};

// How the buttons of a switch model are labelled and pictured.
struct SwitchModel
{
    enum class Shape
    {
        dimmer,
        dimmerV2,
        smartButton,
        tap,
        tapDial,
        wallModule,
        generic
    };

    Shape shape = Shape::generic;
    std::map<int, std::string> buttonLabels; // button number from 1
    std::map<int, std::string> buttonSymbols; // symbol names

    static SwitchModel forModel(const std::optional<std::string> &modelID, int buttonCount);
    std::string label(int button) const;
    std::string symbol(int button) const;
    bool operator==(const SwitchModel &) const = default;
    auto hashedFields() const { return std::tie(shape, buttonLabels, buttonSymbols); }
};

std::string_view rawValue(SwitchModel::Shape shape);

}
