#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace vrktest
{

// A profile of its own for one test: a temporary folder for its files and a settings file inside it, both gone
// with the test.
struct TemporaryProfile
{
    QTemporaryDir folder;
    QSettings settings { folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat };
};

}
