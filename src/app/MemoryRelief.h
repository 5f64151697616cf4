#pragma once

#include <chrono>

#include <QList>
#include <QMetaObject>
#include <QObject>

namespace vantrelisk
{

class AppModel;

// Returns the memory a full sync freed to the system once the sync is done, for every connection of the model.
class MemoryRelief final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemoryRelief)

public:
    static constexpr std::chrono::milliseconds settleTime { 500 };

    explicit MemoryRelief(AppModel &model, QObject *parent = nullptr);

    int releases() const { return m_releases; }

private:
    void follow();
    void schedule();

    AppModel &m_model;
    QList<QMetaObject::Connection> m_watching;
    bool m_pending = false;
    int m_releases = 0;
};

}
