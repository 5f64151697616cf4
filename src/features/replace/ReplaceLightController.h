#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "pellanor/model/Light.h"
#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplacementJournal.h"
#include "shell/AppRequests.h"
#include "shell/PageJob.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// The replace-light wizard's state and actions, apart from its sheet. It lives under the connection, so closing
// the sheet mid-apply drops no write and no journal save; the sheet releases it as it goes.
class ReplaceLightController final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplaceLightController)

public:
    enum class Phase
    {
        choose,
        planning,
        review,
        applying,
        done
    };
    enum class Source
    {
        bridge,
        backup
    };

    // One row of a light list.
    struct Candidate
    {
        std::string id;
        QString name;
        QString detail; // room, product, kind, joined by " · "
        bool inRoom = false;
        QString symbol; // the archetype's
        std::optional<pellanor::Light> light; // live lights only
        bool reachable = true; // a light from a backup always is
    };

    ReplaceLightController(pellanor::BridgeConnection &connection, pellanor::ReplacementJournal journal,
        ReplaceLightRequest request, bool readOnly);

    // Takes the request's lights where none is chosen yet and reads the journal.
    void appear();

    Phase phase() const { return m_phase; }
    Source source() const { return m_source; }
    bool readOnly() const { return m_readOnly; }
    const std::optional<std::string> &oldID() const { return m_oldID; }
    const std::optional<std::string> &newID() const { return m_newID; }
    const pellanor::ReplacementOptions &options() const { return m_options; }
    const std::optional<pellanor::ReplacementPlan> &plan() const { return m_plan; }
    const std::vector<pellanor::ReplacementExecutor::Outcome> &outcomes() const { return m_outcomes; }
    const std::optional<pellanor::ReplacementRecord> &record() const { return m_record; }
    const std::optional<pellanor::BridgeSnapshot> &backup() const { return m_backup; }
    const QString &backupName() const { return m_backupName; }
    const QString &error() const { return m_error; }
    const std::vector<pellanor::ReplacementRecord> &history() const { return m_history; }
    bool working() const { return m_working; }
    bool oldDeleted() const { return m_oldDeleted; }
    // The apply stopped before its end for a reason other than a failed change (the journal couldn't be saved).
    const std::optional<QString> &applyStop() const { return m_applyStop; }
    // The run stopped short: a change failed or the journal couldn't be saved.
    bool stopped() const;
    // An undo of this sheet's replacement has run (whatever it put back).
    bool undoRan() const { return m_undoRan; }
    // What the last undo left as it was, one line each; empty when everything came back.
    const QStringList &undoLeft() const { return m_undoLeft; }
    // Whether the last undo put this change back.
    bool putBack(const std::string &changeID) const;

    void setOldID(std::optional<std::string> id);
    void setNewID(std::optional<std::string> id);
    void setSource(Source source); // clears the old light
    void setOptions(pellanor::ReplacementOptions options);
    // A backup file of this bridge; the footer says why one cannot be used.
    void loadBackup(const QString &path);
    void back(); // review → choose, the plan kept

    // The lights of one side: the old light from the live bridge or from the loaded backup (only devices the
    // bridge no longer has), the new light from the live bridge; the other side's choice left out. Lights without a
    // room first, then by name.
    std::vector<Candidate> candidates(bool old) const;
    static bool matches(const Candidate &candidate, const QString &search);

    QString subtitle() const;
    bool canReview() const;
    bool canReplace() const;
    bool offersUndoAll() const;
    bool offersDeleteOld() const;
    QString applyQuestion() const;
    QString applyMessage() const;
    QString deleteQuestion() const;
    // The "Recent" menu: the eight newest records.
    std::vector<pellanor::ReplacementRecord> recent() const;
    static QString recentItemText(const pellanor::ReplacementRecord &record);

    // Each action runs to its end even when the sheet closes; a released controller goes once none runs.
    static QCoro::Task<> makePlan(QPointer<ReplaceLightController> self);
    static QCoro::Task<> apply(QPointer<ReplaceLightController> self);
    static QCoro::Task<> deleteOld(QPointer<ReplaceLightController> self);
    static QCoro::Task<> undo(QPointer<ReplaceLightController> self, pellanor::ReplacementRecord record);

private:
    void reloadHistory();
    void setError(QString text);

    QPointer<pellanor::BridgeConnection> m_connection;
    pellanor::ReplacementJournal m_journal;
    ReplaceLightRequest m_request;
    bool m_readOnly = false;
    Phase m_phase = Phase::choose;
    Source m_source = Source::bridge;
    std::optional<std::string> m_oldID;
    std::optional<std::string> m_newID;
    std::optional<pellanor::BridgeSnapshot> m_backup;
    QString m_backupName;
    pellanor::ReplacementOptions m_options;
    std::optional<pellanor::ReplacementPlan> m_plan;
    std::vector<pellanor::ReplacementExecutor::Outcome> m_outcomes;
    std::optional<pellanor::ReplacementRecord> m_record;
    QString m_error;
    std::vector<pellanor::ReplacementRecord> m_history;
    std::optional<QString> m_applyStop;
    bool m_undoRan = false;
    QStringList m_undoLeft;
    std::set<std::string> m_putBack;
    QString m_journalProblem;
    bool m_working = false;
    bool m_oldDeleted = false;
};

}
