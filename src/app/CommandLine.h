#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "pellanor/store/AppProfile.h"

class QTextStream;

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

// What a start is asked to do: run the program (or hand its links to the running copy), print the usage, or run
// a scripted action. "--help" or "-h" anywhere before "intent" asks for the usage.
enum class LaunchRequest
{
    program,
    usage,
    intent
};
LaunchRequest launchRequest(const QStringList &arguments);
QString programUsage();

// The sentence a link the program could not follow is shown with.
QString linkFailureMessage(const QString &url, const QString &failure);
// A later start's report of the links it handed over: one line on `err` for each the running copy could not
// follow (`failures` runs beside `urls`, empty where it went well). Returns the exit status: 0, or 1 after a failure.
int reportHandedOverLinks(const QStringList &urls, const QStringList &failures, QTextStream &err);

}
