#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "features/automation/switches/AutoSwitchInfo.h"
#include "features/automation/switches/AutoSwitchLive.h"
#include "pellanor/v1/SwitchConfiguration.h"
#include "pellanor/v1/SwitchReader.h"

namespace pellanor
{
struct V1Snapshot;
}

namespace vantrelisk
{

struct AutomationContext;

// What the switch page shows in a sheet: the configurator for one button or for all, or the take-over of buttons.
struct SwitchSheet
{
    enum class Kind
    {
        button,
        all,
        takeover,
    };
    Kind kind = Kind::button;
    int button = 0; // for `button`
    std::optional<pellanor::SwitchConfiguration> starting; // for `all`
    std::set<int> buttons; // for `takeover`

    // "b3", "all", "t[1, 4]": a new id replaces the sheet on show.
    QString id() const;
    static SwitchSheet forButton(int button) { return { Kind::button, button, std::nullopt, {} }; }
    static SwitchSheet forAll(std::optional<pellanor::SwitchConfiguration> starting = std::nullopt)
    {
        return { Kind::all, 0, std::move(starting), {} };
    }
    static SwitchSheet takeOver(std::set<int> buttons)
    {
        return { Kind::takeover, 0, std::nullopt, std::move(buttons) };
    }
};

namespace SwitchPageText
{
// "A", "A and B", "A, B and C" in the user's locale.
QString andList(const QStringList &items);

// The latest press of the switch by date; on equal dates the first button listed.
std::optional<std::pair<int, AutoButtonPress>> latestPress(const std::map<int, AutoButtonPress> &states);
// "Dim up · Hold": the button's name and the press's gesture, or its raw event word when it is no known kind.
QString pressTag(const pellanor::SwitchModel &model, int button, const AutoButtonPress &press);

// The switch's last five events of the feed, newest first.
std::vector<AutoSwitchEvent> recentPresses(const std::deque<AutoSwitchEvent> &feed, const std::string &deviceID);
QString recentPressText(const pellanor::SwitchModel &model, const AutoSwitchEvent &event);
QString recentPressSymbol(const pellanor::SwitchModel &model, const AutoSwitchEvent &event);

// Who else set the switch up, each name once, sorted; owners the bridge doesn't name are "another app".
QStringList otherAppNames(const pellanor::SwitchReading &reading, const pellanor::V1Snapshot &snapshot);
QString bannerTitle(const QStringList &names);
QString bannerDetail(const QStringList &names);
// The buttons with a gesture that other applications' rules serve.
std::set<int> foreignButtons(const pellanor::SwitchReading &reading);
// The buttons that get a card: the switch's control ids, or button 1 for a switch without any.
std::vector<int> cardButtons(const AutoSwitchInfo &info);
// A click on a drawn key: take-over when another application's rule serves any gesture of the button.
SwitchSheet tapSheet(const std::optional<pellanor::SwitchReading> &reading, int button);
// The switches the configurator may copy from: every other one with a classic sensor, in list order.
std::vector<AutoSwitchInfo> copySources(const std::vector<AutoSwitchInfo> &all, const AutoSwitchInfo &info);

// The button card's chip while a press is recent, by the press's gesture.
QString pressChip(const std::optional<pellanor::ButtonEventKind> &event);
// A press counts as recent for strictly less than 6 s.
bool isRecent(const std::optional<AutoButtonPress> &press, const QDateTime &now);
// A gesture's name among the card's gestures: an initial press beside a short release is "Press (instant)".
QString gestureName(
    const pellanor::SwitchReading::Gesture &gesture, const std::vector<pellanor::SwitchReading::Gesture> &gestures);
// Who configured the card's button, sorted: "Vantrelisk", another application's name, or "Other app".
QStringList sourceLabels(
    const std::vector<pellanor::SwitchReading::Gesture> &gestures, const pellanor::V1Snapshot &snapshot);
// A time slot's actions in words, joined by ", then ".
QString slotActions(const AutomationContext &ctx, const pellanor::SwitchTimeSlot &slot);
}

}
