/*
 * Shows what taking over some of a switch's buttons would change on the bridge, carries it out,
 * and can put the old rules back. The sheet draws a plan worked out from the store's current
 * snapshot and passes clicks to a job, whose record of removed rules (`m_done`) decides whether
 * the sheet offers the take-over or its undo. The job is a child of the store rather than of the
 * sheet, so its coroutines can outlive the widgets. The order matters: the foreign rules are
 * written to disk, the new rules are applied, and only then are the old ones deleted. Undo works
 * from the record of what was really deleted.
 */
#include "features/automation/switches/SwitchTakeoverSheet.h"

#include <algorithm>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/switches/SwitchActionWording.h"
#include "features/automation/switches/SwitchPageText.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/FooterMessage.h"
#include "shared/Separator.h"
#include "shared/SymbolDisc.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::SwitchTakeoverRecord;

namespace vantrelisk
{

namespace SwitchTakeoverText
{

// Only the sizes are compared, so `buttons` has to be a subset of the switch's control ids. With
// four control ids, four chosen buttons give "All Buttons" and two give their labels followed by
// "Buttons". A switch with a single button gets that button's label, because "All" needs at least
// two.
QString buttonNames(const AutoSwitchInfo &info, const std::set<int> &buttons)
{
    if (buttons.size() >= 2 && buttons.size() == info.controlIDs().size()) {
        return u"All Buttons"_s;
    }
    QStringList names;
    for (const int button : buttons) {
        names << QString::fromStdString(info.model.label(button));
    }
    return SwitchPageText::andList(names) + (buttons.size() == 1 ? u" Button"_s : u" Buttons"_s);
}

// Several rules of one application give its name once. The sort goes by character code, so the
// lower-case "another app" comes after names that start with a plain capital letter.
QString ownerNames(const pellanor::SwitchTakeoverPlan &plan, const pellanor::V1Snapshot &snapshot)
{
    QStringList names;
    for (const pellanor::V1Rule &rule : plan.deleteForeign) {
        const std::optional<std::string> owner
            = rule.owner ? std::optional<std::string>(rule.owner->str()) : std::nullopt;
        const std::optional<std::string> name = snapshot.ownerName(owner);
        names << (name ? QString::fromStdString(*name) : u"another app"_s);
    }
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return SwitchPageText::andList(names);
}

// An initial press is worded as a short release, so the preview uses the same word for a binding
// on either event.
QString gestureWord(ButtonEventKind event)
{
    return QString::fromUtf8(
        pellanor::label(event == ButtonEventKind::initialPress ? ButtonEventKind::shortRelease : event))
        .toLower();
}

QString intro(std::size_t buttonCount)
{
    const bool one = buttonCount == 1;
    return u"Vantrelisk will rebuild what "_s + (one ? u"this button does"_s : u"these buttons do"_s)
        + u" as its own rules, then remove the other app's rules for "_s + (one ? u"it"_s : u"them"_s)
        + u". The switch keeps working the same way, and you can then change it here."_s;
}

// Counts come straight from the plan: three rules to create and one sensor give "Add 3 Vantrelisk
// rules and 1 counter". Without new sensors the second half is left out.
QString addLine(const pellanor::SwitchPlan &plan)
{
    QString text = u"Add "_s + QString::number(plan.create.size()) + u" Vantrelisk rule"_s
        + (plan.create.size() == 1 ? QString() : u"s"_s);
    if (!plan.createSensors.empty()) {
        text += u" and "_s + QString::number(plan.createSensors.size()) + u" counter"_s;
    }
    return text;
}

QString removeLine(const pellanor::SwitchTakeoverPlan &plan, const pellanor::V1Snapshot &snapshot)
{
    const std::size_t count = plan.deleteForeign.size();
    return u"Remove "_s + QString::number(count) + u" rule"_s + (count == 1 ? QString() : u"s"_s) + u" made by "_s
        + ownerNames(plan, snapshot);
}

QString replaceLine(const pellanor::SwitchPlan &plan)
{
    const std::size_t count = plan.deleteRules.size();
    if (count == 0) {
        return {};
    }
    return u"Replace "_s + QString::number(count) + u" older Vantrelisk rule"_s + (count == 1 ? QString() : u"s"_s);
}

// The button names are lower-cased because they stand in the middle of the sentence: "All Buttons"
// becomes "all buttons".
QString doneLine(const AutoSwitchInfo &info, const std::set<int> &buttons)
{
    return QString::fromStdString(info.device.name()) + u" now runs on Vantrelisk's rules for "_s
        + buttonNames(info, buttons).toLower() + u". You can edit "_s + (buttons.size() == 1 ? u"it"_s : u"them"_s)
        + u" from the switch page."_s;
}

// `savedCount` is the number of rules really deleted, which can be lower than the number the plan
// announced.
QString savedLine(std::size_t savedCount)
{
    return u"The "_s + QString::number(savedCount) + u" old rule"_s + (savedCount == 1 ? u" is"_s : u"s are"_s)
        + u" saved on this computer. Undo puts them back and removes Vantrelisk's rules for these buttons."_s;
}

}

// The base class is initialised before any member, so `ctx.store` is read before `ctx` is moved
// from. The body has to use `m_ctx`, as `ctx` has been given away by then.
SwitchTakeoverJob::SwitchTakeoverJob(
    AutomationContext ctx, AutoSwitchInfo info, std::set<int> buttons, QString recordsFolder)
    : PageJob(ctx.store)
    , m_ctx(std::move(ctx))
    , m_info(std::move(info))
    , m_buttons(std::move(buttons))
    , m_folder(std::move(recordsFolder))
{
    reportFailuresTo(m_ctx.bridge);
}

// Worked out afresh on each call, so the preview, the button's state and the take-over itself each
// follow the snapshot of that moment. The result is a copy that later refreshes of the store don't
// alter.
std::optional<pellanor::SwitchTakeoverPlan> SwitchTakeoverJob::plan() const
{
    if (!m_info.v1SensorID) {
        return std::nullopt;
    }
    const std::set<std::int64_t> buttons(m_buttons.begin(), m_buttons.end());
    return pellanor::SwitchTakeover::plan(*m_info.v1SensorID, m_info.device.name(), buttons, m_ctx.store->snapshot());
}

// A plan that removes no foreign rule is no take-over, even if it would create rules. Once
// `m_done` is set the answer stays no, so one job takes over at most once.
bool SwitchTakeoverJob::canTakeOver() const
{
    if (isRunning() || m_done) {
        return false;
    }
    const auto planned = plan();
    return planned && !planned->deleteForeign.empty();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. Whether there is any foreign rule to remove isn't checked here; the sheet does that by
// enabling its button through `canTakeOver()`.
void SwitchTakeoverJob::takeOver()
{
    if (!isRunning() && !m_done && m_info.v1SensorID) {
        perform();
    }
}

// `m_done` stays set after an undo, so an undo that failed part-way can be started again.
void SwitchTakeoverJob::undo()
{
    if (!isRunning() && m_done) {
        runUndo(*m_done);
    }
}

// Returns the reason for a failure, or nothing when the record was written. An empty folder counts
// as a failure, which makes `perform()` stop before it touches the bridge.
std::optional<QString> SwitchTakeoverJob::write(const SwitchTakeoverRecord &record) const
{
    if (m_folder.isEmpty()) {
        return u"There is no folder for the record."_s;
    }
    const std::string text = record.text();
    return pellanor::writeFileAtomically(
        QDir(m_folder).filePath(record.fileName()), QByteArray(text.data(), qsizetype(text.size())));
}

// Runs in stages: save the foreign rules, apply the new ones, look again at what the bridge holds,
// save what will go, delete it, then narrow the record to what went. An error up to the apply
// leaves `m_done` unset, so the sheet still offers the take-over. Later errors are reported, but
// the job still ends as done.
QCoro::Task<> SwitchTakeoverJob::perform()
{
    // The job or the store may be destroyed while the coroutine is suspended. Both are held weakly
    // and checked after each wait, before a member or the store is used again.
    QPointer self(this);
    QPointer<pellanor::V1Datastore> store(m_ctx.store);
    const std::optional<pellanor::SwitchTakeoverPlan> planned = plan();
    if (!planned) {
        co_return;
    }
    m_error.reset();
    const auto running = begin();
    // Declared after `running`, so it is destroyed first: the failure is reported while `running`
    // is still held. It covers each `co_return` below and does nothing when the job is gone or no
    // error was set.
    const auto tell = qScopeGuard([self, name = m_info.device.name()] {
        if (self && self->m_error) {
            self->fail(*self->m_error, u"Take over \u201C"_s + QString::fromStdString(name) + u"\u201D"_s);
        }
    });

    SwitchTakeoverRecord record;
    record.bridgeID = m_ctx.bridge ? m_ctx.bridge->id() : std::string();
    // The sensor id can be read without a check because `plan()` gives a result only when it is
    // set.
    record.sensorID = *m_info.v1SensorID;
    record.switchName = m_info.device.name();
    record.buttons.assign(m_buttons.begin(), m_buttons.end());

    // Nothing changes on the bridge unless the rules about to go can be kept on this computer first.
    for (const pellanor::V1Rule &rule : planned->deleteForeign) {
        record.deleted.push_back(SwitchTakeoverRecord::SavedRule::of(rule));
    }
    if (const std::optional<QString> failure = write(record)) {
        m_error = u"Couldn't save the old rules on this computer, so nothing was changed: "_s + *failure;
        co_return;
    }

    const pellanor::V1Datastore::ApplyReport report = co_await store->apply(planned->plan);
    if (!self || !store) {
        co_return;
    }
    if (!report.errors.empty()) {
        // Only the first error is shown. The foreign rules are still on the bridge at this point,
        // as their deletion comes after a successful apply.
        m_error = QString::fromStdString(report.errors.front());
        // Nothing of the other applications was removed: the file says so too.
        record.deleted.clear();
        (void)write(record);
        co_return;
    }

    // The bridge reuses the ids of deleted rules: only a rule that still has the planned name and owner goes.
    co_await store->refreshRulesAndSensors();
    if (!self || !store) {
        co_return;
    }
    // Holds the rules that passed the check against the fresh snapshot; only these are deleted.
    std::vector<pellanor::V1Rule> going;
    for (const pellanor::V1Rule &wanted : planned->deleteForeign) {
        const auto &rules = store->snapshot().rules;
        const auto now
            = std::find_if(rules.begin(), rules.end(), [&](const auto &rule) { return rule.id == wanted.id; });
        if (now == rules.end()) {
            continue; // already gone
        }
        // If the plan named rule 7 "Hall" and 7 is now "Porch", rule 7 is left alone. The other
        // rules are still dealt with, and `m_error` keeps the last message when several rules
        // fail.
        if (now->name != wanted.name || now->owner != wanted.owner) {
            m_error = u"Couldn't remove \u201C"_s + QString::fromStdString(wanted.name) + u"\u201D: "_s
                + u"the bridge now holds another rule under its id."_s;
            continue;
        }
        // Takes the rule as the bridge has it now, not as planned, so an edit made in between that
        // kept name and owner is part of what undo restores.
        going.push_back(*now);
    }

    // The record of what is about to go is on disk before anything of another application is deleted.
    record.deleted.clear();
    for (const pellanor::V1Rule &rule : going) {
        record.deleted.push_back(SwitchTakeoverRecord::SavedRule::of(rule));
    }
    if (const std::optional<QString> failure = write(record)) {
        m_error = u"Couldn't save the old rules on this computer, so none were removed: "_s + *failure;
        // With the list emptied the deletion loop below has nothing to do, so no rule goes without
        // its record.
        going.clear();
    }
    // Filled again one rule at a time after each successful deletion. If the second of three
    // deletions fails, the record ends with two rules, and undo won't create a second copy of the
    // one that stayed.
    record.deleted.clear();
    for (const pellanor::V1Rule &rule : going) {
        // Each rule has its own try block, so one that can't be deleted doesn't keep the rest from
        // going. `rule` refers into `going`, which lives in the coroutine's frame and so outlasts
        // the wait.
        try {
            co_await store->deleteRule(rule.id);
            if (!self || !store) {
                co_return;
            }
            record.deleted.push_back(SwitchTakeoverRecord::SavedRule::of(rule));
        } catch (...) {
            if (!self || !store) {
                co_return;
            }
            m_error = u"Couldn't remove \u201C"_s + QString::fromStdString(rule.name) + u"\u201D: "_s
                + pellanor::V1Datastore::describe(std::current_exception());
        }
    }
    // To the second, as the file has it.
    record.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    if (!going.empty()) {
        // What is on disk already lists every rule that went; this write only narrows it to those deleted.
        (void)write(record);
    }
    co_await store->refresh();
    // The store isn't used after this wait, so only the job itself needs checking.
    if (!self) {
        co_return;
    }
    // Set last, after the refresh, so the sheet can't show the finished state while the deletions
    // are still under way.
    m_done = record;
}

// The record is taken by value because the coroutine needs its own copy across the waits. It first
// removes the application's own bindings for these buttons, then creates the saved rules again one
// by one.
QCoro::Task<> SwitchTakeoverJob::runUndo(SwitchTakeoverRecord record)
{
    QPointer self(this);
    QPointer<pellanor::V1Datastore> store(m_ctx.store);
    const auto running = begin();
    const auto tell = qScopeGuard([self, name = record.switchName] {
        if (self && self->m_error) {
            self->fail(*self->m_error, u"Undo taking over \u201C"_s + QString::fromStdString(name) + u"\u201D"_s);
        }
    });
    pellanor::SwitchConfiguration config
        = pellanor::SwitchCompiler::decompile(record.sensorID, record.switchName, store->snapshot());
    // Bindings of other buttons stay. If buttons 1 and 3 of four were taken over, the
    // configuration planned below keeps what it has for 2 and 4.
    std::erase_if(config.bindings, [&](const pellanor::SwitchBinding &binding) {
        return std::find(record.buttons.begin(), record.buttons.end(), binding.button) != record.buttons.end();
    });
    const pellanor::SwitchPlan plan = pellanor::SwitchCompiler::plan(config, store->snapshot());
    const pellanor::V1Datastore::ApplyReport report = co_await store->apply(plan);
    if (!self || !store) {
        co_return;
    }
    // The undo stops here without restoring any old rule, and Undo can be pressed again.
    if (!report.errors.empty()) {
        m_error = QString::fromStdString(report.errors.front());
        co_return;
    }
    // Kept apart from `m_error`, which may still hold a message from the take-over or from an
    // earlier undo.
    bool failed = false;
    // `m_restored` remembers positions in this list. They stay valid from one undo to the next
    // because the record in `m_done` doesn't change once a take-over has finished.
    for (std::size_t index = 0; index < record.deleted.size(); ++index) {
        if (m_restored.contains(index)) {
            continue; // made again by an earlier undo
        }
        const SwitchTakeoverRecord::SavedRule &saved = record.deleted[index];
        try {
            co_await store->create(pellanor::V1ResourceKind::rules, saved.rule().body(true));
            if (!self || !store) {
                co_return;
            }
            // Noted before the refresh, not after it: should the refresh throw, the rule already
            // exists, and a later undo must not create it twice.
            m_restored.insert(index);
            co_await store->refreshRulesAndSensors();
            if (!self || !store) {
                co_return;
            }
        } catch (...) {
            if (!self || !store) {
                co_return;
            }
            failed = true;
            m_error = u"Couldn't restore \u201C"_s + QString::fromStdString(saved.name) + u"\u201D: "_s
                + pellanor::V1Datastore::describe(std::current_exception());
        }
    }
    co_await store->refresh();
    if (!self) {
        co_return;
    }
    // Clearing the error before the coroutine ends also silences the guard above, so a completed
    // undo reports no old message.
    if (!failed) {
        m_error.reset();
        emit finishedUndo();
    }
    // A failed re-creation keeps the sheet open with its message, and Undo again makes only what is missing.
}

namespace takeoversheet
{

// Plain text is forced because many of these words are names from the bridge. Left to itself,
// QLabel would render a name that looks like HTML as markup.
QLabel *textLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    setTextRole(label, role);
    return label;
}

QWidget *symbolLine(const QString &symbol, Theme::Role role, const QString &text, const QFont &font, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, QSize(16, 16), role, line), 0, Qt::AlignTop);
    auto *label = textLabel(text, font, role, line);
    row->addWidget(label, 1);
    return line;
}

}

using namespace takeoversheet;

// The job gets `m_buttons`, since `buttons` has been moved from by then; this relies on
// `m_buttons` being declared before `m_job`.
SwitchTakeoverSheet::SwitchTakeoverSheet(const AutomationContext &ctx, const AutoSwitchInfo &info,
    std::set<int> buttons, const QString &recordsFolder, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_info(info)
    , m_buttons(std::move(buttons))
    , m_onClose(std::move(onClose))
    , m_job(new SwitchTakeoverJob(ctx, info, m_buttons, recordsFolder))
{
    setObjectName(u"takeoverSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    headerRow->setSpacing(12);
    auto *emblem = new SymbolDisc(u"arrow.triangle.2.circlepath"_s, 44, 22, Theme::accent, 0.12, header);
    emblem->setObjectName(u"emblem"_s);
    headerRow->addWidget(emblem);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = textLabel({}, textFont(TextStyle::title2, QFont::Bold), Theme::label, header);
    m_title->setObjectName(u"takeoverTitle"_s);
    titles->addWidget(m_title);
    titles->addWidget(textLabel(
        QString::fromStdString(info.device.name()), textFont(TextStyle::body), Theme::secondaryLabel, header));
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    auto *topLine = separatorLine(Qt::Horizontal, this);
    column->addWidget(topLine);

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(u"Switch set-up"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(u"takeoverContent"_s);
    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(20, 20, 20, 20);
    contentColumn->setSpacing(16);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);
    auto *bottomLine = separatorLine(Qt::Horizontal, this);
    column->addWidget(bottomLine);

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 14, 14, 14);
    footerRow->setSpacing(8);
    m_error = new FooterMessage(TextStyle::callout, footer);
    m_error->setObjectName(u"takeoverError"_s);
    footerRow->addWidget(m_error);
    footerRow->addStretch(1);
    m_secondary = new QPushButton(footer);
    m_secondary->setObjectName(u"takeoverSecondary"_s);
    footerRow->addWidget(m_secondary);
    m_primary = makeProminentButton({}, footer);
    m_primary->setObjectName(u"takeoverPrimary"_s);
    m_primary->setDefault(true);
    // While the take-over runs, the button's label gives way to a spinner.
    auto *inside = new QHBoxLayout(m_primary);
    inside->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(14, m_primary);
    m_spinner->setObjectName(u"takeoverSpinner"_s);
    m_spinner->hide();
    inside->addWidget(m_spinner, 0, Qt::AlignCenter);
    footerRow->addWidget(m_primary);
    column->addWidget(footer);

    // Both buttons look at the job's state when clicked, so one connection serves both of their
    // labels. Cancel during a running take-over only closes the sheet; the job carries on.
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (m_job && m_job->done()) {
            m_job->undo();
        } else if (m_onClose) {
            m_onClose();
        }
    });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_job && m_job->done()) {
            if (m_onClose) {
                m_onClose();
            }
        } else if (m_job) {
            m_job->takeOver();
        }
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts as Cancel, and only until the take-over is done. After that the sheet closes
    // through Done or a completed undo.
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_job && !m_job->done() && m_onClose) {
            m_onClose();
        }
    });
    connect(m_job, &SwitchTakeoverJob::changed, this, &SwitchTakeoverSheet::refresh);
    connect(m_job, &SwitchTakeoverJob::finishedUndo, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    // Any change of the bridge's state redraws the plan, so the preview doesn't go stale while the
    // sheet is open.
    connect(ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &SwitchTakeoverSheet::refresh);
    refresh();
}

// The job is let go, not deleted, as it may be in the middle of its requests. The pointer is null
// if the store was destroyed first and took the job with it.
SwitchTakeoverSheet::~SwitchTakeoverSheet()
{
    if (m_job) {
        m_job->release();
    }
}

QString SwitchTakeoverSheet::title() const
{
    return m_title->text();
}

// Visibility is asked relative to the sheet, so the answer is right even while the sheet itself
// isn't on screen.
QString SwitchTakeoverSheet::errorText() const
{
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void SwitchTakeoverSheet::refresh()
{
    // A missing job means the store that owned it is gone too, and `fillContent()` would read that
    // store. The sheet then keeps what it last showed.
    if (!m_job) {
        return;
    }
    const bool done = m_job->done().has_value();
    m_title->setText(done ? u"Taken Over"_s : u"Take Over "_s + SwitchTakeoverText::buttonNames(m_info, m_buttons));
    fillContent();
    const std::optional<QString> &error = m_job->error();
    m_error->setError(error.value_or(QString()));
    const bool working = m_job->isRunning();
    if (done) {
        m_secondary->setText(u"Undo"_s);
        m_secondary->setEnabled(!working);
        m_primary->setText(u"Done"_s);
        // Done stays available during an undo: closing the sheet doesn't stop the job. Undo is
        // disabled meanwhile.
        m_primary->setEnabled(true);
        m_primary->setMinimumWidth(0);
        m_spinner->hide();
    } else {
        m_secondary->setText(u"Cancel"_s);
        m_secondary->setEnabled(true);
        // The width is measured while the button still has its words, which are cleared just
        // below. Later refreshes during the same run find the text empty and leave the width as it
        // is.
        if (working && !m_primary->text().isEmpty()) {
            m_primary->setMinimumWidth(m_primary->sizeHint().width()); // keeps its place without the words
        } else if (!working) {
            m_primary->setMinimumWidth(0);
        }
        m_primary->setText(working ? QString() : u"Take Over"_s);
        m_primary->setAccessibleName(u"Take Over"_s);
        m_primary->setEnabled(!working && m_job->canTakeOver());
        m_spinner->setVisible(working);
    }
}

// Rebuilds the content from nothing each time, either as the result or as the plan, so no widget
// carries over from the previous state.
void SwitchTakeoverSheet::fillContent()
{
    QLayout *column = m_content->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        // A stretch item has no widget; deleting the null pointer does nothing.
        delete item->widget();
        delete item;
    }
    const pellanor::V1Snapshot &snapshot = m_ctx.store->snapshot();
    if (const auto &record = m_job->done()) {
        m_showsDone = true;
        column->addWidget(symbolLine(u"checkmark.seal.fill"_s, Theme::green,
            SwitchTakeoverText::doneLine(m_info, m_buttons), textFont(TextStyle::body), m_content));
        auto *saved = textLabel(SwitchTakeoverText::savedLine(record->deleted.size()), textFont(TextStyle::callout),
            Theme::secondaryLabel, m_content);
        saved->setObjectName(u"savedLine"_s);
        column->addWidget(saved);
        // The constructor gave this widget a QVBoxLayout, so the cast holds; `QLayout` itself has
        // no `addStretch`.
        static_cast<QVBoxLayout *>(column)->addStretch(1);
        return;
    }
    const std::optional<pellanor::SwitchTakeoverPlan> plan = m_job->plan();
    if (!plan) {
        return;
    }
    column->addWidget(textLabel(
        SwitchTakeoverText::intro(m_buttons.size()), textFont(TextStyle::body), Theme::secondaryLabel, m_content));

    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(8);
    for (const pellanor::SwitchBinding &binding : plan->config.bindings) {
        // The planned configuration can also hold bindings of buttons that aren't being taken
        // over; those don't belong in this preview.
        if (!m_buttons.contains(int(binding.button))) {
            continue;
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *name = textLabel(QString::fromStdString(m_info.model.label(int(binding.button))) + u" \u00B7 "_s
                + SwitchTakeoverText::gestureWord(binding.event),
            textFont(TextStyle::callout, QFont::Medium), Theme::label, rows);
        // Each row has a layout of its own, so a fixed width is what lines up the actions in one
        // column.
        name->setFixedWidth(150);
        row->addWidget(name, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        // One line for each time slot; a slot without an interval shows its actions alone, with no
        // time in front.
        for (const pellanor::SwitchTimeSlot &slot : binding.timeSlots) {
            const QString when
                = slot.interval ? QString::fromStdString(slot.interval->description()) + u": "_s : QString();
            auto *line = textLabel(
                when + SwitchPageText::slotActions(m_ctx, slot), textFont(TextStyle::callout), Theme::label, rows);
            line->setObjectName(u"willWork"_s);
            lines->addWidget(line);
        }
        row->addLayout(lines, 1);
        rowsColumn->addLayout(row);
    }
    column->addWidget(new AutoCard(u"Will work like this"_s, u"lightswitch.on"_s, rows, m_content));

    if (!plan->notes.empty()) {
        auto *notes = new QWidget;
        auto *notesColumn = new QVBoxLayout(notes);
        notesColumn->setContentsMargins(0, 0, 0, 0);
        for (const std::string &note : plan->notes) {
            notesColumn->addWidget(
                textLabel(QString::fromStdString(note), textFont(TextStyle::callout), Theme::secondaryLabel, notes));
        }
        column->addWidget(new AutoCard(u"Won't carry over"_s, u"info.circle"_s, notes, m_content));
    }

    auto *changes = new QWidget;
    auto *changesColumn = new QVBoxLayout(changes);
    changesColumn->setContentsMargins(0, 0, 0, 0);
    changesColumn->setSpacing(6);
    auto *add = symbolLine(u"plus.circle.fill"_s, Theme::green, SwitchTakeoverText::addLine(plan->plan),
        textFont(TextStyle::body), changes);
    add->setObjectName(u"addLine"_s);
    changesColumn->addWidget(add);
    auto *remove = symbolLine(u"minus.circle.fill"_s, Theme::red, SwitchTakeoverText::removeLine(*plan, snapshot),
        textFont(TextStyle::body), changes);
    remove->setObjectName(u"removeLine"_s);
    changesColumn->addWidget(remove);
    // Lists the rules behind the count above by id and name, two of the values `perform()`
    // compares again before it deletes.
    for (const pellanor::V1Rule &rule : plan->deleteForeign) {
        auto *line = textLabel(u"#"_s + QString::fromStdString(rule.id) + u' ' + QString::fromStdString(rule.name),
            monospacedFont(10), Theme::secondaryLabel, changes);
        line->setContentsMargins(26, 0, 0, 0);
        changesColumn->addWidget(line);
    }
    const QString replace = SwitchTakeoverText::replaceLine(plan->plan);
    if (!replace.isEmpty()) {
        auto *line = symbolLine(
            u"arrow.triangle.2.circlepath"_s, Theme::secondaryLabel, replace, textFont(TextStyle::body), changes);
        line->setObjectName(u"replaceLine"_s);
        changesColumn->addWidget(line);
    }
    column->addWidget(
        new AutoCard(u"Changes on the bridge"_s, u"point.3.connected.trianglepath.dotted"_s, changes, m_content));
    // Takes up the spare height, so the cards stay at the top when they are shorter than the
    // scroll area.
    static_cast<QVBoxLayout *>(column)->addStretch(1);
}

}
