// The bytes a save writes for a page are fixed: step files written through a save job and the step
// text alone are compared with golden digests (size and 64-bit FNV-1a of the bytes) taken before
// the save path was reworked for speed. KX_WRITE_GOLDEN=1 prints the current digests (for a
// deliberate format change, to be pasted into the table).
#include "FullPageFixture.h"
#include "support/TempDir.h"

#include "project/storage/Fnv1a.h"
#include "project/storage/ProjectSaveJob.h"
#include "utils/json/ProjectPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A main track of `slices` slices with transitions (moved to the outgoing slice from version 138),
// keyframes and text, like a long edit.
PageState longEdit(const std::string& base, int slices, std::int32_t version)
{
    PageState page = test::makeFullPage(base);
    page.version = version;
    VideoTrack& main = page.videoTracks.front();
    const VideoSlice model = main.items.front();
    main.items.clear();
    for (int i = 0; i < slices; ++i) {
        VideoSlice s = test::makeFullVideoSlice(base, i);
        s.uuid = "slice-" + std::to_string(i);
        s.startTimeUs = 2'000'000LL * i;
        s.transition.type = static_cast<TransitionType>(i % 3 == 0 ? 1000 : 5 + i % 4);
        s.transition.intervalUs = 100'000 * (i % 5);
        main.items.push_back(std::move(s));
    }
    return page;
}

struct GoldenCase {
    const char* name;
    int slices; // 0: the full page as it is
    std::int32_t version;
    std::size_t size; // of the step file
    std::uint64_t fnv; // fnv1a64 of the step file
};

class StepGolden : public ::testing::TestWithParam<GoldenCase> { };

TEST_P(StepGolden, SavedBytesAreUnchanged)
{
    const GoldenCase& c = GetParam();
    test::TempDir dir("kx-golden");
    // Paths in the page lie below the project folder, so they are stored relative to it and the
    // bytes do not depend on where the folder is.
    const std::string base = dir.path().generic_string();
    PageState page = c.slices > 0 ? longEdit(base, c.slices, c.version) : test::makeFullPage(base);
    page.version = c.version;

    ProjectSaveJob job;
    job.projectDir = dir.path();
    job.stepPath = dir / "page" / "step.json";
    job.briefStepPath = dir / "briefStep.json";
    job.metaPath = dir / "page" / "meta.json";
    job.briefPath = dir / "brief.json";
    fs::create_directories(dir / "page");
    job.pageState = page;
    ASSERT_TRUE(writeSaveJob(job));
    const std::string written = readBytes(job.stepPath);
    std::string text;
    {
        ScopedPathBaseDir scope(base);
        text = serializeStepText(page);
    }
    EXPECT_EQ(written, text) << "the save job writes the step text as it is";
    // A job given away is serialised in place: the same bytes.
    ProjectSaveJob given = job;
    given.stepPath = dir / "page" / "given.json";
    ASSERT_TRUE(writeSaveJob(std::move(given)));
    EXPECT_TRUE(readBytes(dir / "page" / "given.json") == written);

    if (const char* w = std::getenv("KX_WRITE_GOLDEN"); w && w[0] == '1') {
        std::printf("{ \"%s\", %d, %d, %zu, 0x%016llxULL }\n", c.name, c.slices, c.version, written.size(),
            static_cast<unsigned long long>(fnv1a64(written)));
        GTEST_SKIP() << "digest printed";
    }
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(fnv1a64(written), c.fnv) << "saved bytes differ from the golden ones";
}

INSTANTIATE_TEST_SUITE_P(Pages, StepGolden,
    ::testing::Values(GoldenCase { "full-page-v139", 0, 139, 242896, 0xa546e8faba65eb3aULL },
        GoldenCase { "full-page-v137", 0, 137, 243156, 0x984ddaeb8c222320ULL },
        GoldenCase { "long-edit-v139", 40, 139, 1613084, 0x49d93c10744057d6ULL },
        GoldenCase { "long-edit-v120", 40, 120, 1613336, 0xfb1aac4011ec0058ULL }),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        std::string n = info.param.name;
        n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
        return n;
    });

} // namespace
} // namespace kx
