#pragma once

#include <optional>

#include <QHash>
#include <QString>

#include "pellanor/network/ServiceBrowser.h"

namespace vrktest
{

// Stands in for the desktop's mDNS service: ready at once, and announces what the test tells it to.
class FakeBrowser final : public pellanor::ServiceBrowser
{
public:
    void start() override
    {
        ++starts;
        emit stateChanged(State::ready, QString());
    }
    void cancel() override { emit stateChanged(State::cancelled, QString()); }

    void announce(const QString &bridgeID, std::optional<QString> host, const QString &model = QStringLiteral("BSB002"))
    {
        emit serviceResolved(
            pellanor::ServiceRecord { .serviceName = QStringLiteral("Hue Bridge - ") + bridgeID.right(6),
                .txt = QHash<QString, QString> { { QStringLiteral("bridgeid"), bridgeID },
                    { QStringLiteral("modelid"), model } },
                .host = std::move(host) });
    }

    int starts = 0;
};

}
