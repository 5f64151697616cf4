#include "ClassicSchedules.h"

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

}

bool completeSchedule(QJsonObject &stored, const std::optional<QJsonObject> &before, const QString &nowUTC)
{
    const QString localtime = stored.value(u"localtime"_s).toString();
    const Kind kind = kindOf(localtime);
    if (kind == Kind::unreadable) {
        return false;
    }
    if (!before && !stored.contains(u"autodelete"_s) && kind != Kind::weekly) {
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

}
