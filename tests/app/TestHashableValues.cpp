// Every value the program keys sets and maps by, or compares as a whole, hashes consistently with its equality.

#include <QTest>

#include <unordered_set>

#include "features/automation/RulesViewState.h"
#include "features/automation/motion/MotionView.h"
#include "features/effects/EffectCatalog.h"
#include "features/home/HomePowerOn.h"
#include "features/integration/HotkeyBinding.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacAction.h"
#include "features/integration/MacTriggers.h"
#include "features/scenes/SceneImportPlan.h"
#include "features/scenes/SceneRoutes.h"
#include "features/scenes/smart/SmartSceneDraft.h"
#include "features/sensors/history/SensorSample.h"
#include "features/sensors/history/SysChartData.h"
#include "features/system/SysDiff.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "features/system/events/SysEventRows.h"
#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/core/Hashing.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/AudioReactive.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/HueStreamPacket.h"
#include "pellanor/entertainment/LightingCurves.h"
#include "pellanor/entertainment/ScreenSync.h"
#include "pellanor/network/BridgeInfo.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplacementChange.h"
#include "pellanor/replace/ReplacementPlan.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneLab.h"
#include "pellanor/scenes/ScenePaletteMath.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "pellanor/store/EventLog.h"
#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchPlan.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "pellanor/v1/V1Snapshot.h"
#include "shell/SysRequestDraft.h"
#include "shell/SysSensorSelection.h"

namespace
{

// Looks only at declarations: a std::hash specialization whose body does not compile still
// satisfies this, which is why hashable() below goes a step further. For a type with no
// specialization the standard's std::hash is disabled, so the concept answers false instead of
// raising an error.
template <class T>
concept Hashable = requires(const T &value) {
    { std::hash<T>()(value) } -> std::convertible_to<std::size_t>;
};

// A plain function, so that its address can be taken. Its body calls the hash, so instantiating it
// for a T makes the compiler build the hash's call operator for that T too.
template <class T> std::size_t hashWith(const T &value)
{
    return std::hash<T>()(value);
}

// Declared hashable, and its hash compiles through every member.
template <class T> consteval bool hashable()
{
    // The branch not taken is discarded without being instantiated. A T with no hash therefore
    // never reaches hashWith<T>, and the static_assert that asked fails with the type's name in
    // it, not with an error from inside a template.
    if constexpr (Hashable<T>) {
        // Taking the address is enough to have hashWith<T> compiled in full; nothing is called, so
        // no value of T is needed and T may lack a default constructor. The attribute is there
        // because the pointer is never read.
        [[maybe_unused]] std::size_t (*const hash)(const T &) = &hashWith<T>; // instantiates it
        return true;
    } else {
        return false;
    }
}

// Checked while compiling: a type that loses its hash, or gains a member its hash cannot take,
// stops the build before a test runs. These lines say nothing about whether a hash agrees with
// equality; only the slot below looks at that, for three of the types.
static_assert(hashable<pellanor::BridgeInfo>());
static_assert(hashable<pellanor::BridgeCredentials>());
static_assert(hashable<pellanor::SceneLab>());
static_assert(hashable<pellanor::SceneExtractedColor>());
static_assert(hashable<pellanor::ScenePaletteMath::Options>());
static_assert(hashable<pellanor::SceneTransferFile>());
// Nested types have lines of their own beside their owner's, so each is held to being hashable by
// itself and a failure points at the exact type.
static_assert(hashable<pellanor::SceneTransferFile::Entry>());
static_assert(hashable<pellanor::SceneTransferFile::LightEntry>());
static_assert(hashable<pellanor::SceneDraft>());
static_assert(hashable<pellanor::RGB>());
static_assert(hashable<pellanor::Gamut>());
static_assert(hashable<pellanor::AudioReactiveSettings>());
static_assert(hashable<pellanor::AmbientParameters>());
static_assert(hashable<pellanor::CircadianCurve>());
static_assert(hashable<pellanor::CircadianCurve::Point>());
static_assert(hashable<pellanor::EntertainmentChannelGeometry>());
static_assert(hashable<pellanor::HueStreamChannelValue>());
static_assert(hashable<pellanor::ScreenRegion>());
static_assert(hashable<pellanor::ScreenSyncSettings>());
static_assert(hashable<pellanor::V1Condition>());
static_assert(hashable<pellanor::V1Action>());
static_assert(hashable<pellanor::V1Rule>());
static_assert(hashable<pellanor::V1Schedule>());
static_assert(hashable<pellanor::V1Sensor>());
static_assert(hashable<pellanor::V1ResourceLink>());
static_assert(hashable<pellanor::V1Group>());
static_assert(hashable<pellanor::V1Scene>());
static_assert(hashable<pellanor::V1Light>());
static_assert(hashable<pellanor::V1WhitelistEntry>());
static_assert(hashable<pellanor::V1Snapshot>());
static_assert(hashable<pellanor::V1RuleSource>());
static_assert(hashable<pellanor::MotionSetup>());
static_assert(hashable<pellanor::MotionSetup::Slot>());
static_assert(hashable<pellanor::PlannedSensor>());
static_assert(hashable<pellanor::SwitchConfiguration>());
static_assert(hashable<pellanor::SwitchModel>());
static_assert(hashable<pellanor::ReplacementLight>());
static_assert(hashable<pellanor::ReplacementOptions>());
static_assert(hashable<pellanor::ReplacementChange>());
static_assert(hashable<pellanor::ReplacementChange::Target>());
static_assert(hashable<pellanor::UnhandledReference>());
static_assert(hashable<pellanor::EventLog::Entry>());
static_assert(hashable<pellanor::SwitchRuleSource>());
static_assert(hashable<vantrelisk::WriteLimitSettings>());
static_assert(hashable<vantrelisk::KeyCombo>());
static_assert(hashable<vantrelisk::HotkeyBinding>());
static_assert(hashable<vantrelisk::MacAction>());
static_assert(hashable<vantrelisk::MacActionTarget>());
static_assert(hashable<vantrelisk::MacTriggerRule>());
static_assert(hashable<vantrelisk::SceneRoute>());
static_assert(hashable<vantrelisk::SceneSheet>());
static_assert(hashable<vantrelisk::SysSensorSelection>());
static_assert(hashable<vantrelisk::SysRequestDraft>());
static_assert(hashable<vantrelisk::SysEventRow>());
static_assert(hashable<vantrelisk::SysDiffEntry>());
static_assert(hashable<vantrelisk::SysFieldDiff>());
static_assert(hashable<vantrelisk::SysHistoryPoint>());
static_assert(hashable<vantrelisk::SysChartPoint>());
static_assert(hashable<vantrelisk::SysMotionSpan>());
static_assert(hashable<vantrelisk::SysLatencyMonitor::Sample>());
static_assert(hashable<vantrelisk::PowerOnFilter>());
static_assert(hashable<vantrelisk::EffectItem>());
static_assert(hashable<vantrelisk::RulesMadeBy>());
static_assert(hashable<vantrelisk::SmartSceneSlot>());
static_assert(hashable<vantrelisk::SmartSceneDaySet>());
static_assert(hashable<vantrelisk::SceneImportPlan>());
static_assert(hashable<vantrelisk::MotionSelection>());
}

class TestHashableValues : public QObject
{
    Q_OBJECT

private slots:
    // Takes three cases in turn: numbers that are equal but stored differently, two alternatives
    // that hold the same text, and an optional member that is set or empty.
    void equalValuesHashAlike();
};

// Values equal under their own comparison, built apart, land in one set entry.
void TestHashableValues::equalValuesHashAlike()
{
    // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash over the raw bytes would
    // part these two. The signs are swapped between the first two arguments, which puts both of
    // those components to the test; 1.5 is the same in each.
    pellanor::SceneLab lab(0.0, -0.0, 1.5);
    pellanor::SceneLab same(-0.0, 0.0, 1.5);
    // Has to hold first: hashes need to agree only for values that are equal, so without this the
    // next line would prove nothing.
    QCOMPARE(lab, same);
    QCOMPARE(std::hash<pellanor::SceneLab>()(lab), std::hash<pellanor::SceneLab>()(same));

    // The same text in two different alternatives: a selection of device "a" must not pass for a
    // selection of area "a".
    vantrelisk::SysSensorSelection device { vantrelisk::SysSensorSelection::Device { "a" } };
    vantrelisk::SysSensorSelection area { vantrelisk::SysSensorSelection::Area { "a" } };
    std::unordered_set<vantrelisk::SysSensorSelection> selections { device, area, device };
    // Three go in and two stay, since the second device meets the first. One left would mean
    // equality ignores which alternative is held; three would mean equal devices did not find each
    // other. Hashes that merely clash could not merge device and area, as the set asks equality as
    // well.
    QCOMPARE(selections.size(), std::size_t(2));

    vantrelisk::KeyCombo combo { .keyCode = 37, .carbonModifiers = vantrelisk::KeyCombo::command, .keyLabel = "L" };
    vantrelisk::HotkeyBinding binding;
    binding.combo = combo;
    // Copied while the combo is still set, so both hold the same members here; the reset further
    // down touches the copy alone.
    vantrelisk::HotkeyBinding copy = binding;
    QCOMPARE(std::hash<vantrelisk::HotkeyBinding>()(binding), std::hash<vantrelisk::HotkeyBinding>()(copy));
    copy.combo.reset();
    // Unequal values are allowed to share a hash, so this asks for more than the rule for sets
    // does: the combo has to feed the hash. Were it left out, both sides would be the same number,
    // since nothing else differs between the two bindings.
    QVERIFY(std::hash<vantrelisk::HotkeyBinding>()(binding) != std::hash<vantrelisk::HotkeyBinding>()(copy));
}

VRK_TEST_GUILESS_MAIN(TestHashableValues)
#include "TestHashableValues.moc"
