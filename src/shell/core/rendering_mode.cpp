/*
 * Chooses between compositing the page through OpenGL and drawing it directly. rendering_inputs
 * reads the environment and the render nodes, and choose_rendering decides from those values
 * alone, so the rule can be tried with made-up inputs.
 */
#include "shell/core/rendering_mode.h"

#include <algorithm>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace km::shell {
namespace {

std::string env_text(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy. Unset
  // and empty variables look the same to callers.
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

bool any_of(std::string_view value, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

bool renders_in_software(const RenderingInputs& in) {
  if (!in.libgl_always_software.empty() && !any_of(in.libgl_always_software, {"0", "false"})) return true;
  if (any_of(in.gallium_driver, {"llvmpipe", "softpipe", "swr"})) return true;
  // Render nodes of drivers that only share buffers: Mesa falls back to software on them.
  return std::all_of(in.render_node_drivers.begin(), in.render_node_drivers.end(),
                     [](const std::string& driver) { return any_of(driver, {"vgem", "vkms"}); });
}

}  // namespace

Rendering choose_rendering(const RenderingInputs& in) {
  if (any_of(in.forced, {"on", "1"})) return Rendering::Composited;
  if (any_of(in.forced, {"off", "0"})) return Rendering::Direct;
  return renders_in_software(in) ? Rendering::Direct : Rendering::Composited;
}

RenderingInputs rendering_inputs(const std::string& dev_dri, const std::string& sys_drm) {
  RenderingInputs in;
  in.forced = env_text(kCompositingVariable);
  in.libgl_always_software = env_text("LIBGL_ALWAYS_SOFTWARE");
  in.gallium_driver = env_text("GALLIUM_DRIVER");
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing folder sets ec, so the loop is skipped and the driver list stays empty.
  for (fs::directory_iterator it(dev_dri, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string node = it->path().filename().string();
    if (!node.starts_with("renderD")) continue;
    const fs::path driver = fs::read_symlink(fs::path(sys_drm) / node / "device" / "driver", ec);
    // A node whose driver cannot be told is taken for a GPU: the accelerated path is WebKit's own.
    in.render_node_drivers.push_back(ec ? std::string("unknown") : driver.filename().string());
    // The loop condition tests ec too; left set by an unreadable link, it would end the scan
    // before the remaining nodes.
    ec.clear();
  }
  return in;
}

std::string_view rendering_name(Rendering mode) { return mode == Rendering::Composited ? "composited" : "direct"; }

}  // namespace km::shell
