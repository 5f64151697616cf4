#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "pellanor/core/Clock.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1Validation.h"
#include "shared/Theme.h"

class QPushButton;
class QVBoxLayout;

namespace pellanor
{
class V1Datastore;
}

namespace vantrelisk
{

// The small views of the automation screens and editors. Each is drawn from its inputs only and writes nothing;
// texts from the bridge are shown as they stand.

// Follows the classic store for an editor: `always` runs on every change (validation, summary); `remake` (the
// pickers) runs only when what the pickers list changes (sensors, groups, scenes and lights by id, name and
// members), and never under a pop-up the user holds open: it waits for the pop-up to close.
void followStoreInPlace(QWidget *editor, pellanor::V1Datastore &store, std::function<void()> always,
    std::function<void()> remake);

// How often a screen's relative times ("5 min. ago", "in 2 hr.") are written again.
inline constexpr std::chrono::seconds relativeTimeStep { 10 };

// Calls `tick` every `relativeTimeStep` on the screen's clock, and at once when the wall time jumps, until `context`
// goes, so relative times age while the screen stays open and are right again after a sleep.
void tickWithClock(pellanor::Clock &clock, QObject *context, std::function<void()> tick);

// The colour a phrase of `kind` is drawn in on the window, a list or a card, or an action's faint box on a card: names
// and text in the label colour, values in the link colour, warnings orange, each kept readable on those faces.
QColor phraseColor(pellanor::V1Phrase::Kind kind, const QPalette &palette);

// The phrases as one run of rich text, nothing added between them, in their `phraseColor`; names semibold.
QString phrasesHtml(const pellanor::V1Phrases &phrases, const QPalette &palette);

// A sentence of generated phrases, wrapping as one paragraph.
class AutoPhraseText final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoPhraseText)

public:
    AutoPhraseText(pellanor::V1Phrases phrases, const QFont &font, QWidget *parent = nullptr);
    void setPhrases(pellanor::V1Phrases phrases);
    const pellanor::V1Phrases &phrases() const { return m_phrases; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    pellanor::V1Phrases m_phrases;
};

// The titled box around an editor section: an optional headline with an optional symbol, then the content.
class AutoCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoCard)

public:
    static constexpr int margin = 14;
    static constexpr int spacing = 10;
    static constexpr double radius = 12;

    // A symbol without a title shows no header at all.
    AutoCard(const QString &title, const QString &symbol, QWidget *content, QWidget *parent = nullptr);

    QWidget *header() const { return m_header; } // null without a title
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_header = nullptr;
    QWidget *m_content;
};

// An inspector's 36-point symbol on a faint rounded square.
class AutoSymbolTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSymbolTile)

public:
    AutoSymbolTile(QString symbol, QWidget *parent = nullptr);
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// A small tinted label in a capsule.
class AutoChip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoChip)

public:
    AutoChip(const QString &text, const QString &symbol, Theme::Role tint, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_symbol;
    Theme::Role m_tint;
};

// "enabled" green, "disabled" gray, anything else red: compared exactly.
Theme::Role statusDotRole(const QString &status);

class AutoStatusDot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoStatusDot)

public:
    explicit AutoStatusDot(const QString &status, QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 8, 8 }; }
    Theme::Role role() const { return statusDotRole(m_status); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
};

// Orange once more than 85 % of the limit is used; a zero limit is orange only when something is used.
bool capacityIsHigh(std::int64_t used, std::int64_t limit);

// How much of a bridge limit is used: a short bar and "212 / 250 rules".
class AutoCapacityGauge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoCapacityGauge)

public:
    static constexpr int barWidth = 70;

    AutoCapacityGauge(std::int64_t used, std::int64_t limit, const QString &label, QWidget *parent = nullptr);
    void setUsed(std::int64_t used);

    QString text() const;
    Theme::Role tint() const { return capacityIsHigh(m_used, m_limit) ? Theme::orange : Theme::accent; }
    double fraction() const; // of the bar that is filled, 0…1

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    std::int64_t m_used;
    std::int64_t m_limit;
    QString m_label;
};

// Errors first, then warnings, each kind in its given order.
std::vector<pellanor::V1Issue> orderedIssues(std::vector<pellanor::V1Issue> issues);

// Validation findings, one line each with its severity's symbol and colour; empty without findings.
class AutoIssuesList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoIssuesList)

public:
    explicit AutoIssuesList(std::vector<pellanor::V1Issue> issues, QWidget *parent = nullptr);
    void setIssues(std::vector<pellanor::V1Issue> issues);
    const std::vector<pellanor::V1Issue> &issues() const { return m_issues; } // in the shown order

private:
    QVBoxLayout *m_rows;
    std::vector<pellanor::V1Issue> m_issues;
};

// Up to five overlapping dots of a scene's colours.
class AutoPaletteDots final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoPaletteDots)

public:
    static constexpr int dotSize = 12;
    static constexpr int overlap = 4;
    static constexpr std::size_t maxDots = 5;

    explicit AutoPaletteDots(std::vector<QColor> colors, QWidget *parent = nullptr);
    void setColors(std::vector<QColor> colors);
    const std::vector<QColor> &shown() const { return m_colors; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<QColor> m_colors;
};

// Until the classic lists a page shows (`lists`, of `V1Datastore::List`) were read once, the page says nothing of
// what they hold: it shows `v1UnknownText` where that would be, and offers nothing that would write over what it
// cannot see. A read of other lists never stands in for them.
bool v1StateUnknown(const pellanor::V1Datastore &store, unsigned lists);
// "Reading the bridge's rules…" while they are being read, the failure's line once their read failed; each names
// the first of the lists that was never read ("the bridge's rooms, lights and scenes" once only the rules were).
QString v1UnknownText(const pellanor::V1Datastore &store, unsigned lists);
QString v1UnknownShortText(const pellanor::V1Datastore &store, unsigned lists); // the same for a list row's one line
// What the automation pages over switches, motion sensors and daylight show: their rules, their sensors and the
// rooms, lights and scenes those name.
inline constexpr unsigned v1AutomationLists
    = pellanor::V1Datastore::rulesList | pellanor::V1Datastore::sensorsList | pellanor::V1Datastore::restList;

// What a screen shows where the classic lists it shows could not be read: the warning triangle, what could not be
// read and why, and Retry, which loads the state again. Hidden once each of those lists was read since it failed.
class AutoLoadFailure final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoLoadFailure)

public:
    // `what` opens the sentence: "The rules couldn't be read." and the like.
    AutoLoadFailure(pellanor::V1Datastore &store, unsigned lists, QString what, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }
    QPushButton *retryButton() const { return m_retry; }

private:
    void follow();

    pellanor::V1Datastore &m_store;
    unsigned m_lists;
    QString m_what;
    QLabel *m_text = nullptr;
    QPushButton *m_retry = nullptr;
};

}
