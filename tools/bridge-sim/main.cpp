// The bridge simulator as a program: for trying the application without a bridge and for tests that drive it
// from outside. Prints one JSON line with its ports; see README.md.

#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/ControlServer.h"
#include "bridge-sim/EntertainmentEndpoint.h"

using namespace Qt::StringLiterals;
using vantrelisk::sim::BridgeSimulator;
using vantrelisk::sim::ControlServer;

namespace
{

std::optional<quint16> portArgument(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535) {
        return std::nullopt;
    }
    return quint16(value);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "bridge-sim: %s\n", qPrintable(message));
    return 2;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"bridge-sim"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"A Hue bridge on loopback, for tests and for trying Vantrelisk."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"HTTPS port (0: any free port)."_s, u"port"_s, u"0"_s);
    const QCommandLineOption controlOption(u"control-port"_s, u"Control port (0: any free port)."_s, u"port"_s, u"0"_s);
    const QCommandLineOption stateOption(
        u"state"_s, u"State file (default: the home fixture or the seed)."_s, u"file"_s);
    const QCommandLineOption idOption(u"bridge-id"_s, u"Bridge id, 16 hexadecimal digits."_s, u"id"_s);
    const QCommandLineOption nameOption(u"name"_s, u"The bridge's name."_s, u"name"_s);
    const QCommandLineOption ipv6Option(u"ipv6"_s, u"Listen on ::1 only, not 127.0.0.1."_s);
    const QCommandLineOption classicOption(u"classic"_s,
        u"The older interface's rules, schedules, CLIP sensors and links (default: the classic fixture)."_s,
        u"file"_s);
    parser.addOptions({ portOption, controlOption, stateOption, idOption, nameOption, ipv6Option, classicOption });
    parser.process(app);

    const std::optional<quint16> port = portArgument(parser.value(portOption));
    const std::optional<quint16> controlPort = portArgument(parser.value(controlOption));
    if (!port || !controlPort) {
        return fail(u"a port is a number from 0 to 65535"_s);
    }

    BridgeSimulator::Options options;
    options.port = *port;
    options.stateFile = parser.value(stateOption);
    options.classicStateFile = parser.value(classicOption);
    options.bridgeId = parser.value(idOption);
    options.otherApplications = true;
    if (parser.isSet(nameOption)) {
        options.name = parser.value(nameOption);
    }
    if (parser.isSet(ipv6Option)) {
        options.address = QHostAddress(QHostAddress::LocalHostIPv6);
    }
    BridgeSimulator simulator(options);
    if (!simulator.start()) {
        return fail(simulator.errorString());
    }
    simulator.startScheduleClock();
    ControlServer control(simulator);
    if (!control.listen(simulator.address(), *controlPort)) {
        return fail(u"control port: "_s + control.errorString());
    }
    QObject::connect(&control, &ControlServer::quitRequested, &app, &QCoreApplication::quit);

    const QJsonObject ready {
        { u"address"_s, simulator.address().toString() },
        { u"bridgeId"_s, simulator.bridgeId() },
        { u"certificateSha256"_s, simulator.certificateSha256() },
        { u"controlPort"_s, control.port() },
        { u"entertainmentPort"_s, simulator.entertainment().port() },
        { u"port"_s, simulator.port() },
        { u"state"_s, options.stateFile.isEmpty() ? BridgeSimulator::defaultStateFile() : options.stateFile },
    };
    std::fprintf(stdout, "%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    // A person trying the program presses Enter where they would press the bridge's button. A terminal is read
    // only while the program runs in its foreground: reading it from the background would stop the program.
    const bool terminal = isatty(STDIN_FILENO);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(!terminal || tcgetpgrp(STDIN_FILENO) == getpgrp());
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &simulator] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false); // end of input: nobody is at the keyboard
            return;
        }
        if (std::memchr(buffer, '\n', size_t(count))) {
            simulator.pressLinkButton();
            std::fprintf(stderr, "bridge-sim: link button pressed for 30 s\n");
        }
    });
    if (terminal && input.isEnabled()) {
        std::fprintf(stderr, "bridge-sim: press Enter to press the link button\n");
    }
    return app.exec();
}
