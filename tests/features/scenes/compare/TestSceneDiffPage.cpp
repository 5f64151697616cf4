/*
 * Checks the data behind the page that compares a scene with its lights as they are now, without
 * building a widget. Each test captures the fixture's bedroom lights as drafts, alters them if it
 * needs a difference, turns them into scene JSON and loads a fresh offline home with it. Since
 * that home starts from the same fixture, an unaltered draft matches and each change shows up as a
 * known difference.
 */
#include <QTest>

#include "features/scenes/SceneArtwork.h"
#include "features/scenes/compare/SceneDiffPage.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace pellanor;
using namespace vantrelisk;
using scenetest::json;

namespace
{

// The two light ids have to exist in the home fixture, because bedroomNow() dereferences what the
// home returns for them.
const std::string bedroom = "ef4ba2e3-44d1-45dc-88df-e1326e0dcd82";
const std::string bedside = "5b43bd75-2772-4240-8cc3-965eb7e84a17";
const std::string bedroomCeiling = "d70e3586-0b13-4008-aa8d-9f51211edef2";
const std::string kitchen = "8c1f2c25-287b-4307-a2ac-f73b87c3fc39";

// A scene of the bedroom as JSON the bridge would report, from drafts.
JSONValue sceneJSON(const std::string &id, const std::string &name, const std::string &group,
    const std::vector<SceneLightDraft> &lights, const char *palette = nullptr)
{
    // The body built from the draft carries no id of its own choosing, so the id is set on the
    // JSON afterwards; the tests then look the scene up by it. Without a palette argument the
    // draft keeps its default.
    SceneDraft draft;
    draft.name = name;
    draft.group = ResourceRef { .rid = group, .rtype = ResourceType::room };
    draft.lights = lights;
    if (palette) {
        draft.palette = ScenePaletteDraft::read(json(palette));
    }
    JSONValue scene = draft.createBody();
    scene.set("id", JSONValue(id));
    return scene;
}

// The bedroom's lights as they are now, with the home fixture loaded.
std::vector<SceneLightDraft> bedroomNow()
{
    // The order matters to the tests: index 0 is the bedside light and index 1 the ceiling.
    auto home = scenetest::offlineHome();
    return { SceneLightDraft::capturing(*home->light(bedside)),
        SceneLightDraft::capturing(*home->light(bedroomCeiling)) };
}

}

class TestSceneDiffPage final : public QObject
{
    Q_OBJECT

private slots:
    // Events still posted after one test are handled here, so they don't run into the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void matchingScene();
    void differingScene();
    void emptyAndMissing();
    void closestScenesRankAndTrim();
    void overwriteKeepsTheRest();
    void uniquedColours();
};

void TestSceneDiffPage::matchingScene()
{
    auto bridge = scenetest::offlineHome({ sceneJSON("same", "Same", bedroom, bedroomNow()) });
    const SceneDiffPage::Page page = SceneDiffPage::page(*bridge, "same");
    QVERIFY(page.found);
    QCOMPARE(page.title, u"Compare \u201cSame\u201d"_qs);
    QVERIFY(page.allMatch);
    QCOMPARE(page.headline, u"The lights match this scene"_qs);
    QCOMPARE(page.verdictSymbol, SceneDiffPage::matchSymbol);
    // The gauge counts matching lights: both of two, so there is nothing to update.
    QCOMPARE(page.gaugeValue, 2.0);
    QCOMPARE(page.gaugeMaximum, 2.0);
    QVERIFY(!page.updateEnabled);
    QCOMPARE(page.statusLine, u"Bedroom \u00b7 status: inactive"_qs);
    QCOMPARE(page.liveColors.size(), std::size_t(1)); // the ceiling is off and adds no colour
    for (const auto &row : page.rows) {
        QCOMPARE(SceneDiffPage::rowTexts(*bridge, row).verdict, u"Matches"_qs);
    }
}

void TestSceneDiffPage::differingScene()
{
    std::vector<SceneLightDraft> lights = bedroomNow();
    lights[0].brightness = 5;
    // A light id the home doesn't know. With the changed bedside light, only the ceiling still
    // matches, hence 1 of 3.
    lights.push_back(SceneLightDraft::fresh("gone", 50));
    auto bridge = scenetest::offlineHome({ sceneJSON("diff", "Diff", bedroom, lights) });
    const SceneDiffPage::Page page = SceneDiffPage::page(*bridge, "diff");
    QCOMPARE(page.headline, u"1 of 3 lights match"_qs);
    QCOMPARE(page.verdictSymbol, SceneDiffPage::differSymbol);
    QCOMPARE(page.gaugeValue, 1.0);
    QCOMPARE(page.gaugeMaximum, 3.0);
    QVERIFY(page.updateEnabled);
    QCOMPARE(page.confirmTitle, u"Update \u201cDiff\u201d to match the lights?"_qs);
    // Rows don't follow the scene's order: the unknown light was added last but comes first, and
    // the bedside light was added first but comes third.
    const SceneDiffPage::RowTexts missing = SceneDiffPage::rowTexts(*bridge, page.rows.front());
    QCOMPARE(missing.light, u"Unknown"_qs);
    QCOMPARE(missing.live, u"\u2014"_qs);
    QCOMPARE(missing.verdict, u"Light unavailable"_qs);
    const SceneDiffPage::RowTexts bedsideRow = SceneDiffPage::rowTexts(*bridge, page.rows[2]);
    QCOMPARE(bedsideRow.light, u"Bedside"_qs);
    // The scene's value stands before the arrow. The live value after it comes from the fixture,
    // so it is not spelled out.
    QVERIFY(bedsideRow.verdict.startsWith(u"Brightness 5% \u2192 "));
}

void TestSceneDiffPage::emptyAndMissing()
{
    auto bridge = scenetest::offlineHome({ sceneJSON("empty", "Empty", bedroom, {}) });
    const SceneDiffPage::Page empty = SceneDiffPage::page(*bridge, "empty");
    // A scene without lights has nothing that differs, so it counts as matching and offers no
    // update.
    QVERIFY(empty.found && empty.rows.empty() && empty.allMatch && !empty.updateEnabled);
    QCOMPARE(empty.gaugeValue, 0.0);
    // The maximum is 1 rather than 0; a QProgressBar whose minimum and maximum are both 0 shows a
    // busy indicator.
    QCOMPARE(empty.gaugeMaximum, 1.0);
    // An unknown id is no error: the page comes back with found unset, and overwriteDraft() gives
    // no draft.
    QVERIFY(!SceneDiffPage::page(*bridge, "nowhere").found);
    QCOMPARE(SceneDiffPage::overwriteDraft(*bridge, "nowhere"), std::nullopt);
}

void TestSceneDiffPage::closestScenesRankAndTrim()
{
    std::vector<SceneLightDraft> half = bedroomNow();
    // Flipping one of two lights leaves one match, which is the 50% expected below.
    half[0].on = !half[0].on;
    std::vector<JSONValue> extra { sceneJSON("same", "Same", bedroom, bedroomNow()),
        sceneJSON("half", "Half", bedroom, half) };
    // With these eight the bedroom has at least ten scenes, more than the list shows, so the cut
    // to eight is put to the test.
    for (int i = 0; i < 8; ++i) {
        extra.push_back(sceneJSON("none" + std::to_string(i), "None " + std::to_string(i), bedroom, {}));
    }
    // A group id that no other scene made here uses.
    extra.push_back(sceneJSON("alone", "Alone", kitchen + "-other", {}));
    auto bridge = scenetest::offlineHome(extra);
    const auto shown = bridge->scene("half");
    const auto closest = SceneDiffPage::closestScenes(*bridge, *shown);
    QCOMPARE(closest.size(), std::size_t(8));
    QCOMPARE(closest[0].id, std::string("same"));
    QCOMPARE(closest[0].percent, u"100%"_qs);
    QVERIFY(closest[0].strong);
    // The shown scene is ranked among the others and marked, not left out.
    const auto shownTile = std::find_if(closest.begin(), closest.end(), [](const auto &c) { return c.id == "half"; });
    QVERIFY(shownTile != closest.end());
    QCOMPARE(shownTile->percent, u"50%"_qs);
    QVERIFY(shownTile->isShown && !shownTile->strong);
    QCOMPARE(std::count_if(closest.begin(), closest.end(), [](const auto &c) { return c.isShown; }), 1);
    // Scenes without lights score 0% here, although such a scene's own page reports a match.
    QCOMPARE(closest.back().percent, u"0%"_qs);
    // Highest score first; equal scores keep the store's name order ("None 0" before "None 1").
    QVERIFY(
        std::is_sorted(closest.begin(), closest.end(), [](const auto &a, const auto &b) { return a.score > b.score; }));
    // This check also protects the one after it: once the last name is known to start with "None",
    // find_if is sure to find an entry to dereference.
    QCOMPARE(closest.back().name.left(4), u"None"_qs);
    const auto firstNone
        = std::find_if(closest.begin(), closest.end(), [](const auto &c) { return c.name.startsWith(u"None"); });
    QCOMPARE(firstNone->name, u"None 0"_qs);
    QCOMPARE(SceneDiffPage::closestScenesTitle(*bridge, *shown), u"Closest scenes in Bedroom to what's on now"_qs);
    QVERIFY(SceneDiffPage::closestScenes(*bridge, *bridge->scene("alone")).empty());
}

void TestSceneDiffPage::overwriteKeepsTheRest()
{
    // Three cases in one scene: the bedside light differs from the home, the ceiling is as it is
    // now, and the third light is unknown to the home.
    std::vector<SceneLightDraft> lights = bedroomNow();
    lights[0].brightness = 5;
    lights.push_back(SceneLightDraft::read("gone", json(R"({"dimming": {"brightness": 12}})")));
    auto bridge = scenetest::offlineHome(
        { sceneJSON("old", "Old", bedroom, lights, R"({"color": [{"color": {"xy": {"x": 0.3, "y": 0.3}}}]})") });
    // Read before the overwrite draft is made, as the reference for everything that has to survive
    // it.
    const SceneDraft before = *SceneDraft::read(*bridge->bucket(ResourceType::scene).find("old"));
    const SceneDraft after = *SceneDiffPage::overwriteDraft(*bridge, "old");
    // The scene's brightness of 5 gives way to the state captured from the home.
    QCOMPARE(after.lights[0], SceneLightDraft::capturing(*bridge->light(bedside)));
    QCOMPARE(after.lights[2], before.lights[2]); // not in the store: kept
    // The palettes are compared in the JSON form an update would send.
    QCOMPARE(after.updateBody()["palette"], before.updateBody()["palette"]);
    QCOMPARE(after.name, before.name);
    QCOMPARE(after.speed, before.speed);
}

void TestSceneDiffPage::uniquedColours()
{
    std::vector<RGB> twelve;
    for (int i = 0; i < 12; ++i) {
        // Neighbours differ by 1/12, about 0.083, in both red and green, enough to count as
        // separate colours.
        twelve.push_back({ i / 12.0, 1 - i / 12.0, 0.5 });
    }
    twelve.insert(twelve.begin() + 1, { 0.02, 0.99, 0.5 }); // 0.05 from the first: dropped
    const auto kept = sceneUniqued(twelve);
    // Thirteen colours go in and one is dropped as too close; the other twelve are cut to nine.
    QCOMPARE(kept.size(), std::size_t(9));
    // The insertion moved the second step from index 1 to index 2, so finding it at kept[1] shows
    // that the inserted colour is gone.
    QCOMPARE(kept[1], twelve[2]);
}

VRK_TEST_GUILESS_MAIN(TestSceneDiffPage)
#include "TestSceneDiffPage.moc"
