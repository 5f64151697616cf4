/*
 * Carries scene actions over to another set of lights, and spreads a colour list over lights.
 * mapWithSources picks one source action per light by falling confidence, from identity to a plain
 * spread, and lets adapted() fit it; map keeps only the resulting drafts. distribute needs no
 * source actions: it walks the colours in a circle and chooses each light's mode by its abilities.
 * Both produce one draft per light, in the lights' order.
 */
#include "pellanor/scenes/SceneMapping.h"

#include <algorithm>

#include "pellanor/color/HueColor.h"
#include "pellanor/integration/UnicodeText.h"
#include "pellanor/scenes/SceneTools.h"

namespace pellanor::SceneTools
{

namespace
{

// Makes names comparable: case and diacritics are folded, then spaces and tabs at both ends go, so
// " Décor" equals "decor". Inner spaces stay. A blank name becomes empty.
std::string folded(const std::string &name)
{
    const std::string text = unicode::fold(name, unicode::caseFold | unicode::diacriticFold);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::size_t positive(std::int64_t value, std::size_t modulus)
{
    const auto m = static_cast<std::int64_t>(modulus);
    // In C++ the remainder takes the dividend's sign, so -1 % 5 is -1; adding m and reducing again
    // gives 4. The modulus must not be zero.
    return std::size_t(((value % m) + m) % m);
}

}

std::vector<SceneMappedAction> mapWithSources(const std::vector<SceneSourceAction> &actions,
    const std::vector<Light> &lights)
{
    std::vector<SceneMappedAction> result;
    result.reserve(lights.size());
    // With no actions there is nothing to choose from, and the spread step below would have no
    // candidates.
    if (actions.empty()) {
        for (const Light &light : lights) {
            result.push_back({ .source = std::nullopt, .how = "default", .draft = SceneLightDraft::fresh(light.id, 100) });
        }
        return result;
    }

    // Folded once up front, since every light without an id match compares its name with these.
    std::vector<std::string> sourceNames;
    sourceNames.reserve(actions.size());
    for (const SceneSourceAction &action : actions) {
        sourceNames.push_back(folded(action.name));
    }
    // Marks the actions already given out. The name, type and spread steps skip them; the id step
    // does not, so a light still gets its own action after another light has taken it.
    std::vector<bool> used(actions.size(), false);
    std::size_t spreadCounter = 0;

    for (const Light &light : lights) {
        std::optional<std::size_t> chosen;
        std::string how;
        for (std::size_t p = 0; p < actions.size() && !chosen; ++p) {
            if (actions[p].draft.id == light.id) {
                chosen = p;
                how = "same light";
            }
        }
        if (!chosen) {
            const std::string name = folded(light.name());
            for (std::size_t p = 0; p < actions.size() && !chosen; ++p) {
                if (!used[p] && sourceNames[p] == name) {
                    chosen = p;
                    how = "name";
                }
            }
        }
        const auto archetype = light.metadata ? light.metadata->archetype : std::nullopt;
        // The light must have an archetype: two absent optionals compare equal, so without this
        // test a light lacking one would match any action lacking one.
        if (!chosen && archetype) {
            for (std::size_t p = 0; p < actions.size() && !chosen; ++p) {
                if (!used[p] && actions[p].archetype == archetype) {
                    chosen = p;
                    how = "type";
                }
            }
        }
        if (!chosen) {
            std::vector<std::size_t> candidates;
            for (std::size_t p = 0; p < actions.size(); ++p) {
                if (!used[p]) {
                    candidates.push_back(p);
                }
            }
            // Once every action has been given out, all of them become candidates again, so more
            // lights than actions still works.
            if (candidates.empty()) {
                for (std::size_t p = 0; p < actions.size(); ++p) {
                    candidates.push_back(p);
                }
            }
            if (light.supportsColor()) {
                chosen = candidates.front();
            } else {
                // A light without colour prefers the first candidate that is neither a colour nor
                // a gradient. If there is none, the counter rotates through the candidates: with 3
                // of them and a count of 4 it takes index 1.
                const auto white = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t p) {
                    const SceneLightMode mode = actions[p].draft.mode;
                    return mode != SceneLightMode::color && mode != SceneLightMode::gradient;
                });
                chosen = white != candidates.end() ? *white : candidates[spreadCounter % candidates.size()];
            }
            ++spreadCounter;
            how = "spread";
        }
        // Set for every kind of match, so a later light's name or type search passes over this
        // action.
        used[*chosen] = true;
        result.push_back({ .source = chosen, .how = how, .draft = actions[*chosen].draft.adapted(light) });
    }
    return result;
}

std::vector<SceneLightDraft> map(const std::vector<SceneSourceAction> &actions, const std::vector<Light> &lights)
{
    std::vector<SceneLightDraft> drafts;
    // The temporary vector lives until the loop ends, so its drafts can be moved out instead of
    // copied.
    for (SceneMappedAction &mapped : mapWithSources(actions, lights)) {
        drafts.push_back(std::move(mapped.draft));
    }
    return drafts;
}

// Light i starts at colour (offset + i) modulo the list size: with 3 colours and offset 1, four
// lights start at 1, 2, 0 and 1.
std::vector<SceneLightDraft> distribute(const std::vector<XY> &colors, const std::vector<Light> &lights,
    double brightness, std::int64_t offset)
{
    std::vector<SceneLightDraft> drafts;
    drafts.reserve(lights.size());
    const std::size_t n = colors.size();
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const Light &light = lights[i];
        SceneLightDraft draft = SceneLightDraft::fresh(light.id, brightness);
        // Must come before the modulo operations below, which would divide by zero on an empty
        // list.
        if (n == 0) {
            drafts.push_back(std::move(draft));
            continue;
        }
        if (!light.dimming) {
            draft.brightness = 100;
            draft.includeDimming = false;
        }
        // Can reach nearly twice n, so each use reduces it modulo n again.
        const std::size_t start = positive(offset, n) + i % n;
        const XY &base = colors[start % n];
        const Gamut gamut = light.gamut();
        if (light.supportsGradient()) {
            const auto capable = light.gradient->pointsCapable;
            const std::int64_t k = capable ? std::clamp<std::int64_t>(*capable, 2, 5) : 5;
            for (std::int64_t j = 0; j < k; ++j) {
                // Takes consecutive colours and wraps round: 2 colours over 5 points from start 0
                // give 0, 1, 0, 1, 0.
                draft.gradientPoints.push_back(HueColor::clamp(colors[(start + std::size_t(j)) % n], gamut));
            }
            draft.mode = SceneLightMode::gradient;
            draft.xy = draft.gradientPoints.front();
        } else if (light.supportsColor()) {
            draft.mode = SceneLightMode::color;
            draft.xy = HueColor::clamp(base, gamut);
        } else if (light.supportsColorTemperature()) {
            draft.mode = SceneLightMode::temperature;
            // A light with none of these abilities matches no branch and keeps the mode of the
            // fresh draft.
            draft.mirek = mirekNearest(base, &light);
        }
        drafts.push_back(std::move(draft));
    }
    return drafts;
}

}
