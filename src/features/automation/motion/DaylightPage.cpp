#include "features/automation/motion/DaylightPage.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/automation/AutoDetailPage.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/RulesViewState.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1RuleRecipe.h"
#include "shared/KeptPlace.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/ScreenRegistry.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace pellanor;

namespace vantrelisk
{

namespace
{

std::string daylightAddress()
{
    return "/sensors/" + std::string(V1RuleRecipe::daylightSensorID) + "/state/daylight";
}

// Whole minutes of a configuration number; missing or not a number is 0.
double minutesOf(const JSONValue &config, std::string_view key)
{
    const JSONValue *value = config.find(key);
    const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
    return number && std::isfinite(*number) ? std::trunc(*number) : 0;
}

}

std::vector<V1Rule> DaylightPage::rules(const AutomationContext &ctx, bool sunset)
{
    const std::string address = daylightAddress();
    const std::string_view wanted = sunset ? "false" : "true";
    std::vector<V1Rule> found;
    for (const V1Rule &rule : ctx.store->snapshot().rules) {
        bool changes = false;
        bool matches = false;
        for (const V1Condition &condition : rule.conditions) {
            if (condition.address.view() != address) {
                continue;
            }
            changes = changes || condition.op() == V1Operator::dx;
            matches = matches || (condition.op() == V1Operator::eq && condition.value && *condition.value == wanted);
        }
        if (changes && matches) {
            found.push_back(rule);
        }
    }
    return found;
}

QString DaylightPage::summary(const AutomationContext &ctx)
{
    if (v1StateUnknown(*ctx.store, v1AutomationLists)) {
        return v1UnknownShortText(*ctx.store, v1AutomationLists);
    }
    const std::size_t count = rules(ctx, true).size() + rules(ctx, false).size();
    if (count == 0) {
        return u"Nothing happens yet"_s;
    }
    if (count == 1) {
        return u"1 thing happens"_s;
    }
    return QString::number(count) + u" things happen"_s;
}

QString DaylightPage::offset(double minutes)
{
    const double whole = std::trunc(minutes);
    if (whole == 0 || !std::isfinite(whole)) {
        return u"on time"_s;
    }
    // Printed from the double, so a value beyond 64 bits is still its own digits.
    const double magnitude = std::fabs(whole);
    return QString::number(magnitude, 'f', 0) + (magnitude == 1 ? u" minute "_s : u" minutes "_s)
        + (whole < 0 ? u"early"_s : u"late"_s);
}

bool DaylightPage::needsLocation(const V1Snapshot &snapshot)
{
    const V1Sensor *sensor = snapshot.sensor(V1RuleRecipe::daylightSensorID);
    const JSONValue *configured = sensor ? sensor->config.find("configured") : nullptr;
    return configured && configured->boolValue() == false;
}

std::optional<QString> DaylightPage::offsetNote(const V1Snapshot &snapshot)
{
    const V1Sensor *sensor = snapshot.sensor(V1RuleRecipe::daylightSensorID);
    if (!sensor) {
        return std::nullopt;
    }
    const double sunrise = minutesOf(sensor->config, "sunriseoffset");
    const double sunset = minutesOf(sensor->config, "sunsetoffset");
    if (sunrise == 0 && sunset == 0) {
        return std::nullopt;
    }
    return u"The bridge counts sunrise "_s + offset(sunrise) + u" and sunset "_s + offset(sunset) + u'.';
}

V1Phrases DaylightPage::actionPhrases(const V1RuleSummary &summary)
{
    if (summary.actions.empty()) {
        return { V1Phrase::t("nothing") };
    }
    return joinedPhrases({}, summary.actions, ", ", " and ");
}

std::optional<QString> DaylightPage::gatesText(const V1RuleSummary &summary)
{
    if (summary.gates.empty()) {
        return std::nullopt;
    }
    QStringList gates;
    for (const V1Phrases &gate : summary.gates) {
        gates << toQString(plainText(gate));
    }
    return u"Only if "_s + gates.join(u", "_s);
}

RulesEditing DaylightPage::addRequest(const AutomationContext &ctx, bool sunset)
{
    const std::vector<V1Group> groups = ctx.pickerGroups();
    V1RuleRecipe recipe { .name = {},
        .trigger = V1RuleRecipe::DaylightTrigger { .sunset = sunset },
        .checks = {},
        .steps = { V1RuleRecipe::PowerStep { .groupID = groups.empty() ? "0" : groups.front().id, .on = sunset } } };
    return RulesEditing { .request = RulesEditing::Guided { .original = std::nullopt, .recipe = std::move(recipe) } };
}

RulesEditing DaylightPage::editRequest(const V1Rule &rule)
{
    return editingRequest(rule);
}

DaylightPage::DaylightPage(
    QSettings &settings, const ScreenRegistry *registry, const AutomationContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_state(new RulesViewState(settings, this))
{
    setObjectName(u"daylightPage"_s);
    m_column = makeAutoScrollPage(*this);
    auto *header = new QWidget(m_column->parentWidget());
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new AutoTintedTile(u"sun.horizon"_s, Theme::orange, Theme::orange, 0.12, header), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new QLabel(u"Sunrise & Sunset"_s, header);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    titles->addWidget(title);
    titles->addWidget(autoWrappingLabel(
        u"The bridge works out sunrise and sunset from your location and runs these itself."_s, TextStyle::body,
        Theme::secondaryLabel, header));
    row->addLayout(titles, 1);
    m_column->addWidget(header);
    m_column->addStretch(1);

    if (registry) {
        m_editor = registry->makeRuleEditorSheet(*this, *m_state, [this] { return m_ctx; });
    }
    refresh(ctx);
}

DaylightPage::~DaylightPage() = default;

void DaylightPage::refresh(const AutomationContext &ctx)
{
    const KeptPlace kept(*this);
    m_ctx = ctx;
    delete m_body;
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const V1Snapshot &snapshot = m_ctx.store->snapshot();
    if (needsLocation(snapshot)) {
        auto *warning = new QWidget(m_body);
        warning->setObjectName(u"locationWarning"_s);
        auto *row = new QHBoxLayout(warning);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new SymbolView(u"location.slash"_s, QSize(16, 16), Theme::orange, warning), 0, Qt::AlignTop);
        row->addWidget(autoWrappingLabel(u"The bridge doesn't know where your home is yet, so it can't tell when the "
                                         u"sun rises or sets. Set your location in the Hue app."_s,
                           TextStyle::body, Theme::orange, warning),
            1);
        column->addWidget(warning);
    }
    column->addWidget(makeCard(true));
    column->addWidget(makeCard(false));
    if (const auto note = offsetNote(snapshot)) {
        QLabel *label = autoWrappingLabel(*note, TextStyle::caption, Theme::secondaryLabel, m_body);
        label->setObjectName(u"offsetNote"_s);
        column->addWidget(label);
    }
    m_column->insertWidget(1, m_body);
}

QWidget *DaylightPage::makeCard(bool sunset)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const std::vector<V1Rule> found = rules(m_ctx, sunset);
    const bool unknown = v1StateUnknown(*m_ctx.store, v1AutomationLists);
    if (unknown) {
        QLabel *notRead
            = autoWrappingLabel(v1UnknownText(*m_ctx.store, v1AutomationLists), TextStyle::body, Theme::secondaryLabel, content);
        notRead->setObjectName(u"rulesUnknown"_s);
        column->addWidget(notRead);
    } else if (found.empty()) {
        column->addWidget(autoWrappingLabel(u"Nothing happens."_s, TextStyle::body, Theme::secondaryLabel, content));
    }
    const V1Describer describer = m_ctx.describer();
    for (const V1Rule &rule : found) {
        const V1RuleSummary summary = describer.summarize(rule);
        std::vector<AutoRuleCaption> captions;
        if (const auto gates = gatesText(summary)) {
            captions.push_back({ *gates, u"daylightGates"_s });
        }
        captions.push_back({ MotionSensorPage::ruleOrigin(m_ctx, rule), u"daylightOwner"_s });
        QHBoxLayout *row = makeAutoRuleLine(
            toQString(rule.status), actionPhrases(summary), u"daylightRule"_s, captions, 2, content);
        auto *edit = new QPushButton(u"Edit…"_s, content);
        edit->setObjectName(u"editDaylightRule"_s);
        connect(edit, &QPushButton::clicked, this, [this, rule] { m_state->setEditing(editRequest(rule)); });
        row->addWidget(edit, 0, Qt::AlignTop);
        column->addLayout(row);
    }
    auto *add = new QPushButton(symbolIcon(u"plus"), sunset ? u"Add at Sunset…"_s : u"Add at Sunrise…"_s, content);
    add->setObjectName(sunset ? u"addAtSunset"_s : u"addAtSunrise"_s);
    // Without the rules read, the bridge may be full already.
    add->setEnabled(!unknown && static_cast<std::int64_t>(m_ctx.store->snapshot().rules.size()) < V1Limits::maxRules);
    connect(add, &QPushButton::clicked, this, [this, sunset] { m_state->setEditing(addRequest(m_ctx, sunset)); });
    auto *addRow = new QHBoxLayout;
    addRow->addStretch(1);
    addRow->addWidget(add);
    column->addLayout(addRow);
    (sunset ? m_addSunset : m_addSunrise) = add;
    auto *card = new AutoCard(sunset ? u"At sunset"_s : u"At sunrise"_s, sunset ? u"sunset"_s : u"sunrise"_s, content);
    card->setObjectName(sunset ? u"sunsetCard"_s : u"sunriseCard"_s);
    return card;
}

}
