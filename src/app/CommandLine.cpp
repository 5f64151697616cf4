#include "app/CommandLine.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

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
    return pellanor::AppProfile();
}

QStringList urlArguments(const QStringList &arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == u"--profile"_s) {
            ++i;
            continue;
        }
        if (argument.startsWith(u"--profile="_s)) {
            continue;
        }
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
            return arguments.mid(i + 1);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool isWindowless(const QStringList &arguments)
{
    return arguments.mid(1).contains(u"--windowless"_s);
}

}
