// Insertion of elements as picture-in-picture slices: a table of (entry point, kind) over a
// recording insertion port, and the real session with its controllers over a generated project
// (one overlay track more, one "Insert Element" undo step that one undo reverts).
#include "../../session/core/SessionFixture.h"
#include "ElementsPanelTestSupport.h"

#include "session/EffectsController.h"
#include "session/ImportController.h"
#include "support/LogCapture.h"
#include "utils/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kx;
using namespace kx::test;

namespace {

struct InsertLog {
    QStringList tracks { "main" };
    bool project = true;
    qint64 playheadMs = 1500;
    QStringList calls;
    QString lastTransform;
};

class RecordingInsertionPort final : public elements::ElementsInsertionPort {
public:
    explicit RecordingInsertionPort(std::shared_ptr<InsertLog> log)
        : m_log(std::move(log))
    {
    }
    bool hasProject() const override { return m_log->project; }
    qint64 playheadMs() const override { return m_log->playheadMs; }
    QStringList videoTrackUuids() const override { return m_log->tracks; }
    QString addVideoTrack() override
    {
        m_log->tracks.push_back(QStringLiteral("pip%1").arg(m_log->tracks.size()));
        m_log->calls.push_back("addVideoTrack");
        return m_log->tracks.back();
    }
    void beginMacro(const QString& name) override { m_log->calls.push_back("begin:" + name); }
    void endMacro() override { m_log->calls.push_back("end"); }
    QString addPhotoSliceToTrack(const QString& path, const QString& track, qint64 atMs, bool animated) override
    {
        m_log->calls.push_back(
            QStringLiteral("photo:%1:%2:%3:%4").arg(QFileInfo(path).fileName(), track).arg(atMs).arg(animated));
        return "slice";
    }
    QString addVideoSliceToTrack(const QString& path, const QString& track, qint64 atMs) override
    {
        m_log->calls.push_back(QStringLiteral("video:%1:%2:%3").arg(QFileInfo(path).fileName(), track).arg(atMs));
        return "slice";
    }
    void setSliceFromElements(const QString&, bool v) override
    {
        m_log->calls.push_back(QStringLiteral("fromElements:%1").arg(v));
    }
    QVariantMap sliceTransform(const QString&) const override
    {
        return { { "posXNorm", 0.5 }, { "posYNorm", 0.5 }, { "rotationDeg", 30.0 } };
    }
    void setSliceTransform(const QString&, double x, double y, double scale, double rot, double sx, double sy) override
    {
        m_log->calls.push_back(
            QStringLiteral("transform:%1,%2,%3,%4,%5,%6").arg(x).arg(y).arg(scale).arg(rot).arg(sx).arg(sy));
    }
    void setSliceScaleMode(const QString&, int mode) override
    {
        m_log->calls.push_back(QStringLiteral("scaleMode:%1").arg(mode));
    }
    void setSliceCustomSvgMask(const QString&, const QString& svg) override
    {
        m_log->calls.push_back(QStringLiteral("mask:%1").arg(svg.contains("<svg")));
    }
    void coverCropSliceToAspect(const QString&, double aspect) override
    {
        m_log->calls.push_back(QStringLiteral("crop:%1").arg(aspect));
    }
    void setSliceMockupOverlay(const QString&, const QString& o, const QString& u) override
    {
        m_log->calls.push_back(QStringLiteral("mockup:%1:%2").arg(!o.isEmpty()).arg(!u.isEmpty()));
    }
    void setSliceFrameSvgInfo(const QString&, const QString& id, qint64, int w, int h, const QString&) override
    {
        m_log->calls.push_back(QStringLiteral("frameInfo:%1:%2x%3").arg(id).arg(w).arg(h));
    }
    QVariantMap sliceTrimInfo(const QString&) const override { return {}; }
    void selectInsertedClip(const QString&, qint64, qint64) override { m_log->calls.push_back("select"); }

private:
    std::shared_ptr<InsertLog> m_log;
};

QByteArray mockupManifest()
{
    const char* svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)";
    QJsonArray elements;
    elements.append(QJsonObject { { "type", 0 }, { "uuid", "slot" }, { "centerX", 100 }, { "centerY", 50 },
        { "width", 100 }, { "height", 80 }, { "svg", svg } });
    elements.append(QJsonObject { { "type", 1 }, { "uuid", "deco" }, { "centerX", 100 }, { "centerY", 90 },
        { "width", 200 }, { "height", 20 }, { "svg", svg } });
    return QJsonDocument(QJsonObject { { "width", 200 }, { "height", 100 }, { "elements", elements } }).toJson();
}

class ElementsInsertTest : public ElementsPanelFixture {
protected:
    std::shared_ptr<InsertLog> log = std::make_shared<InsertLog>();

    void start(std::vector<ElementsMaterial> materials)
    {
        make(std::make_shared<RecordingInsertionPort>(log));
        answerStartup({ makeCategory("c", "Sticker", 0) }, {});
        const int n = static_cast<int>(materials.size());
        vm->setSearchText("k");
        QTRY_COMPARE(client->searchFetches, 1);
        ASSERT_TRUE(client->answerSearch("k", 1, makePage(std::move(materials), 1, n)));
    }
    void onDisk(const ElementsMaterial& m, const QByteArray& bytes)
    {
        const auto path = vm->usableAssetPath(m);
        std::filesystem::create_directories(path.parent_path());
        QFile f(toQString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ElementsInsertTest, EntryPointsAndKindsAsATable)
{
    auto png = makeMaterial("png1");
    auto webp = makeMaterial("webp1", "webp");
    auto gif = makeMaterial("gif1", "gif");
    auto moving = makeMaterial("mov1");
    moving.mediaType = 2;
    auto frame = makeMaterial("fr1", "svg", "mask");
    auto notSvg = makeMaterial("fr2", "png", "mask");
    auto mockup = makeMaterial("mk1", "flowframe", "mask");
    start({ png, webp, gif, moving, frame, notSvg, mockup });
    onDisk(png, "p");
    onDisk(webp, "w");
    onDisk(gif, "g");
    onDisk(moving, "m");
    onDisk(frame, "  \n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 150\"/>");
    onDisk(notSvg, "PNG....");
    onDisk(mockup, mockupManifest());
    // The mockup's decoration was baked before.
    std::filesystem::create_directories(vm->cache().overlayPath("mk1").parent_path());
    QImage(4, 4, QImage::Format_ARGB32).save(toQString(vm->cache().overlayPath("mk1")), "PNG");

    enum Entry { Playhead, Point, Track };
    struct Case {
        const char* name;
        Entry entry;
        QString id;
        QStringList expected; // calls after the track choice
    };
    const QString t = "transform:0.5,0.5,0.4,30,1,1";
    const Case cases[] = {
        { "png at the playhead", Playhead, "png1",
            { "begin:Insert Element", "photo:png1.png:pip1:1500:0", "fromElements:1", t, "scaleMode:1000", "end",
                "select" } },
        { "webp at a point is animated", Point, "webp1",
            { "begin:Insert Element", "photo:webp1.webp:pip1:1500:1", "fromElements:1",
                "transform:0.25,0.75,0.4,30,1,1", "scaleMode:1000", "end", "select" } },
        { "gif on a track goes the video way", Track, "gif1",
            { "begin:Insert Element", "video:gif1.gif:ov9:4200", "fromElements:1", t, "scaleMode:1000", "end",
                "select" } },
        { "mediaType 2 png is animated", Playhead, "mov1",
            { "begin:Insert Element", "photo:mov1.png:pip1:1500:1", "fromElements:1", t, "scaleMode:1000", "end",
                "select" } },
        { "svg frame: placeholder photo, mask, crop, frame info", Playhead, "fr1",
            { "begin:Insert Element", "photo:frame-placeholder.jpg:pip1:1500:0", "fromElements:1", t, "scaleMode:1000",
                "transform:0.5,0.5,0.5,30,1,1", "mask:1", "crop:2", "frameInfo:fr1:300x150", "end", "select" } },
        { "frame that is no svg stays unshaped", Playhead, "fr2",
            { "begin:Insert Element", "photo:frame-placeholder.jpg:pip1:1500:0", "fromElements:1", t, "scaleMode:1000",
                "transform:0.5,0.5,0.5,30,1,1", "end", "select" } },
        { "mockup frame: manifest mask, crop and baked decoration", Playhead, "mk1",
            { "begin:Insert Element", "photo:frame-placeholder.jpg:pip1:1500:0", "fromElements:1", t, "scaleMode:1000",
                "transform:0.5,0.5,0.6,30,1,1", "mask:1", "crop:2", "mockup:1:0", "end", "select" } },
    };
    QSignalSpy inserted(vm.get(), &elements::ElementsPanelViewModel::clipInserted);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->calls.clear();
        if (c.entry == Playhead)
            vm->insertItemAtPlayhead(c.id);
        else if (c.entry == Point)
            vm->insertItemAt(c.id, 0.25, 0.75);
        else
            vm->insertItemToTrackAtTime(c.id, "ov9", 4200);
        // Already on disk: inserted before the call returns.
        QStringList calls = log->calls;
        if (n == 0) {
            ASSERT_FALSE(calls.isEmpty());
            EXPECT_EQ(calls.takeFirst(), "addVideoTrack"); // only the main track: a PiP track first
        }
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(inserted.count(), ++n);
    }
    // Frames do not need the framing photo on disk to be found by name; the main track and one
    // PiP track exist now, and later insertions reuse it.
    EXPECT_EQ(log->tracks, (QStringList { "main", "pip1" }));
}

TEST_F(ElementsInsertTest, WaitsForTheDownloadAndInsertsOncePerRequest)
{
    auto m = makeMaterial("late");
    start({ m });
    QSignalSpy inserted(vm.get(), &elements::ElementsPanelViewModel::clipInserted);
    vm->insertItemAtPlayhead("late");
    vm->insertItemAtPlayhead("late");
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_TRUE(client->answerDetail("late", m));
    ASSERT_TRUE(client->answerDetail("late", m));
    client->finishDownload("late", true, "png");
    EXPECT_EQ(inserted.count(), 2);
    // A failed activation releases its pending insertion: a later success inserts only anew.
    auto f = makeMaterial("fail");
    vm->setSearchText("");
    vm->setSearchText("k2");
    QTRY_COMPARE(client->searchFetches, 2);
    ASSERT_TRUE(client->answerSearch("k2", 1, makePage({ f }, 1, 1)));
    vm->insertItemAtPlayhead("fail");
    ASSERT_TRUE(client->answerDetail("fail", f));
    client->finishDownload("fail", false);
    vm->activateItem("fail");
    ASSERT_TRUE(client->answerDetail("fail", f));
    client->finishDownload("fail", true, "png");
    EXPECT_EQ(inserted.count(), 2);

    LogCapture capture;
    vm->insertItemAtPlayhead("nope");
    EXPECT_EQ(capture.count("elements: insert requested for unknown item 'nope'"), 1);
    log->project = false;
    log->calls.clear();
    vm->insertItemAtPlayhead("late");
    EXPECT_TRUE(log->calls.isEmpty());
}

class ElementsSessionInsertTest : public SessionTest { };

TEST_F(ElementsSessionInsertTest, OneUndoStepOnANewOverlayTrack)
{
    IsolatedUserFolders user;
    FakeElementsClient* client = nullptr;
    elements::ElementsPanelOptions o;
    o.makeClient = [&](QObject* parent) { return client = new FakeElementsClient(parent); };
    o.insertion = elements::makeElementsInsertionPort(session.get());
    elements::ElementsPanelViewModel vm(makeLibrarySessionPort(session.get()), std::move(o));
    vm.importLocalFiles({}); // nothing
    vm.insertItemAtPlayhead("x"); // no project: nothing

    open([](ProjectBuilder& b) { b.main({ 4 * kSecond }); });
    page().videoTracks.resize(1); // the main track alone
    session->rebuildUuidIndex();
    session->rebuildCompositionSnapshot();
    TempDir files;
    const auto png = files.path() / "star.png";
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(toQString(png), "PNG"));
    vm.importLocalFiles({ QUrl::fromLocalFile(toQString(png)) });
    ASSERT_EQ(vm.localStore().items().size(), 1u);
    const QString id = vm.localStore().items()[0].unique_id;

    session->setPlayheadUs(kSecond);
    QSignalSpy inserted(&vm, &elements::ElementsPanelViewModel::clipInserted);
    const auto undoBefore = session->commandStack()->undoCount();
    vm.insertItemAt(id, 0.25, 0.75);
    ASSERT_EQ(inserted.count(), 1);
    const QString uuid = inserted.at(0).at(0).toString();
    ASSERT_EQ(page().videoTracks.size(), 2u);
    const VideoSlice* slice = project().findVideoSlice(uuid.toStdString());
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(slice->mediaInfo.fromElements);
    EXPECT_EQ(page().videoTracks[1].items.size(), 1u);
    EXPECT_EQ(slice->scaleMode, 1000);
    const QVariantMap t = session->effectsController()->sliceTransform(uuid);
    EXPECT_DOUBLE_EQ(t.value("posXNorm").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(t.value("posYNorm").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(t.value("scale").toDouble(), 0.4);
    EXPECT_EQ(session->commandStack()->undoText(), "Insert Element");
    EXPECT_EQ(session->commandStack()->undoCount(), undoBefore + 1);
    // The importer files the slice's own entry when its background job ends; undoing back to the
    // start removes the slice and keeps the PiP track.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return session->importController()->runningImportJobs() == 0
                && session->importController()->queuedImportJobs() == 0;
        },
        20000));
    processEvents();
    while (session->commandStack()->undoCount() > undoBefore)
        session->commandStack()->undo();
    EXPECT_EQ(project().findVideoSlice(uuid.toStdString()), nullptr);
    EXPECT_EQ(page().videoTracks.size(), 2u);

    // A second insertion lands on the existing PiP track.
    vm.insertItemAtPlayhead(id);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(page().videoTracks.size(), 2u);
    EXPECT_EQ(page().videoTracks[1].items.size(), 1u);
}

} // namespace
