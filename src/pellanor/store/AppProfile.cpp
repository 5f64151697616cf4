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
