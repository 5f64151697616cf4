#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

namespace pellanor
{
class AppProfile;
}

namespace vantrelisk
{

class AppIntents;

// The session-bus name of a profile's scripted actions: "io.zerkavo.Vantrelisk", or with ".Profile_<name>"
// (bytes outside letters and digits written as "_xx").
QString intentsBusName(const pellanor::AppProfile &profile);

// The scripted actions on the session bus, for `vantrelisk intent` and the desktop's own shortcut settings.
// Checks every argument as the controls of a shortcut editor would (ranges, the listed choices, id length)
// before anything reaches a bridge, and answers each failure with its sentence. Main thread only.
class IntentService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntentService)
    Q_CLASSINFO("D-Bus Interface", "io.zerkavo.Vantrelisk.Intents")

public:
    static inline const QString objectPath = QStringLiteral("/io/zerkavo/Vantrelisk/Intents");
    static inline const QString interfaceName = QStringLiteral("io.zerkavo.Vantrelisk.Intents");
    static inline const QString errorPrefix = QStringLiteral("io.zerkavo.Vantrelisk.Intents.Error.");
    static constexpr qsizetype longestArgument = 1024;

    explicit IntentService(const AppIntents &intents, QObject *parent = nullptr);

    // Puts the object on the connection and claims the name; false, with the reason, when either fails.
    bool publish(QDBusConnection connection, const QString &busName, QString *error = nullptr);

public slots:
    void AllLightsOff();
    // Whether it is on afterwards, and the sentence saying so.
    bool SetLightsPower(const QString &target, const QString &state, QString &dialog);
    void SetLightsBrightness(const QString &target, int brightness);
    void AdjustLightsBrightness(const QString &target, const QString &direction, int step);
    void SetLightsColor(const QString &target, const QString &color);
    void SetLightsColorTemperature(const QString &target, int kelvin);
    void SetLightsEffect(const QString &target, const QString &effect);
    void RecallScene(const QString &scene, bool dynamic);
    // Whether it is on, and the sentence saying so.
    bool GetLightsState(const QString &target, QString &dialog);
    // Degrees Celsius, and the sentence saying so.
    double GetTemperature(const QString &sensor, QString &dialog);
    // kind "targets", "scenes" or "sensors"; each entry is id, name, subtitle. An empty query lists every one.
    QList<QStringList> Entities(const QString &kind, const QString &query);
    // Each entry: command name, title, then the phrases.
    QList<QStringList> AppShortcuts();

signals:
    // The values the shortcuts' phrases offer may have changed.
    void AppShortcutsChanged();

private:
    bool argumentsTooLong(std::initializer_list<QString> texts);
    void refuse(const QString &sentence);
    // Replies later with what the task gives, or with the error it throws.
    QCoro::Task<> answer(QDBusConnection connection, QDBusMessage request, QCoro::Task<QVariantList> work);

    QCoro::Task<QVariantList> noValue(QCoro::Task<> work);
    QCoro::Task<QVariantList> power(QString target, int state);
    QCoro::Task<QVariantList> lightsState(QString target);
    QCoro::Task<QVariantList> temperature(QString sensor);
    QCoro::Task<QVariantList> entities(int kind, QString query);
    QCoro::Task<QVariantList> shortcuts();

    const AppIntents &m_intents;
};

}
