#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "features/integration/MacAction.h"

class QUrl;

namespace vantrelisk
{

// What one "vantrelisk:" URL asks for, read without any bridge: the routing step, the names it will look up and
// the action word with its arguments. Pure and safe from any thread.
struct URLPlan
{
    enum class Step
    {
        ignore, // another scheme
        openMain,
        openSettings,
        scene,
        home,
        target,
        fail, // after the bridge was chosen, with `error`
    };

    Step step = Step::ignore;
    std::optional<std::string> section; // lower case, for openMain; not checked here
    std::string head; // lower case
    std::string name; // scene or target name, case kept
    std::optional<std::string> kind; // "room", "zone" or "light" limits a target search
    std::string actionWord = "toggle"; // lower case
    std::vector<std::string> args;
    std::optional<std::string> room; // the scene search's room or zone filter
    std::string bridge; // empty: the current bridge
    std::optional<std::int64_t> transitionMs;
    QString absolute;
    std::optional<MacActionError> error;
};

// One action word with its arguments, before a target or scene is looked up.
struct URLActionStep
{
    MacAction::Kind kind = MacAction::Kind::toggle;
    std::optional<double> value;
    std::optional<std::string> color;
    std::optional<std::string> sceneName; // for the word "scene"
};

URLPlan planURL(const QUrl &url);
// The host and then each path piece, percent-decoded after splitting, so an encoded slash stays in its word.
std::vector<std::string> urlPathWords(const QUrl &url);
// An optional sign and digits only, within 64 bits.
std::optional<std::int64_t> urlTransition(std::string_view text);
// Throws MacActionError for a missing brightness or an unknown word.
URLActionStep urlActionStep(std::string_view word, const std::vector<std::string> &args);

}
