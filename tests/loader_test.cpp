// The loader refuses broken plug-ins with one line naming the file and the
// fault, and leaves the host usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gauge_run.h"

namespace glidepanel {
namespace {

const std::filesystem::path kFixtures = GLIDEPANEL_FIXTURE_DIR;

TEST(Loader, RefusesBrokenPlugins) {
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
      run.host.Unload("Fixture");
    } catch (const PluginError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  EXPECT_TRUE(run.host.Gauges().empty());
  std::filesystem::remove(not_a_library);
}

TEST(Loader, MissingBitmapIsAnErrorAndTheGaugeIsNotKept) {
  MemoryTrace trace;
  HostOptions options;
  options.resource_dir = std::filesystem::temp_directory_path() / "glidepanel_no_resources";
  Host host(options, &trace);
  try {
    host.Load("Quorin");
    ADD_FAILURE() << "loaded without bitmaps";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("Quorin: bitmap 0x1000 missing"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(host.Gauges().empty());
}

}  // namespace
}  // namespace glidepanel
