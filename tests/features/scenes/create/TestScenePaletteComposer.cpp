/*
 * Checks how a set of colours becomes a scene draft, a preview on the lights and a created scene,
 * and how the harmony and image pages embed the composer that does this. The first cases call
 * PaletteComposing directly; the later ones build a composer or a whole page on the shared
 * simulated home. A preview is judged by the light writes the simulator records: it must reach the
 * chosen group, be undone when the group changes, and stay on the lights once the scene is
 * created. Since the home is shared, each case clears the record before it starts, and some clear
 * it again between steps.
 */
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "bridge-sim/EventPacing.h"
#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneFromImageView.h"
#include "features/scenes/create/SceneHarmonyView.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/scenes/SceneTools.h"
#include "shared/HueColorWheel.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Profile.h"
#include "support/Shots.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::XY;

namespace
{

// The number matters as much as the colours: the cases expect three palette entries, and an offset
// of three to come round to the first colour.
const std::vector<XY> three { { 0.6, 0.3 }, { 0.2, 0.6 }, { 0.16, 0.06 } };

// Turns a write such as "light/l4 {...}" into "l4": the text up to the first space, without the
// six characters of "light/". Other writes, such as a scene's, are dropped. Repeats are kept, so
// comparing with a list of one id also proves that the light was written just once.
QStringList lightWrites(const QStringList &writes)
{
    QStringList ids;
    for (const QString &write : writes) {
        if (write.startsWith(u"light/"_s)) {
            ids << write.section(u' ', 0, 0).mid(6);
        }
    }
    return ids;
}

}

class TestScenePaletteComposer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void drafts();
    void restoreBodies();
    void chipTexts();
    void previewAndRoomChange();
    void createAfterPreviewKeepsTheLights();
    void harmonyColoursAndSurprise();
    void harmonyPage();
    void composerPagesKeyboardOrder();

private:
    bool settle(const std::function<bool()> &done);

    scenestest::LiveHome m_home;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<ScenesModel> m_model;
};

void TestScenePaletteComposer::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestScenePaletteComposer::cleanupTestCase()
{
    m_home.stop();
}

void TestScenePaletteComposer::init()
{
    // The previous model is already gone through cleanup, so replacing the profile takes no
    // settings away from a live model.
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
    m_home.clock.advance(std::chrono::seconds(5));
    m_home.bridge->sim->clearRequests();
    m_home.bridge->sim->eventPacing().setHoldBackMs(0);
}

void TestScenePaletteComposer::cleanup()
{
    // Composers and pages are locals of their test function and refer to the model, so they are
    // destroyed before this runs.
    m_model.reset();
    testsupport::drainPostedEvents();
}

bool TestScenePaletteComposer::settle(const std::function<bool()> &done)
{
    // Time in the home passes only as fast as this polls: ten polls make 200 ms, whatever they
    // took in reality.
    return QTest::qWaitFor([&] {
        m_home.clock.advance(std::chrono::milliseconds(20));
        return done();
    });
}

void TestScenePaletteComposer::drafts()
{
    pellanor::BridgeConnection &bridge = *m_home.connection;
    const auto attic = bridge.room("ra");
    const auto bedroom = bridge.room("rb");
    const std::vector<pellanor::Light> atticLights { *bridge.light("l1"), *bridge.light("l2") };
    const std::vector<pellanor::Light> bedroomLights { *bridge.light("l4") };
    PaletteComposing::Settings settings { .brightness = 50, .includePalette = true, .autoDynamic = true, .offset = 0 };

    pellanor::SceneDraft draft = PaletteComposing::draft(three, *attic, atticLights, "Mix", settings);
    QCOMPARE(draft.lights.size(), std::size_t(2));
    QCOMPARE(draft.palette.colors.size(), std::size_t(3));
    QVERIFY(draft.palette.temperatures.empty()); // every light has colour
    QCOMPARE(draft.palette.dimming, std::vector<double> { 50 });
    QVERIFY(draft.autoDynamic);
    // Calls distribute with the same lights, brightness 50 and offset 0, so the draft has to hand
    // on these settings and keep the lights in order.
    QCOMPARE(draft.lights[0].xy.x, pellanor::SceneTools::distribute(three, atticLights, 50, 0)[0].xy.x);

    // A white-only light adds the white nearest the first colour.
    draft = PaletteComposing::draft(three, *bedroom, bedroomLights, "Mix", settings);
    QCOMPARE(draft.palette.temperatures.size(), std::size_t(1));
    QCOMPARE(draft.palette.temperatures[0].mirek, pellanor::SceneTools::mirekNearest(three[0], nullptr));
    QCOMPARE(draft.palette.temperatures[0].brightness, 50.0);

    // Without the palette toggle, or without colours: no palette and no dynamics.
    settings.includePalette = false;
    draft = PaletteComposing::draft(three, *attic, atticLights, "Mix", settings);
    QVERIFY(draft.palette.isEmpty() && !draft.autoDynamic);
    // The toggle goes back on, so the missing colours alone must account for the empty palette and
    // the dynamics being off, although autoDynamic is still set.
    settings.includePalette = true;
    draft = PaletteComposing::draft({}, *attic, atticLights, "Mix", settings);
    QVERIFY(draft.palette.isEmpty() && !draft.autoDynamic);
    // With no colour to give, a light's draft carries brightness only.
    QCOMPARE(draft.lights[0].mode, pellanor::SceneLightMode::brightness);

    // Three shuffles of three colours come back to the start.
    settings.offset = 3;
    QCOMPARE(PaletteComposing::draft(three, *attic, atticLights, "Mix", settings).lights,
        PaletteComposing::draft(three, *attic, atticLights, "Mix",
            { .brightness = 50, .includePalette = true, .autoDynamic = true, .offset = 0 })
            .lights);
}

void TestScenePaletteComposer::restoreBodies()
{
    // The strip was off: it gets its colour and brightness back and is switched off in the same write.
    const auto strip = m_home.connection->light("l2");
    // Reads the strip as the shared home has it now, so this relies on no earlier case having
    // written to l2: off, with a brightness of 20.
    const pellanor::SceneLightDraft captured = pellanor::SceneLightDraft::capturing(*strip);
    QVERIFY(!captured.on);
    const JSONValue body = PaletteComposing::restoreBody(captured, strip.get());
    // Compares the whole object, so "on" may hold nothing beside the false.
    QCOMPARE(*body.find("on"), JSONValue::object({ { "on", false } }));
    QCOMPARE(*body.findPath("dimming/brightness"), JSONValue(20));
    QVERIFY(body.find("color"));
}

void TestScenePaletteComposer::chipTexts()
{
    const pellanor::RGB red { .r = 1, .g = 0, .b = 0 };
    // Without shares the chip shows its hex value. With shares it shows a percentage that is cut
    // and not rounded: 0.456 gives 45%, not 46%. An index past the list, here 2 of two shares,
    // reads 0%.
    QCOMPARE(PaletteComposing::chipLabel(red, std::nullopt, 0), u"#FF0000"_s);
    const std::vector<double> shares { 0.456, 0.3 };
    QCOMPARE(PaletteComposing::chipLabel(red, shares, 0), u"45%"_s);
    QCOMPARE(PaletteComposing::chipLabel(red, shares, 1), u"30%"_s);
    QCOMPARE(PaletteComposing::chipLabel(red, shares, 2), u"0%"_s);
    // The first flag says whether a click does anything, the second whether the colour is excluded
    // now; the text offers the opposite of the present state.
    QCOMPARE(PaletteComposing::chipHelp(red, false, false), u"#FF0000"_s);
    QCOMPARE(PaletteComposing::chipHelp(red, true, false), u"#FF0000 \u2014 click to exclude"_s);
    QCOMPARE(PaletteComposing::chipHelp(red, true, true), u"#FF0000 \u2014 click to include"_s);

    // Chips built with false ignore the mouse, so the click on the first chip must send nothing.
    ScenePaletteChips plain(false);
    plain.resize(300, plain.sizeHint().height());
    plain.set({ red, red }, std::nullopt, {});
    QSignalSpy ignored(&plain, &ScenePaletteChips::toggled);
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(ignored.count(), 0);
    ScenePaletteChips clickable(true);
    clickable.resize(300, clickable.sizeHint().height());
    clickable.set({ red, red }, shares, { 1 });
    QSignalSpy toggled(&clickable, &ScenePaletteChips::toggled);
    // Two chips share 300 pixels, so x = 290 falls on the second. It is already excluded and still
    // answers, and the signal carries its index, 1, not its new state.
    QTest::mouseClick(&clickable, Qt::LeftButton, {}, QPoint(290, 10));
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toInt(), 1);
}

void TestScenePaletteComposer::previewAndRoomChange()
{
    ScenePaletteComposer composer(*m_model, *m_home.connection);
    composer.setColors(three);
    composer.setGroupID(std::string("rb"));
    composer.show();
    // The form keeps its height, lower by the row it hides without the palette.
    auto *form = composer.findChild<QWidget *>(u"composerForm"_s);
    QCOMPARE(form->height(), 290);
    composer.setIncludePalette(false);
    // The hidden row accounts for 290 - 250 = 40 pixels, and switching the palette on again must
    // bring back exactly these.
    QCOMPARE(form->height(), 250);
    composer.setIncludePalette(true);
    QCOMPARE(form->height(), 290);
    composer.setPreview(true);
    QCOMPARE(lightWrites(m_home.writesAfter(1)), QStringList { u"l4"_s });
    // Without clearing here the first preview's write would still be in the list, and the
    // brightness change could not be told from it.
    m_home.bridge->sim->clearRequests();
    composer.setBrightness(40); // a change of the drafts reaches the lights
    QCOMPARE(lightWrites(m_home.writesAfter(1)), QStringList { u"l4"_s });

    // Choosing the Attic puts the Bedroom back and ends the preview before anything reaches the Attic.
    m_home.clock.advance(std::chrono::seconds(5));
    m_home.bridge->sim->clearRequests();
    auto *preview = composer.findChild<QToolButton *>(u"composerPreview"_s);
    // Compares the drawn pictures at 16 by 16, so it tells which symbol the button really shows,
    // independent of its checked state.
    const auto shows = [preview](QStringView symbol) {
        return preview->icon().pixmap(16, 16).toImage() == symbolIcon(symbol).pixmap(16, 16).toImage();
    };
    QVERIFY(preview->isChecked() && shows(u"eye.fill"));
    // One call has to do three things: write the Bedroom's old state, end the preview, and bring
    // the button in line although nobody clicked it.
    composer.setGroupID(std::string("ra"));
    QVERIFY(!composer.isPreviewing());
    QVERIFY(!preview->isChecked() && shows(u"eye")); // ended by the room change, not the button
    const QStringList writes = m_home.writesAfter(1);
    QCOMPARE(lightWrites(writes), QStringList { u"l4"_s });
    // The Ceiling was showing a colour for the preview. The write has to carry the white it had
    // before, mirek 300, and not just a brightness.
    QVERIFY2(writes.first().contains(uR"("color_temperature":{"mirek":300})"_s), qPrintable(writes.first()));
    // Two more seconds give a delayed write time to show up. The list must still hold the one
    // restore for l4 and no light of the Attic.
    m_home.clock.advance(std::chrono::seconds(2));
    QCOMPARE(lightWrites(vrktest::recordedWrites(m_home.bridge->sim, 4)), QStringList { u"l4"_s });
}

void TestScenePaletteComposer::createAfterPreviewKeepsTheLights()
{
    m_model->setPath({ SceneRoute { .kind = SceneRoute::Kind::harmony, .id = {}, .file = {} } });
    // Held by pointer so that the composer can be destroyed before the end of the case, which is
    // the last step tested.
    auto composer = std::make_unique<ScenePaletteComposer>(*m_model, *m_home.connection);
    composer->setColors(three);
    composer->setGroupID(std::string("zu"));
    composer->setName(u"Zone mix"_s);
    // A recall would set the lights as well; without it the only light writes possible are the
    // preview's and a restore's.
    composer->setRecallAfter(false);
    composer->show();
    composer->setPreview(true);
    QSignalSpy finished(composer.get(), &ScenePaletteComposer::createFinished);
    composer->createButton()->click();
    QVERIFY(settle([&] { return finished.count() == 1; }));
    QVERIFY(finished.first().first().toBool());
    QVERIFY(!composer->isPreviewing());
    QVERIFY(m_model->path().empty());
    const QStringList writes = m_home.writesAfter(2);
    // The zone's only light is the Desk, l1. Its single write is the preview; a second one would
    // mean that ending the preview had put the old state back over the new scene.
    QCOMPARE(lightWrites(writes), QStringList { u"l1"_s });
    QString posted;
    // The record mixes light writes with the creation, so the scene's body is picked out by its
    // prefix. If none was posted, the text stays empty and the check on the parsed body reports
    // it.
    for (const QString &write : writes) {
        if (write.startsWith(u"scene {"_s)) {
            posted = write;
        }
    }
    const auto body = JSONValue::parse(posted.mid(6).toStdString());
    QVERIFY2(body, qPrintable(posted));
    QCOMPARE(*body->findPath("group/rid"), JSONValue("zu"));
    QCOMPARE(body->findPath("palette/color")->asArray()->size(), std::size_t(3));
    QCOMPARE(*body->findPath("metadata/name"), JSONValue("Zone mix"));
    // Leaving afterwards writes nothing more.
    m_home.bridge->sim->clearRequests();
    // The preview ended with the creation, so destroying the composer has nothing to restore. The
    // two seconds let a late write be seen.
    composer.reset();
    m_home.clock.advance(std::chrono::seconds(2));
    QCOMPARE(lightWrites(vrktest::recordedWrites(m_home.bridge->sim, 4)), QStringList {});
}

void TestScenePaletteComposer::harmonyColoursAndSurprise()
{
    const XY base = HarmonyMaking::defaultBase();
    const auto colors = HarmonyMaking::colors(base, pellanor::SceneHarmony::triadic, 5, 7);
    QCOMPARE(colors.size(), std::size_t(5));
    QStringList ids;
    for (const ColorMarker &marker : HarmonyMaking::markers(colors, base)) {
        ids << marker.id;
    }
    // Five colours give five markers: c1 to c4 for those after the first, and "base" last. The
    // first colour has no numbered marker, which is why two colours without a base leave just one
    // below.
    QCOMPARE(ids, (QStringList { u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"base"_s }));
    QCOMPARE(
        HarmonyMaking::markers(HarmonyMaking::colors(base, pellanor::SceneHarmony::triadic, 2, 7), std::nullopt).size(),
        1);
    // A pale base counts as saturation 0.2.
    const auto pale = HarmonyMaking::colors(XY { 0.3127, 0.329 }, pellanor::SceneHarmony::complementary, 2, 7);
    // These coordinates are the D65 white, with a saturation close to zero, so 0.2 can only come
    // from the lower limit. The tolerance of 0.02 allows for converting to xy and back.
    QVERIFY(std::abs(pale[0].hsv().s - 0.2) < 0.02);

    for (std::uint64_t seed : { std::uint64_t(0), std::uint64_t(7), std::uint64_t(12345), UINT64_MAX }) {
        // Asking twice with one seed must give the same base and scheme. The seed returned is the
        // next to use, so repeated surprises move on. For the largest seed the unsigned sum wraps,
        // so seed + 1 is 0 here as well.
        const HarmonyMaking::Surprise first = HarmonyMaking::surprise(seed);
        const HarmonyMaking::Surprise again = HarmonyMaking::surprise(seed);
        QCOMPARE(first.seed, seed + 1);
        QCOMPARE(first.base, again.base);
        QCOMPARE(first.scheme, again.scheme);
        QVERIFY(first.scheme != pellanor::SceneHarmony::random);
    }
    QCOMPARE(HarmonyMaking::surprise(UINT64_MAX).seed, std::uint64_t(0));
}

void TestScenePaletteComposer::harmonyPage()
{
    SceneHarmonyView page(std::nullopt, *m_model, *m_home.connection);
    page.resize(1040, 760);
    page.show();
    QCOMPARE(page.composer()->groupID(), std::optional<std::string>("ra")); // Attic sorts first
    QCOMPARE(page.composer()->name(), u"Triadic"_s);
    // isHidden looks at the button's own flag and not at whether its parents are on screen.
    // Rerolling belongs to the random scheme, so the button is hidden under Triadic.
    QVERIFY(page.rerollButton()->isHidden());
    QCOMPARE(page.wheel()->markers().size(), 5);
    testsupport::drainPostedEvents();
    QStringList shown;
    for (const vrktest::PageText &text : vrktest::pageTexts(page)) {
        shown << text.text;
    }
    // Each text has to be somewhere on the page; further ones are allowed. The message names the
    // one not found.
    for (const QString &text : { u"Colour Harmony"_s, u"Base colour"_s, u"Scheme"_s, u"Triadic"_s,
             u"Colours: 5"_s,
             u"Drag the handle: angle sets the hue, distance from the centre the saturation."_s, u"Surprise Me"_s,
             u"Scene"_s, u"Room or zone"_s, u"Scene name"_s, u"Brightness"_s, u"Include palette for dynamic mode"_s,
             u"Start dynamically when recalled"_s, u"Recall after creating"_s, u"Shuffle"_s,
             u"Rotate which light gets which colour"_s, u"Preview"_s,
             u"Show it on the lights now (restored when you turn preview off)"_s, u"Create Scene"_s }) {
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    QVERIFY(page.findChild<QWidget *>(u"harmonySchemeRow"_s)->width() <= 320); // the picker with its label
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"scenes-harmony"_s);
    // "Create Scene" draws its plus in its label's white; every button's text reads in every state.
    const QStringList apart = vrktest::filledSymbolsApartFromTheirLabel(page);
    QVERIFY2(apart.isEmpty(), qPrintable(apart.join(u'\n')));
    const QStringList unread = vrktest::buttonsThatDoNotRead(page);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));

    // A typed name does not survive a change of scheme, but a change of room must leave the name
    // as it is.
    page.composer()->setName(u"Typed"_s);
    page.setScheme(pellanor::SceneHarmony::analogous);
    QCOMPARE(page.composer()->name(), u"Analogous"_s); // the scheme renames; the room does not
    page.composer()->setGroupID(std::string("rb"));
    QCOMPARE(page.composer()->name(), u"Analogous"_s);
    page.setScheme(pellanor::SceneHarmony::random);
    QVERIFY(!page.rerollButton()->isHidden());
    // Kept for comparison: a reroll must change the colours while the scheme stays random.
    const auto before = page.rgbs();
    page.reroll();
    QVERIFY(page.rgbs() != before);
    QCOMPARE(page.scheme(), pellanor::SceneHarmony::random);
    page.setCount(12);
    // A count above the limit is held to it: asking for 12 gives 9 colours.
    QCOMPARE(page.rgbs().size(), std::size_t(9));
}

// The keyboard goes through the bar, then the page's own column, then the composer, on both pages that end in it:
// their shared frame puts the parts on the page in that order, whatever order the page fills them in.
void TestScenePaletteComposer::composerPagesKeyboardOrder()
{
    SceneHarmonyView harmony(std::nullopt, *m_model, *m_home.connection);
    SceneFromImageView image(std::nullopt, *m_model, *m_home.connection);
    const std::pair<QWidget *, QWidget *> pages[] = { { &harmony, harmony.composer() }, { &image, image.composer() } };
    for (const auto &[page, composer] : pages) {
        QStringList order; // the part of each control that takes Tab, in the focus chain, repeats folded
        // The focus chain is a ring, so the walk starts behind the page and ends when it comes
        // round to it. Visibility is not asked, so a hidden control counts like a shown one.
        for (QWidget *w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
            // Scroll areas and their bars can accept focus without being one of the controls meant
            // here, so they are left out.
            if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractScrollArea *>(w)
                || qobject_cast<QScrollBar *>(w)) {
                continue;
            }
            // Anything inside the composer is tested first. Of the rest, direct children of the
            // page count as the bar and deeper ones as the column, so wrapping the bar's controls
            // in a container of their own would turn them into "column" here.
            const QString part = composer->isAncestorOf(w) ? u"composer"_s
                : w->parentWidget() == page                ? u"bar"_s
                                                           : u"column"_s;
            // Only a change of part is noted, so bar, bar, column, composer, composer becomes
            // three entries. A bar control that came after the composer would add a fourth and
            // fail the comparison.
            if (order.isEmpty() || order.last() != part) {
                order << part;
            }
        }
        QCOMPARE(order, (QStringList { u"bar"_s, u"column"_s, u"composer"_s }));
    }
}

VRK_TEST_MAIN(TestScenePaletteComposer)
#include "TestScenePaletteComposer.moc"
