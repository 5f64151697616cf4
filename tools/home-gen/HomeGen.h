#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pellanor/json/JSONValue.h"

namespace vantrelisk::homegen
{

struct Options
{
    std::size_t lights = 0; // the result holds at least this many lights (the fixture's own count included)
    std::size_t scenes = 0; // likewise for scenes
    std::size_t updatesReady = 0; // this many devices, from the first, have a software update ready to install
    std::uint64_t seed = 1; // same seed, same fixture: same output, ids included
};

// The fixture's "/clip/v2/resource" answer with lights added (each with its device and that device's services,
// eight to a new room with its grouped light) and scenes added (cloned from the fixture's scenes, each aimed at
// the lights of one room or zone), then devices' software updates made ready. References stay consistent both ways. nullopt with the reason in *error when
// `home` is not such an answer.
std::optional<pellanor::JSONValue> scaleHome(
    const pellanor::JSONValue &home, const Options &options, std::string *error = nullptr);

// The same, from and to compact JSON text.
std::optional<std::string> scaleHomeText(
    std::string_view homeJson, const Options &options, std::string *error = nullptr);

// tests/fixtures/home.json of this source tree.
std::string defaultFixturePath();
std::optional<std::string> readFile(const std::string &path, std::string *error = nullptr);

// The default fixture scaled up; empty when it cannot be read (for benchmarks, which report that).
std::string scaledFixture(const Options &options, std::string *error = nullptr);

}
