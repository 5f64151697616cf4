#pragma once

#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace vantrelisk
{

class AppIntents;

// One ready-made shortcut: which scripted action, its short title, and the phrases people may use for it, each
// parameter slot filled with every value on offer ("Toggle Kitchen with Vantrelisk").
struct AppShortcut
{
    std::string intent; // the command's name, as `vantrelisk intent <name>` takes it
    std::string title;
    std::vector<std::string> phrases;

    bool operator==(const AppShortcut &) const = default;
};

// The seven shortcuts in their fixed order, all off first and the temperature last.
QCoro::Task<std::vector<AppShortcut>> appShortcuts(const AppIntents &intents);

}
