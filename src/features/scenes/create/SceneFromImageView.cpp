/*
 * Turns a picture into light colours and feeds them to the scene composer. A picture that is
 * chosen, pasted, dropped or left in the model ends up in start(), which decodes it and extracts
 * its colours on a worker; finished() takes the result back on the page's thread and refresh()
 * pushes it into the widgets. An extraction option goes through start() again, while boosting or
 * leaving out a colour only needs refresh(). Each start raises a generation number, and a result
 * carrying an older one is dropped. The worker reads copies, never the page's members.
 */
#include "features/scenes/create/SceneFromImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "features/scenes/SceneGroups.h"
#include "features/scenes/ScenePaletteExtractor.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/SceneComposerPage.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/BusyIndicator.h"
#include "shared/FileDialogs.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/PaletteStrip.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace ImageScenes
{

// Boosting keeps the hue but discards the extracted brightness. A saturation of 0.4 becomes 0.4 ×
// 1.25 + 0.08 = 0.58, and anything from 0.736 up ends at 1. Even a grey with saturation 0 comes
// out at 0.08.
std::vector<pellanor::XY> lightColors(
    const std::vector<pellanor::SceneExtractedColor> &extracted, const std::set<int> &excluded, bool boost)
{
    std::vector<pellanor::XY> colors;
    for (std::size_t i = 0; i < extracted.size(); ++i) {
        // Exclusions are positions in `extracted`, so the set is only meaningful together with the
        // list it was made for.
        if (excluded.contains(int(i))) {
            continue;
        }
        pellanor::RGB rgb = extracted[i].rgb;
        if (boost) {
            const auto hsv = rgb.hsv();
            rgb = pellanor::RGB::fromHSV(hsv.h, std::min(hsv.s * 1.25 + 0.08, 1.0), 1.0);
        }
        colors.push_back(pellanor::HueColor::xy(rgb).xy);
    }
    return colors;
}

// With five colours and {0, 1, 2, 3} excluded, position 4 is refused because 4 >= 5 - 1, while
// position 2 is erased and so comes back in. The erase goes first so that bringing a colour back
// is never refused. With no colours or a single one, nothing can be excluded.
std::set<int> toggled(std::set<int> excluded, int count, int position)
{
    if (excluded.erase(position)) {
        return excluded;
    }
    if (int(excluded.size()) >= count - 1) {
        return excluded; // one colour always stays in
    }
    excluded.insert(position);
    return excluded;
}

QImage shownPicture(const QImage &image)
{
    // The tighter side decides the scale: 4000 x 3000 becomes 400 x 300, since a width of 420
    // would need a height of 315. A picture smaller than the box is enlarged the same way.
    const QImage fitted = image.scaled(QSize(420, 300), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage rounded(fitted.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the clip below keeps the painter out of the
    // corners, so they have to be cleared first to come out transparent.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rounded.rect()), 12, 12);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, fitted);
    return rounded;
}

// Only the first character changes: "beach day" gives "Beach day", and capitals further on are
// kept.
QString candidateName(const QString &fileName)
{
    if (fileName.isEmpty()) {
        return fileName;
    }
    return fileName.left(1).toUpper() + fileName.mid(1);
}

}

namespace
{

// The framed place a picture is dropped on, showing it once there is one.
class DropZone final : public QWidget
{
public:
    // Builds both faces of the zone, the placeholder and the picture label, with the picture
    // hidden. The zone knows nothing of files itself: its button just runs the `choose` it was
    // given.
    explicit DropZone(std::function<void()> choose)
    {
        setObjectName(u"imageDropZone"_s);
        setMinimumHeight(260);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(10);
        m_placeholder = new QWidget;
        auto *inner = new QVBoxLayout(m_placeholder);
        inner->setSpacing(10);
        inner->addStretch(1);
        auto *symbol = new QLabel;
        symbol->setPixmap(
            symbolIcon(u"photo.on.rectangle.angled", Theme::color(Theme::secondaryLabel, palette())).pixmap(44, 44));
        inner->addWidget(symbol, 0, Qt::AlignHCenter);
        auto *title = new QLabel(u"Drop an image here"_s);
        title->setFont(textFont(TextStyle::title3, QFont::Medium));
        inner->addWidget(title, 0, Qt::AlignHCenter);
        auto *hint = new QLabel(u"or choose one, or paste with Ctrl+Shift+V"_s);
        setTextRole(hint, Theme::secondaryLabel);
        inner->addWidget(hint, 0, Qt::AlignHCenter);
        auto *button = new QPushButton(u"Choose Image\u2026"_s);
        // The button's lambda takes ownership of the callback, so it lives as long as the
        // connection does.
        QObject::connect(button, &QPushButton::clicked, button, [choose = std::move(choose)] { choose(); });
        inner->addWidget(button, 0, Qt::AlignHCenter);
        inner->addStretch(1);
        column->addWidget(m_placeholder);
        m_picture = new QLabel;
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setAccessibleName(QString());
        m_picture->hide();
        column->addWidget(m_picture, 1);
    }

    // `shown` is the picture already fitted (`ImageScenes::shownPicture`); null without one.
    void setPicture(const QImage &shown)
    {
        // A null picture brings the placeholder back. The label then keeps its old pixmap but is
        // hidden, so it does no harm to the layout.
        m_hasImage = !shown.isNull();
        m_placeholder->setVisible(!m_hasImage);
        m_picture->setVisible(m_hasImage);
        if (m_hasImage) {
            m_picture->setPixmap(QPixmap::fromImage(shown));
        }
        // The frame is dashed or solid depending on m_hasImage, so it is repainted along with the
        // swap.
        update();
    }

    void setTargeted(bool targeted)
    {
        m_targeted = targeted;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Theme::color(Theme::label, palette());
        QPen pen(m_targeted ? Theme::color(Theme::accent, palette())
                            : withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.4),
            2);
        // Dash lengths count in pen widths: 3.5 at a width of 2 gives dashes and gaps of 7 pixels.
        // Once a picture is shown the frame is solid.
        if (!m_hasImage) {
            pen.setDashPattern({ 3.5, 3.5 });
        }
        painter.setPen(pen);
        painter.setBrush(withAlpha(primary, 0.04));
        // The pen is centred on the outline and 2 wide, so insetting by 1 keeps the whole stroke
        // inside the widget instead of clipping its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    QWidget *m_placeholder = nullptr;
    QLabel *m_picture = nullptr;
    bool m_hasImage = false;
    bool m_targeted = false;
};

}

SceneFromImageView::SceneFromImageView(std::optional<std::string> initialGroupID, ScenesModel &model,
    pellanor::BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bridge(bridge)
    , m_initialGroupID(std::move(initialGroupID))
{
    setObjectName(u"sceneFromImage"_s);
    // The page as a whole takes drops, not just the framed zone, which merely lights up to show
    // that one is welcome.
    setAcceptDrops(true);
    SceneComposerPage frame(*this, model, bridge, u"Scene from Image"_s, 460, 14);
    QHBoxLayout *bar = frame.bar();
    // Shared by the button in the bar and the one in the drop zone; each holds its own copy of the
    // lambda.
    auto choose = [this] {
        QStringList patterns;
        const QMimeDatabase mimes;
        // The name filter is built from the formats Qt's image reader reports at run time, so
        // installed image plugins widen it without a change here.
        for (const QByteArray &type : QImageReader::supportedMimeTypes()) {
            patterns << mimes.mimeTypeForName(QString::fromLatin1(type)).globPatterns();
        }
        auto *dialog = fileDialog(this, m_model.settings(), FileKind::image, u"Choose Image"_s);
        dialog->setObjectName(u"imageDialog"_s);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(u"Images ("_s + patterns.join(u' ') + u")"_s);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
            if (!path.isEmpty()) {
                loadFile(path);
            }
        });
        // open() returns at once; the chosen path arrives later through fileSelected, and
        // cancelling leaves the page as it is.
        dialog->open();
    };
    auto *chooseButton = new QPushButton(symbolIcon(u"photo.badge.plus"), u"Choose Image\u2026"_s);
    connect(chooseButton, &QPushButton::clicked, this, choose);
    bar->addWidget(chooseButton);
    auto *pasteButton = new QPushButton(symbolIcon(u"doc.on.clipboard"), u"Paste Image"_s);
    pasteButton->setToolTip(u"Paste an image from the clipboard (Ctrl+Shift+V)"_s);
    connect(pasteButton, &QPushButton::clicked, this, [this] { paste(); });
    auto *pasteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    connect(pasteKey, &QShortcut::activated, this, [this] { paste(); });
    bar->addWidget(pasteButton);

    QVBoxLayout *leftColumn = frame.controls();
    auto *zone = new DropZone(choose);
    // Kept as a plain QWidget because DropZone is local to this source. The static_casts further
    // down rely on this pointer never being set to anything else.
    m_dropZone = zone;
    leftColumn->addWidget(zone);
    m_controls = new QWidget;
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    auto *paletteRow = new QHBoxLayout;
    auto *heading = new QLabel(u"Palette"_s);
    heading->setFont(textFont(TextStyle::title3, QFont::Bold));
    paletteRow->addWidget(heading);
    m_spinner = new BusyIndicator(14);
    paletteRow->addWidget(m_spinner);
    paletteRow->addStretch(1);
    m_nameLabel = new QLabel;
    m_nameLabel->setObjectName(u"imageFileName"_s);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(textFont(TextStyle::caption));
    setTextRole(m_nameLabel, Theme::secondaryLabel);
    paletteRow->addWidget(m_nameLabel);
    controls->addLayout(paletteRow);
    m_chips = new ScenePaletteChips(true);
    connect(m_chips, &ScenePaletteChips::toggled, this, [this](int position) { toggleExclusion(position); });
    controls->addWidget(m_chips);
    m_stripBox = new QWidget;
    auto *stripColumn = new QVBoxLayout(m_stripBox);
    stripColumn->setContentsMargins(0, 0, 0, 0);
    stripColumn->setSpacing(4);
    auto *stripCaption = new QLabel(u"As the lights will show it"_s);
    stripCaption->setFont(textFont(TextStyle::caption));
    setTextRole(stripCaption, Theme::secondaryLabel);
    stripColumn->addWidget(stripCaption);
    m_strip = new PaletteStrip({}, 14);
    stripColumn->addWidget(m_strip);
    controls->addWidget(m_stripBox);
    m_count = new QSpinBox;
    m_count->setObjectName(u"imageColourCount"_s);
    m_count->setRange(2, 9);
    m_count->setPrefix(u"Colours: "_s);
    // The value is set before the signal is connected, so filling in the default does not call
    // setOptions() while the page is half built. The check boxes below follow the same order.
    m_count->setValue(int(m_options.count));
    connect(m_count, &QSpinBox::valueChanged, this, [this](int value) {
        // The change is made on a copy: setOptions() compares it with m_options, and editing the
        // member directly would make the two equal and start no run.
        pellanor::ScenePaletteMath::Options changed = m_options;
        changed.count = value;
        setOptions(changed);
    });
    controls->addWidget(m_count);
    m_ignore = new QCheckBox(u"Ignore near-black, near-white and greys"_s);
    m_ignore->setChecked(m_options.ignoreExtremes);
    connect(m_ignore, &QCheckBox::toggled, this, [this](bool on) {
        pellanor::ScenePaletteMath::Options changed = m_options;
        changed.ignoreExtremes = on;
        setOptions(changed);
    });
    controls->addWidget(m_ignore);
    m_vivid = new QCheckBox(u"Favour vivid colours"_s);
    m_vivid->setChecked(m_options.preferVivid);
    connect(m_vivid, &QCheckBox::toggled, this, [this](bool on) {
        pellanor::ScenePaletteMath::Options changed = m_options;
        changed.preferVivid = on;
        setOptions(changed);
    });
    controls->addWidget(m_vivid);
    m_boostBox = new QCheckBox(u"Boost saturation for lights"_s);
    m_boostBox->setChecked(m_boost);
    m_boostBox->setToolTip(u"Lamps render pale colours as near-white; this pushes them toward something you can see"_s);
    connect(m_boostBox, &QCheckBox::toggled, this, [this](bool on) { setBoost(on); });
    controls->addWidget(m_boostBox);
    auto *note = new QLabel(u"Click a colour to leave it out."_s);
    note->setFont(textFont(TextStyle::caption));
    setTextRole(note, Theme::secondaryLabel);
    controls->addWidget(note);
    leftColumn->addWidget(m_controls);

    m_hint = new QLabel(u"Choose an image to extract its colours."_s);
    setTextRole(m_hint, Theme::secondaryLabel);
    frame.scene()->addWidget(m_hint);
    // finish() supplies the composer, which the group choice and refresh() below both use, so it
    // has to come before them.
    m_composer = frame.finish();

    // Without a group from the caller the first room is taken; with no rooms the composer is given
    // none.
    if (!m_initialGroupID && !bridge.rooms()->empty()) {
        m_initialGroupID = bridge.rooms()->front().id;
    }
    m_composer->setGroupID(m_initialGroupID);
    refresh();
}

SceneFromImageView::~SceneFromImageView() = default;

// A picture can be left in the model for this page to collect when it is shown. Clearing it there
// means the next showing does not load the same picture again over whatever the user has done
// since.
void SceneFromImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (const std::optional<QString> pending = m_model.pendingImage()) {
        m_model.setPendingImage(std::nullopt); // taken before loading
        loadFile(*pending);
    }
}

// completeBaseName() drops just the last suffix, so "lake.evening.jpg" is shown as "lake.evening".
void SceneFromImageView::loadFile(const QString &path)
{
    start(Source::path, path, {}, QFileInfo(path).completeBaseName());
}

// The bytes are an encoded image file, not raw pixels, and the name given here also becomes the
// scene's proposed name.
void SceneFromImageView::loadData(const QByteArray &data, const QString &name)
{
    start(Source::data, {}, data, name);
}

void SceneFromImageView::paste()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime) {
        return;
    }
    // A local file wins over image data on the same clipboard. Only the first URL is looked at: if
    // that is a web address, the image data below still gets its chance.
    if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
        loadFile(mime->urls().first().toLocalFile()); // a pasted file ends the paste, picture or not
        return;
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull()) {
            // Bare pixels are encoded as PNG, which is lossless, so that a pasted picture enters
            // through loadData() like other encoded bytes and can be kept in m_pending for a
            // rerun.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            loadData(png, u"Pasted image"_s);
        }
    }
}

// Qt delivers the drop only if the enter event was accepted. The test matches the two branches of
// dropEvent(), so the zone lights up just for what that method takes; change them together.
void SceneFromImageView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if ((mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) || mime->hasImage()) {
        event->acceptProposedAction();
        static_cast<DropZone *>(m_dropZone)->setTargeted(true);
    }
}

void SceneFromImageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    static_cast<DropZone *>(m_dropZone)->setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void SceneFromImageView::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the highlight has to be switched off here as
    // well.
    static_cast<DropZone *>(m_dropZone)->setTargeted(false);
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
        event->acceptProposedAction();
        loadFile(mime->urls().first().toLocalFile()); // only the first of several
        return;
    }
    if (mime->hasImage()) {
        event->acceptProposedAction();
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        loadData(png, u"Dropped image"_s);
        return;
    }
    event->ignore();
}

void SceneFromImageView::setOptions(const pellanor::ScenePaletteMath::Options &options)
{
    if (options == m_options) {
        return;
    }
    // The options are stored before the widgets are touched, because setValue() and setChecked()
    // emit signals that call back into this method. With a new count of 7, the spin box hands back
    // options that already equal m_options and the early return ends it. The other way round, each
    // widget would start a run of its own.
    m_options = options;
    m_count->setValue(int(options.count));
    m_ignore->setChecked(options.ignoreExtremes);
    m_vivid->setChecked(options.preferVivid);
    if (m_pending) {
        // A picture still decoding is the newest one: it runs again with the new options.
        const PendingPicture picture = *m_pending;
        start(picture.source, picture.path, picture.data, picture.name);
    } else if (m_image) {
        // The picture in hand is already decoded, so just the extraction is repeated, under the
        // same name. With no picture at all, the options simply wait for the first one.
        start(Source::current, {}, {}, m_fileName);
    }
}

// Boosting works on colours already extracted, so no run is started. Called from code,
// setChecked() leads back here once through the toggled signal; the second call finds the box
// already set and goes no deeper.
void SceneFromImageView::setBoost(bool on)
{
    m_boost = on;
    m_boostBox->setChecked(on);
    refresh();
}

void SceneFromImageView::toggleExclusion(int position)
{
    m_excluded = ImageScenes::toggled(m_excluded, int(m_extracted.size()), position);
    refresh();
}

void SceneFromImageView::start(Source source, QString path, QByteArray data, QString name)
{
    // Decoding and extraction both run on a worker: a big photo never holds up the window. The generation
    // tells the newest run from the ones it overtook.
    // The watcher is the page's own: a decode is of no use once its page has gone, and the worker only holds
    // copies.
    const std::uint64_t generation = ++m_generation;
    // A rerun of the current picture has nothing left to decode, so it is not recorded as pending.
    if (source != Source::current) {
        m_pending = PendingPicture { .source = source, .path = path, .data = data, .name = name };
    }
    // Members may change on the page's thread while the worker runs, so it gets its own copies.
    // For the image that is cheap, since QImage shares its pixels until one side writes.
    const std::optional<QImage> current = m_image;
    const pellanor::ScenePaletteMath::Options options = m_options;
    auto *watcher = new QFutureWatcher<ImageScenes::Extraction>(this);
    // Connected before setFuture(), so that even a run that ends at once is not missed. The
    // watcher is inside its own signal here, hence deleteLater() rather than delete.
    connect(watcher, &QFutureWatcher<ImageScenes::Extraction>::finished, this, [this, watcher] {
        finished(watcher->result());
        watcher->deleteLater();
    });
    m_newestRunning = true;
    refresh();
    watcher->setFuture(QtConcurrent::run([source, path, data, name, current, options, generation] {
        ImageScenes::Extraction result;
        result.generation = generation;
        result.name = name;
        result.installs = source != Source::current;
        if (source == Source::path) {
            result.image = ScenePaletteExtractor::loadImage(path);
        } else if (source == Source::data) {
            result.image = ScenePaletteExtractor::loadImage(data);
        } else {
            result.image = current;
        }
        // When nothing decoded, the result goes back without an image, and finished() takes that
        // as the failure mark.
        if (result.image) {
            result.shown = ImageScenes::shownPicture(*result.image);
            result.colors = ScenePaletteExtractor::extract(*result.image, options);
        }
        return result;
    }));
}

void SceneFromImageView::finished(const ImageScenes::Extraction &result)
{
    // If picture A starts as run 1 and B as run 2, A's result fails this test whether it arrives
    // before or after B's. It returns before m_pending is reset, so B stays on record for an
    // options change.
    if (result.generation != m_generation) {
        return; // overtaken: the newer run decides
    }
    m_newestRunning = false;
    m_pending.reset();
    if (!result.image) {
        refresh(); // no picture: everything stays as it was
        // Also sent when decoding failed, so whoever waits for the newest run hears of its end
        // either way.
        emit extractionFinished();
        return;
    }
    m_image = result.image;
    if (result.installs) {
        // Every picture brought in names the scene afresh, even one of the same name.
        m_fileName = result.name;
        // The proposal is made unique within the group selected in the composer and replaces any
        // name typed there. An options rerun skips this and leaves the name alone.
        m_composer->setName(pellanor::toQString(SceneGroups::uniqueName(
            pellanor::toStdString(ImageScenes::candidateName(result.name)), m_composer->groupID(), m_bridge)));
    }
    m_extracted = result.colors;
    // The old positions point into the previous list and would leave out unrelated colours of the
    // new one. This holds for an options rerun too, so every fresh extraction begins with all its
    // colours in.
    m_excluded.clear();
    static_cast<DropZone *>(m_dropZone)->setPicture(result.shown);
    refresh();
    emit extractionFinished();
}

// Brings the widgets in line with the members and starts no run, so it can be called after any
// change of state.
void SceneFromImageView::refresh()
{
    // The spinner sits among the controls, which stay hidden until the first picture is in, so it
    // turns only when an earlier picture is being replaced or run again.
    m_spinner->setRevealed(m_newestRunning && m_image.has_value(), false);
    m_controls->setVisible(m_image.has_value());
    m_nameLabel->setText(m_fileName);
    std::vector<pellanor::RGB> rgbs;
    std::vector<double> shares;
    // The two lists run in parallel, one entry per extracted colour. Excluded ones are included,
    // because their chips have to stay clickable to bring them back.
    for (const pellanor::SceneExtractedColor &color : m_extracted) {
        rgbs.push_back(color.rgb);
        shares.push_back(color.share);
    }
    m_chips->set(rgbs, shares, m_excluded);
    const std::vector<pellanor::XY> colors = ImageScenes::lightColors(m_extracted, m_excluded, m_boost);
    QList<QColor> shown;
    for (const pellanor::XY &xy : colors) {
        // The strip is drawn from the xy values the composer receives, turned back into RGB, and
        // not from the colours as they were in the picture.
        const pellanor::RGB rgb = pellanor::HueColor::rgb(xy, 1.0, true);
        shown.append(colorFromRGB(rgb));
    }
    m_strip->setColors(shown);
    // Without the boost the strip is hidden.
    m_stripBox->setVisible(m_boost && !colors.empty());
    m_hint->setVisible(m_extracted.empty());
    m_composer->setEnabled(!m_extracted.empty());
    m_composer->setColors(colors);
}

}
