/*
 * Checks the page that turns a picture into a scene palette, and the helper functions behind its
 * colours, exclusions and names. Pictures are generated on the fly as coloured stripes, so the
 * expected number of colours and the file's name are known. Loading a picture or changing an
 * option starts a run that finishes later through the event loop; tests wait for
 * extractionFinished or until isExtracting() is false before reading results. The later tests feed
 * in unreadable data and overlap several runs, where the newest picture and the newest options
 * must win.
 */
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "features/scenes/ScenesFixture.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneFromImageView.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "pellanor/color/HueColor.h"
#include "shared/BusyIndicator.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/PageTexts.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

pellanor::SceneExtractedColor extractedColor(const pellanor::RGB &rgb, std::int64_t id)
{
    return { .id = id, .rgb = rgb, .share = 0.25 };
}

// Stripes of the given colours, as a PNG file.
QString stripes(const QTemporaryDir &dir, const QString &name, const QList<QColor> &colors)
{
    QImage image(240, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < colors.size(); ++i) {
        // Each stripe is one pixel wider than its share, and the next one paints over the excess.
        // Integer division could otherwise leave gaps: with seven colours a share is 34, the
        // fourth stripe would cover 102 to 135, and the fifth starts at 137.
        painter.fillRect(QRect(i * 240 / int(colors.size()), 0, 240 / int(colors.size()) + 1, 160), colors[i]);
    }
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// The bitwise CRC-32 that PNG chunks carry. The cast to an unsigned byte stops bytes above 127
// from being sign-extended into the upper bits. In the inner loop, 0 - (crc & 1) is all ones or
// zero, so the polynomial is applied when the low bit is set, without a branch.
std::uint32_t crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// PNG stores its integers with the most significant byte first, so the bytes are shifted out in
// that order whatever the machine's own order is.
QByteArray bigEndian(std::uint32_t value)
{
    const char bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

// A PNG that claims 30000 × 30000 pixels and holds none.
QByteArray hugeHeader()
{
    // Two four-byte sizes and five more bytes make the 13 that the chunk's length field states;
    // the type name is not counted in it. The explicit 5 is needed because the literal contains
    // zero bytes, where the constructor would otherwise stop.
    const QByteArray ihdr
        = QByteArray("IHDR") + bigEndian(30000) + bigEndian(30000) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The checksum covers the type name and the data, and it is correct here, so a decoder is not
    // stopped by it before it meets the claimed size. At four bytes a pixel, that size would need
    // 3.6 GB.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr));
}

}

class TestSceneFromImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lightColors();
    void exclusions();
    void imageToScene();
    void hostileFilesLeaveThePageAsItWas();
    void onlyTheNewestRunCounts();
    void newestPictureAndOptionsWin();

private:
    scenestest::LiveHome m_home;
    QTemporaryDir m_dir;
    std::unique_ptr<vrktest::TemporaryProfile> m_profile;
    std::unique_ptr<ScenesModel> m_model;
};

void TestSceneFromImage::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneFromImage::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneFromImage::init()
{
    m_profile = std::make_unique<vrktest::TemporaryProfile>();
    m_model = std::make_unique<ScenesModel>(m_profile->settings, m_home.clock);
}

void TestSceneFromImage::cleanup()
{
    // The model was built on the profile's settings, so it goes before init() replaces the
    // profile.
    m_model.reset();
    testsupport::drainPostedEvents();
}

// Boosting raises the saturation, from 0.2 to about 0.33 and from 0.8 to the ceiling of 1.0, and
// the value to 1. The colours are returned as xy, so the test converts them back to RGB first, and
// the tolerances allow for that round trip.
void TestSceneFromImage::lightColors()
{
    const pellanor::RGB pale = pellanor::RGB::fromHSV(0.6, 0.2, 0.7);
    const pellanor::RGB vivid = pellanor::RGB::fromHSV(0.1, 0.8, 0.5);
    const std::vector extracted { extractedColor(pale, 0), extractedColor(vivid, 1) };
    const auto boosted = ImageScenes::lightColors(extracted, {}, true);
    const pellanor::RGB first = pellanor::HueColor::rgb(boosted[0], 1, true);
    QVERIFY(std::abs(first.hsv().s - 0.33) < 0.01);
    QVERIFY(std::abs(first.hsv().v - 1.0) < 1e-6);
    QVERIFY(std::abs(pellanor::HueColor::rgb(boosted[1], 1, true).hsv().s - 1.0) < 0.01);
    // Leaving out colour 0 keeps just the vivid one. Without the boost it must equal the plain
    // conversion to xy exactly.
    const auto plain = ImageScenes::lightColors(extracted, { 0 }, false);
    QCOMPARE(plain.size(), std::size_t(1));
    QCOMPARE(plain[0], pellanor::HueColor::xy(vivid).xy);
}

void TestSceneFromImage::exclusions()
{
    std::set<int> excluded;
    // Clicks the first three of four colours in turn, each of which is added to the excluded set.
    for (int i = 0; i < 3; ++i) {
        excluded = ImageScenes::toggled(excluded, 4, i);
    }
    QCOMPARE(excluded, (std::set<int> { 0, 1, 2 }));
    QCOMPARE(ImageScenes::toggled(excluded, 4, 3), excluded); // the last one stays in
    QCOMPARE(ImageScenes::toggled(excluded, 4, 1), (std::set<int> { 0, 2 }));
    QCOMPARE(ImageScenes::candidateName(u"sunset"_s), u"Sunset"_s);
    // The capital of this letter is two letters long, so the name grows by one character. Mapping
    // a single QChar could not do that.
    QCOMPARE(ImageScenes::candidateName(u"\u00DFig"_s), u"SSig"_s); // full case mapping of the first character
}

void TestSceneFromImage::imageToScene()
{
    const QString path = stripes(m_dir, u"sunset.png"_s, { Qt::red, Qt::blue, Qt::green, QColor(255, 160, 0) });
    m_model->setPendingImage(path);
    SceneFromImageView page(std::nullopt, *m_model, *m_home.connection);
    QSignalSpy done(&page, &SceneFromImageView::extractionFinished);
    page.resize(1040, 760);
    page.show();
    // The page takes the pending picture out of the model when it opens, so another page opened
    // later would not load it again.
    QCOMPARE(m_model->pendingImage(), std::nullopt); // taken
    QVERIFY(page.isExtracting());
    QVERIFY(done.wait(10'000));
    QVERIFY(!page.isExtracting());
    QCOMPARE(page.extracted().size(), std::size_t(4));
    QCOMPARE(page.composer()->name(), u"Sunset"_s);
    QCOMPARE(page.composer()->groupID(), std::optional<std::string>("ra"));
    QVERIFY(page.composer()->isEnabled());
    page.toggleExclusion(0);
    QCOMPARE(page.excluded(), std::set<int> { 0 });
    // Lets the updates posted by the exclusion run before the texts are read from the page.
    testsupport::drainPostedEvents();
    QStringList shown;
    for (const vrktest::PageText &text : vrktest::pageTexts(page)) {
        shown << text.text;
    }
    for (const QString &text : { u"Scene from Image"_s, u"Choose Image\u2026"_s, u"Paste Image"_s, u"Palette"_s,
             u"sunset"_s, u"As the lights will show it"_s, u"Colours: 5"_s, u"Ignore near-black, near-white and greys"_s,
             u"Favour vivid colours"_s, u"Boost saturation for lights"_s,
             u"Lamps render pale colours as near-white; this pushes them toward something you can see"_s,
             u"Click a colour to leave it out."_s, u"Scene"_s }) {
        QVERIFY2(shown.contains(text), qPrintable(text));
    }
    // The picture is shown with rounded corners: its corner is clear, its middle the picture's.
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QImage picture = ImageScenes::shownPicture(photo);
    QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 255);
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"scenes-image"_s);
    // "Create Scene" draws its plus in its label's white; every button's text reads in every state.
    const QStringList apart = vrktest::filledSymbolsApartFromTheirLabel(page);
    QVERIFY2(apart.isEmpty(), qPrintable(apart.join(u'\n')));
    const QStringList unread = vrktest::buttonsThatDoNotRead(page);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));

    // An option change runs again and clears the exclusions; the name stays.
    page.composer()->setName(u"Typed"_s);
    // The exclusions refer to colours of the previous run, so they are dropped with it. The typed
    // name is kept because the picture is still the same.
    page.setOptions({ .count = 2, .ignoreExtremes = true, .preferVivid = true });
    QVERIFY(done.wait(10'000));
    QCOMPARE(page.extracted().size(), std::size_t(2));
    QVERIFY(page.excluded().empty());
    QCOMPARE(page.composer()->name(), u"Typed"_s);
    // A picture brought in again, of the same name, names the scene afresh.
    page.loadFile(path);
    QVERIFY(done.wait(10'000));
    QCOMPARE(page.composer()->name(), u"Sunset"_s);
}

void TestSceneFromImage::hostileFilesLeaveThePageAsItWas()
{
    SceneFromImageView page(std::string("rb"), *m_model, *m_home.connection);
    QSignalSpy done(&page, &SceneFromImageView::extractionFinished);
    page.loadFile(stripes(m_dir, u"first.png"_s, { Qt::red, Qt::blue }));
    QVERIFY(done.wait(10'000));
    // Kept as the reference: after every unreadable file the colours must still equal these.
    const auto before = page.extracted();
    QCOMPARE(page.composer()->name(), u"First"_s);

    QByteArray jpeg;
    {
        // The inner block closes the buffer before the bytes are used further down.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(&buffer, "JPEG");
    }
    const std::vector<std::pair<QString, QByteArray>> hostile { { u"text.png"_s, "just some words, not a picture" },
        { u"empty.png"_s, {} }, { u"huge.png"_s, hugeHeader() } };
    for (const auto &[name, bytes] : hostile) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A failed load also ends with extractionFinished. Without the signal the wait would run
        // into its limit and the page would appear to be working forever.
        page.loadFile(file.fileName());
        QVERIFY2(done.wait(10'000), qPrintable(name));
        QCOMPARE(page.extracted(), before);
        QCOMPARE(page.composer()->name(), u"First"_s);
        // The same bytes go in once more the way pasted data does, since files and raw data have
        // separate entry points.
        page.loadData(bytes, u"Pasted image"_s);
        QVERIFY2(done.wait(10'000), qPrintable(name));
        QCOMPARE(page.extracted(), before);
    }
    // A truncated JPEG decodes as far as it goes (the rest grey): a picture like any other, never a crash.
    QFile truncated(m_dir.filePath(u"truncated.jpg"_s));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    truncated.write(jpeg.left(jpeg.size() / 3));
    truncated.close();
    page.loadFile(truncated.fileName());
    QVERIFY(done.wait(10'000));
    // How many colours come out depends on how much the decoder recovers, so just the upper limit,
    // the default count of 5, is checked.
    QVERIFY(page.extracted().size() <= 5);
}

void TestSceneFromImage::onlyTheNewestRunCounts()
{
    SceneFromImageView page(std::string("rb"), *m_model, *m_home.connection);
    QSignalSpy done(&page, &SceneFromImageView::extractionFinished);
    // Three runs at once: each later one overtakes the earlier; only the last one's picture and colours stay.
    page.loadFile(stripes(m_dir, u"one.png"_s, { Qt::red, Qt::blue, Qt::green }));
    page.loadFile(stripes(m_dir, u"two.png"_s, { Qt::yellow, Qt::magenta }));
    page.setOptions({ .count = 3, .ignoreExtremes = false, .preferVivid = false });
    QVERIFY(QTest::qWaitFor([&] { return !page.isExtracting(); }, 10'000));
    // One signal for three runs: those overtaken end silently. Two colours come out although three
    // were asked for, because the second picture has no more.
    QCOMPARE(done.count(), 1);
    QCOMPARE(page.composer()->name(), u"Two"_s);
    QCOMPARE(page.extracted().size(), std::size_t(2));
}

void TestSceneFromImage::newestPictureAndOptionsWin()
{
    SceneFromImageView page(std::string("rb"), *m_model, *m_home.connection);
    auto *spinner = page.findChild<BusyIndicator *>();
    QVERIFY(spinner);
    QSignalSpy done(&page, &SceneFromImageView::extractionFinished);
    // Counts strong reds, and magenta would pass as well. The second and third pictures have
    // neither, so any hit is a colour left over from an earlier picture or from the all-red slow
    // one.
    const auto reds = [&] {
        return std::count_if(page.extracted().begin(), page.extracted().end(),
            [](const pellanor::SceneExtractedColor &color) { return color.rgb.r > 0.8 && color.rgb.g < 0.2; });
    };

    // During the first load an options change runs again on the picture on its way.
    page.loadFile(stripes(m_dir, u"first.png"_s, { Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::magenta }));
    // Changes the options while no picture has been decoded yet. The run must still use the file
    // being loaded, and of its five stripes give the two colours now asked for.
    page.setOptions({ .count = 2, .ignoreExtremes = true, .preferVivid = true });
    QVERIFY(QTest::qWaitFor([&] { return !page.isExtracting(); }, 10'000));
    QCOMPARE(done.count(), 1);
    QCOMPARE(page.extracted().size(), std::size_t(2));

    // A new picture and an options change before it decodes: the new picture, its colours and name, the new options.
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::red);
    const QString slow = m_dir.filePath(u"slow.png"_s);
    QVERIFY(big.save(slow, "PNG", 0));
    page.loadFile(stripes(m_dir, u"second.png"_s, { Qt::cyan, Qt::blue, Qt::green, Qt::yellow }));
    page.setOptions({ .count = 3, .ignoreExtremes = true, .preferVivid = true });
    QVERIFY(page.isExtracting());
    QVERIFY(QTest::qWaitFor([&] { return !page.isExtracting(); }, 10'000));
    QCOMPARE(page.composer()->name(), u"Second"_s);
    QCOMPARE(page.extracted().size(), std::size_t(3));
    QCOMPARE(reds(), 0);

    // A slow picture overtaken by a quick one: the spinner stops with the newest run, and the slow one, when it
    // comes in, changes nothing.
    page.loadFile(slow);
    page.loadFile(stripes(m_dir, u"third.png"_s, { Qt::blue, Qt::green }));
    QVERIFY(spinner->isRevealed());
    QVERIFY(QTest::qWaitFor([&] { return !page.isExtracting(); }, 10'000));
    QVERIFY(!spinner->isRevealed());
    QCOMPARE(page.composer()->name(), u"Third"_s);
    // Leaves time for the slow picture to come in after all. The checks are then repeated: had its
    // result been accepted, the name and the count of reds would have changed.
    QTest::qWait(300);
    QCOMPARE(page.composer()->name(), u"Third"_s);
    QCOMPARE(reds(), 0);
}

VRK_TEST_MAIN(TestSceneFromImage)
#include "TestSceneFromImage.moc"
