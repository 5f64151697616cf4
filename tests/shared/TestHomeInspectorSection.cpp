/*
 * Checks the foldable sections of the home inspector, against a temporary profile so that each
 * test starts from its own settings. The first test folds one section open with the mouse and
 * follows the flag from the widget into the settings and on into a second section. The other lays
 * out an open and a closed section at a narrow width, looks for clipped text and saves a picture.
 */
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include "shared/HomeInspectorSection.h"
#include "support/ClippedText.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestHomeInspectorSection final : public QObject
{
    Q_OBJECT

private slots:
    void collapsedFlagIsSharedAndStored();
    void drawsSectionsAndBanner();
};

void TestHomeInspectorSection::collapsedFlagIsSharedAndStored()
{
    // Declared before the sections that are given its settings, so it is destroyed after them.
    vrktest::TemporaryProfile profile;
    // The second value is the default: with nothing stored yet, the section starts collapsed.
    const pellanor::Setting<bool> key { u"home.inspector.collapsed.signal"_s, true };
    auto *accessory = new QLabel(u"accessory"_s);
    HomeInspectorSection section(u"Signal & identify"_s, u"dot.radiowaves.left.and.right"_s, key, profile.settings,
        new QLabel(u"content"_s), accessory);
    section.show();
    QVERIFY(section.isCollapsed());
    QVERIFY(!section.content()->isVisible());
    QVERIFY(!accessory->isVisible());
    QCOMPARE(section.header()->accessibleName(), u"Signal & identify, collapsed"_s);

    // Clicks 4 pixels from the right end of the header, so the far end has to react too, not just
    // the title.
    QTest::mouseClick(section.header(), Qt::LeftButton, {}, QPoint(section.header()->width() - 4, 8));
    QVERIFY(!section.isCollapsed());
    QVERIFY(section.content()->isVisible());
    QVERIFY(accessory->isVisible());
    QCOMPARE(section.header()->accessibleName(), u"Signal & identify, expanded"_s);
    // Read from the settings and not from the widget, which shows that the click was stored at
    // once.
    QCOMPARE(key.read(profile.settings), false);

    // Another light's section reads the same flag.
    HomeInspectorSection other(u"Signal & identify"_s, u"dot.radiowaves.left.and.right"_s, key, profile.settings,
        new QLabel(u"other"_s));
    // With the default of true this section would be collapsed, so being open proves that it read
    // the stored value.
    QVERIFY(!other.isCollapsed());
}

void TestHomeInspectorSection::drawsSectionsAndBanner()
{
    vrktest::TemporaryProfile profile;
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    // The banner text is far too long for one line at the width below, so it has to wrap to stay
    // whole.
    column->addWidget(new HomeInspectorSection(u"Wake up & wind down"_s, u"sunrise"_s,
        { u"home.inspector.collapsed.timed"_s, false }, profile.settings,
        new HomeBanner(u"xmark.octagon.fill"_s, Theme::red,
            u"HTTP 400: invalid value for metadata.archetype: unknown archetype"_s)));
    column->addWidget(new HomeInspectorSection(u"Technical"_s, u"info.circle"_s,
        { u"home.inspector.collapsed.tech"_s, true }, profile.settings, new QLabel(u"hidden"_s)));
    // The width is fixed at 300 and the height is what the layout asks for.
    page.resize(300, page.sizeHint().height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"home-inspector-sections"_s);
}

VRK_TEST_MAIN(TestHomeInspectorSection)
#include "TestHomeInspectorSection.moc"
