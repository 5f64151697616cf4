/*
 * Holds the state of a scenes page and runs the scene operations that change the bridge. Setters
 * store a value and then emit, so a view that reacts to a signal reads the new state through the
 * getters. Creating, updating and deleting are coroutines: they wait for the bridge, then check
 * through QPointers whether the model and the connection still exist before touching them.
 * Outcomes meant for the user go through showBanner, which keeps one text at a time and clears it
 * by the clock, while exceptions from the bridge go to the connection's report.
 */
#include "features/scenes/ScenesModel.h"

#include <exception>

#include <QFile>
#include <QSettings>

#include "pellanor/core/Clock.h"
#include "pellanor/core/ClockWait.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTools.h"
#include "pellanor/store/BridgeConnection.h"

using namespace Qt::StringLiterals;
using pellanor::SceneRecallAction;

namespace vantrelisk
{

namespace
{

// T is deduced from both field and value, so the two must have the same type. The field is
// replaced before the signal goes out, and an equal value ends the call, so a handler that sets
// the same value again does not loop.
template <class T, class Signal> void assign(ScenesModel *model, T &field, T value, Signal signal)
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    emit(model->*signal)();
}

}

QString sceneQuoted(const QString &name)
{
    return u"\u201C"_s + name + u"\u201D"_s;
}

QString sceneDeletedBanner(const QString &name)
{
    return u"Deleted "_s + sceneQuoted(name);
}

QString rawValue(SceneSort sort)
{
    return sort == SceneSort::recent ? u"recent"_s : u"name"_s;
}

// Anything but "recent", an unknown or empty text included, means sorting by name.
SceneSort sceneSortFromRaw(const QString &raw)
{
    return raw == u"recent"_s ? SceneSort::recent : SceneSort::name;
}

ScenesModel::ScenesModel(QSettings &settings, pellanor::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
{
    // The members are set directly, since the setters would write the values just read back to the
    // settings.
    m_sort = sceneSortFromRaw(settings::scenesSort.read(settings));
    const std::string action = pellanor::toStdString(settings::scenesRecallAction.read(settings));
    // Text that matches neither name falls back to active.
    m_recallAction = action == "dynamic_palette" ? SceneRecallAction::dynamicPalette
        : action == "static"                     ? SceneRecallAction::static_
                                                 : SceneRecallAction::active;
    m_transitionMs = settings::scenesTransitionMs.read(settings);
}

void ScenesModel::setPath(std::vector<SceneRoute> path)
{
    assign(this, m_path, std::move(path), &ScenesModel::pathChanged);
}

void ScenesModel::push(SceneRoute route)
{
    // There is no comparison as in setPath: one more route makes the path longer, so it has
    // changed in any case.
    m_path.push_back(std::move(route));
    emit pathChanged();
}

void ScenesModel::pop()
{
    if (!m_path.empty()) {
        m_path.pop_back();
        emit pathChanged();
    }
}

void ScenesModel::setTab(ScenesTab tab)
{
    assign(this, m_tab, tab, &ScenesModel::tabChanged);
}

void ScenesModel::setSelection(std::optional<std::string> sceneID)
{
    assign(this, m_selection, std::move(sceneID), &ScenesModel::selectionChanged);
}

void ScenesModel::setPendingImage(std::optional<QString> path)
{
    assign(this, m_pendingImage, std::move(path), &ScenesModel::pendingImageChanged);
}

void ScenesModel::setReveal(std::optional<std::string> sceneID)
{
    assign(this, m_reveal, std::move(sceneID), &ScenesModel::revealChanged);
}

void ScenesModel::setSheet(std::optional<SceneSheet> sheet)
{
    assign(this, m_sheet, std::move(sheet), &ScenesModel::sheetChanged);
}

void ScenesModel::setPendingDelete(std::optional<std::string> sceneID)
{
    assign(this, m_pendingDelete, std::move(sceneID), &ScenesModel::pendingDeleteChanged);
}

void ScenesModel::setPendingSmartDelete(std::optional<std::string> id)
{
    assign(this, m_pendingSmartDelete, std::move(id), &ScenesModel::pendingSmartDeleteChanged);
}

void ScenesModel::setExportFile(std::shared_ptr<const pellanor::SceneTransferFile> file)
{
    // assign would compare the two pointers, and an equal file in another allocation would count
    // as a change. Here the contents are compared when both are set; null over null signals
    // nothing either.
    if (file == m_exportFile || (file && m_exportFile && *file == *m_exportFile)) {
        return;
    }
    m_exportFile = std::move(file);
    emit exportFileChanged();
}

void ScenesModel::setImporting(bool importing)
{
    assign(this, m_importing, importing, &ScenesModel::importingChanged);
}

void ScenesModel::setBanner(const QString &text)
{
    assign(this, m_banner, text, &ScenesModel::bannerChanged);
}

void ScenesModel::setGroupFilter(std::optional<std::string> groupID)
{
    assign(this, m_groupFilter, std::move(groupID), &ScenesModel::groupFilterChanged);
}

void ScenesModel::setSearch(const QString &search)
{
    assign(this, m_search, search, &ScenesModel::searchChanged);
}

void ScenesModel::setShowInspector(bool show)
{
    assign(this, m_showInspector, show, &ScenesModel::showInspectorChanged);
}

void ScenesModel::setSort(SceneSort sort)
{
    // Written before the signal, so a handler that reads the setting finds the new choice.
    settings::scenesSort.write(m_settings, rawValue(sort));
    assign(this, m_sort, sort, &ScenesModel::sortChanged);
}

void ScenesModel::setRecallAction(SceneRecallAction action)
{
    settings::scenesRecallAction.write(m_settings, pellanor::toQString(pellanor::rawValue(action)));
    assign(this, m_recallAction, action, &ScenesModel::recallActionChanged);
}

void ScenesModel::setTransitionMs(int ms)
{
    settings::scenesTransitionMs.write(m_settings, ms);
    assign(this, m_transitionMs, ms, &ScenesModel::transitionMsChanged);
}

std::optional<std::int64_t> ScenesModel::transition() const
{
    // 0, the default, and negative values give none, while 400 gives 400. The setter does not
    // clamp, so the limit is applied here at each use.
    return m_transitionMs >= 1 ? std::optional<std::int64_t>(m_transitionMs) : std::nullopt;
}

void ScenesModel::flash(const QString &text)
{
    showBanner(text, false);
}

void ScenesModel::flashFailure(const QString &text)
{
    showBanner(text, true);
}

void ScenesModel::showBanner(const QString &text, bool failure)
{
    delete m_bannerTimer; // an older wait never clears a newer text
    // A new context object for each banner: a flash at 0 ms is due to clear at 3000 ms, but
    // another at 1000 ms deletes that context and sets its own wait for 4000 ms.
    m_bannerTimer = new QObject(this);
    // The flag is set before the text because a receiver of bannerChanged reads both. With "A"
    // shown as a success, flashFailure("A") changes just the flag; setBanner would find an equal
    // text and stay silent, so the signal is sent by hand.
    if (failure != m_bannerFailure) {
        m_bannerFailure = failure;
        if (text == m_banner) {
            emit bannerChanged(); // the same words, now drawn the other way
        }
    }
    setBanner(text);
    QPointer<ScenesModel> self(this);
    QObject *timer = m_bannerTimer;
    auto clear = [self, timer] {
        if (self && self->m_bannerTimer == timer) {
            // The pointer is reset first, or the next showBanner could delete an object that is
            // already gone. deleteLater is used because the callback runs with this object as its
            // context.
            self->m_bannerTimer = nullptr;
            timer->deleteLater();
            self->setBanner({});
        }
    };
    pellanor::Clock &clock = m_clock;
    clock.callAt(clock.now() + std::chrono::milliseconds(bannerMs), timer, clear);
}

void ScenesModel::recall(const pellanor::HueScene &scene, pellanor::BridgeConnection &bridge,
    std::optional<SceneRecallAction> action, std::optional<double> brightness)
{
    SceneRecallAction chosen = action.value_or(m_recallAction);
    // This applies to a dynamicPalette passed by the caller as well as to the stored one, and it
    // changes this recall alone, not the setting.
    if (chosen == SceneRecallAction::dynamicPalette && (!scene.palette || scene.palette->isEmpty())) {
        chosen = SceneRecallAction::active;
    }
    // The qualified name is needed, as a plain recall would find this member. The call is not
    // awaited, so the banner confirms the request and not the bridge's answer.
    pellanor::recall(bridge, scene.id, chosen, transition(), brightness);
    flash(u"Recalled "_s + sceneQuoted(pellanor::toQString(scene.name())));
}

void ScenesModel::importFile(const QString &path)
{
    QFile file(path);
    // Stays empty when the file cannot be opened, is not JSON, or is JSON the reader rejects with
    // SceneFileError, so these cases share one message below.
    std::optional<pellanor::SceneTransferFile> read;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (std::optional<pellanor::JSONValue> json = pellanor::JSONValue::parse(bytes.toStdString())) {
            try {
                read = pellanor::SceneTransferFile::read(std::move(*json));
            } catch (const pellanor::SceneFileError &) {
                read.reset();
            }
        }
    }
    if (!read) {
        flashFailure(u"That file doesn\u2019t contain any scenes."_s);
        return;
    }
    push(SceneRoute { .kind = SceneRoute::Kind::importFile,
        .id = std::nullopt,
        .file = std::make_shared<const pellanor::SceneTransferFile>(std::move(*read)) });
}

// The draft and the pointer are taken by value, so the coroutine's frame owns them while it is
// suspended.
QCoro::Task<std::optional<std::string>> createScene(
    pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge)
{
    if (!bridge) {
        co_return std::nullopt;
    }
    pellanor::HueResponse answer;
    std::exception_ptr failure;
    try {
        answer = co_await bridge->create(pellanor::ResourceType::scene, draft.createBody(),
            pellanor::BridgeConnection::Partial::fails);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The connection can go during the wait; the failure is then dropped and the caller still
        // gets none.
        if (bridge) {
            bridge->report(failure, u"Create scene"_s);
        }
        co_return std::nullopt;
    }
    const std::vector<pellanor::ResourceRef> made = answer.refs();
    if (made.empty()) {
        co_return std::nullopt;
    }
    co_return made.front().rid;
}

QCoro::Task<std::optional<std::string>> ScenesModel::create(
    pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge, bool recall)
{
    QPointer<ScenesModel> self(this);
    // Taken before the next line moves the draft away.
    const QString name = pellanor::toQString(pellanor::SceneTools::clampName(draft.name));
    const std::optional<std::string> made = co_await createScene(std::move(draft), bridge);
    if (!made) {
        co_return std::nullopt;
    }
    const std::string id = *made;
    // The scene exists on the bridge by now, so its id is returned even if the page has gone.
    if (!self || !bridge) {
        co_return id;
    }
    // Sent before the wait below, as it needs just the id. The member recall takes a whole
    // HueScene, which the store may not have yet.
    if (recall) {
        pellanor::recall(*bridge, id, SceneRecallAction::active, transition());
    }
    pellanor::Clock &clock = m_clock;
    // The lookup comes before the wait, so a scene already in the store costs no delay. Running
    // out after about 2.5 s is not a failure: the scene was made, and it is still selected and
    // revealed by its id.
    for (int check = 0; check < 25; ++check) {
        if (!self || !bridge || bridge->scene(id)) {
            break;
        }
        co_await pellanor::ClockWait(clock, clock.now() + std::chrono::milliseconds(100), self.data());
    }
    if (!self) {
        co_return id;
    }
    setSelection(id);
    setReveal(id);
    setTab(ScenesTab::scenes);
    flash(u"Created "_s + sceneQuoted(name));
    co_return id;
}

QCoro::Task<bool> ScenesModel::update(
    std::string sceneID, pellanor::SceneDraft draft, QPointer<pellanor::BridgeConnection> bridge)
{
    QPointer<ScenesModel> self(this);
    if (!bridge) {
        co_return false;
    }
    const QString name = pellanor::toQString(pellanor::SceneTools::clampName(draft.name));
    std::exception_ptr failure;
    try {
        co_await bridge->put(pellanor::ResourceType::scene, sceneID, draft.updateBody(),
            pellanor::BridgeConnection::Partial::fails);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (bridge) {
            bridge->report(failure, u"Save scene"_s);
        }
        co_return false;
    }
    // A model that has gone costs the banner, not the result: the write succeeded.
    if (self) {
        flash(u"Saved "_s + sceneQuoted(name));
    }
    co_return true;
}

QCoro::Task<> ScenesModel::deleteScene(std::string sceneID, QPointer<pellanor::BridgeConnection> bridge)
{
    QPointer<ScenesModel> self(this);
    if (!bridge) {
        co_return;
    }
    // Looked up before the removal, since the scene may have left the store by the time the banner
    // is written. An unknown id gives the name "scene".
    const std::shared_ptr<const pellanor::HueScene> scene = bridge->scene(sceneID);
    const QString name = scene ? pellanor::toQString(scene->name()) : u"scene"_s;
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
        // The selection may have moved on during the wait, so it is cleared only while it still
        // names the deleted scene.
        if (m_selection == sceneID) {
            setSelection(std::nullopt);
        }
        flash(sceneDeletedBanner(name));
    }
    // Comes last, so a receiver finds the selection and the banner already up to date.
    emit deleteFinished();
}

}
