#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include "pellanor/color/XY.h"
#include "pellanor/scenes/ScenePaletteMath.h"

class QCheckBox;
class QLabel;
class QSpinBox;
template <class T> class QFutureWatcher;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class BusyIndicator;
class PaletteStrip;
class ScenePaletteChips;
class ScenePaletteComposer;
class ScenesModel;

// The image page's plain operations.
namespace ImageScenes
{

// The included colours as xy, in order; boosted: saturation × 1.25 + 0.08 (at most 1) at full value.
std::vector<pellanor::XY> lightColors(
    const std::vector<pellanor::SceneExtractedColor> &extracted, const std::set<int> &excluded, bool boost);
// Clicking chip i: back in, or out unless it is the last one in.
std::set<int> toggled(std::set<int> excluded, int count, int position);
// The picture as the drop zone shows it, fitted into 420 x 300 with its corners rounded (radius 12); made on the
// worker, the smooth scaling being the dearest step left on the main thread otherwise.
QImage shownPicture(const QImage &image);
// The file's name with its first character upper-cased.
QString candidateName(const QString &fileName);

// What a worker hands back: the picture (none when nothing decoded) and its colours.
struct Extraction
{
    std::uint64_t generation = 0;
    std::optional<QImage> image;
    QImage shown; // `shownPicture` of the image
    QString name;
    bool installs = false; // a picture brought in, not the current one run again: it names the scene
    std::vector<pellanor::SceneExtractedColor> colors;
};

}

// A scene from a picture: chosen, pasted or dropped, decoded and its colours drawn out on a worker, then spread
// by the composer. Each new picture or option change starts a run on the newest picture asked for with the newest
// options; only the newest run's result is kept, and the spinner follows it alone.
class SceneFromImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneFromImageView)

public:
    SceneFromImageView(std::optional<std::string> initialGroupID, ScenesModel &model,
        pellanor::BridgeConnection &bridge, QWidget *parent = nullptr);
    ~SceneFromImageView() override;

    void loadFile(const QString &path); // the display name is the file's base name
    void loadData(const QByteArray &data, const QString &name);
    void paste();
    void setOptions(const pellanor::ScenePaletteMath::Options &options);
    const pellanor::ScenePaletteMath::Options &options() const { return m_options; }
    void setBoost(bool on);
    void toggleExclusion(int position);
    bool isExtracting() const { return m_newestRunning; } // the newest run; overtaken ones don't count
    bool hasImage() const { return m_image.has_value(); }
    const std::vector<pellanor::SceneExtractedColor> &extracted() const { return m_extracted; }
    const std::set<int> &excluded() const { return m_excluded; }
    ScenePaletteComposer *composer() const { return m_composer; }

signals:
    void extractionFinished(); // the newest run is in

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Source
    {
        path,
        data,
        current
    };
    void start(Source source, QString path, QByteArray data, QString name);
    void finished(const ImageScenes::Extraction &result);
    void refresh();

    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    std::optional<std::string> m_initialGroupID;
    std::optional<QImage> m_image;
    QString m_fileName;
    pellanor::ScenePaletteMath::Options m_options { .count = 5, .ignoreExtremes = true, .preferVivid = true };
    std::vector<pellanor::SceneExtractedColor> m_extracted;
    std::set<int> m_excluded;
    bool m_boost = true;
    bool m_dropTargeted = false;
    // A picture asked for and not yet decoded: an options change runs again on it, not on the picture shown.
    struct PendingPicture
    {
        Source source = Source::path;
        QString path;
        QByteArray data;
        QString name;
    };
    std::optional<PendingPicture> m_pending;
    std::uint64_t m_generation = 0; // of the newest run; older results are dropped
    bool m_newestRunning = false;
    QWidget *m_dropZone = nullptr;
    QLabel *m_picture = nullptr;
    QWidget *m_controls = nullptr;
    BusyIndicator *m_spinner = nullptr;
    QLabel *m_nameLabel = nullptr;
    ScenePaletteChips *m_chips = nullptr;
    QWidget *m_stripBox = nullptr;
    PaletteStrip *m_strip = nullptr;
    QSpinBox *m_count = nullptr;
    QCheckBox *m_ignore = nullptr;
    QCheckBox *m_vivid = nullptr;
    QCheckBox *m_boostBox = nullptr;
    QLabel *m_hint = nullptr;
    ScenePaletteComposer *m_composer = nullptr;
};

}
