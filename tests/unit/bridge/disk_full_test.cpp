// A full disk while the page caches a sample or a preset is written: the
// write fails, the earlier file of that name stays whole, and nothing half
// written is left behind. A file-size limit stands in for the full disk, so
// the test works for any user (root passes every permission check).
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bridge/base64.h"
#include "bridge/page_value.h"
#include "bridge/preset_file.h"
#include "bridge/sample_cache.h"
#include "bridge/support_folder.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// While alive, no file may grow beyond `bytes`; writes past it fail with
// EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
};

class DiskFull : public ScratchFolders {};

}  // namespace

TEST_F(DiskFull, AtomicWriteKeepsTheEarlierFileWhole) {
    const fs::path file = home / "take.wav";
    ASSERT_TRUE(writeFileAtomically(file, "earlier take"));
    {
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(writeFileAtomically(file, std::string(64 * 1024, 'x')));
    }
    EXPECT_EQ(contentOf(file), "earlier take");
    EXPECT_EQ(allFiles(), std::vector<std::string>{"home/take.wav"});
}

TEST_F(DiskFull, CachedSampleKeepsTheEarlierSampleWhole) {
    const auto message = [](const std::string &base64) {
        PageValue body = PageValue::dictionary();
        body.set("name", PageValue::string("vocal.wav"));
        body.set("base64", PageValue::string(base64));
        return body;
    };
    storeCachedSample(message("ZWFybGllcg=="));  // "earlier"
    const fs::path stored = cache("Samples") / "vocal.wav";
    ASSERT_EQ(contentOf(stored), "earlier");
    {
        const FileSizeLimit limit(1024);
        // 48 KiB of zero bytes.
        storeCachedSample(message(std::string(65536, 'A')));
    }
    EXPECT_EQ(contentOf(stored), "earlier");
    for (const std::string &file : allFiles()) {
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
        EXPECT_EQ(fs::path(file).filename().string().rfind('.', 0), std::string::npos) << file;
    }
}

TEST_F(DiskFull, PresetFileKeepsTheEarlierPresetWhole) {
    const fs::path first = ensureAUPresetFile("Lead Vox", std::nullopt);
    ASSERT_TRUE(fs::is_regular_file(first));
    const std::string earlier = contentOf(first);
    {
        const FileSizeLimit limit(16);
        ensureAUPresetFile("Lead Vox", std::nullopt);
    }
    EXPECT_EQ(contentOf(first), earlier);
    EXPECT_EQ(allFiles().size(), 1u);
}
