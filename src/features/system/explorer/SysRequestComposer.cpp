/*
 * Sends the draft request to the bridge and keeps the draft, the last answer and the sending flag
 * in step with their signals. A send starts in send(), which checks the draft and hands a DELETE
 * to a confirmation, then passes through perform() into the coroutine composerSendTask and ends in
 * finishSend(). The coroutine holds copies and guarded pointers instead of the composer, and
 * passes its result back through a shared ComposerAnswer. Draft changes made through setDraft()
 * are written to the settings, from where appear() restores them.
 */
#include "features/system/explorer/SysRequestComposer.h"

#include <memory>

#include <QElapsedTimer>
#include <QSettings>

#include <QCoro/QCoroTask>

#include "features/system/explorer/SysExplorerStore.h"
#include "features/system/SysJSON.h"
#include "features/system/SystemRequests.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueError.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/PageWrite.h"
#include "shell/SystemNavigator.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// send() has already refused a body that does not parse, so on that path the fall-through at the
// end means blank text.
std::optional<JSONValue> composerRequestBody(const SysRequestDraft &draft)
{
    if (!SysRequestComposer::methodHasBody(draft.method)) {
        return std::nullopt;
    }
    SysJSONResult parsed = SysJSON::parse(draft.body);
    if (auto *value = std::get_if<JSONValue>(&parsed)) {
        return std::move(*value);
    }
    return std::nullopt; // a blank body: sent without one
}

// What a send brought back, for the composer to show while it lives.
struct ComposerAnswer
{
    // Once the task has ended exactly one of the two is set: the response is assigned last in the
    // try block, so an exception leaves it empty.
    std::optional<SysAPIResponse> response;
    std::optional<QString> failure;
};

// The parameters are taken by value because they must live in the coroutine's frame across each
// co_await, when the caller's locals are gone.
QCoro::Task<std::optional<QString>> composerSendTask(QPointer<pellanor::BridgeConnection> bridge,
    QPointer<SysExplorerStore> store, SysRequestDraft draft, std::shared_ptr<ComposerAnswer> answered)
{
    // Read before the first suspension, since the connection may be gone when the answer arrives
    // and the key is still needed for redaction and for the history entry.
    const std::optional<QString> appKey = bridge ? std::optional(pellanor::toQString(bridge->credentials().appKey))
                                                 : std::nullopt;
    std::optional<SysAPIResponse> response;
    std::optional<QString> failure;
    QElapsedTimer clock;
    clock.start();
    try {
        // Thrown instead of returned, so a lost connection takes the same way as a network failure
        // and still leaves a history entry.
        if (!bridge) {
            throw pellanor::HueError(pellanor::HueError::InvalidResponse {});
        }
        pellanor::RawResponse answer = co_await bridge->client().raw(draft.method.toLatin1(),
            draft.fullPath(appKey), composerRequestBody(draft), draft.api != SysAPIKind::v1);
        // Nanoseconds to milliseconds: 1500000 becomes 1.5. Taken before the body is read, so the
        // time spent parsing is not counted.
        const double durationMs = double(clock.nsecsElapsed()) / 1e6;
        QList<std::pair<QString, QString>> headers;
        for (const auto &[name, value] : answer.headers) {
            headers.append({ QString::fromLatin1(name), QString::fromUtf8(value) });
        }
        // The size must be read before the lambda below moves the body away.
        const bool apart = answer.body.size() > pellanor::readApartBytes;
        // A large answer is read, and its keys redacted, on a worker, so the window's loop turns meanwhile.
        auto make = [status = answer.status, durationMs, headers = std::move(headers), body = std::move(answer.body),
                        appKey, date = QDateTime::currentDateTimeUtc()]() mutable {
            // Moves out of the lambda's own captures, so it may run only once; exactly one of the
            // two branches below calls it.
            return sysMakeResponse(status, durationMs, std::move(headers), std::move(body), appKey, std::move(date));
        };
        if (apart) {
            QCoro::Task<SysAPIResponse> reading = pellanor::onWorker(std::move(make));
            response = co_await std::move(reading);
        } else {
            response = make();
        }
    } catch (...) {
        // The client's sentences never carry the address, so no key can show through here.
        failure = pellanor::describeError(std::current_exception());
    }
    // A failed send is recorded too, just without a status and duration.
    SysRequestDraft entry = draft;
    entry.date = SysRequestDraft::referenceSeconds(QDateTime::currentDateTimeUtc());
    if (response) {
        entry.status = response->status;
        entry.durationMs = response->durationMs;
    }
    if (store) {
        store->addHistory(entry, appKey);
    }
    // Moved only now, after the history entry has read its status and duration from it. The
    // failure is copied because it is also the task's result.
    answered->response = std::move(response);
    answered->failure = failure;
    co_return failure;
}

}

SysRequestComposer::SysRequestComposer(pellanor::BridgeConnection &bridge, SysExplorerStore &store,
    QSettings &settings, SystemNavigator &navigator, QObject *parent)
    : QObject(parent)
    , m_bridge(&bridge)
    , m_store(store)
    , m_settings(settings)
    , m_navigator(navigator)
{
}

// Call this only while the connection exists; appKey(), curl() and perform() handle its absence.
pellanor::BridgeConnection &SysRequestComposer::bridge() const
{
    return *m_bridge;
}

std::optional<QString> SysRequestComposer::appKey() const
{
    if (!m_bridge) {
        return std::nullopt;
    }
    return pellanor::toQString(m_bridge->credentials().appKey);
}

void SysRequestComposer::appear()
{
    if (auto preset = m_navigator.takeComposerPreset()) {
        setDraft(*preset);
        return;
    }
    const QString kept = settings::explorerDraft.read(m_settings);
    const auto json = JSONValue::parse(pellanor::toStdString(kept));
    if (auto draft = json ? SysRequestDraft::fromStorageJSON(*json, appKey()) : std::nullopt) {
        // Assigned directly, because setDraft() would write back what was just read. If the kept
        // text does not yield a draft, the present one stays and no signal goes out.
        m_draft = *draft;
        emit draftChanged();
    }
}

void SysRequestComposer::setDraft(const SysRequestDraft &draft)
{
    // An equal draft is neither written nor signalled, so an editor that sets back what it has
    // just received does not start a loop.
    if (draft == m_draft) {
        return;
    }
    m_draft = draft;
    settings::explorerDraft.write(m_settings, pellanor::toQString(m_draft.storageJSON(appKey()).compactString()));
    emit draftChanged();
}

bool SysRequestComposer::methodHasBody(const QString &method)
{
    // The comparison is exact and open-ended: PUT, POST and any custom method count as having a
    // body.
    return method != u"GET"_s && method != u"DELETE"_s;
}

// Accepts the characters of an HTTP token: "M-SEARCH" passes, while "GET /" fails at the space, so
// a method cannot spill into the rest of the request line.
bool SysRequestComposer::isHTTPToken(const QString &method)
{
    if (method.isEmpty()) {
        return false;
    }
    for (QChar c : method) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || QStringView(u"!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<QString> SysRequestComposer::bodyError() const
{
    if (!methodHasBody(m_draft.method) || m_draft.body.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const SysJSONResult parsed = SysJSON::parse(m_draft.body);
    if (const auto *error = std::get_if<SysJSONError>(&parsed)) {
        return error->message;
    }
    return std::nullopt;
}

std::optional<QString> SysRequestComposer::curl(bool includeKey) const
{
    const std::optional<QString> key = appKey();
    return SystemRequests::curl({ .method = m_draft.method,
        .host = m_bridge ? pellanor::toQString(m_bridge->info().host) : QString(),
        .path = m_draft.fullPath(key),
        .body = methodHasBody(m_draft.method) ? std::optional(m_draft.body) : std::nullopt,
        .appKey = key,
        .includeKey = includeKey,
        .v1 = m_draft.api == SysAPIKind::v1 });
}

void SysRequestComposer::send()
{
    // A body error leaves the last answer standing, whereas the two refusals below replace it with
    // their sentence.
    if (m_sending || bodyError()) {
        return;
    }
    if (!isHTTPToken(m_draft.method)) {
        // A stored draft or a preset can carry any text; only a method token goes on the wire.
        m_sendError = methodRefusal;
        m_response.reset();
        emit responseChanged();
        return;
    }
    if (m_draft.path.contains(u"eventstream"_s)) {
        m_sendError = eventStreamRefusal;
        m_response.reset();
        emit responseChanged();
        return;
    }
    if (m_draft.method == u"DELETE"_s) {
        emit confirmDeleteRequested();
        return;
    }
    perform();
}

void SysRequestComposer::perform()
{
    // Checked again because the DELETE confirmation calls this later, without going through
    // send().
    if (m_sending || !isHTTPToken(m_draft.method)) {
        return;
    }
    // The draft may be edited while the request runs; the copy keeps the label, the request and
    // the history entry the same.
    const SysRequestDraft copy = m_draft;
    m_sendError.reset();
    setSending(true);
    emit responseChanged();
    if (!m_bridge) {
        finishSend(std::nullopt,
            pellanor::describeError(std::make_exception_ptr(pellanor::HueError(pellanor::HueError::InvalidResponse {}))));
        return;
    }
    // The request runs under the connection: a failure after the explorer went is told in the recent errors.
    auto answered = std::make_shared<ComposerAnswer>();
    PageWrite::start(*m_bridge, *this, u"Send "_s + copy.method + u' ' + copy.path,
        [bridge = m_bridge, store = QPointer(&m_store), copy, answered] {
            return composerSendTask(bridge, store, copy, answered);
        },
        [this, answered](const std::optional<QString> &) {
            // The argument is ignored because the shared answer holds the same failure along with
            // the response.
            finishSend(std::move(answered->response), std::move(answered->failure));
        });
}

void SysRequestComposer::finishSend(std::optional<SysAPIResponse> response, std::optional<QString> failure)
{
    m_response = std::move(response);
    m_sendError = std::move(failure);
    // Cleared before responseChanged, so whoever reacts to the new answer already finds
    // isSending() false.
    setSending(false);
    emit responseChanged();
}

void SysRequestComposer::load(const SysRequestDraft &stored)
{
    // Stored entries hold the key masked; the current bridge's key goes back in.
    const SysRequestDraft unmasked = SysRequestDraft::fromStorageJSON(stored.json(), appKey()).value_or(stored);
    // Only the request itself is taken over; the date, status and duration of the stored entry are
    // left behind.
    setDraft(SysRequestDraft {
        .api = unmasked.api, .method = unmasked.method, .path = unmasked.path, .body = unmasked.body });
}

void SysRequestComposer::newRequest()
{
    setDraft(SysRequestDraft {});
    m_response.reset();
    emit responseChanged();
}

void SysRequestComposer::setSending(bool sending)
{
    if (m_sending == sending) {
        return;
    }
    m_sending = sending;
    emit sendingChanged();
}

}
