#pragma once

#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"
#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceType.h"

class QButtonGroup;
class QComboBox;
class QLabel;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class HomeBanner;

// The icon the light shows: its device's archetype, else its own, else "unknown_archetype".
std::string homeCurrentArchetype(const std::optional<pellanor::Device> &device, const pellanor::Light &light);
std::string homeCurrentFunction(const pellanor::Light &light); // "mixed" without one
QString homeFunctionHelp(std::string_view function); // empty for a function outside the table
// "Factory icon: …" when the device's product came with another archetype.
std::optional<QString> homeFactoryIconLine(const std::optional<pellanor::Device> &device, std::string_view current);

// One metadata write of the identity editor.
struct HomeIdentityWrite
{
    pellanor::ResourceType type;
    std::string id;
    pellanor::JSONValue body;
};
// The archetype goes to the device when the light has one, else to the light; the function always to the light.
HomeIdentityWrite homeArchetypeWrite(
    const std::string &archetype, const std::optional<pellanor::Device> &device, const pellanor::Light &light);
HomeIdentityWrite homeFunctionWrite(const std::string &function, const pellanor::Light &light);

// Chooses a light's icon and function, each choice sent at once as one direct write. Writes go one at a time, and
// a choice made while one is under way waits, replaced by any newer choice of the same kind, so the bridge ends
// with the user's last choice whatever order the answers come in.
class HomeLightIdentityEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightIdentityEditor)

public:
    HomeLightIdentityEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    void setArchetype(const std::string &archetype);
    void setFunction(const std::string &function);
    QString errorText() const; // empty without an error
    bool isWriting() const { return m_writing; }

private:
    enum class Kind
    {
        archetype,
        function
    };
    void enqueue(Kind kind, HomeIdentityWrite write);
    void sendNext();
    void finished(const QString &error);
    static QCoro::Task<> run(QPointer<HomeLightIdentityEditor> self, QPointer<pellanor::BridgeConnection> bridge,
        HomeIdentityWrite write);
    std::optional<pellanor::Device> owner() const;
    void refresh();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    bool m_writing = false;
    std::optional<HomeIdentityWrite> m_waitingArchetype;
    std::optional<HomeIdentityWrite> m_waitingFunction;
    std::optional<Kind> m_firstWaiting;

    QComboBox *m_icon = nullptr;
    QButtonGroup *m_function = nullptr;
    QLabel *m_help = nullptr;
    QLabel *m_factory = nullptr;
    HomeBanner *m_error = nullptr;
};

}
