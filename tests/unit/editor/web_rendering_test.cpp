// Which way WebKit draws the editor: the choice from what the machine has,
// and the GPU found (or not) among the render nodes of a device tree laid out
// in a scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/web_rendering.h"

namespace {

namespace fs = std::filesystem;

// Checks the choice between CPU and GPU drawing from a table of inputs, then the search for a GPU
// in a made-up device tree. The choice takes its three inputs as plain values, so the table needs
// no particular machine. For the search, the RenderNodes fixture gives each test an empty dev/dri
// under its own root, node() adds devices to it, and gpu() searches that root. Nodes stay until
// the test ends, so a later gpu() call sees all those added before it.
TEST(WebRendering, TheRequestWinsThenSoftwareGlThenTheRenderNode) {
    struct Case {
        const char *requested;
        const char *softwareGl;
        bool gpuRenderNode;
        WebRendering rendering;
        bool badRequest;
    };
    // Null, "" and "auto" leave the choice to the machine, while "gpu" wins even over software GL
    // and a missing render node. An unknown word is flagged and then treated as unset: "GPU"
    // without a node gives Cpu, "fast" with one gives Gpu.
    const Case cases[] = {
        {nullptr, nullptr, false, WebRendering::Cpu, false},
        {nullptr, nullptr, true, WebRendering::Gpu, false},
        {"auto", nullptr, true, WebRendering::Gpu, false},
        {"", nullptr, true, WebRendering::Gpu, false},
        {"cpu", nullptr, true, WebRendering::Cpu, false},
        {"gpu", nullptr, false, WebRendering::Gpu, false},
        {"gpu", "1", false, WebRendering::Gpu, false},
        {nullptr, "1", true, WebRendering::Cpu, false},
        {nullptr, "True", true, WebRendering::Cpu, false},
        {nullptr, "y", true, WebRendering::Cpu, false},
        {nullptr, "0", true, WebRendering::Gpu, false},
        {"GPU", nullptr, false, WebRendering::Cpu, true},
        {"fast", nullptr, true, WebRendering::Gpu, true},
    };
    for (const Case &c : cases) {
        const RenderingChoice choice = chooseWebRendering({c.requested, c.softwareGl, c.gpuRenderNode});
        // A std::string must not be built from a null pointer, so unset values get a text of their
        // own.
        const std::string what = std::string(c.requested ? c.requested : "(unset)") + " " +
                                 (c.softwareGl ? c.softwareGl : "(unset)") + " " + (c.gpuRenderNode ? "gpu" : "none");
        EXPECT_EQ(choice.rendering, c.rendering) << what;
        EXPECT_EQ(choice.badRequest, c.badRequest) << what;
        EXPECT_FALSE(choice.why.empty()) << what;
    }
}

// A device tree: /dev/dri/<node> files and the driver links sysfs has for them.
class RenderNodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's trees;
        // remove_all clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("orvelin-render-nodes-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dev/dri");
    }
    void TearDown() override { fs::remove_all(root); }

    // An empty driver name makes the device file alone, with no sysfs entry.
    void node(const std::string &name, const std::string &driver) {
        std::ofstream(root / "dev/dri" / name).put('\0');
        if (driver.empty()) return;
        const fs::path device = root / "sys/class/drm" / name / "device";
        fs::create_directories(device);
        fs::create_directories(root / "sys/bus/drivers" / driver);
        // As in sysfs, the driver's name is the last part of the link's target, here a real folder
        // so that the link resolves.
        fs::create_symlink(root / "sys/bus/drivers" / driver, device / "driver");
    }
    bool gpu() const { return hasGpuRenderNode(root.string()); }

    fs::path root;
};

TEST_F(RenderNodes, AGpuDriversRenderNodeIsAGpu) {
    node("card0", "i915");
    // The driver is a real GPU's, so only the node's name can rule it out.
    EXPECT_FALSE(gpu()) << "a display node is not a render node";
    node("renderD128", "amdgpu");
    EXPECT_TRUE(gpu());
}

TEST_F(RenderNodes, VirtualDriversAndNodesWithoutADriverAreNot) {
    node("renderD128", "vgem");
    node("renderD129", "vkms");
    node("renderD130", "");
    EXPECT_FALSE(gpu());
    // The three refused nodes are still there, so the search has to go on past them. A virtual
    // machine's virtio_gpu does count, unlike vgem and vkms.
    node("renderD131", "virtio_gpu");
    EXPECT_TRUE(gpu());
}

TEST_F(RenderNodes, ANodeThisProcessMayNotOpenIsNot) {
    // Permission bits do not stop root, so the node would still open.
    if (geteuid() == 0) GTEST_SKIP() << "root opens every node";
    node("renderD128", "nouveau");
    // The driver would pass, which leaves the failed open as the only ground for a no. TearDown
    // can still delete the file, as that takes rights on the folder.
    fs::permissions(root / "dev/dri/renderD128", fs::perms::none);
    EXPECT_FALSE(gpu());
}

TEST_F(RenderNodes, NoDeviceFolderIsNoGpu) {
    // A missing folder has to give a plain false, not an exception.
    fs::remove_all(root / "dev");
    EXPECT_FALSE(gpu());
}

}  // namespace
