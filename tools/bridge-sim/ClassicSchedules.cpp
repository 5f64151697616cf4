#include "ClassicSchedules.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

enum class Kind
{
    unreadable,
    once,
    weekly,
    timer
};

Kind kindOf(const QString &localtime)
{
    static const QRegularExpression once(uR"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(A\d\d:\d\d:\d\d)?$)"_s);
    static const QRegularExpression weekly(uR"(^W\d{1,3}/T\d\d:\d\d:\d\d(A\d\d:\d\d:\d\d)?$)"_s);
    static const QRegularExpression timer(uR"(^(R(\d\d)?/)?PT\d\d:\d\d:\d\d(A\d\d:\d\d:\d\d)?$)"_s);
    if (once.match(localtime).hasMatch()) {
        return Kind::once;
    }
    if (weekly.match(localtime).hasMatch()) {
        return Kind::weekly;
    }
    return timer.match(localtime).hasMatch() ? Kind::timer : Kind::unreadable;
}

// "hh:mm:ss" as seconds; none for anything else.
std::optional<qint64> secondsOf(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    qint64 total = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0) {
            return std::nullopt;
        }
        total = total * 60 + value;
    }
    return total;
}

// A wall-clock time as an instant: a time the clocks skip is the first after the gap, one they pass twice the first.
QDateTime wallInstant(const QDate &day, const QTime &time, const QTimeZone &zone)
{
    const QDateTime at(day, time, zone);
    if (!at.isValid()) {
        const QTimeZone::OffsetData gap = zone.nextTransition(QDateTime(day, QTime(0, 0), Qt::UTC).addDays(-1));
        return gap.atUtc.isValid() ? gap.atUtc : QDateTime(day, time, Qt::UTC);
    }
    const QDateTime earlier = at.addSecs(-3600);
    const QDateTime wall = earlier.toTimeZone(zone);
    return wall.date() == day && wall.time() == time ? earlier : at;
}

// A seeded moment in the window after `base`.
QDateTime randomised(const QDateTime &base, qint64 window, quint64 seed, const QString &schedule)
{
    if (window <= 0) {
        return base;
    }
    const size_t mixed = qHash(schedule, size_t(seed)) ^ qHash(base.toSecsSinceEpoch(), size_t(seed));
    return base.addSecs(qint64(mixed % quint64(window + 1)));
}

struct Parsed
{
    Kind kind = Kind::unreadable;
    QString moment; // a one-off's date, a weekly's mask, a timer's delay
    QString time; // a weekly's time
    std::optional<int> repeats; // a timer's: none once, 0 forever
    qint64 window = 0;
};

Parsed parse(const QString &localtime)
{
    Parsed parsed;
    parsed.kind = kindOf(localtime);
    QString text = localtime;
    const qsizetype random = text.indexOf(u'A', 10);
    if (random > 0) {
        parsed.window = secondsOf(text.mid(random + 1)).value_or(0);
        text = text.left(random);
    }
    switch (parsed.kind) {
    case Kind::once:
        parsed.moment = text;
        break;
    case Kind::weekly:
        parsed.moment = text.mid(1, text.indexOf(u'/') - 1);
        parsed.time = text.mid(text.indexOf(u"/T"_s) + 2);
        break;
    case Kind::timer:
        if (text.startsWith(u'R')) {
            const QString count = text.mid(1, text.indexOf(u'/') - 1);
            parsed.repeats = count.isEmpty() ? 0 : count.toInt();
        }
        parsed.moment = text.mid(text.indexOf(u"PT"_s) + 2);
        break;
    case Kind::unreadable:
        break;
    }
    return parsed;
}

}

bool completeSchedule(QJsonObject &stored, const std::optional<QJsonObject> &before, const QString &nowUTC)
{
    const QString localtime = stored.value(u"localtime"_s).toString();
    const Kind kind = kindOf(localtime);
    if (kind == Kind::unreadable) {
        return false;
    }
    // Only a schedule that expires carries "autodelete": a weekly one and a timer repeating without end never do.
    const bool expires = kind != Kind::weekly && parse(localtime).repeats != std::optional(0);
    if (!before && !stored.contains(u"autodelete"_s) && expires) {
        stored.insert(u"autodelete"_s, true);
    }
    if (kind != Kind::timer) {
        stored.remove(u"starttime"_s);
        return true;
    }
    const bool enabled = stored.value(u"status"_s).toString() == u"enabled"_s;
    const bool restarted = !before || before->value(u"status"_s).toString() != u"enabled"_s
        || before->value(u"localtime"_s).toString() != localtime || !before->contains(u"starttime"_s);
    if (enabled && restarted) {
        stored.insert(u"starttime"_s, nowUTC);
    }
    return true;
}

QList<DueCommand> runDueSchedules(QMap<QString, QJsonObject> &schedules, const QDateTime &from, const QDateTime &to,
    const QTimeZone &zone, quint64 seed)
{
    QList<DueCommand> due;
    if (!(from < to)) {
        return due;
    }
    QStringList finished;
    for (auto it = schedules.begin(); it != schedules.end(); ++it) {
        QJsonObject &stored = it.value();
        if (stored.value(u"status"_s).toString() != u"enabled"_s) {
            continue;
        }
        const QString localtime = stored.value(u"localtime"_s).toString();
        const Parsed parsed = parse(localtime);
        const QJsonObject command = stored.value(u"command"_s).toObject();
        auto runs = [&](const QDateTime &at) { return from < at && at <= to; };
        if (parsed.kind == Kind::weekly) {
            const int mask = parsed.moment.toInt();
            const QTime time = QTime::fromString(parsed.time, u"HH:mm:ss"_s);
            const QDate last = to.toTimeZone(zone).date();
            for (QDate day = from.toTimeZone(zone).date().addDays(-1); day <= last; day = day.addDays(1)) {
                const int bit = 1 << (7 - day.dayOfWeek()); // Monday 64 … Sunday 1
                if ((mask & bit) == 0 || !time.isValid()) {
                    continue;
                }
                const QDateTime at = randomised(wallInstant(day, time, zone), parsed.window, seed, it.key());
                if (runs(at)) {
                    due.append({ it.key(), at, command });
                }
            }
        } else if (parsed.kind == Kind::once) {
            const QDateTime local = QDateTime::fromString(parsed.moment, u"yyyy-MM-ddTHH:mm:ss"_s);
            if (!local.isValid()) {
                continue;
            }
            const QDateTime at
                = randomised(wallInstant(local.date(), local.time(), zone), parsed.window, seed, it.key());
            if (runs(at)) {
                due.append({ it.key(), at, command });
                finished.append(it.key());
            }
        } else if (parsed.kind == Kind::timer) {
            const std::optional<qint64> delay = secondsOf(parsed.moment);
            QDateTime start = QDateTime::fromString(stored.value(u"starttime"_s).toString(), u"yyyy-MM-ddTHH:mm:ss"_s);
            start.setTimeSpec(Qt::UTC);
            if (!delay || !start.isValid()) {
                continue;
            }
            std::optional<int> repeats = parsed.repeats;
            bool ended = false;
            // Each run of a repeating timer starts the next; a span may hold several.
            for (int guard = 0; guard < 10'000; ++guard) {
                const QDateTime at = randomised(start.addSecs(*delay), parsed.window, seed, it.key());
                if (!runs(at)) {
                    break;
                }
                due.append({ it.key(), at, command });
                if (!repeats || *repeats == 1) {
                    ended = true;
                    break;
                }
                if (*repeats > 1) {
                    *repeats -= 1;
                }
                start = at;
            }
            if (ended) {
                finished.append(it.key());
            } else if (start.toString(u"yyyy-MM-ddTHH:mm:ss"_s) != stored.value(u"starttime"_s).toString()) {
                stored.insert(u"starttime"_s, start.toString(u"yyyy-MM-ddTHH:mm:ss"_s));
                if (repeats && *repeats > 0) {
                    const QString rest = localtime.mid(localtime.indexOf(u'/'));
                    stored.insert(
                        u"localtime"_s, QString(u"R"_s + QString::number(*repeats).rightJustified(2, u'0') + rest));
                }
            }
        }
    }
    for (const QString &id : finished) {
        QJsonObject &stored = schedules[id];
        if (stored.value(u"autodelete"_s).toBool(true)) {
            schedules.remove(id);
        } else {
            stored.insert(u"status"_s, u"disabled"_s);
            stored.remove(u"starttime"_s);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const DueCommand &a, const DueCommand &b) { return a.at < b.at; });
    return due;
}

}
