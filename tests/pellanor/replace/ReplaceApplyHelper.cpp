// A process that applies a replacement and can be killed part-way: the killed-process test of the journal runs it.
// Arguments: host, bridge id, application key, certificate digest, journal folder, a record file whose changes
// are the ones to apply and, optionally, a number of writes after which it kills itself. Prints "written <n>" after
// each write the bridge accepted.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include <QCoro/QCoroTask>

#include "pellanor/network/HueClient.h"
#include "pellanor/replace/ReplacementJournal.h"

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 7 && arguments.size() != 8) {
        return 2;
    }
    const int dieAfter = arguments.size() == 8 ? arguments[7].toInt() : 0;
    QFile planFile(arguments[6]);
    if (!planFile.open(QIODevice::ReadOnly)) {
        return 2;
    }
    auto record = pellanor::ReplacementRecord::fromJSON(planFile.readAll());
    if (!record) {
        return 2;
    }
    std::vector<pellanor::ReplacementChange> changes = std::move(record->applied);
    record->applied.clear();
    pellanor::HueClient client(arguments[1], arguments[2], arguments[3], arguments[4]);
    pellanor::HueClientWriter writer(client);
    int written = 0;
    const auto run = QCoro::waitFor(pellanor::applyJournaled(std::move(changes), *record, writer,
        pellanor::ReplacementJournal(arguments[5]), [&](const pellanor::ReplacementExecutor::Outcome &outcome) {
            if (outcome.succeeded()) {
                std::printf("written %d\n", ++written);
                std::fflush(stdout);
                if (written == dieAfter) {
                    std::raise(SIGKILL);
                }
            }
        }));
    return run.saveError ? 1 : 0;
}
