/*
 * Holds the fixed facts of the sections in one table and answers lookups from it. A lookup by
 * section indexes the table directly, while a lookup by stored name scans it. The listings by
 * group and by shortcut letter walk a separate ordered list of sections and ask the table about
 * each one. The tables are compile-time constants; the shortcut map is built on first use and then
 * kept.
 */
#include "shell/AppSection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The views point at string literals, which live as long as the program, so the table owns no text
// and can be constexpr.
struct SectionFacts
{
    AppSection section;
    QStringView raw;
    QStringView title;
    QStringView symbol;
    char16_t shortcut; // 0: none
    AppSectionGroup group;
};

// Rows must stand in the order of the enum, because factsOf uses the enum value as the index:
// scenes has the value 4 and is the fifth row. A new section needs its row at the matching place,
// an entry in `sections`, and both array sizes raised.
constexpr std::array<SectionFacts, 16> facts { {
    { AppSection::overview, u"overview", u"Overview", u"house", u'h', AppSectionGroup::home },
    { AppSection::rooms, u"rooms", u"Rooms", u"square.split.2x2", u'r', AppSectionGroup::home },
    { AppSection::zones, u"zones", u"Zones", u"circle.dashed.inset.filled", u'z', AppSectionGroup::home },
    { AppSection::lights, u"lights", u"Lights", u"lightbulb.2", u'l', AppSectionGroup::home },
    { AppSection::scenes, u"scenes", u"Scenes", u"paintpalette", u's', AppSectionGroup::home },
    { AppSection::entertainment, u"entertainment", u"Entertainment", u"tv.and.mediabox", u'e', AppSectionGroup::play },
    { AppSection::effects, u"effects", u"Effects", u"sparkles", 0, AppSectionGroup::play },
    { AppSection::switches, u"switches", u"Switches", u"switch.2", u'w', AppSectionGroup::automation },
    { AppSection::motion, u"motion", u"Motion & Sunset", u"figure.walk.motion", 0, AppSectionGroup::automation },
    { AppSection::schedules, u"schedules", u"Schedules", u"calendar.badge.clock", 0, AppSectionGroup::automation },
    { AppSection::sensors, u"sensors", u"Sensors", u"sensor", u'o', AppSectionGroup::system },
    { AppSection::devices, u"devices", u"Devices", u"cpu", 0, AppSectionGroup::system },
    { AppSection::rules, u"rules", u"Rules", u"point.3.connected.trianglepath.dotted", 0, AppSectionGroup::system },
    { AppSection::bridge, u"bridge", u"Bridge", u"server.rack", 0, AppSectionGroup::system },
    { AppSection::explorer, u"explorer", u"API Explorer", u"curlybraces", 0, AppSectionGroup::system },
    { AppSection::events, u"events", u"Event Log", u"list.bullet.rectangle", 0, AppSectionGroup::system },
} };

constexpr std::array<AppSection, 16> sections { AppSection::overview, AppSection::rooms, AppSection::zones,
    AppSection::lights, AppSection::scenes, AppSection::entertainment, AppSection::effects, AppSection::switches,
    AppSection::motion, AppSection::schedules, AppSection::sensors, AppSection::devices, AppSection::rules,
    AppSection::bridge, AppSection::explorer, AppSection::events };

constexpr std::array<AppSectionGroup, 4> groups { AppSectionGroup::home, AppSectionGroup::play,
    AppSectionGroup::automation, AppSectionGroup::system };

// The index is not checked, so pass declared enumerators only; text from outside goes through
// sectionFromRaw first.
const SectionFacts &factsOf(AppSection section)
{
    return facts[std::size_t(section)];
}

}

std::span<const AppSection> allSections()
{
    return sections;
}

std::span<const AppSectionGroup> allSectionGroups()
{
    return groups;
}

QString rawValue(AppSection section)
{
    return factsOf(section).raw.toString();
}

std::optional<AppSection> sectionFromRaw(QStringView raw)
{
    // Compares the stored name, not the title: "motion" is found, "Motion & Sunset" is not.
    for (const SectionFacts &entry : facts) {
        if (entry.raw == raw) {
            return entry.section;
        }
    }
    return std::nullopt;
}

QString sectionTitle(AppSection section)
{
    return factsOf(section).title.toString();
}

QString sectionSymbol(AppSection section)
{
    return factsOf(section).symbol.toString();
}

std::optional<QChar> sectionShortcut(AppSection section)
{
    const char16_t letter = factsOf(section).shortcut;
    if (letter == 0) {
        return std::nullopt;
    }
    return QChar(letter);
}

AppSectionGroup sectionGroup(AppSection section)
{
    return factsOf(section).group;
}

QString rawValue(AppSectionGroup group)
{
    switch (group) {
    case AppSectionGroup::home:
        return u"Home"_s;
    case AppSectionGroup::play:
        return u"Play"_s;
    case AppSectionGroup::automation:
        return u"Automation"_s;
    case AppSectionGroup::system:
        return u"System"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // about a group it does not handle.
    return {};
}

std::vector<AppSection> sectionsIn(AppSectionGroup group)
{
    std::vector<AppSection> result;
    // Walking `sections` keeps section order: play gives entertainment, then effects.
    for (AppSection section : sections) {
        if (sectionGroup(section) == group) {
            result.push_back(section);
        }
    }
    return result;
}

const std::map<QChar, AppSection> &sectionShortcutTable()
{
    static const std::map<QChar, AppSection> table = [] {
        std::map<QChar, AppSection> built;
        for (AppSection section : sections) {
            if (const std::optional<QChar> letter = sectionShortcut(section)) {
                // emplace keeps the first entry for a letter, so a letter given to two sections
                // would stay with the earlier one.
                built.emplace(*letter, section);
            }
        }
        return built;
    }();
    return table;
}

}
