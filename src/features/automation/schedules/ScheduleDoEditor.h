#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1ScheduleCommand.h"

class QGridLayout;

namespace vantrelisk
{

// What the schedule command editor offers and writes, apart from its widgets.
namespace ScheduleDo
{
enum class Kind
{
    scene,
    on,
    off,
    brightness,
    blink
};
inline constexpr Kind allKinds[] = { Kind::scene, Kind::on, Kind::off, Kind::brightness, Kind::blink };
QString title(Kind kind);
Kind kindOf(const pellanor::V1ScheduleCommand::What &what);

// The ten usual fades, and the command's own when it is none of them.
std::vector<std::pair<std::optional<std::int64_t>, QString>> fadeChoices(std::optional<std::int64_t> fade);

// The command as the editor reads it from a schedule's action: anything not a plain group command becomes "turn on"
// of the first offered group, so the first change replaces it.
pellanor::V1ScheduleCommand read(const AutomationContext &ctx, const pellanor::V1Action &action);
pellanor::V1Action write(const AutomationContext &ctx, const pellanor::V1ScheduleCommand &command);

pellanor::V1ScheduleCommand withGroup(
    pellanor::V1ScheduleCommand command, const std::string &group, const AutomationContext &ctx);
pellanor::V1ScheduleCommand withKind(pellanor::V1ScheduleCommand command, Kind kind, const AutomationContext &ctx);
pellanor::V1ScheduleCommand withBrightness(pellanor::V1ScheduleCommand command, double percent);
pellanor::V1ScheduleCommand withWhite(pellanor::V1ScheduleCommand command, bool white);
pellanor::V1ScheduleCommand withKelvin(pellanor::V1ScheduleCommand command, double kelvin);
// Where the colour slider stands for a mirek value, and the label beside it.
double sliderKelvin(std::int64_t mirek);
QString kelvinLabel(std::int64_t mirek);
}

// Chooses a schedule's command in plain terms: a room, what to do there, brightness and white, and a fade. Holds
// the caller's command and reports each change; nothing reaches the bridge from here. Main thread.
class ScheduleDoEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleDoEditor)

public:
    ScheduleDoEditor(const AutomationContext &ctx, pellanor::V1ScheduleCommand command, QWidget *parent = nullptr);

    const pellanor::V1ScheduleCommand &command() const { return m_command; }
    void setCommand(pellanor::V1ScheduleCommand command); // the caller's value; no signal
    // The classic state changed what the pickers list (groups, scenes): they are made again for the same command.
    void followStore() { rebuild(); }

signals:
    void commandEdited(const pellanor::V1ScheduleCommand &command);

private:
    void rebuild();
    void edit(pellanor::V1ScheduleCommand command, bool redraw = true);

    AutomationContext m_ctx;
    pellanor::V1ScheduleCommand m_command;
    QWidget *m_body = nullptr;
};

}
