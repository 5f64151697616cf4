/*
 * Turns a switch's reading, its live button presses and the event feed into the texts, symbols and
 * short lists that a switch page shows. Nothing here keeps state: results come from the arguments,
 * plus the default locale where names are joined. Whether a gesture also has rules from other
 * applications decides much of the flow, since it marks buttons as foreign and sends a tap to the
 * take-over sheet instead of the button's own. Owner names come from the snapshot, with a generic
 * wording when it has none, and the banner title joins such names into one phrase.
 */
#include "features/automation/switches/SwitchPageText.h"

#include <algorithm>
#include <memory>

#include <QLocale>

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchActionWording.h"
#include "pellanor/v1/V1Snapshot.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::SwitchReading;

namespace vantrelisk
{

// The prefixes keep the kinds apart: button 3 gives "b3", while taking over buttons 1 and 3 gives
// "t[1, 3]". Take-over leaves the switch by its break and is built from the list below.
QString SwitchSheet::id() const
{
    switch (kind) {
    case Kind::button:
        return u'b' + QString::number(button);
    case Kind::all:
        return u"all"_s;
    case Kind::takeover:
        break;
    }
    QStringList numbers;
    for (const int each : buttons) {
        numbers << QString::number(each);
    }
    return u"t["_s + numbers.join(u", "_s) + u']';
}

namespace SwitchPageText
{

// Joins by the rules of the default QLocale, so the word for "and" and the separators follow the
// language. If ICU reports a failure at either step, the items are joined with plain commas
// instead.
QString andList(const QStringList &items)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(locale, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status) || !formatter) {
        return items.join(u", "_s);
    }
    std::vector<icu::UnicodeString> parts;
    parts.reserve(std::size_t(items.size()));
    for (const QString &item : items) {
        // QString and ICU both hold UTF-16, so the units can be passed on without conversion. The
        // length counts code units, not characters.
        parts.emplace_back(reinterpret_cast<const char16_t *>(item.utf16()), int32_t(item.size()));
    }
    icu::UnicodeString joined;
    formatter->format(parts.data(), int32_t(parts.size()), joined, status);
    if (U_FAILURE(status)) {
        return items.join(u", "_s);
    }
    // The explicit length matters because getBuffer() does not promise a terminating null. QString
    // copies the units, so the result outlives the local ICU string.
    return QString(reinterpret_cast<const QChar *>(joined.getBuffer()), joined.length());
}

std::optional<std::pair<int, AutoButtonPress>> latestPress(const std::map<int, AutoButtonPress> &states)
{
    std::optional<std::pair<int, AutoButtonPress>> latest;
    for (const auto &[button, press] : states) {
        // The comparison is strict and the map runs in ascending button order, so when buttons 1
        // and 4 share a date, button 1 stays. An empty map gives no value.
        if (!latest || latest->second.date < press.date) {
            latest = std::pair(button, press);
        }
    }
    return latest;
}

QString pressTag(const pellanor::SwitchModel &model, int button, const AutoButtonPress &press)
{
    const QString event = press.event ? QString::fromUtf8(pellanor::label(*press.event)) : press.rawEvent;
    return QString::fromStdString(model.label(button)) + u" \u00B7 "_s + event;
}

// Walks the feed from its back, so the last entries added there come first. The limit of five
// counts matches for this device, not feed entries looked at.
std::vector<AutoSwitchEvent> recentPresses(const std::deque<AutoSwitchEvent> &feed, const std::string &deviceID)
{
    std::vector<AutoSwitchEvent> found;
    for (auto it = feed.rbegin(); it != feed.rend() && found.size() < 5; ++it) {
        if (it->deviceID == deviceID) {
            found.push_back(*it);
        }
    }
    return found;
}

QString recentPressText(const pellanor::SwitchModel &model, const AutoSwitchEvent &event)
{
    if (event.isRotary) {
        return event.event;
    }
    // An event name that doesn't parse is shown exactly as received; only recognised kinds are
    // lowercased.
    const auto kind = pellanor::buttonEventKindFromRaw(event.event.toStdString());
    const QString name = kind ? QString::fromUtf8(pellanor::label(*kind)).toLower() : event.event;
    return QString::fromStdString(model.label(event.control)) + u" \u00B7 "_s + name;
}

QString recentPressSymbol(const pellanor::SwitchModel &model, const AutoSwitchEvent &event)
{
    return event.isRotary ? u"dial.medium"_s : QString::fromStdString(model.symbol(event.control));
}

QStringList otherAppNames(const SwitchReading &reading, const pellanor::V1Snapshot &snapshot)
{
    QStringList names;
    for (const SwitchReading::Gesture &gesture : reading.gestures) {
        for (const SwitchReading::Source &source : gesture.sources) {
            if (source.vantrelisk) {
                continue;
            }
            const std::optional<std::string> name = snapshot.ownerName(source.owner);
            names << (name ? QString::fromStdString(*name) : u"another app"_s);
        }
    }
    // An application behind several gestures is listed once, and owners without a name share one
    // "another app". The sort compares code units, so capitals come before that lowercase entry.
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

QString bannerTitle(const QStringList &names)
{
    return u"Set up with "_s + andList(names);
}

QString bannerDetail(const QStringList &names)
{
    return u"You can see everything it does below. To change a button here, take it over: Vantrelisk rebuilds it "
           u"as its own rules and removes "_s
        + (names.size() == 1 ? u"that app's"_s : u"those apps'"_s) + u" rules for that button."_s;
}

std::set<int> foreignButtons(const SwitchReading &reading)
{
    std::set<int> buttons;
    for (const SwitchReading::Gesture &gesture : reading.gestures) {
        if (gesture.hasOtherApps()) {
            buttons.insert(int(gesture.binding.button));
        }
    }
    return buttons;
}

std::vector<int> cardButtons(const AutoSwitchInfo &info)
{
    std::vector<int> buttons = info.controlIDs();
    // A switch that reports no controls still gets one card, for button 1.
    if (buttons.empty()) {
        buttons.push_back(1);
    }
    return buttons;
}

// One gesture with other applications' rules is enough to offer taking over this button alone.
// Without a reading, the ordinary button sheet opens.
SwitchSheet tapSheet(const std::optional<SwitchReading> &reading, int button)
{
    if (reading) {
        const auto gestures = reading->gesturesOf(button);
        if (std::any_of(gestures.begin(), gestures.end(), [](const auto &gesture) { return gesture.hasOtherApps(); })) {
            return SwitchSheet::takeOver({ button });
        }
    }
    return SwitchSheet::forButton(button);
}

std::vector<AutoSwitchInfo> copySources(const std::vector<AutoSwitchInfo> &all, const AutoSwitchInfo &info)
{
    std::vector<AutoSwitchInfo> sources;
    for (const AutoSwitchInfo &each : all) {
        // Leaves out the switch itself and those without a classic sensor ID.
        if (each.id() != info.id() && each.v1SensorID) {
            sources.push_back(each);
        }
    }
    return sources;
}

QString pressChip(const std::optional<ButtonEventKind> &event)
{
    return event ? QString::fromUtf8(pellanor::label(*event)) : u"Pressed"_s;
}

bool isRecent(const std::optional<AutoButtonPress> &press, const QDateTime &now)
{
    // A press 5999 ms old still counts and one of 6000 ms doesn't. A date later than now gives a
    // negative difference and counts as recent.
    return press && press->date.msecsTo(now) < 6000;
}

// The initial press is called plain "Press" unless the given gestures also include a short
// release; then "(instant)" tells the two apart.
QString gestureName(const SwitchReading::Gesture &gesture, const std::vector<SwitchReading::Gesture> &gestures)
{
    if (gesture.binding.event == ButtonEventKind::initialPress) {
        const auto has = [&](ButtonEventKind kind) {
            return std::any_of(
                gestures.begin(), gestures.end(), [&](const auto &g) { return g.binding.event == kind; });
        };
        return has(ButtonEventKind::shortRelease) ? u"Press (instant)"_s : u"Press"_s;
    }
    return QString::fromUtf8(pellanor::label(gesture.binding.event));
}

QStringList sourceLabels(const std::vector<SwitchReading::Gesture> &gestures, const pellanor::V1Snapshot &snapshot)
{
    // The set merges equal sources, so one that drives several gestures yields one label. Its
    // order is that of the sources, hence the separate sort of the label texts below.
    std::set<SwitchReading::Source> sources;
    for (const SwitchReading::Gesture &gesture : gestures) {
        sources.insert(gesture.sources.begin(), gesture.sources.end());
    }
    QStringList labels;
    for (const SwitchReading::Source &source : sources) {
        if (source.vantrelisk) {
            labels << u"Vantrelisk"_s;
            continue;
        }
        const std::optional<std::string> name = snapshot.ownerName(source.owner);
        labels << (name ? QString::fromStdString(*name) : u"Other app"_s);
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

// Keeps the slot's action order, which the wording presents as a sequence: two actions read "A,
// then B". A slot without actions gives an empty string.
QString slotActions(const AutomationContext &ctx, const pellanor::SwitchTimeSlot &slot)
{
    QStringList parts;
    for (const pellanor::SwitchAction &action : slot.actions) {
        parts << plain(ctx, action);
    }
    return parts.join(u", then "_s);
}

}

}
