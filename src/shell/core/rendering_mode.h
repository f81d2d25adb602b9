#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace km::shell {

// How the web view draws the page: composited through OpenGL (WebKit's accelerated path), or
// straight into the window on the processor with compositing off. Where OpenGL is Mesa's
// software renderer, compositing costs several times the processor time of drawing directly,
// and the pixels reach the screen later; a real GPU serves the accelerated path well.
enum class Rendering { Composited, Direct };

// The environment variable that forces one mode, for a machine the rule misjudges and for
// benchmarks that time both: "on" (or "1") composites, "off" (or "0") draws directly; unset or
// any other value leaves the choice to choose_rendering().
inline constexpr std::string_view kCompositingVariable = "KM_COMPOSITING";

// What the choice reads of the system, gathered by rendering_inputs() so that the rule itself is
// plain code. Empty texts mean "not set".
struct RenderingInputs {
  std::string forced;                 // kCompositingVariable
  std::string libgl_always_software;  // Mesa's LIBGL_ALWAYS_SOFTWARE
  std::string gallium_driver;         // Mesa's GALLIUM_DRIVER
  // The kernel driver of each DRM render node ("i915", "amdgpu", "vgem", ...): a GPU that Mesa
  // can render on; none means Mesa renders in software.
  std::vector<std::string> render_node_drivers;
};

// Composited only where OpenGL runs on a GPU: no render node, a render node of a driver that
// renders nothing (vgem, vkms), or Mesa told to render in software (LIBGL_ALWAYS_SOFTWARE set to
// anything but "0" or "false", GALLIUM_DRIVER llvmpipe, softpipe or swr) give Direct. A forced
// mode wins over all of that.
Rendering choose_rendering(const RenderingInputs& in);

// The process environment and the render nodes found in `dev_dri` ("renderD*" entries), each
// driver read from `sys_drm`/<node>/device/driver (a link whose last component names it). Only
// reads a folder and a few links: cheap enough for every start.
RenderingInputs rendering_inputs(const std::string& dev_dri = "/dev/dri", const std::string& sys_drm = "/sys/class/drm");

// "composited" or "direct", for the log and the benchmarks.
std::string_view rendering_name(Rendering mode);

}  // namespace km::shell
