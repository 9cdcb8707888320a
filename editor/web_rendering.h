// How WebKit draws the editor's pages. By default WebKit composites every
// frame with OpenGL; without a GPU that GL is a software rasteriser, and each
// frame costs the web process many times what painting just the changed
// parts on the CPU costs. So where the machine has no GPU the editor's web
// views paint without compositing; where it has one, WebKit's default stands.
// ORVELIN_EDITOR_RENDERING=cpu or =gpu overrides the choice.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

enum class WebRendering { Cpu, Gpu };

inline constexpr const char *kWebRenderingVariable = "ORVELIN_EDITOR_RENDERING";

// What the machine offers, as the choice reads it.
struct RenderingFacts {
    const char *requested = nullptr;     // ORVELIN_EDITOR_RENDERING, or null
    const char *softwareGl = nullptr;    // LIBGL_ALWAYS_SOFTWARE, or null
    bool gpuRenderNode = false;          // a usable render node of a GPU driver
};

struct RenderingChoice {
    WebRendering rendering = WebRendering::Cpu;
    std::string why;  // one line, for the log and the documentation
    bool badRequest = false;  // ORVELIN_EDITOR_RENDERING held something else than auto, cpu or gpu
};

RenderingChoice chooseWebRendering(const RenderingFacts &facts);

// Whether /dev/dri (under root, for tests) holds a render node this process
// may open whose kernel driver drives a GPU: the virtual drivers that only
// share buffers or fake a display (vgem, vkms) do not count.
bool hasGpuRenderNode(std::string_view root = "/");

// The choice for this process, made once from its environment and devices;
// an unknown ORVELIN_EDITOR_RENDERING is said once on standard error and
// read as auto.
const RenderingChoice &webRenderingOfThisMachine();

// Applies a choice to settings that no web view uses yet.
void applyWebRendering(WebKitSettings *settings, WebRendering rendering);
