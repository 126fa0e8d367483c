// The panel switch: each left click sends the panel-lights event with 0, 1,
// 0, ... from the module's own word, which nothing else resets.
#include <gtest/gtest.h>

#include "gauge_run.h"

namespace glidepanel {
namespace {

class PanelSwitch : public ::testing::Test {
 protected:
  void SetUp() override { run.host.Load("Nimbel"); }
  std::vector<double> SentValues() const {
    std::vector<double> values;
    for (const auto& key : run.trace.OfType("key", "Nimbel")) {
      EXPECT_EQ(key.Number("event"), 0x10154);
      values.push_back(key.Number("value"));
    }
    return values;
  }
  GaugeRun run;
};

TEST_F(PanelSwitch, ClicksAlternateAndSurviveKill) {
  run.host.Click("Nimbel", 17, 20);
  EXPECT_TRUE(run.host.PanelLights() == false);  // the first click sends 0: lights off
  run.host.Click("Nimbel", 0, 0);
  EXPECT_TRUE(run.host.PanelLights());
  run.host.Click("Nimbel", 33, 40);
  run.host.Kill("Nimbel");
  run.host.Install("Nimbel");
  run.host.Initialize("Nimbel");
  run.host.Click("Nimbel", 17, 20);
  EXPECT_EQ(SentValues(), (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(PanelSwitch, OnlyALeftClickInsideTheFaceActs) {
  run.host.Click("Nimbel", 17, 20, MouseButton::kRight);
  run.host.Click("Nimbel", 34, 20);  // just past the face
  run.host.Click("Nimbel", 17, 41);
  run.host.Hold("Nimbel", 17, 20, 5);  // no repeat flag: one event
  EXPECT_EQ(SentValues(), (std::vector<double>{0}));
}

TEST_F(PanelSwitch, HandlerReturnsTheFlagsItWasGiven) {
  run.host.Click("Nimbel", 17, 20);
  const auto click = run.trace.OfType("click", "Nimbel").at(0);
  EXPECT_EQ(click.Number("flags"), kMouseLeftSingle);
  EXPECT_EQ(click.Number("returned"), click.Number("flags"));
  EXPECT_EQ(run.trace.OfType("tooltip").size(), 0u);
}

TEST_F(PanelSwitch, HostLightsChangedElsewhereDoNotChangeWhatIsSent) {
  run.host.Click("Nimbel", 17, 20);  // sends 0
  run.host.Load("Quorin");           // other gauges come and go
  run.host.Click("Nimbel", 17, 20);  // sends 1
  run.host.Click("Nimbel", 17, 20);  // sends 0
  EXPECT_EQ(SentValues(), (std::vector<double>{0, 1, 0}));
  EXPECT_FALSE(run.host.PanelLights());
}

}  // namespace
}  // namespace glidepanel
