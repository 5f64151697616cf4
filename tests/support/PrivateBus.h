/*
 * Runs a private D-Bus daemon for the lifetime of one object. The constructor writes a
 * configuration into a temporary folder, starts dbus-daemon with it and waits for the address it
 * prints; the destructor stops it. A failed step throws nothing and leaves address() empty, so
 * check that before connecting.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vrktest
{

// A session bus of the test's own (never the user's): anyone may own any name, nothing starts on demand.
class PrivateBus final
{
public:
    PrivateBus()
    {
        if (!m_dir.isValid()) {
            return;
        }
        const QString config = QDir(m_dir.path()).filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        // Without forking, the daemon stays the process QProcess can kill; the address goes to
        // descriptor 1, its standard output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000)) {
            m_address = m_daemon.readLine().trimmed();
        }
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return QString::fromUtf8(m_address); }

private:
    // Declared before the process, so the folder is removed after it.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_address;
};

}
