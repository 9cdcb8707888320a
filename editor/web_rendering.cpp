/*
 * Decides whether WebKit may use the GPU and applies the decision to a view's settings. An
 * explicit cpu or gpu request wins, then a software GL setting, then whether a usable render node
 * exists. chooseWebRendering works only from the facts it is given, while
 * webRenderingOfThisMachine gathers them from the environment and devices and keeps the answer for
 * the life of the process.
 */
#include "editor/web_rendering.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// As Mesa reads its boolean variables: 1, or true, y or yes in any case.
bool isTrue(const char *value) {
    if (value == nullptr) return false;
    return std::string_view(value) == "1" || g_ascii_strcasecmp(value, "true") == 0 ||
           g_ascii_strcasecmp(value, "y") == 0 || g_ascii_strcasecmp(value, "yes") == 0;
}

// Kernel drivers with a render node but no rendering hardware behind it.
constexpr std::array<std::string_view, 2> kVirtualDrivers{"vgem", "vkms"};

}  // namespace

RenderingChoice chooseWebRendering(const RenderingFacts &facts) {
    RenderingChoice choice;
    const std::string_view requested = facts.requested == nullptr ? "" : facts.requested;
    if (requested == "cpu") {
        choice.rendering = WebRendering::Cpu;
        choice.why = "cpu, as ORVELIN_EDITOR_RENDERING asks";
        return choice;
    }
    if (requested == "gpu") {
        choice.rendering = WebRendering::Gpu;
        choice.why = "gpu, as ORVELIN_EDITOR_RENDERING asks";
        return choice;
    }
    // An unset or empty request counts as auto. The comparison is case-sensitive, so "GPU" is a
    // bad request and the choice falls to the machine.
    choice.badRequest = !requested.empty() && requested != "auto";
    if (isTrue(facts.softwareGl)) {
        choice.rendering = WebRendering::Cpu;
        choice.why = "cpu: LIBGL_ALWAYS_SOFTWARE makes GL software";
    } else if (facts.gpuRenderNode) {
        choice.rendering = WebRendering::Gpu;
        choice.why = "gpu: the machine has a GPU render node";
    } else {
        choice.rendering = WebRendering::Cpu;
        choice.why = "cpu: the machine has no GPU render node";
    }
    return choice;
}

bool hasGpuRenderNode(std::string_view root) {
    namespace fs = std::filesystem;
    const fs::path base(root);
    // The parts are relative on purpose: appending a path with a leading slash would discard the
    // root.
    const fs::path dri = base / "dev/dri";
    std::error_code error;
    // When the directory is missing, the error code makes this an empty range instead of an
    // exception, and the answer is false.
    for (const fs::directory_entry &entry : fs::directory_iterator(dri, error)) {
        const std::string name = entry.path().filename().string();
        // Keeps names that begin with renderD: renderD128 passes, card0 does not.
        if (name.rfind("renderD", 0) != 0) continue;
        if (access(entry.path().c_str(), R_OK | W_OK) != 0) continue;
        // The link's last part names the driver: a target ending in drivers/i915 gives i915. A
        // node without a readable link is passed over, and the search goes on.
        const fs::path driver = fs::read_symlink(base / "sys/class/drm" / name / "device/driver", error);
        if (error) {
            error.clear();
            continue;
        }
        const std::string driverName = driver.filename().string();
        bool isVirtual = false;
        for (std::string_view v : kVirtualDrivers) isVirtual = isVirtual || driverName == v;
        if (!isVirtual) return true;
    }
    return false;
}

const RenderingChoice &webRenderingOfThisMachine() {
    // A local static is initialised once, even with several threads, so later changes to the
    // environment have no effect and the message below appears at most once.
    static const RenderingChoice choice = [] {
        RenderingFacts facts;
        facts.requested = std::getenv(kWebRenderingVariable);
        facts.softwareGl = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        facts.gpuRenderNode = hasGpuRenderNode();
        RenderingChoice made = chooseWebRendering(facts);
        if (made.badRequest) {
            // badRequest implies a non-empty request, so facts.requested is not null here.
            std::fprintf(stderr, "Orvelin Varov editor: %s=%s is not auto, cpu or gpu; choosing by the machine (%s)\n",
                         kWebRenderingVariable, facts.requested, made.why.c_str());
        }
        return made;
    }();
    return choice;
}

void applyWebRendering(WebKitSettings *settings, WebRendering rendering) {
    if (rendering == WebRendering::Gpu) return;
    // No compositing: only the parts of the page that changed are painted,
    // by the CPU, and handed over in shared memory.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#if WEBKIT_CHECK_VERSION(2, 46, 0)
    // The 2D canvas has its own acceleration switch, which exists only from WebKitGTK 2.46, hence
    // the version check.
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
#endif
}
