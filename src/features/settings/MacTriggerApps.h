#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace vantrelisk
{

// One running application as the desktop session reports it.
struct RunningApp
{
    QString instance; // tells two running copies apart
    std::optional<QString> desktopID;
    std::optional<QString> name;
    bool regular = true; // a program with a window of its own, not a helper kept out of menus

    bool operator==(const RunningApp &) const = default;
};

// The "Running" section of a rule's application menu: regular applications with an id other than `ownID`, by
// name (case-sensitive, by code point after normalising, equal names in the session's order); a missing name
// sorts as empty.
std::vector<RunningApp> runningAppEntries(std::vector<RunningApp> apps, const QString &ownID);
// An entry's title: its name, else its id, else "?".
QString runningAppTitle(const RunningApp &app);

// The application a rule was given from a desktop file: its id, and its name without ".desktop".
struct ChosenApp
{
    QString desktopID;
    QString name;
    bool operator==(const ChosenApp &) const = default;
};
// None for a file that cannot be read or is no desktop entry; the file is only read.
std::optional<ChosenApp> chosenApplication(const QString &path);

// Where the running applications come from.
class RunningApplications
{
public:
    virtual ~RunningApplications() = default;
    virtual std::vector<RunningApp> list() const = 0;
};

// The applications the session's service manager runs in "app-*" units, with their names and whether they are
// shown in menus read from their desktop files. A session without a service manager lists none.
class SessionApplications final : public RunningApplications
{
public:
    std::vector<RunningApp> list() const override;
};

}
