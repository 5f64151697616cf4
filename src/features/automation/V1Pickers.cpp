#include "features/automation/V1Pickers.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>

#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

constexpr int kindRole = Qt::UserRole + 1;

QComboBox *pickerPopup(QWidget *parent)
{
    auto *popup = new QComboBox(parent);
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return popup;
}

// One segment: the chosen one filled with the accent, the others with the button face, all in one outline.
class AutoSegmentButton final : public QToolButton
{
public:
    AutoSegmentButton(bool first, bool last, QWidget *parent)
        : QToolButton(parent)
        , m_first(first)
        , m_last(last)
    {
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(text()) + 20, metrics.height() + 8 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        const double r = 5;
        // Only the outer ends are rounded.
        path.addRoundedRect(box, r, r);
        QPainterPath square;
        square.addRect(box.adjusted(m_first ? r : 0, 0, m_last ? -r : 0, 0));
        path = path.united(square);
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        painter.setBrush(isChecked()
                ? fillUnder(Theme::color(Theme::accent, palette()), palette().color(QPalette::HighlightedText))
                : palette().color(QPalette::Button));
        painter.drawPath(path);
        const bool enabled = isEnabled();
        // Chosen, it is told apart by more than its colour, which may lie close to its neighbours' on a deep
        // selection: a rim in the label's colour and semi-bold letters.
        QFont letters = font();
        if (isChecked()) {
            painter.setPen(QPen(Theme::color(Theme::label, palette()), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            letters.setWeight(QFont::DemiBold);
        }
        painter.setFont(letters);
        painter.setPen(isChecked()
                ? palette().color(QPalette::HighlightedText)
                : palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(box, Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setPen(QPen(Theme::color(Theme::accent, palette()), 1.5));
            painter.setBrush(Qt::NoBrush);
            QPainterPath inside;
            inside.addRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
            painter.drawPath(inside);
        }
    }

private:
    bool m_first;
    bool m_last;
};

QLabel *pickerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setVisible(!text.isEmpty());
    return label;
}

}

QComboBox *namedPopup(const QString &name, QWidget *parent, int maxWidth)
{
    auto *popup = new QComboBox(parent);
    popup->setObjectName(name);
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (maxWidth > 0) {
        popup->setMaximumWidth(maxWidth);
    }
    return popup;
}

void fillPopup(QComboBox &popup, const std::vector<PopupEntry> &entries, const QString &selected)
{
    const QSignalBlocker blocker(popup);
    popup.clear();
    int chosen = -1;
    auto *model = qobject_cast<QStandardItemModel *>(popup.model());
    for (const PopupEntry &entry : entries) {
        switch (entry.kind) {
        case PopupEntry::Kind::divider:
            popup.insertSeparator(popup.count());
            break;
        case PopupEntry::Kind::header: {
            popup.addItem(entry.text);
            const int row = popup.count() - 1;
            popup.setItemData(row, int(PopupEntry::Kind::header), kindRole);
            if (QStandardItem *item = model ? model->item(row) : nullptr) {
                item->setFlags(Qt::NoItemFlags); // a title, not a choice
                QFont font = popup.font();
                font.setBold(true);
                item->setFont(font);
            }
            break;
        }
        case PopupEntry::Kind::choice:
            if (entry.symbol.isEmpty()) {
                popup.addItem(entry.text, entry.value);
            } else {
                popup.addItem(symbolIcon(entry.symbol), entry.text, entry.value);
            }
            popup.setItemData(popup.count() - 1, int(PopupEntry::Kind::choice), kindRole);
            if (chosen < 0 && entry.value == selected) {
                chosen = popup.count() - 1;
            }
            break;
        }
    }
    popup.setCurrentIndex(chosen);
}

QString popupValue(const QComboBox &popup, int index)
{
    return popup.itemData(index).toString();
}

std::vector<PopupEntry> popupChoices(const QComboBox &popup)
{
    std::vector<PopupEntry> choices;
    for (int i = 0; i < popup.count(); ++i) {
        if (popup.itemData(i, kindRole).toInt() == int(PopupEntry::Kind::choice)
            && popup.itemData(i, kindRole).isValid()) {
            choices.push_back(PopupEntry::choice(popup.itemText(i), popupValue(popup, i)));
        }
    }
    return choices;
}

std::vector<PopupEntry> lightPopupEntries(const pellanor::V1Snapshot &snapshot)
{
    std::vector<const pellanor::V1Light *> lights;
    for (const pellanor::V1Light &light : snapshot.lights) {
        lights.push_back(&light);
    }
    std::ranges::stable_sort(lights, [](const auto *a, const auto *b) { return a->name < b->name; });
    std::vector<PopupEntry> entries;
    for (const pellanor::V1Light *light : lights) {
        entries.push_back(PopupEntry::choice(toQString(light->name), toQString(light->id)));
    }
    return entries;
}

std::vector<PopupEntry> groupPickerEntries(const AutomationContext &ctx, const QString &selection, bool includeAll)
{
    std::vector<PopupEntry> entries;
    const std::string id = pellanor::toStdString(selection);
    if (!selection.isEmpty() && selection != u"0"_s && !ctx.store->snapshot().group(id)) {
        entries.push_back(PopupEntry::choice(u"Group "_s + selection + u" (missing)"_s, selection));
    }
    if (selection.isEmpty()) {
        entries.push_back(PopupEntry::choice(u"Choose…"_s, {}));
    }
    for (const pellanor::V1Group &group : ctx.pickerGroups()) {
        entries.push_back(PopupEntry::choice(toQString(group.name), toQString(group.id), ctx.groupSymbol(group.id)));
    }
    if (includeAll) {
        entries.push_back(PopupEntry::divider());
        entries.push_back(PopupEntry::choice(u"All lights"_s, u"0"_s, u"house"_s));
    }
    return entries;
}

std::vector<PopupEntry> scenePickerEntries(
    const AutomationContext &ctx, const std::optional<std::string> &group, const QString &selection)
{
    std::vector<PopupEntry> entries;
    if (selection.isEmpty()) {
        entries.push_back(PopupEntry::choice(u"Choose…"_s, {}));
    } else if (!ctx.store->snapshot().scene(pellanor::toStdString(selection))) {
        entries.push_back(PopupEntry::choice(u"Deleted scene ("_s + selection + u")"_s, selection));
    }
    const V1ScenesForGroup scenes = ctx.scenes(group);
    const auto addScenes = [&](const std::vector<pellanor::V1Scene> &list) {
        for (const pellanor::V1Scene &scene : list) {
            const QString owner = scene.group ? toQString(ctx.groupName(*scene.group)) : u"light scene"_s;
            entries.push_back(PopupEntry::choice(toQString(scene.name) + u" — "_s + owner, toQString(scene.id)));
        }
    };
    if (!scenes.in.empty()) {
        entries.push_back(PopupEntry::header(group ? toQString(ctx.groupName(*group)) : QString()));
        addScenes(scenes.in);
    }
    entries.push_back(PopupEntry::header(scenes.in.empty() ? u"Scenes"_s : u"Other scenes"_s));
    addScenes(scenes.other);
    return entries;
}

AutoSegmented::AutoSegmented(const std::vector<std::pair<QString, QString>> &segments, int width, QWidget *parent)
    : QWidget(parent)
    , m_segments(segments)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const auto &[title, value] = m_segments[i];
        auto *button = new AutoSegmentButton(i == 0, i + 1 == m_segments.size(), this);
        button->setText(title);
        button->setObjectName(title);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, this, [this, value] {
            setValue(value);
            emit valueChosen(value);
        });
        m_buttons.push_back(button);
        row->addWidget(button);
    }
    if (width > 0) {
        setFixedWidth(width);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setValue({});
}

void AutoSegmented::setValue(const QString &value)
{
    m_value = value;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setChecked(m_segments[i].second == value);
    }
}

V1GroupPicker::V1GroupPicker(const AutomationContext &ctx, const QString &label, bool includeAll, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_includeAll(includeAll)
    , m_label(pickerLabel(label, this))
    , m_popup(pickerPopup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_popup, 1);
    m_popup->setObjectName(u"groupPopup"_s);
    m_popup->setAccessibleName(label.isEmpty() ? u"Room or zone"_s : label); // its label may be hidden
    connect(m_popup, &QComboBox::activated, this, [this](int index) {
        m_selection = popupValue(*m_popup, index);
        refresh();
        emit selectionEdited(m_selection);
    });
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &V1GroupPicker::refresh);
    refresh();
}

void V1GroupPicker::setSelection(const QString &id)
{
    if (id != m_selection) {
        m_selection = id;
        refresh();
    }
}

void V1GroupPicker::refresh()
{
    fillPopup(*m_popup, groupPickerEntries(m_ctx, m_selection, m_includeAll), m_selection);
}

V1ScenePicker::V1ScenePicker(const AutomationContext &ctx, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_label(pickerLabel(label, this))
    , m_popup(pickerPopup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_popup, 1);
    m_popup->setObjectName(u"scenePopup"_s);
    m_popup->setAccessibleName(label.isEmpty() ? u"Scene"_s : label);
    connect(m_popup, &QComboBox::activated, this, [this](int index) {
        m_selection = popupValue(*m_popup, index);
        refresh();
        emit selectionEdited(m_selection);
    });
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, &V1ScenePicker::refresh);
    refresh();
}

void V1ScenePicker::setGroup(std::optional<std::string> group)
{
    if (group != m_group) {
        m_group = std::move(group);
        refresh();
    }
}

void V1ScenePicker::setSelection(const QString &id)
{
    if (id != m_selection) {
        m_selection = id;
        refresh();
    }
}

void V1ScenePicker::refresh()
{
    fillPopup(*m_popup, scenePickerEntries(m_ctx, m_group, m_selection), m_selection);
}

}
