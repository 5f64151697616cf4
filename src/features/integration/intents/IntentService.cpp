/*
 * Offers the scripted actions as D-Bus slots that answer after the slot itself has returned. A
 * slot checks what it was given, sends an error at once if that fails, and otherwise marks the
 * reply as delayed and hands a coroutine to answer(). That coroutine awaits the work in AppIntents
 * and sends either its values or a named error. Because the reply is sent separately, the slots'
 * own return values are placeholders that QtDBus does not send. The service keeps only a reference
 * to AppIntents, which must therefore outlive it and the work still running.
 */
#include "features/integration/intents/IntentService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>

#include "features/integration/intents/AppIntents.h"
#include "features/integration/intents/AppShortcuts.h"
#include "features/integration/intents/IntentValues.h"
#include "pellanor/store/AppProfile.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QString errorName(MacActionError::Case kind)
{
    switch (kind) {
    case MacActionError::Case::notFound:
        return IntentService::errorPrefix + u"NotFound"_s;
    case MacActionError::Case::badValue:
        return IntentService::errorPrefix + u"BadValue"_s;
    case MacActionError::Case::noBridge:
        return IntentService::errorPrefix + u"NoBridge"_s;
    }
    // Any case without a branch above ends up here, under the same name answer() uses for other
    // exceptions.
    return IntentService::errorPrefix + u"Failed"_s;
}

template<typename Enum>
QString choices(const std::vector<IntentValue<Enum>> &all)
{
    return QString::fromStdString(intentChoices(all));
}

// The comparison is exact, so "Scenes" gives nullopt and the caller refuses it.
std::optional<IntentEntityKind> entityKind(const QString &kind)
{
    if (kind == u"targets") {
        return IntentEntityKind::lightTarget;
    }
    if (kind == u"scenes") {
        return IntentEntityKind::scene;
    }
    if (kind == u"sensors") {
        return IntentEntityKind::temperatureSensor;
    }
    return std::nullopt;
}

// QtDBus can only write this nested list because the constructor registers its type.
QVariant listArgument(const QList<QStringList> &rows)
{
    return QVariant::fromValue(rows);
}

}

QString intentsBusName(const pellanor::AppProfile &profile)
{
    QString name = u"io.zerkavo.Vantrelisk"_s;
    if (!profile.name()) {
        return name;
    }
    name += u".Profile_"_s;
    // Goes over the UTF-8 bytes, keeping ASCII letters and digits. "my-home" becomes "my_2dhome"
    // and "é" becomes "_c3_a9". The underscore is itself escaped, as "_5f", so two different names
    // cannot end up the same.
    for (const char byte : profile.name()->toUtf8()) {
        // Plain char may be signed; without the cast, bytes above 127 would be negative and give
        // the wrong hex digits.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += QChar(char16_t(c));
        } else {
            name += u'_' + QString::number(c, 16).rightJustified(2, u'0');
        }
    }
    return name;
}

IntentService::IntentService(const AppIntents &intents, QObject *parent)
    : QObject(parent)
    , m_intents(intents)
{
    qDBusRegisterMetaType<QList<QStringList>>();
}

bool IntentService::publish(QDBusConnection connection, const QString &busName, QString *error)
{
    if (!connection.isConnected()) {
        if (error) {
            *error = u"There is no session bus."_s;
        }
        return false;
    }
    // The object goes up before the name is claimed, so a caller who finds the name also finds the
    // object.
    if (!connection.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        if (error) {
            *error = u"The scripting object could not be put on the session bus."_s;
        }
        return false;
    }
    if (!connection.registerService(busName)) {
        // Takes the object down again, so a failed claim leaves nothing of it on the connection.
        connection.unregisterObject(objectPath);
        if (error) {
            *error = u"The name %1 is taken on the session bus: %2"_s.arg(busName, connection.lastError().message());
        }
        return false;
    }
    return true;
}

// Sends the error itself when it returns true, so the caller must return without replying again.
// It stops at the first long text, which keeps it to one error per call. Length counts UTF-16
// units: 1024 passes, 1025 does not.
bool IntentService::argumentsTooLong(std::initializer_list<QString> texts)
{
    for (const QString &text : texts) {
        if (text.size() > longestArgument) {
            refuse(u"That text is too long."_s);
            return true;
        }
    }
    return false;
}

// Works only while a slot is handling a D-Bus call, since it replies to the current message. It
// also stops QtDBus from sending the slot's return value afterwards.
void IntentService::refuse(const QString &sentence)
{
    sendErrorReply(QDBusError::InvalidArgs, sentence);
}

// The connection and request are taken by value because QDBusContext offers them only during the
// slot, while this may finish much later. The slots drop the returned task and the coroutine
// carries on without it, so errors are caught here and turned into replies; nobody else would see
// them.
QCoro::Task<> IntentService::answer(QDBusConnection connection, QDBusMessage request, QCoro::Task<QVariantList> work)
{
    QDBusMessage reply;
    try {
        const QVariantList values = co_await work;
        reply = request.createReply(values);
    } catch (const MacActionError &error) {
        reply = request.createErrorReply(errorName(error.kind()), QString::fromStdString(error.description()));
    } catch (...) {
        reply = request.createErrorReply(errorPrefix + u"Failed"_s, describe(std::current_exception()));
    }
    connection.send(reply);
}

// Lets actions without a result go through answer(), which expects a list. The empty list makes a
// reply with no values, and an exception passes through the co_await to answer().
QCoro::Task<QVariantList> IntentService::noValue(QCoro::Task<> work)
{
    co_await work;
    co_return QVariantList();
}

// The text is held by value because the slot's reference parameter is gone once the slot returns.
// The list must follow the slot's signature, first the bool and then the sentence; the numeric
// result becomes a bool by comparing it with zero.
QCoro::Task<QVariantList> IntentService::power(QString target, int state)
{
    const IntentAnswer result = co_await m_intents.setPower(target.toStdString(), LightPowerState(state));
    co_return QVariantList { result.value != 0, QString::fromStdString(result.dialog) };
}

QCoro::Task<QVariantList> IntentService::lightsState(QString target)
{
    const IntentAnswer result = co_await m_intents.lightsState(target.toStdString());
    co_return QVariantList { result.value != 0, QString::fromStdString(result.dialog) };
}

QCoro::Task<QVariantList> IntentService::temperature(QString sensor)
{
    const IntentAnswer result = co_await m_intents.temperature(sensor.toStdString());
    co_return QVariantList { result.value, QString::fromStdString(result.dialog) };
}

QCoro::Task<QVariantList> IntentService::entities(int kind, QString query)
{
    const auto type = IntentEntityKind(kind);
    // No co_await inside ?: here: g++ 12 miscompiles it.
    std::vector<IntentEntity> list;
    if (query.isEmpty()) {
        list = co_await m_intents.all(type);
    } else {
        list = co_await m_intents.matching(type, query.toStdString());
    }
    QList<QStringList> rows;
    for (const IntentEntity &entity : list) {
        // The command line reads these columns by position: id first, then name and subtitle.
        rows << QStringList { QString::fromStdString(entity.id), QString::fromStdString(entity.name),
            QString::fromStdString(entity.subtitle) };
    }
    co_return QVariantList { listArgument(rows) };
}

QCoro::Task<QVariantList> IntentService::shortcuts()
{
    QList<QStringList> rows;
    // Rows differ in length: command, title, then one column for each phrase.
    for (const AppShortcut &shortcut : co_await appShortcuts(m_intents)) {
        QStringList row { QString::fromStdString(shortcut.intent), QString::fromStdString(shortcut.title) };
        for (const std::string &phrase : shortcut.phrases) {
            row << QString::fromStdString(phrase);
        }
        rows << row;
    }
    co_return QVariantList { listArgument(rows) };
}

void IntentService::AllLightsOff()
{
    // Without this, QtDBus would send an empty reply as soon as the slot returns, ahead of the
    // real one.
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.allLightsOff()));
}

// The unnamed reference parameter gives the D-Bus method its second output. The sentence itself
// comes from power().
bool IntentService::SetLightsPower(const QString &target, const QString &state, QString &)
{
    if (argumentsTooLong({ target, state })) {
        return false;
    }
    // Checked before the reply is delayed, so a wrong word is answered at once. Matching is exact:
    // "on" is accepted, "On" is not.
    const auto chosen = intentValueFromRaw(allLightPowerStates(), state.toStdString());
    if (!chosen) {
        refuse(u"The power state must be one of: "_s + choices(allLightPowerStates()) + u"."_s);
        return false;
    }
    setDelayedReply(true);
    answer(connection(), message(), power(target, int(*chosen)));
    return false;
}

void IntentService::SetLightsBrightness(const QString &target, int brightness)
{
    if (argumentsTooLong({ target })) {
        return;
    }
    // Both ends are allowed, so 0 and 100 pass and 101 is refused. The command line leaves this
    // check to the service.
    if (brightness < 0 || brightness > 100) {
        refuse(u"The brightness must be a whole number from 0 to 100."_s);
        return;
    }
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.setBrightness(target.toStdString(), brightness)));
}

void IntentService::AdjustLightsBrightness(const QString &target, const QString &direction, int step)
{
    if (argumentsTooLong({ target, direction })) {
        return;
    }
    const auto chosen = intentValueFromRaw(allBrightnessDirections(), direction.toStdString());
    if (!chosen) {
        refuse(u"The direction must be one of: "_s + choices(allBrightnessDirections()) + u"."_s);
        return;
    }
    // A step of 0 is refused as well. The direction has been checked by now, so a call with both
    // wrong hears only about the direction.
    if (step < 1 || step > 100) {
        refuse(u"The step must be a whole number from 1 to 100."_s);
        return;
    }
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.adjustBrightness(target.toStdString(), *chosen, step)));
}

void IntentService::SetLightsColor(const QString &target, const QString &color)
{
    if (argumentsTooLong({ target, color })) {
        return;
    }
    setDelayedReply(true);
    // Only the length of the colour is checked here. If setColor() throws on the text, answer()
    // sends the error.
    answer(connection(), message(), noValue(m_intents.setColor(target.toStdString(), color.toStdString())));
}

void IntentService::SetLightsColorTemperature(const QString &target, int kelvin)
{
    if (argumentsTooLong({ target })) {
        return;
    }
    if (kelvin < 2000 || kelvin > 6500) {
        refuse(u"The colour temperature must be a whole number of kelvin from 2000 to 6500."_s);
        return;
    }
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.setColorTemperature(target.toStdString(), kelvin)));
}

void IntentService::SetLightsEffect(const QString &target, const QString &effect)
{
    if (argumentsTooLong({ target, effect })) {
        return;
    }
    // Takes the raw word, not the title: "fire" is accepted and "Fireplace" refused, with a
    // sentence that lists both.
    const auto chosen = intentValueFromRaw(allLightEffectChoices(), effect.toStdString());
    if (!chosen) {
        refuse(u"The effect must be one of: "_s + choices(allLightEffectChoices()) + u"."_s);
        return;
    }
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.setEffect(target.toStdString(), *chosen)));
}

void IntentService::RecallScene(const QString &scene, bool dynamic)
{
    if (argumentsTooLong({ scene })) {
        return;
    }
    setDelayedReply(true);
    answer(connection(), message(), noValue(m_intents.recallScene(scene.toStdString(), dynamic)));
}

bool IntentService::GetLightsState(const QString &target, QString &)
{
    if (argumentsTooLong({ target })) {
        return false;
    }
    setDelayedReply(true);
    answer(connection(), message(), lightsState(target));
    return false;
}

double IntentService::GetTemperature(const QString &sensor, QString &)
{
    if (argumentsTooLong({ sensor })) {
        return 0;
    }
    setDelayedReply(true);
    answer(connection(), message(), temperature(sensor));
    // A placeholder; the double return type still sets the method's first output on the bus.
    return 0;
}

QList<QStringList> IntentService::Entities(const QString &kind, const QString &query)
{
    if (argumentsTooLong({ kind, query })) {
        return {};
    }
    const auto type = entityKind(kind);
    if (!type) {
        refuse(u"The kind must be one of: targets, scenes, sensors."_s);
        return {};
    }
    setDelayedReply(true);
    // An empty query is passed on as it is, and entities() then lists everything of that kind.
    answer(connection(), message(), entities(int(*type), query));
    return {};
}

QList<QStringList> IntentService::AppShortcuts()
{
    setDelayedReply(true);
    answer(connection(), message(), shortcuts());
    return {};
}

}
