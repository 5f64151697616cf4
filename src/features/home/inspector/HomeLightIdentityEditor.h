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
#include "shell/PageJob.h"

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

// The identity writes of one light. Writes go one at a time, and a choice made while one is under way waits,
// replaced by any newer choice of the same kind, so the bridge ends with the user's last choice whatever order the
// answers come in. It lives under the connection, so a choice still waiting when the user leaves the light is sent
// all the same; an editor opened on the light again adopts it.
class HomeIdentityJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeIdentityJob)

public:
    enum class Kind
    {
        archetype,
        function
    };

    // The light's job still at work, adopted, else a new one; the editor releases it when it goes.
    static HomeIdentityJob *observe(pellanor::BridgeConnection &bridge, const std::string &lightID);

    // `lightName` names the light in a failure told once the editor went.
    void choose(Kind kind, HomeIdentityWrite write, const QString &lightName);
    bool isWriting() const { return m_writing; }

private:
    HomeIdentityJob(pellanor::BridgeConnection &bridge, const std::string &lightID);
    void sendNext();
    struct Waiting
    {
        HomeIdentityWrite write;
        QString context;
    };
    static QCoro::Task<> run(QPointer<HomeIdentityJob> self, Waiting waiting, Running running);

    QPointer<pellanor::BridgeConnection> m_bridge;
    bool m_writing = false;
    std::optional<Waiting> m_waitingArchetype;
    std::optional<Waiting> m_waitingFunction;
    std::optional<Kind> m_firstWaiting;
};

// Chooses a light's icon and function, each choice sent at once as one direct write through the light's
// `HomeIdentityJob`. Each control reads the light as it stands when it acts.
class HomeLightIdentityEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightIdentityEditor)

public:
    HomeLightIdentityEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    ~HomeLightIdentityEditor() override;
    void setLight(pellanor::Light light);

    void setArchetype(const std::string &archetype);
    void setFunction(const std::string &function);
    QString errorText() const; // empty without an error
    bool isWriting() const { return m_job && m_job->isWriting(); }

private:
    std::optional<pellanor::Device> owner() const;
    void refresh();
    void showFailure();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    QPointer<HomeIdentityJob> m_job;

    QComboBox *m_icon = nullptr;
    QButtonGroup *m_function = nullptr;
    QLabel *m_help = nullptr;
    QLabel *m_factory = nullptr;
    HomeBanner *m_error = nullptr;
};

}
