#include "bridge-sim/ClassicHold.h"

#include <QRegularExpression>

#include "bridge-sim/HttpConnection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

void ClassicHold::holdNext(const QString &address, const QString &method)
{
    m_holds.append({ address, method });
}

bool ClassicHold::take(const HttpRequest &request, std::function<void()> deliver)
{
    if (m_holds.isEmpty()) {
        return false;
    }
    static const QRegularExpression classic(u"^/api/(?!config(?:[/?]|$))[^/?]+(/.*)?$"_s);
    const QRegularExpressionMatch match = classic.match(QString::fromUtf8(request.path));
    if (!match.hasMatch()) {
        return false;
    }
    const QString address = match.captured(1).isEmpty() ? u"/"_s : match.captured(1);
    const QString method = QString::fromLatin1(request.method);
    for (qsizetype i = 0; i < m_holds.size(); ++i) {
        const Hold &hold = m_holds.at(i);
        if ((hold.address.isEmpty() || hold.address == address) && (hold.method.isEmpty() || hold.method == method)) {
            m_holds.removeAt(i);
            m_held.append(std::move(deliver));
            return true;
        }
    }
    return false;
}

void ClassicHold::release(bool newestFirst)
{
    QList<std::function<void()>> held = std::exchange(m_held, {});
    if (newestFirst) {
        std::reverse(held.begin(), held.end());
    }
    for (const std::function<void()> &deliver : held) {
        deliver();
    }
}

std::optional<QJsonObject> ClassicHold::control(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    if (name == u"holdNextClassic"_s) {
        holdNext(command.value(u"address"_s).toString(), command.value(u"method"_s).toString());
        return QJsonObject { { u"ok"_s, true } };
    }
    if (name == u"releaseClassic"_s) {
        const int released = heldCount();
        release(command.value(u"newestFirst"_s).toBool());
        return QJsonObject { { u"ok"_s, true }, { u"released"_s, released } };
    }
    return std::nullopt;
}

}
