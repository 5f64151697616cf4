#pragma once

#include <optional>

#include <QString>

namespace pellanor
{

// Which side-by-side copy of the application runs: the main one, or a named profile chosen by "--profile <name>".
// A profile has its own support folder, settings file and keychain service, so two profiles never share bridges
// or keys.
class AppProfile final
{
public:
    // Also the logging subsystem, whatever profile runs.
    static inline const QString mainBundleID = QStringLiteral("io.zerkavo.vantrelisk");
    static inline const QString organizationName = QStringLiteral("zerkavo");
    static inline const QString applicationName = QStringLiteral("vantrelisk");

    AppProfile() = default; // the main copy
    // nullopt (with the reason) for a name that can't name a folder: one holding "/" or "\" or a control
    // character. The empty name is the main copy.
    static std::optional<AppProfile> named(const QString &name, QString *error = nullptr);

    const std::optional<QString> &name() const { return m_name; }
    // "Vantrelisk", or "Vantrelisk (<name>)".
    QString supportFolderName() const;
    // "io.zerkavo.vantrelisk.bridge", or "io.zerkavo.vantrelisk.<name>.bridge".
    QString credentialService() const;
    // The QSettings application name: "vantrelisk", or "vantrelisk.<name>", so each profile has its own file.
    QString settingsApplicationName() const;

    bool operator==(const AppProfile &) const = default;

private:
    std::optional<QString> m_name;
};

}
