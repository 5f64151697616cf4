#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace vantrelisk
{

// Writes to one rule go to the bridge one after another, so two quick toggles end as the bridge ends them; writes
// to different rules still run side by side. A write that fails reports its sentence and the next one goes on.
// Main thread.
class RuleWriteQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleWriteQueue)

public:
    using Write = std::function<QCoro::Task<>()>;

    explicit RuleWriteQueue(QObject *parent = nullptr);

    void run(const std::string &ruleID, Write write);
    bool isBusy(const std::string &ruleID) const { return m_waiting.contains(ruleID); }

signals:
    void failed(const QString &sentence);

private:
    QCoro::Task<> drain(std::string ruleID);

    std::map<std::string, std::deque<Write>, std::less<>> m_waiting; // the running write is at the front
};

}
