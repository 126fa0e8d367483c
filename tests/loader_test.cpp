// The loader refuses broken plug-ins with one line naming the file and the
// fault, and leaves the host usable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gauge_run.h"

namespace glidepanel {
namespace {

// The folder of prebuilt broken plug-ins, set at build time.
const std::filesystem::path kFixtures = GLIDEPANEL_FIXTURE_DIR;

// One host tries every broken file in turn. Each refusal must be a PluginError whose one-line
// message starts with the path and names the fault, and the host must end with no gauges.
TEST(Loader, RefusesBrokenPlugins) {
  // A text file with a library's file name, so it is found but cannot be loaded.
  const auto not_a_library = std::filesystem::temp_directory_path() / "glidepanel_not_a_library.so";
  std::ofstream(not_a_library) << "this is text, not a shared library\n";
  const struct {
    std::filesystem::path file;
    const char* fault;
  } cases[] = {
      {kFixtures / "no_linkage.so", "does not export Linkage"},
      {kFixtures / "wrong_version.so", "gauge header version is 600, not 610"},
      {kFixtures / "wrong_identifier.so", "module identifier is 18, not 19 (0x13)"},
      {kFixtures / "two_headers.so", "gauge list holds more than one gauge header"},
      {kFixtures / "no_gauge.so", "gauge list is empty"},
      {kFixtures / "null_routine.so", "gauge routine update is null"},
      {kFixtures / "no_service_entry.so", "ImportTable has no entry 0x0F"},
      {kFixtures / "missing.so", "no such plug-in file"},
      {not_a_library, "cannot load"},
  };
  GaugeRun run;
  for (const auto& c : cases) {
    try {
      run.host.Load("Fixture", c.file);
      ADD_FAILURE() << c.file << " loaded";
      // Unloading an unexpected success keeps later cases from meeting a gauge left loaded.
      run.host.Unload("Fixture");
    } catch (const PluginError& error) {
      const std::string message = error.what();
      // rfind at position 0 checks that the message starts with the path followed by ': '.
      EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  EXPECT_TRUE(run.host.Gauges().empty());
  std::filesystem::remove(not_a_library);
}

// A working plug-in one folder above the plug-in folder: a name that climbs
// out would load it and run its code; a name is refused before any file opens.
TEST(Loader, ModuleNamesNeverLeaveThePluginFolder) {
  namespace fs = std::filesystem;
  // The process id keeps concurrent runs from sharing one folder.
  const fs::path root = fs::temp_directory_path() / ("glidepanel_names." + std::to_string(getpid()));
  fs::create_directories(root / "plugins");
  // A real plug-in sits in root, one level above the plug-in folder, so '../evil' would reach it.
  fs::copy_file(DefaultPluginDir() / "Quorin.so", root / "evil.so", fs::copy_options::overwrite_existing);
  MemoryTrace trace;
  HostOptions options;
  options.plugin_dir = root / "plugins";
  Host host(options, &trace);
  // Names that climb out, are empty, start with a blank, hold a newline or run to 65 characters
  // must each be refused by name.
  for (const std::string& name : std::vector<std::string>{"../evil", "..", "", " Quorin", "Quo\nrin", std::string(65, 'Q')}) {
    try {
      host.Load(name);
      ADD_FAILURE() << "'" << name << "' loaded";
    } catch (const HostError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("module name '", 0), 0u) << error.what();
    }
    // An empty trace after each try shows no plug-in code ran.
    EXPECT_TRUE(trace.Events().empty()) << name;  // nothing of the plug-in ran
  }
  fs::remove_all(root);
}

TEST(Loader, MissingBitmapIsAnErrorAndTheGaugeIsNotKept) {
  MemoryTrace trace;
  HostOptions options;
  // Resources point at a folder the test never creates, so Quorin's bitmap 0x1000 cannot be found.
  options.resource_dir = std::filesystem::temp_directory_path() / "glidepanel_no_resources";
  Host host(options, &trace);
  try {
    host.Load("Quorin");
    ADD_FAILURE() << "loaded without bitmaps";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("Quorin: bitmap 0x1000 missing"), std::string::npos) << error.what();
  }
  // A failed load leaves no gauge registered with the host.
  EXPECT_TRUE(host.Gauges().empty());
}

}  // namespace
}  // namespace glidepanel
