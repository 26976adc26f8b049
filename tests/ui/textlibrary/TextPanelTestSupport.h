#pragma once
// The Text tab's view model over a generated built-in catalogue, the scripted client and the
// recording session stand-in, with model testers on both list models.
#include "FakeTextTemplateClient.h"
#include "support/LibraryTestEnv.h"
#include "support/RecordingLibrarySession.h"
#include "support/TempDir.h"
#include "ui/editor/resource/text/viewmodel/TextPanelViewModel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace kx::test {

inline void writeText(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// Cover: two templates (one with a broken meta), Title: one template.
inline void writeCatalogue(const std::filesystem::path& root)
{
    writeText(root / "TitleTemplateList.json", R"({"list":[
        {"identityName":"Cover","items":[
            {"path":"/Cover/Big_Title","preview":"/Cover/Big_Title.png","md5":"b1"},
            {"path":"/Cover/Broken","preview":"/Cover/Broken.png","md5":"b2"}]},
        {"identityName":"Title","items":[{"path":"/Title/Plain","preview":"/Title/Plain.png","md5":"b3"}]}]})");
    writeText(root / "Cover/Big_Title/meta.json",
        R"({"titles":[{"text":"BIG","fontPointSize":40},{"text":"small","fontPointSize":10}]})");
    writeText(root / "Cover/Broken/meta.json", "{");
    writeText(root / "Title/Plain/meta.json", R"({"titles":[{"text":"Plain"}]})");
    QImage preview(160, 90, QImage::Format_RGB32);
    preview.fill(Qt::darkGray);
    preview.save(QString::fromStdString((root / "Cover/Big_Title.png").string()));
}

// Fancy: three templates; Mirror duplicates the built-in Title; Empty has none.
inline texttpl::Library onlineLibrary()
{
    texttpl::Library library;
    library.categories = { { "c1", "Fancy", 1, "" }, { "c2", "Mirror", 2, "AnimatedTitle" }, { "c3", "Empty", 3, "" } };
    library.materials["c1"] = { { "u1", "on1", "Glow", "https://thumbs/1.png", 1, R"({"m":1})" },
        { "u2", "on2", "Pop", "https://thumbs/2.png", 2, R"({"m":2})" },
        { "u3", "on3", "Neon", "", 3, R"({"m":3})" } };
    library.materials["c2"] = { { "u4", "on4", "Dup", "", 1, R"({"m":4})" } };
    return library;
}

struct TextPanelUnderTest {
    TempDir cache;
    TempDir downloads;
    TempDir templates;
    std::shared_ptr<LibrarySessionLog> log = std::make_shared<LibrarySessionLog>();
    FakeTextTemplateClient* client = nullptr;
    std::optional<texttpl::Library> answer;
    std::unique_ptr<text::TextPanelViewModel> vm;
    std::unique_ptr<QAbstractItemModelTester> navTester;
    std::unique_ptr<QAbstractItemModelTester> gridTester;

    TextPanelUnderTest() { writeCatalogue(templates.path()); }
    ~TextPanelUnderTest()
    {
        gridTester.reset();
        navTester.reset();
        vm.reset();
    }

    // Builds the view model; the fetch answer arrives at the next event-loop turn.
    text::TextPanelViewModel& start(bool withSession = true)
    {
        text::TextPanelOptions options;
        options.templateRoot = templates.path();
        options.makeClient = [this](QObject* parent) {
            client = new FakeTextTemplateClient(parent, cache.path(), downloads.path());
            client->answer = answer;
            return client;
        };
        vm = std::make_unique<text::TextPanelViewModel>(
            withSession ? std::make_unique<RecordingLibrarySession>(log) : nullptr, std::move(options));
        navTester = std::make_unique<QAbstractItemModelTester>(
            vm->navModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        gridTester = std::make_unique<QAbstractItemModelTester>(
            vm->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *vm;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    text::TextPanelViewModel* operator->() const { return vm.get(); }
    std::vector<std::string> navIds() const
    {
        std::vector<std::string> ids;
        for (const auto& e : vm->navModel()->items())
            ids.push_back(e.categoryId);
        return ids;
    }
    QStringList gridMd5s() const
    {
        QStringList md5s;
        for (const auto& r : vm->gridModel()->rows())
            md5s.push_back(r.md5);
        return md5s;
    }
    const text::TitleTemplateGridRow& row(const char* md5) const
    {
        const int r = vm->gridModel()->rowOf(QString::fromLatin1(md5));
        EXPECT_GE(r, 0) << md5;
        return vm->gridModel()->rows().at(static_cast<std::size_t>(std::max(r, 0)));
    }
};

} // namespace kx::test
