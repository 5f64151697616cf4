#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <QChar>
#include <QString>
#include <QStringView>

namespace vantrelisk
{

// The screens the main window can show in its detail pane. The order is that of the "Go" menu and, within a
// group, of the sidebar.
enum class AppSection
{
    overview,
    rooms,
    zones,
    lights,
    scenes,
    entertainment,
    effects,
    switches,
    motion,
    schedules,
    sensors,
    devices,
    rules,
    bridge,
    explorer,
    events
};

// The sidebar's headings, in their order.
enum class AppSectionGroup
{
    home,
    play,
    automation,
    system
};

std::span<const AppSection> allSections();
std::span<const AppSectionGroup> allSectionGroups();

// The case name, which is also the value stored under "VRKSection" and used by the URL scheme.
QString rawValue(AppSection section);
// Exactly a case name, case-sensitive; nullopt for anything else.
std::optional<AppSection> sectionFromRaw(QStringView raw);
QString sectionTitle(AppSection section); // shown verbatim
QString sectionSymbol(AppSection section);
// The lower-case letter paired with Shift and Ctrl; nullopt for the sections without one.
std::optional<QChar> sectionShortcut(AppSection section);
AppSectionGroup sectionGroup(AppSection section);

// The heading itself ("Home", "Play", "Automation", "System").
QString rawValue(AppSectionGroup group);
// The sections of a group, in section order.
std::vector<AppSection> sectionsIn(AppSectionGroup group);
// Every section that has a shortcut, keyed by its letter.
const std::map<QChar, AppSection> &sectionShortcutTable();

}
