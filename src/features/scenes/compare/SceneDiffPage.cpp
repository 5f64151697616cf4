#include "features/scenes/compare/SceneDiffPage.h"

#include <algorithm>
#include <cmath>

#include "features/scenes/SceneArtwork.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"

namespace vantrelisk::SceneDiffPage
{

using namespace pellanor;

namespace
{

constexpr std::size_t mostClosest = 8;
const QString separator = QStringLiteral(" \u00b7 ");

QString quoted(const std::string &name)
{
    return u"\u201c" + toQString(name) + u"\u201d";
}

}

QString headline(int matching, int rows)
{
    if (matching == rows) {
        return QStringLiteral("The lights match this scene");
    }
    return QStringLiteral("%1 of %2 lights match").arg(matching).arg(rows);
}

Page page(BridgeConnection &bridge, const std::string &sceneID)
{
    Page result;
    const std::shared_ptr<const HueScene> scene = bridge.scene(sceneID);
    const JSONValue *raw = bridge.bucket(ResourceType::scene).find(sceneID);
    if (!scene || !raw) {
        return result;
    }
    result.found = true;
    result.title = u"Compare " + quoted(scene->name());
    result.confirmTitle = u"Update " + quoted(scene->name()) + u" to match the lights?";
    result.rows = SceneDiff::rows(*raw, bridge);
    result.matching = int(std::count_if(result.rows.begin(), result.rows.end(), [](const auto &row) { return row.matches(); }));
    const int total = int(result.rows.size());
    result.allMatch = result.matching == total;
    result.headline = headline(result.matching, total);
    const std::string active = scene->status && scene->status->active ? *scene->status->active : "inactive";
    result.statusLine = toQString(resourceName(bridge, scene->group)) + separator + u"status: " + toQString(active);
    result.gaugeValue = result.matching;
    result.gaugeMaximum = total > 0 ? total : 1;
    result.verdictSymbol = result.allMatch ? matchSymbol : differSymbol;
    result.updateEnabled = !result.allMatch;
    std::vector<RGB> live;
    for (const SceneDiff::Row &row : result.rows) {
        if (row.live) {
            const std::vector<RGB> colors = row.live->displayColors();
            live.insert(live.end(), colors.begin(), colors.end());
        }
    }
    result.liveColors = sceneUniqued(live);
    return result;
}

RowTexts rowTexts(BridgeConnection &bridge, const SceneDiff::Row &row)
{
    RowTexts texts;
    const std::shared_ptr<const Light> light = bridge.light(row.id);
    texts.light = light ? toQString(light->name()) : QStringLiteral("Unknown");
    texts.scene = toQString(row.scene.summary());
    texts.live = row.live ? toQString(row.live->summary()) : QStringLiteral("\u2014");
    texts.matches = row.matches();
    if (texts.matches) {
        texts.verdict = QStringLiteral("Matches");
    } else {
        QStringList notes;
        for (const std::string &note : row.notes) {
            notes << toQString(note);
        }
        texts.verdict = notes.join(separator);
    }
    return texts;
}

std::vector<Closest> closestScenes(BridgeConnection &bridge, const HueScene &shown)
{
    std::vector<Closest> candidates;
    for (const HueScene &scene : *bridge.scenes()) {
        if (scene.group.rid != shown.group.rid) {
            continue;
        }
        const double score = SceneDiff::score(scene, bridge);
        candidates.push_back({ .id = scene.id,
            .name = toQString(scene.name()),
            .score = score,
            .percent = QString::number(roundedWhole(score * 100)) + u'%',
            .strong = score > 0.99,
            .isShown = scene.id == shown.id });
    }
    if (candidates.size() < 2) {
        return {};
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Closest &a, const Closest &b) { return a.score > b.score; });
    if (candidates.size() > mostClosest) {
        candidates.resize(mostClosest);
    }
    return candidates;
}

QString closestScenesTitle(BridgeConnection &bridge, const HueScene &shown)
{
    return u"Closest scenes in " + toQString(resourceName(bridge, shown.group)) + u" to what's on now";
}

std::optional<SceneDraft> overwriteDraft(BridgeConnection &bridge, const std::string &sceneID)
{
    const JSONValue *raw = bridge.bucket(ResourceType::scene).find(sceneID);
    if (!raw) {
        return std::nullopt;
    }
    std::optional<SceneDraft> draft = SceneDraft::read(*raw);
    if (!draft) {
        return std::nullopt;
    }
    for (SceneLightDraft &light : draft->lights) {
        if (const std::shared_ptr<const Light> live = bridge.light(light.id)) {
            light = SceneLightDraft::capturing(*live);
        }
    }
    return draft;
}

}
