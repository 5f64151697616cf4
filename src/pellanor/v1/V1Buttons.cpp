/*
 * Translates between numeric button events, gestures and the words shown for them, and describes
 * the buttons of known switch models. One table of gestures serves the lookups in both directions.
 * V1ButtonCode splits a number into button and gesture or builds one as button times 1000 plus a
 * suffix, while SwitchModel supplies labels and symbols by button number, counted from 1.
 */
#include "pellanor/v1/V1Buttons.h"

#include <algorithm>

namespace pellanor
{

namespace
{

struct EventRow
{
    ButtonEventKind kind;
    std::string_view raw;
    std::optional<int> suffix;
    std::string_view label;
    std::string_view shortLabel;
};

// row() indexes this table by enumerator, so the order must match ButtonEventKind. Rows without a
// suffix have no numeric event of their own, and buttonEventKindFromV1Suffix() never returns them.
// Two rows share the label "Long press"; their short labels tell them apart.
const EventRow eventRows[] = {
    { ButtonEventKind::initialPress, "initial_press", 0, "Press (instant)", "down" },
    { ButtonEventKind::repeat, "repeat", 1, "Hold", "hold" },
    { ButtonEventKind::shortRelease, "short_release", 2, "Press", "short" },
    { ButtonEventKind::longPress, "long_press", std::nullopt, "Long press", "long" },
    { ButtonEventKind::longRelease, "long_release", 3, "Long press", "release" },
    { ButtonEventKind::doubleShortRelease, "double_short_release", std::nullopt, "Double press", "double" },
};

const EventRow &row(ButtonEventKind kind)
{
    return eventRows[static_cast<int>(kind)];
}

}

std::optional<ButtonEventKind> buttonEventKindFromRaw(std::string_view text)
{
    for (const EventRow &entry : eventRows) {
        if (entry.raw == text) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::optional<ButtonEventKind> buttonEventKindFromV1Suffix(std::int64_t suffix)
{
    for (const EventRow &entry : eventRows) {
        if (entry.suffix && *entry.suffix == suffix) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(ButtonEventKind kind)
{
    return row(kind).raw;
}

std::optional<int> v1Suffix(ButtonEventKind kind)
{
    return row(kind).suffix;
}

std::string_view label(ButtonEventKind kind)
{
    return row(kind).label;
}

std::string_view shortLabel(ButtonEventKind kind)
{
    return row(kind).shortLabel;
}

// 4002 gives button 4 with suffix 2, a short release. A suffix outside the table, as in 4007,
// keeps the button but leaves the event empty.
V1ButtonCode V1ButtonCode::fromRaw(std::int64_t raw)
{
    if (raw >= 1000) {
        return V1ButtonCode { .button = raw / 1000, .event = buttonEventKindFromV1Suffix(raw % 1000), .raw = raw };
    }
    // These four codes don't follow the thousands scheme and read as an initial press of buttons 1
    // to 4. The raw value is kept, so 34 stays 34 and doesn't become 1000. Other values below 1000
    // get button 0, which description() takes as unknown.
    switch (raw) {
    case 34:
        return V1ButtonCode { .button = 1, .event = ButtonEventKind::initialPress, .raw = raw };
    case 16:
        return V1ButtonCode { .button = 2, .event = ButtonEventKind::initialPress, .raw = raw };
    case 17:
        return V1ButtonCode { .button = 3, .event = ButtonEventKind::initialPress, .raw = raw };
    case 18:
        return V1ButtonCode { .button = 4, .event = ButtonEventKind::initialPress, .raw = raw };
    default:
        return V1ButtonCode { .button = 0, .event = std::nullopt, .raw = raw };
    }
}

// Always yields a value: button 2 with a short release gives 2002. A gesture without a suffix gets
// the same raw number as an initial press, so only the event field separates them; code() returns
// nothing for such a gesture.
V1ButtonCode V1ButtonCode::make(std::int64_t button, ButtonEventKind event)
{
    return V1ButtonCode { .button = button, .event = event, .raw = button * 1000 + v1Suffix(event).value_or(0) };
}

std::optional<std::int64_t> V1ButtonCode::code(std::int64_t button, ButtonEventKind event)
{
    const auto suffix = v1Suffix(event);
    if (!suffix) {
        return std::nullopt;
    }
    return button * 1000 + *suffix;
}

// 1002 reads "button 1 short", 1007 reads "button 1 event 7", and a code with no known button is
// shown as its bare number.
std::string V1ButtonCode::description() const
{
    if (button < 1) {
        return std::to_string(raw);
    }
    const std::string word = event ? std::string(shortLabel(*event)) : "event " + std::to_string(raw % 1000);
    return "button " + std::to_string(button) + " " + word;
}

// The model id must match exactly, including case. For a known model buttonCount is ignored and
// the table decides how many buttons there are.
SwitchModel SwitchModel::forModel(const std::optional<std::string> &modelID, int buttonCount)
{
    struct Known
    {
        std::vector<std::string_view> ids;
        Shape shape;
        std::vector<std::string> labels;
        std::vector<std::string> symbols;
    };
    // Each row needs as many symbols as labels, because the loop below runs over the labels and
    // uses the same index for both.
    static const std::vector<Known> known {
        { { "RWL020", "RWL021" }, Shape::dimmer, { "On", "Brighter", "Dimmer", "Off" },
            { "power", "sun.max", "sun.min", "poweroff" } },
        { { "RWL022" }, Shape::dimmerV2, { "On/Off", "Brighter", "Dimmer", "Hue" },
            { "power", "sun.max", "sun.min", "h.circle" } },
        { { "ROM001" }, Shape::smartButton, { "Button" }, { "circle.fill" } },
        { { "ZGPSWITCH" }, Shape::tap, { "1 (dot)", "2", "3", "4" },
            { "circle", "circle.circle", "circle.grid.2x1", "circle.grid.3x3" } },
        { { "RDM002", "RDM003" }, Shape::tapDial, { "1", "2", "3", "4" },
            { "1.circle", "2.circle", "3.circle", "4.circle" } },
        { { "RDM001", "RDM004" }, Shape::wallModule, { "Left", "Right" }, { "lightswitch.on", "lightswitch.on" } },
    };
    const std::string id = modelID.value_or("");
    SwitchModel model;
    for (const Known &entry : known) {
        if (std::find(entry.ids.begin(), entry.ids.end(), id) != entry.ids.end()) {
            model.shape = entry.shape;
            for (std::size_t i = 0; i < entry.labels.size(); ++i) {
                model.buttonLabels[int(i) + 1] = entry.labels[i];
                model.buttonSymbols[int(i) + 1] = entry.symbols[i];
            }
            return model;
        }
    }
    // At least one button is described, even when the count is zero or negative. The shape keeps
    // its default here.
    for (int button = 1; button <= std::max(buttonCount, 1); ++button) {
        model.buttonLabels[button] = "Button " + std::to_string(button);
        model.buttonSymbols[button] = std::to_string(button) + ".circle";
    }
    return model;
}

// A button outside the map still gets a name in the style of the generic ones, so a fifth button
// on a four-button model reads "Button 5".
std::string SwitchModel::label(int button) const
{
    const auto found = buttonLabels.find(button);
    return found != buttonLabels.end() ? found->second : "Button " + std::to_string(button);
}

std::string SwitchModel::symbol(int button) const
{
    const auto found = buttonSymbols.find(button);
    return found != buttonSymbols.end() ? found->second : std::to_string(button) + ".circle";
}

std::string_view rawValue(SwitchModel::Shape shape)
{
    // Indexed by the enumerator, so the names must stay in the order of Shape.
    static constexpr std::string_view names[]
        = { "dimmer", "dimmerV2", "smartButton", "tap", "tapDial", "wallModule", "generic" };
    return names[static_cast<int>(shape)];
}

}
