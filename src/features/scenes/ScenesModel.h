#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The model of one Scenes page or scene sheet: the selected scene, the notice shown after an operation, and the
// operations on the bridge's scenes. Main thread only.
class ScenesModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenesModel)

public:
    explicit ScenesModel(QObject *parent = nullptr);

    const std::optional<std::string> &selection() const { return m_selection; }
    void setSelection(std::optional<std::string> sceneID);
    const QString &banner() const { return m_banner; }
    void setBanner(const QString &text);

    // Deletes the scene on the bridge and never throws: a failure goes to the connection's recent errors as
    // "Delete scene". It finishes even when the model goes first, and then only reports.
    QCoro::Task<> deleteScene(std::string sceneID, QPointer<pellanor::BridgeConnection> bridge);

signals:
    void selectionChanged();
    void bannerChanged();
    void deleteFinished(); // the bridge answered, whatever it said

private:
    std::optional<std::string> m_selection;
    QString m_banner;
};

// "Deleted “name”"
QString sceneDeletedBanner(const QString &name);

}
