#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "features/automation/ClassicEditorHome.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/schedules/ScheduleDoEditor.h"
#include "features/automation/switches/SwitchConfigActionEditor.h"
#include "pellanor/v1/MotionSetup.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

namespace
{

// An editor as a test makes it, over a home it holds.
using MakeEditor = std::function<std::unique_ptr<QWidget>(editortest::OfflineHome &)>;

// The sliders and spin boxes a user moves in place (a scroll bar is none of them), found again by name and place.
struct Mover
{
    QString name;
    int ordinal = 0;
};

bool shown(QWidget &editor, QWidget *control)
{
    return control->isVisibleTo(&editor) && control->isEnabled();
}

std::vector<QWidget *> movers(QWidget &editor)
{
    std::vector<QWidget *> found;
    for (QWidget *each : editor.findChildren<QWidget *>()) {
        const bool slider = qobject_cast<QAbstractSlider *>(each) && !qobject_cast<QScrollBar *>(each);
        if ((slider || qobject_cast<QSpinBox *>(each)) && !each->objectName().isEmpty() && shown(editor, each)) {
            found.push_back(each);
        }
    }
    return found;
}

QWidget *moverAt(QWidget &editor, const Mover &mover)
{
    int seen = 0;
    for (QWidget *each : movers(editor)) {
        if (each->objectName() == mover.name && seen++ == mover.ordinal) {
            return each;
        }
    }
    return nullptr;
}

int valueOf(QWidget *control)
{
    if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
        return slider->value();
    }
    return qobject_cast<QSpinBox *>(control)->value();
}

int range(QWidget *control)
{
    if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
        return slider->maximum() - slider->minimum();
    }
    auto *box = qobject_cast<QSpinBox *>(control);
    return box->maximum() - box->minimum();
}

// Moves the control a quarter of its range from its far end, away from where it stood; the value it took.
int move(QWidget *control)
{
    auto *slider = qobject_cast<QAbstractSlider *>(control);
    auto *box = qobject_cast<QSpinBox *>(control);
    const int low = slider ? slider->minimum() : box->minimum();
    const int step = slider ? 1 : box->singleStep();
    const bool upper = valueOf(control) - low < range(control) / 2;
    const int target = low + (upper ? range(control) * 3 / 4 : range(control) / 4) / step * step;
    slider ? slider->setValue(target) : box->setValue(target);
    return valueOf(control);
}

int countNamed(QWidget &editor, const QString &name)
{
    const std::vector<QWidget *> all = movers(editor);
    return int(std::count_if(all.begin(), all.end(), [&](QWidget *each) { return each->objectName() == name; }));
}

// The pickers and boxes that change one value of what is edited. A kind picker starts its row over, by design.
std::vector<QWidget *> others(QWidget &editor)
{
    std::vector<QWidget *> found;
    for (QWidget *each : editor.findChildren<QWidget *>()) {
        const bool picker = qobject_cast<QComboBox *>(each) || qobject_cast<QCheckBox *>(each);
        if (picker && shown(editor, each) && !each->objectName().contains(u"kind"_s, Qt::CaseInsensitive)) {
            found.push_back(each);
        }
    }
    return found;
}

// A user's change of the picker: the next entry that stands for something, or the box ticked the other way.
bool use(QWidget *control)
{
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        box->click();
        return true;
    }
    auto *popup = qobject_cast<QComboBox *>(control);
    for (int step = 1; step < popup->count(); ++step) {
        const int index = (popup->currentIndex() + step) % popup->count();
        if (popup->itemData(index).isValid() || !popup->itemText(index).isEmpty()) {
            popup->setCurrentIndex(index);
            emit popup->activated(index);
            return true;
        }
    }
    return false;
}

QString describe(QWidget *control)
{
    return QString::fromUtf8(control->metaObject()->className()) + u" "_s
        + (control->objectName().isEmpty() ? u"(unnamed)"_s : control->objectName());
}

}

Q_DECLARE_METATYPE(MakeEditor)

// Every editor that keeps a slider's or stepper's row in place while it moves: after the slider moved, using any other
// picker or box of the editor (a row made anew included) leaves the slider's value as the slider set it. A control
// acting on a copy of its row taken before the slider moved brings the old value back, and shows here.
class TestEditorsKeepEveryEdit final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void slidersSurviveEveryOtherControl_data();
    void slidersSurviveEveryOtherControl();
};

void TestEditorsKeepEveryEdit::slidersSurviveEveryOtherControl_data()
{
    QTest::addColumn<MakeEditor>("make");
    QTest::newRow("guided rule") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        V1RuleRecipe recipe { .name = {},
            .trigger = V1RuleRecipe::NoMotionTrigger { "2", 5 },
            .checks = { V1RuleRecipe::DarkCheck { "3", true } },
            .steps = { V1RuleRecipe::BrightnessStep { "1", 60 }, V1RuleRecipe::AdjustStep { "1", -20 } } };
        return std::make_unique<AutoRuleGuidedEditor>(home.context(), std::nullopt, recipe, nullptr, nullptr);
    });
    QTest::newRow("schedule command") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        return std::make_unique<ScheduleDoEditor>(home.context(),
            V1ScheduleCommand { .groupID = "1", .what = V1ScheduleCommand::Brightness { 60, 370 }, .fadeSeconds = 30 });
    });
    QTest::newRow("switch brightness") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        return std::make_unique<AutoSwitchActionEditor>(
            home.context(), SwitchBrightness { "1", 127 }, ButtonEventKind::shortRelease);
    });
    QTest::newRow("switch dimming") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        return std::make_unique<AutoSwitchActionEditor>(
            home.context(), SwitchDim { "1", -56 }, ButtonEventKind::repeat);
    });
    QTest::newRow("switch cycle") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        return std::make_unique<AutoSwitchActionEditor>(home.context(),
            SceneCycle { "1", { "relax" }, false, 30, false, std::nullopt }, ButtonEventKind::shortRelease);
    });
    QTest::newRow("motion set-up") << MakeEditor([](editortest::OfflineHome &home) -> std::unique_ptr<QWidget> {
        MotionSetup setup = MotionSetup::suggested("2", "Hall motion", std::string("3"), "1", "relax");
        MotionSetup::Slot day;
        day.from = { 7, 0, 0 };
        day.to = { 22, 0, 0 };
        day.action = MotionBrightness { 50 };
        MotionSetup::Slot night;
        night.from = { 22, 0, 0 };
        night.to = { 7, 0, 0 };
        night.action = MotionBrightness { 20 };
        setup.timeSlots = { day, night };
        return std::make_unique<MotionSetupSheet>(home.context(), "Hall motion", setup, true);
    });
}

void TestEditorsKeepEveryEdit::slidersSurviveEveryOtherControl()
{
    QFETCH(MakeEditor, make);
    // The list of pairs comes from a first editor; each pair is tried on an editor of its own.
    editortest::OfflineHome first;
    std::unique_ptr<QWidget> survey = make(first);
    testsupport::drainPostedEvents();
    std::vector<Mover> moved;
    std::map<QString, int> seen;
    for (QWidget *each : movers(*survey)) {
        moved.push_back({ each->objectName(), seen[each->objectName()]++ });
    }
    const std::size_t pickers = others(*survey).size();
    QVERIFY2(!moved.empty() && pickers > 0, "an editor without a slider and another control tells nothing");
    survey.reset();
    int pairs = 0;
    for (const Mover &mover : moved) {
        for (std::size_t picker = 0; picker < pickers; ++picker) {
            editortest::OfflineHome home;
            std::unique_ptr<QWidget> editor = make(home);
            testsupport::drainPostedEvents();
            QWidget *control = moverAt(*editor, mover);
            QVERIFY(control);
            const int value = move(control);
            testsupport::drainPostedEvents();
            const std::vector<QWidget *> now = others(*editor);
            if (picker >= now.size()) {
                continue; // the slider's move changed which pickers there are
            }
            QWidget *other = now[picker];
            const QString pair = mover.name + u" then "_s + describe(other);
            const int before = countNamed(*editor, mover.name);
            if (!use(other)) {
                continue;
            }
            testsupport::drainPostedEvents();
            if (countNamed(*editor, mover.name) != before) {
                continue; // the pick took the slider's row away, or made another: its place no longer names it
            }
            if (QWidget *after = moverAt(*editor, mover)) {
                // A value shown through what is stored may round (kelvin through mirek); a copy from before the
                // move brings back a value a quarter of the range or more away.
                QVERIFY2(std::abs(valueOf(after) - value) <= range(after) / 100,
                    qPrintable(pair + u": "_s + QString::number(valueOf(after)) + u" in place of "_s
                        + QString::number(value)));
                ++pairs;
            }
        }
    }
    QVERIFY2(pairs > 0, "no pair of controls was tried");
}

VRK_TEST_MAIN(TestEditorsKeepEveryEdit)
#include "TestEditorsKeepEveryEdit.moc"
