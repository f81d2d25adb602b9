/*
 * Checks how the shell settles on composited or direct rendering, which takes two stages:
 * rendering_inputs gathers facts from the environment, a device folder and a sysfs-like folder,
 * and choose_rendering turns such facts into a mode. The first test gives made-up facts to the
 * choice alone. The other two run only the gathering, once on a temporary folder tree and once on
 * environment variables.
 */
#include "shell/core/rendering_mode.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace km::shell {
namespace {

TEST(Rendering, CompositesOnlyWhereAGpuRenders) {
  struct Case {
    const char* what;
    RenderingInputs in;
    Rendering expected;
  };
  // Each input holds the forced mode, Mesa's software switch, the Gallium driver and the render
  // nodes' drivers, in that order. A known forced value beats the rest: "1" composites even with
  // llvmpipe and no node. "maybe" forces nothing, so i915 decides.
  const Case cases[] = {
      {"no render node", {}, Rendering::Direct},
      {"a GPU", {"", "", "", {"i915"}}, Rendering::Composited},
      {"a GPU beside a buffer-only node", {"", "", "", {"vgem", "amdgpu"}}, Rendering::Composited},
      {"buffer-only nodes", {"", "", "", {"vgem", "vkms"}}, Rendering::Direct},
      {"Mesa told to render in software", {"", "1", "", {"i915"}}, Rendering::Direct},
      {"Mesa told not to", {"", "0", "", {"i915"}}, Rendering::Composited},
      {"Mesa told false", {"", "false", "", {"i915"}}, Rendering::Composited},
      {"llvmpipe chosen", {"", "", "llvmpipe", {"i915"}}, Rendering::Direct},
      {"softpipe chosen", {"", "", "softpipe", {"i915"}}, Rendering::Direct},
      {"a hardware Gallium driver", {"", "", "iris", {"i915"}}, Rendering::Composited},
      {"forced on without a GPU", {"on", "", "", {}}, Rendering::Composited},
      {"forced 1 in software", {"1", "1", "llvmpipe", {}}, Rendering::Composited},
      {"forced off on a GPU", {"off", "", "", {"i915"}}, Rendering::Direct},
      {"forced 0 on a GPU", {"0", "", "", {"i915"}}, Rendering::Direct},
      {"an unknown forced value", {"maybe", "", "", {"i915"}}, Rendering::Composited},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_rendering(c.in), c.expected) << c.what;
}

TEST(Rendering, FindsEachRenderNodeAndItsDriver) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of each other's tree.
  const fs::path root = fs::temp_directory_path() / ("km-rendering-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path dev = root / "dev", sys = root / "sys";
  fs::create_directories(dev);
  for (const char* name : {"card0", "renderD128", "renderD129"}) std::ofstream(dev / name).put('\0');
  fs::create_directories(sys / "renderD128" / "device");
  // The link's target is never created, so the driver's name has to come from the link's own text.
  fs::create_symlink("../../../bus/pci/drivers/amdgpu", sys / "renderD128" / "device" / "driver");
  // renderD129's driver is not told: it counts as a GPU.

  const RenderingInputs in = rendering_inputs(dev.string(), sys.string());
  std::vector<std::string> drivers = in.render_node_drivers;
  // A folder is listed in no fixed order, so the names are sorted before comparing.
  std::sort(drivers.begin(), drivers.end());
  EXPECT_EQ(drivers, (std::vector<std::string>{"amdgpu", "unknown"}));
  EXPECT_TRUE(rendering_inputs((root / "none").string(), sys.string()).render_node_drivers.empty());
  fs::remove_all(root);
}

TEST(Rendering, ReadsTheForcedModeAndMesaFromTheEnvironment) {
  ::setenv(std::string(kCompositingVariable).c_str(), "off", 1);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  // The variables are unset before the checks, so tests that run later in this process do not
  // inherit them.
  const RenderingInputs in = rendering_inputs("/nonexistent", "/nonexistent");
  ::unsetenv(std::string(kCompositingVariable).c_str());
  ::unsetenv("GALLIUM_DRIVER");
  EXPECT_EQ(in.forced, "off");
  EXPECT_EQ(in.gallium_driver, "llvmpipe");
}

}  // namespace
}  // namespace km::shell
