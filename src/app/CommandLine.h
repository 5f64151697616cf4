#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "pellanor/store/AppProfile.h"

namespace vantrelisk
{

// The profile the program's arguments ask for: "--profile <name>" or "--profile=<name>", the main copy without
// either; nullopt (with the reason) for a missing or unusable name.
std::optional<pellanor::AppProfile> profileFromArguments(const QStringList &arguments, QString *error = nullptr);

// The URLs among the arguments: everything after the program name that is not the profile option and starts with
// the "vantrelisk:" scheme.
QStringList urlArguments(const QStringList &arguments);

// The words after "intent" when the first argument besides the profile option is "intent" (a scripted action
// for the running program); none otherwise.
std::optional<QStringList> intentWords(const QStringList &arguments);

// "--windowless": started for a script, with no window until one is asked for.
bool isWindowless(const QStringList &arguments);

}
