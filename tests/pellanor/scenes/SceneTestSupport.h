/*
 * Turns JSON text and fixture files into the values the scene tests work with. Text goes through
 * json(), which the other helpers build on, and bad input ends the whole test program with a
 * message. Callers therefore get plain values and have nothing to check.
 */
#pragma once

#include <string_view>

#include <QFile>
#include <QTest>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/Light.h"

namespace scenetest
{

inline pellanor::JSONValue json(std::string_view text)
{
    pellanor::JSONError error;
    auto value = pellanor::JSONValue::parse(text, &error);
    if (!value) {
        qFatal("bad test JSON: %s", error.message.c_str());
    }
    return *value;
}

// A light from its bridge JSON; "id" and "owner" are filled in when the text leaves them out.
inline pellanor::Light light(std::string_view text)
{
    pellanor::JSONValue value = json(text);
    // Fills gaps only, so a test that cares about the id or owner can still give its own.
    if (!value.find("id")) {
        value.set("id", pellanor::JSONValue("light-under-test"));
    }
    if (!value.find("owner")) {
        value.set("owner", json(R"({"rid": "device-under-test", "rtype": "device"})"));
    }
    auto decoded = value.decode<pellanor::Light>();
    if (!decoded) {
        qFatal("bad test light: %s", text.data());
    }
    return *decoded;
}

inline pellanor::JSONValue fixture(const QString &name)
{
    // The folder comes from a macro that the build has to define as a string literal.
    QFile file(QStringLiteral(VRK_FIXTURES_DIR) + u"/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    const QByteArray bytes = file.readAll();
    return json(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}

#include <memory>

#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"

namespace scenetest
{

// A connection that never connects, holding the home fixture and any further resources given.
inline std::unique_ptr<pellanor::BridgeConnection> offlineHome(const std::vector<pellanor::JSONValue> &extra = {})
{
    auto connection = std::make_unique<pellanor::BridgeConnection>(
        pellanor::BridgeInfo::make("00b5a5ae7bdff88b", "Home bridge", "127.0.0.1"), pellanor::BridgeCredentials {},
        nullptr, pellanor::Clock::system());
    // The array under "data" is used without a check, so the fixture must have one. Extra
    // resources follow the fixture's own.
    pellanor::JSONArray resources = *fixture(QStringLiteral("home.json")).find("data")->asArray();
    resources.insert(resources.end(), extra.begin(), extra.end());
    connection->loadOffline(std::move(resources));
    return connection;
}

}
