#include "pellanor/store/AppProfile.h"

namespace pellanor
{

using namespace Qt::StringLiterals;

std::optional<AppProfile> AppProfile::named(const QString &name, QString *error)
{
    AppProfile profile;
    if (name.isEmpty()) {
        return profile;
    }
    for (const QChar c : name) {
        // The name becomes part of a folder name and a settings file name; a separator would move them elsewhere.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) {
            if (error) {
                *error = u"A profile name can't contain \u201C/\u201D, \u201C\\\u201D or control characters."_s;
            }
            return std::nullopt;
        }
    }
    profile.m_name = name;
    return profile;
}

std::optional<AppProfile> AppProfile::fromArguments(const QStringList &arguments, QString *error)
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
            return named(arguments[i + 1], error);
        }
        if (argument.startsWith(optionWithValue)) {
            return named(argument.mid(optionWithValue.size()), error);
        }
    }
    return AppProfile();
}

QString AppProfile::supportFolderName() const
{
    if (!m_name) {
        return u"Vantrelisk"_s;
    }
    return u"Vantrelisk ("_s + *m_name + u")"_s;
}

QString AppProfile::credentialService() const
{
    if (!m_name) {
        return mainBundleID + u".bridge"_s;
    }
    return mainBundleID + u"."_s + *m_name + u".bridge"_s;
}

QString AppProfile::settingsApplicationName() const
{
    if (!m_name) {
        return applicationName;
    }
    return applicationName + u"."_s + *m_name;
}

}
