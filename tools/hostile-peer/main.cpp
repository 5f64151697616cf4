// The hostile peer as a program of its own: `hostile-peer <fault> <flood ms> <events a second> <slow interval ms>`.
// It prints "listening <host:port> <certificate SHA-256>", then answers each "report" line on its input with
// "report <requests> <events sent> <body bytes sent> <floods ended> <open connections> <unasked answers sent>",
// and quits when its input ends. With VRK_PEER_CPUS set (a list such as "0-3"), it runs on those processors,
// whatever its parent was given, so that a program measured on one loaded processor does not share it with its peer.
#include <cstdio>

#include <sched.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSocketNotifier>

#include <unistd.h>

#include "hostile-peer/HostilePeer.h"

using vantrelisk::hostile::HostilePeer;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (const QByteArray cpus = qgetenv("VRK_PEER_CPUS"); !cpus.isEmpty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const QByteArray &range : cpus.split(',')) {
            const QList<QByteArray> ends = range.split('-');
            for (int cpu = ends.first().toInt(); cpu <= ends.last().toInt() && cpu < CPU_SETSIZE; ++cpu) {
                CPU_SET(cpu, &set);
            }
        }
        sched_setaffinity(0, sizeof set, &set);
    }
    const QStringList arguments = application.arguments();
    bool known = false;
    const int fault
        = QMetaEnum::fromType<HostilePeer::Fault>().keyToValue(arguments.value(1).toLatin1().constData(), &known);
    if (!known || arguments.size() != 5) {
        std::fprintf(stderr, "usage: hostile-peer <fault> <flood ms> <events a second> <slow interval ms>\n");
        return 2;
    }
    HostilePeer peer { HostilePeer::Fault(fault) };
    peer.setFloodDuration(arguments[2].toInt());
    peer.setEventsPerSecond(arguments[3].toInt());
    peer.setSlowInterval(arguments[4].toInt());
    if (!peer.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(peer.errorString()));
        return 1;
    }
    std::printf("listening %s %s\n", qPrintable(peer.hostAndPort()), qPrintable(peer.certificateSha256()));
    std::fflush(stdout);

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, qsizetype(got));
        qsizetype end = 0;
        while ((end = input.indexOf('\n')) >= 0) {
            const QByteArray command = input.left(end);
            input.remove(0, end + 1);
            if (command == "report") {
                std::printf("report %d %lld %lld %d %d %d\n", peer.requestCount(),
                    static_cast<long long>(peer.eventsSent()), static_cast<long long>(peer.bodyBytesSent()),
                    peer.floodsEnded(), peer.openConnections(), peer.unaskedSent());
                std::fflush(stdout);
            }
        }
    });
    return application.exec();
}
