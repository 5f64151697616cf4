#include "features/scenes/ScenesModel.h"

#include <exception>

#include "pellanor/core/Text.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

ScenesModel::ScenesModel(QObject *parent)
    : QObject(parent)
{
}

void ScenesModel::setSelection(std::optional<std::string> sceneID)
{
    if (sceneID == m_selection) {
        return;
    }
    m_selection = std::move(sceneID);
    emit selectionChanged();
}

void ScenesModel::setBanner(const QString &text)
{
    if (text == m_banner) {
        return;
    }
    m_banner = text;
    emit bannerChanged();
}

QString sceneDeletedBanner(const QString &name)
{
    return u"Deleted \u201C"_s + name + u"\u201D"_s;
}

QCoro::Task<> ScenesModel::deleteScene(std::string sceneID, QPointer<pellanor::BridgeConnection> bridge)
{
    QPointer<ScenesModel> self(this);
    if (!bridge) {
        co_return;
    }
    const std::shared_ptr<const pellanor::HueScene> scene = bridge->scene(sceneID);
    const QString name = pellanor::toQString(scene ? scene->name() : std::string("Scene"));
    std::exception_ptr failure;
    try {
        co_await bridge->remove(pellanor::ResourceType::scene, sceneID, pellanor::BridgeConnection::Partial::fails);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && bridge) {
        bridge->report(failure, u"Delete scene"_s);
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        if (m_selection == sceneID) {
            setSelection(std::nullopt);
        }
        setBanner(sceneDeletedBanner(name));
    }
    emit deleteFinished();
}

}
