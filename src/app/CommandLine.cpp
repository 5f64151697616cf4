/*
 * Reads the program's arguments and words its answers about links. The functions share no state:
 * each gets the whole argument list and skips the first entry, the program's name. The searches
 * for links, for "intent" and for help step over the value after "--profile", so a profile's name
 * is not taken for one of them. launchRequest asks intentWords first and looks for help only when
 * there is no intent.
 */
#include "app/CommandLine.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// The first profile option decides and later ones are not read. In the two-word form the next
// argument is the name whatever it looks like. For "--profile=test" the name is what follows the
// equals sign, "test".
std::optional<pellanor::AppProfile> profileFromArguments(const QStringList &arguments, QString *error)
{
    static const QString option = u"--profile"_s;
    static const QString optionWithValue = u"--profile="_s;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == option) {
            if (i + 1 >= arguments.size()) {
                if (error) {
                    *error = u"The option --profile needs a name."_s;
                }
                return std::nullopt;
            }
            return pellanor::AppProfile::named(arguments[i + 1], error);
        }
        if (argument.startsWith(optionWithValue)) {
            return pellanor::AppProfile::named(argument.mid(optionWithValue.size()), error);
        }
    }
    // No profile option is not an error: the default profile stands for the main copy.
    return pellanor::AppProfile();
}

QStringList urlArguments(const QStringList &arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--profile"_s) {
            // Together with the loop's own step this passes the option and its value, so a profile
            // named "vantrelisk:x" is not opened as a link.
            ++i;
            continue;
        }
        if (argument.startsWith(u"--profile="_s)) {
            continue;
        }
        // The scheme matches in any case, but the link is passed on as it was typed.
        if (argument.startsWith(u"vantrelisk:"_s, Qt::CaseInsensitive)) {
            urls << argument;
        }
    }
    return urls;
}

std::optional<QStringList> intentWords(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--profile"_s) {
            ++i;
            continue;
        }
        if (argument.startsWith(u"--profile="_s)) {
            continue;
        }
        if (argument == u"intent"_s) {
            // With nothing after "intent" this is an empty list, which still counts as a value, so
            // launchRequest still answers intent.
            return arguments.mid(i + 1);
        }
        // Any other word before "intent" settles it: "--windowless intent help" is no scripted
        // action.
        return std::nullopt;
    }
    return std::nullopt;
}

bool isWindowless(const QStringList &arguments)
{
    return arguments.mid(1).contains(u"--windowless"_s);
}

LaunchRequest launchRequest(const QStringList &arguments)
{
    // Asked first, so that in "intent help -h" the "-h" stays a word of the command.
    if (intentWords(arguments)) {
        return LaunchRequest::intent;
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--profile"_s) {
            ++i; // a profile may be called "--help"
            continue;
        }
        if (argument == u"--help"_s || argument == u"-h"_s) {
            return LaunchRequest::usage;
        }
    }
    return LaunchRequest::program;
}

QString programUsage()
{
    return u"Usage: vantrelisk [--profile NAME] [--windowless] [vantrelisk://LINK ...]\n"
           "       vantrelisk [--profile NAME] intent COMMAND ...\n"
           "\n"
           "Controls the Philips Hue lights of this network. A link is followed by the running copy of the profile\n"
           "(started when none runs): vantrelisk://room/Kitchen/off, vantrelisk://scene/Relax?room=Kitchen,\n"
           "vantrelisk://open/lights. The exit status is 1 when a link could not be followed.\n"
           "\n"
           "  --profile NAME   a separate copy with its own settings, bridges and keys\n"
           "  --windowless     start without a window (for scripts)\n"
           "  -h, --help       print this and exit\n"
           "  intent COMMAND   a scripted action on the running copy; \"vantrelisk intent help\" lists them"_s;
}

QString linkFailureMessage(const QString &url, const QString &failure)
{
    // Both values go in with one call, because links contain percent signs. With two calls in a
    // row, the "%2" of a "%2F" in the link would be replaced by the failure text.
    return u"Couldn't open %1: %2"_s.arg(url, failure);
}

int reportHandedOverLinks(const QStringList &urls, const QStringList &failures, QTextStream &err)
{
    int status = 0;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // value() gives an empty string past the end, so a link without an entry in the failures
        // counts as followed.
        const QString failure = failures.value(i);
        if (!failure.isEmpty()) {
            err << "vantrelisk: " << linkFailureMessage(urls[i], failure) << '\n';
            // One failure is enough, and later successes do not reset it: failures of "", "no such
            // room", "" print one line and return 1.
            status = 1;
        }
    }
    err.flush();
    return status;
}

}
