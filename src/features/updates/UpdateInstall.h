#pragma once

#include <QString>

namespace vantrelisk
{

// How this copy of the program came to the computer, which decides what an update offers.
enum class InstallKind
{
    package, // dpkg lists the running executable: a verified package goes to the desktop's installer
    source, // anything else: the user is told the version and its notes
};

// Whether the "vantrelisk" package's file list in `dpkgInfoFolder` (/var/lib/dpkg/info) names `executable`,
// compared after resolving links, as usr-merged systems list /usr/bin where /bin is a link.
InstallKind installKind(const QString &dpkgInfoFolder, const QString &executable);

// The Debian name of the architecture this program was built for ("amd64", "arm64"); the CPU's own name for any
// other.
QString debianArchitecture();

}
