/*
 * Turns the words after "intent" into one D-Bus method call, sends it to the running program and
 * prints the answer. Parsing needs no bus: it checks the command, the number of words and that
 * numbers are whole, and leaves ranges and listed choices to the service. Running then goes in two
 * steps: a light, room, scene or sensor given by name is first exchanged for its id through an
 * Entities call, and only then is the real call sent. The parsed call's lookup field decides the
 * first step and its output field how the reply is printed.
 */
#include "features/integration/intents/IntentCommand.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTextStream>

#include "features/integration/intents/IntentService.h"
#include "features/integration/intents/IntentValues.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int callTimeoutMs = 60'000; // a bridge may take its 6 s to sync, then answer

// The whole text must be a number that fits an int: "50" gives 50, while "50%", "1.5", an empty
// word or a value too large for int gives nullopt.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// These words must stay the ones the service's entityKind() accepts, or every lookup of that kind
// is refused. The default also covers Lookup::none, but the caller skips the lookup in that case.
QString lookupKind(IntentCall::Lookup lookup)
{
    switch (lookup) {
    case IntentCall::Lookup::scene:
        return u"scenes"_s;
    case IntentCall::Lookup::sensor:
        return u"sensors"_s;
    default:
        return u"targets"_s;
    }
}

QString lookupNoun(IntentCall::Lookup lookup)
{
    switch (lookup) {
    case IntentCall::Lookup::scene:
        return u"scene"_s;
    case IntentCall::Lookup::sensor:
        return u"temperature sensor"_s;
    default:
        return u"light or room"_s;
    }
}

// A nested list read off the bus arrives as a QDBusArgument still to be unpacked, so it is
// streamed out; a variant that already holds the list is read directly. An invalid variant, as
// values.value(0) gives for an empty reply, ends as an empty list.
QList<QStringList> rowsOf(const QVariant &value)
{
    QList<QStringList> rows;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> rows;
    } else {
        rows = value.value<QList<QStringList>>();
    }
    return rows;
}

}

// The choices come from the same tables the service checks against, so a row added there shows up
// here without further work.
QString intentUsage()
{
    const auto words = [](const auto &all) {
        QStringList raws;
        for (const auto &entry : all) {
            // The size is passed along because a string_view does not promise a terminating zero.
            raws << QString::fromUtf8(entry.raw.data(), qsizetype(entry.raw.size()));
        }
        return raws.join(u'|');
    };
    QStringList colours;
    for (const std::string &name : colorNameOptions()) {
        colours << QString::fromStdString(name);
    }
    const std::vector<std::pair<QString, QString>> commands {
        { u"all-off"_s, u"Turn All Lights Off"_s },
        { u"power TARGET "_s + words(allLightPowerStates()), u"Turn Lights On or Off"_s },
        { u"brightness TARGET 0-100"_s, u"Set Brightness"_s },
        { u"adjust TARGET "_s + words(allBrightnessDirections()) + u" [STEP]"_s,
            u"Make Lights Brighter or Dimmer (STEP 1-100, default 15)"_s },
        { u"color TARGET COLOUR"_s, u"Set Light Colour"_s },
        { u"temperature TARGET 2000-6500"_s, u"Set Colour Temperature (kelvin)"_s },
        { u"effect TARGET EFFECT"_s, u"Start or Stop an Effect"_s },
        { u"scene SCENE [--dynamic]"_s, u"Recall Scene"_s },
        { u"state TARGET"_s, u"Are Lights On?"_s },
        { u"read-temperature SENSOR"_s, u"Get Temperature"_s },
        { u"targets|scenes|sensors [TEXT]"_s, u"List what the commands take, or find it by name"_s },
        { u"shortcuts"_s, u"The ready-made shortcuts and their phrases"_s },
    };
    // The words a command takes grow with the values the bridge knows, so the column is as wide as its widest.
    qsizetype column = 0;
    for (const auto &[command, title] : commands) {
        column = std::max(column, command.size());
    }
    QString usage = u"Usage: vantrelisk [--profile NAME] intent COMMAND\n"_s;
    for (const auto &[command, title] : commands) {
        // The 2 added to the column is the gap before the titles: with a widest command of 40
        // characters, each is padded to 42.
        usage += u"  "_s + command.leftJustified(column + 2) + title + u'\n';
    }
    // The arg() call binds to the last literal alone, so the usage text built so far is not
    // searched for placeholders. Both values go in with one call, so a "%" inside a colour name
    // would not be replaced again.
    return usage
        + u"TARGET, SCENE and SENSOR are a name or an id as the lists print it.\n"
          "COLOUR is a colour's name (%1), #RRGGBB or a white such as 2700K.\n"
          "EFFECT is one of: %2."_s.arg(
              colours.join(u", "_s), QString::fromStdString(intentChoices(allLightEffectChoices())));
}

std::variant<IntentCall, QString> parseIntentCommand(const QStringList &words)
{
    if (words.isEmpty()) {
        return u"Which intent? "_s + u"Run \"vantrelisk intent help\" for the list."_s;
    }
    const QString command = words.first();
    const QStringList rest = words.mid(1);
    // Gives the error sentence when the count is off and nullopt when it fits. "adjust Kitchen"
    // leaves one word where 2 to 3 are expected, so it yields "adjust" takes 2 to 3 arguments. It
    // has to run before any rest[n], since reading past the end of the list is not allowed.
    const auto expect = [&](qsizetype least, qsizetype most) -> std::optional<QString> {
        if (rest.size() < least || rest.size() > most) {
            return u"\"%1\" takes %2."_s.arg(command,
                least == most ? (least == 0 ? u"no arguments"_s : QString::number(least) + u" argument(s)"_s)
                              : u"%1 to %2 arguments"_s.arg(least).arg(most));
        }
        return std::nullopt;
    };
    // The index must already be covered by expect(), because rest.at() does no recovery for a
    // missing word.
    const auto number = [&](qsizetype index, const QString &what) -> std::variant<int, QString> {
        if (const auto value = wholeNumber(rest.at(index))) {
            return *value;
        }
        return u"%1 must be a whole number, not \u201c%2\u201d."_s.arg(what, rest.at(index));
    };

    if (command == u"all-off") {
        if (auto error = expect(0, 0)) {
            return *error;
        }
        return IntentCall { .method = u"AllLightsOff"_s, .arguments = {} };
    }
    if (command == u"power") {
        if (auto error = expect(2, 2)) {
            return *error;
        }
        // The state word is sent as typed; the service compares it with its table and answers a
        // wrong one with the list of choices.
        return IntentCall { .method = u"SetLightsPower"_s,
            .arguments = { rest[0], rest[1] },
            .output = IntentCall::Output::dialog,
            .lookup = IntentCall::Lookup::target };
    }
    if (command == u"brightness" || command == u"temperature") {
        if (auto error = expect(2, 2)) {
            return *error;
        }
        // Both commands have the same shape and differ only in method and wording. The value goes
        // into the list as an int because the slot takes an int; a string would not match its
        // D-Bus signature. "brightness Kitchen 150" passes here and is refused by the service.
        const bool brightness = command == u"brightness";
        const auto value = number(1, brightness ? u"The brightness"_s : u"The colour temperature"_s);
        if (const QString *error = std::get_if<QString>(&value)) {
            return *error;
        }
        return IntentCall { .method = brightness ? u"SetLightsBrightness"_s : u"SetLightsColorTemperature"_s,
            .arguments = { rest[0], std::get<int>(value) },
            .lookup = IntentCall::Lookup::target };
    }
    if (command == u"adjust") {
        if (auto error = expect(2, 3)) {
            return *error;
        }
        // The slot has no default of its own, so the step is filled in here: "adjust Kitchen
        // brighter" sends 15.
        int step = 15;
        if (rest.size() == 3) {
            const auto value = number(2, u"The step"_s);
            if (const QString *error = std::get_if<QString>(&value)) {
                return *error;
            }
            step = std::get<int>(value);
        }
        return IntentCall { .method = u"AdjustLightsBrightness"_s,
            .arguments = { rest[0], rest[1], step },
            .lookup = IntentCall::Lookup::target };
    }
    if (command == u"color" || command == u"effect") {
        if (auto error = expect(2, 2)) {
            return *error;
        }
        return IntentCall { .method = command == u"color" ? u"SetLightsColor"_s : u"SetLightsEffect"_s,
            .arguments = { rest[0], rest[1] },
            .lookup = IntentCall::Lookup::target };
    }
    if (command == u"scene") {
        if (auto error = expect(1, 2)) {
            return *error;
        }
        if (rest.size() == 2 && rest[1] != u"--dynamic") {
            return u"\"scene\" takes only --dynamic after the scene, not \u201c%1\u201d."_s.arg(rest[1]);
        }
        // By now a second word can only be --dynamic, so the count alone gives the flag: "scene
        // Relax" sends false, "scene Relax --dynamic" sends true.
        return IntentCall { .method = u"RecallScene"_s,
            .arguments = { rest[0], rest.size() == 2 },
            .lookup = IntentCall::Lookup::scene };
    }
    if (command == u"state" || command == u"read-temperature") {
        if (auto error = expect(1, 1)) {
            return *error;
        }
        const bool state = command == u"state";
        return IntentCall { .method = state ? u"GetLightsState"_s : u"GetTemperature"_s,
            .arguments = { rest[0] },
            .output = IntentCall::Output::dialog,
            .lookup = state ? IntentCall::Lookup::target : IntentCall::Lookup::sensor };
    }
    if (command == u"targets" || command == u"scenes" || command == u"sensors") {
        if (auto error = expect(0, 1)) {
            return *error;
        }
        // The command word doubles as the kind the service expects. Without a search text,
        // value(0) gives an empty string, which the service takes as a request for the full list.
        return IntentCall { .method = u"Entities"_s,
            .arguments = { command, rest.value(0) },
            .output = IntentCall::Output::entities };
    }
    if (command == u"shortcuts") {
        if (auto error = expect(0, 0)) {
            return *error;
        }
        return IntentCall { .method = u"AppShortcuts"_s, .arguments = {}, .output = IntentCall::Output::shortcuts };
    }
    return u"There is no intent \u201c%1\u201d. Run \"vantrelisk intent help\" for the list."_s.arg(command);
}

int runIntentCommand(
    const QDBusConnection &bus, const QString &busName, const QStringList &words, QTextStream &out, QTextStream &err)
{
    // Help and usage errors are dealt with before the connection is looked at, so they work
    // without a session bus. value(0) also copes with an empty word list.
    if (words.value(0) == u"help" || words.value(0) == u"--help") {
        out << intentUsage() << '\n';
        return 0;
    }
    auto parsed = parseIntentCommand(words);
    if (const QString *usage = std::get_if<QString>(&parsed)) {
        err << *usage << '\n';
        return 2;
    }
    IntentCall call = std::get<IntentCall>(parsed);
    if (!bus.isConnected()) {
        err << "There is no session bus to reach Vantrelisk on." << '\n';
        return 1;
    }
    qDBusRegisterMetaType<QList<QStringList>>();
    // Blocks until the reply or the timeout. Failures, a timeout included, come back as an error
    // message rather than an exception, so the type of each reply has to be checked before its
    // values are read.
    const auto send = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage request
            = QDBusMessage::createMethodCall(busName, IntentService::objectPath, IntentService::interfaceName, method);
        request.setArguments(arguments);
        return bus.call(request, QDBus::Block, callTimeoutMs);
    };
    // Prints the reason and returns the exit status, so callers can return its result directly.
    // The answer to the Ping is ignored; only the round trip matters.
    const auto failed = [&](const QDBusMessage &reply) {
        // Qt's bus thread wakes a blocking caller before it passes an error reply on to the connection's interface
        // object, as a queued signal carrying copies of the error and the call. A command that ended in between had
        // those copies made while its type registry was being torn down ("Trying to construct an instance of an
        // invalid type"); one more round trip lets that thread finish with the error first.
        bus.call(QDBusMessage::createMethodCall(
                     u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s),
            QDBus::Block, callTimeoutMs);
        if (reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown") {
            err << "Vantrelisk is not running, and the session bus could not start it." << '\n';
        } else {
            err << reply.errorMessage() << '\n';
        }
        return 1;
    };

    // A first argument containing "|" is taken as an id and sent unchanged. Otherwise "scene
    // Relax" first asks Entities for "scenes" matching "Relax". first() is allowed here because
    // the commands that set a lookup have at least one argument.
    if (call.lookup != IntentCall::Lookup::none && !call.arguments.first().toString().contains(u'|')) {
        const QString name = call.arguments.first().toString();
        const QDBusMessage found = send(u"Entities"_s, { lookupKind(call.lookup), name });
        if (found.type() == QDBusMessage::ErrorMessage) {
            return failed(found);
        }
        const QList<QStringList> rows = rowsOf(found.arguments().value(0));
        // The second test covers a row without columns, which would make first().first() below
        // read past the end.
        if (rows.isEmpty() || rows.first().isEmpty()) {
            err << u"Couldn't find a %1 named \u201c%2\u201d."_s.arg(lookupNoun(call.lookup), name) << '\n';
            return 1;
        }
        // With several matches the first row wins, so the service's order decides. Column 0 is the
        // id.
        call.arguments[0] = rows.first().first();
    }

    const QDBusMessage reply = send(call.method, call.arguments);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return failed(reply);
    }
    const QVariantList values = reply.arguments();
    switch (call.output) {
    case IntentCall::Output::nothing:
        break;
    case IntentCall::Output::dialog:
        // Methods with a sentence reply with two values, the result and then the sentence, hence
        // index 1.
        out << values.value(1).toString() << '\n';
        break;
    case IntentCall::Output::entities:
        for (const QStringList &row : rowsOf(values.value(0))) {
            // Rows arrive as id, name, subtitle and are printed as name, subtitle, id. value()
            // turns a missing column into an empty field, so each line keeps its two tabs.
            out << row.value(1) << '\t' << row.value(2) << '\t' << row.value(0) << '\n';
        }
        break;
    case IntentCall::Output::shortcuts:
        for (const QStringList &row : rowsOf(values.value(0))) {
            out << row.value(1) << " (vantrelisk intent " << row.value(0) << ")\n";
            // The command and title take the first two columns, so the phrases start at index 2.
            for (const QString &phrase : row.mid(2)) {
                out << "  " << phrase << '\n';
            }
        }
        break;
    }
    return 0;
}

}
