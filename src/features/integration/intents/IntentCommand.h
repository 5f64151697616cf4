#pragma once

#include <optional>
#include <variant>

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QTextStream;

namespace vantrelisk
{

// One `vantrelisk intent …` command, checked before it is sent.
struct IntentCall
{
    enum class Output
    {
        nothing,
        dialog, // the answer's sentence
        entities,
        shortcuts
    };
    enum class Lookup
    {
        none,
        target,
        scene,
        sensor
    };

    QString method;
    QVariantList arguments;
    Output output = Output::nothing;
    // The first argument names a target, scene or sensor; without "|" it is looked up by name first.
    Lookup lookup = Lookup::none;

    bool operator==(const IntentCall &) const = default;
};

// The words after "intent"; the usage error's sentence when they do not make a command.
std::variant<IntentCall, QString> parseIntentCommand(const QStringList &words);
QString intentUsage();

// Runs the command against the program on the bus; prints the answer to `out` and a failure to `err`. Returns
// the exit status: 0 done, 1 failed, 2 a usage error.
int runIntentCommand(
    const QDBusConnection &bus, const QString &busName, const QStringList &words, QTextStream &out, QTextStream &err);

}
