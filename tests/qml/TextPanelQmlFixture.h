#pragma once
// The Text tab's QML tests: the real view model over the scripted template client, a generated
// built-in catalogue and isolated user folders, plus generated preview pictures (stills of odd
// shapes, animations that play once and for ever, broken files).
#include "support/LibraryTestEnv.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"
#include "ui/textlibrary/TextPanelTestSupport.h"

#include <QFile>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace kx::test {

class TextPanelQmlFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap pictures READ pictures CONSTANT)

public:
    TextPanelQmlFixture()
    {
        const auto dir = m_pictures.path();
        auto still = [&](const char* name, int w, int h, Qt::GlobalColor colour) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(colour);
            image.save(QString::fromStdString((dir / name).string()));
            add(name, dir / name);
        };
        still("wide.png", 500, 23, Qt::white);
        still("portrait.png", 40, 90, Qt::green);
        still("square.png", 64, 64, Qt::red);
        auto animation = [&](const char* name, const char* size, const char* frames, const char* loop) {
            runProgram(
                { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", std::string("testsrc2=size=") + size + ":rate=10",
                    "-frames:v", frames, "-loop", loop, (dir / name).string() });
            add(name, dir / name);
        };
        // GIF: -1 plays once, 0 loops for ever; WebP: 1 plays once, 0 loops for ever.
        animation("once.gif", "48x32", "4", "-1");
        animation("forever.gif", "48x32", "4", "0");
        animation("once.webp", "48x32", "4", "1");
        animation("forever.webp", "48x32", "4", "0");
        animation("single.webp", "48x32", "1", "1");
        {
            QFile f(QString::fromStdString((dir / "text.png").string()));
            f.open(QIODevice::WriteOnly);
            f.write("not a picture at all");
        }
        add("notImage", dir / "text.png");
        QFile(QString::fromStdString((dir / "empty.png").string())).open(QIODevice::WriteOnly);
        add("zeroSized", dir / "empty.png");
        add("missing", dir / "absent.png");
    }

    QVariantMap pictures() const { return m_urls; }

    // A fresh view model (the previous one goes away); `online` answers the library fetch with the
    // service's three categories.
    Q_INVOKABLE QObject* createViewModel(bool online)
    {
        m_vm.reset();
        m_vm = std::make_unique<TextPanelUnderTest>();
        if (online)
            m_vm->answer = onlineLibrary();
        return &m_vm->start();
    }
    // The same with one more built-in category, "Memo", that holds no template.
    Q_INVOKABLE QObject* createViewModelWithEmptyCategory()
    {
        m_vm.reset();
        m_vm = std::make_unique<TextPanelUnderTest>();
        writeText(m_vm->templates.path() / "TitleTemplateList.json", R"({"list":[
            {"identityName":"Cover","items":[{"path":"/Cover/Big_Title","preview":"/Cover/Big_Title.png","md5":"b1"}]},
            {"identityName":"Memo","items":[]}]})");
        return &m_vm->start();
    }
    Q_INVOKABLE void destroyViewModel() { m_vm.reset(); }
    Q_INVOKABLE QStringList navIds() const
    {
        QStringList ids;
        if (m_vm)
            for (const auto& id : m_vm->navIds())
                ids.push_back(QString::fromStdString(id));
        return ids;
    }
    Q_INVOKABLE int textInsertCount() const { return m_vm ? int(m_vm->log->textInserts.size()) : 0; }
    Q_INVOKABLE QVariantMap lastTextInsert() const
    {
        if (!m_vm || m_vm->log->textInserts.empty())
            return {};
        const auto& t = m_vm->log->textInserts.back();
        return { { "styled", t.styled }, { "md5", t.md5 }, { "content", t.content }, { "atUs", t.atUs } };
    }
    Q_INVOKABLE int userInstalls() const
    {
        int n = 0;
        if (m_vm && m_vm->client)
            for (const auto& i : m_vm->client->installs)
                n += i.second ? 1 : 0;
        return n;
    }
    Q_INVOKABLE void finishDownload(const QString& md5, bool ok)
    {
        if (m_vm && m_vm->client)
            m_vm->client->finish(md5.toStdString(), ok);
    }
    Q_INVOKABLE void reportProgress(const QString& md5, int percent)
    {
        if (m_vm && m_vm->client)
            m_vm->client->progress(md5.toStdString(), percent);
    }

private:
    void add(const char* key, const std::filesystem::path& file)
    {
        m_urls.insert(QString::fromLatin1(key), QUrl::fromLocalFile(QString::fromStdString(file.string())).toString());
    }

    IsolatedUserFolders m_folders;
    TempDir m_pictures;
    QVariantMap m_urls;
    std::unique_ptr<TextPanelUnderTest> m_vm;
};

} // namespace kx::test
