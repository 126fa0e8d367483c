// The panel editor's API on a live session: a new layout put in place at
// once (gauges added loaded, removed ones gone, the others keeping their
// state), bad layouts refused whole with their fault named, and the panel
// saved over its file or as a new panel beside it, reading back to the same
// picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "panel.h"
#include "panel_api.h"
#include "session.h"
#include "temporary_folder.h"
#include "views.h"

namespace glidepanel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test works on its own copy of the default panel's folder, so saves overwrite the copy and
// never the shipped panel. Members are built in declaration order, and the order here is needed:
// file_ copies into panels_, session_ opens file_, and editor_ takes session_.
class PanelApiTest : public ::testing::Test {
 protected:
  // The status is checked with EXPECT and not ASSERT, so a bad answer is recorded and its body is
  // still parsed.
  json Get() {
    const auto answer = editor_.Handle(session_, "GET", "panel", "");
    EXPECT_EQ(answer->status, 200);
    return json::parse(answer->body);
  }
  // The answer is dereferenced without a check, so a PUT of the panel must always get a response,
  // even when it is refused.
  ApiResponse Put(const json& layout) { return *editor_.Handle(session_, "PUT", "panel", layout.dump()); }

  TemporaryFolder panels_{fs::temp_directory_path(), "panels-"};
  // The copy's folder is named "glider", and that is the name the panels list reports for the
  // served panel.
  fs::path file_ = [&] {
    fs::copy(DefaultPanel().parent_path(), panels_.Path() / "glider");
    return panels_.Path() / "glider" / "panel.cfg";
  }();
  LiveSession session_{[&] {
                         SessionOptions options;
                         options.panel = file_;
                         return options;
                       }(),
                       0};
  PanelEditor editor_{session_};
};

// The layout, the file's bytes and the drawn picture are captured first; the end of the test
// proves that none of the refusals touched any of them.
TEST_F(PanelApiTest, BadLayoutsAreRefusedWholeWithTheirFault) {
  const json before = Get();
  const std::string original = Slurp(file_);
  // The session is stepped first so that the picture captured here and the one at the end come
  // from the same kind of step.
  session_.Step(0);
  const auto picture = session_.Picture()->rgba;
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"unknown module", [](json& p) { p["windows"][0]["gauges"][1]["module"] = "Nowhere"; }, "Nowhere"},
      {"unknown gauge", [](json& p) { p["windows"][0]["gauges"][1]["gauge"] = "Other"; }, "no such gauge"},
      {"module as a path", [](json& p) { p["windows"][0]["gauges"][1]["module"] = "../Belvan"; }, "../Belvan"},
      {"zero size", [](json& p) { p["windows"][0]["gauges"][1]["width"] = 0; }, "'width' is 0"},
      {"negative height", [](json& p) { p["windows"][0]["gauges"][1]["height"] = -3;
                                  p["windows"][0]["gauges"][1]["height_given"] = true; }, "'height' is -3"},
      {"far away", [](json& p) { p["windows"][0]["gauges"][1]["x"] = 100'001; }, "'x' is 100001"},
      {"fractional", [](json& p) { p["windows"][0]["gauges"][1]["y"] = 1.5; }, "whole number"},
      {"window of no size", [](json& p) { p["windows"][1]["width"] = 0; }, "window 1: 'width' is 0"},
      {"background outside", [](json& p) { p["windows"][0]["background"] = "../../etc/passwd"; }, "leaves"},
      {"missing background", [](json& p) { p["windows"][0]["background"] = "none.png"; }, "none.png"},
      {"line break in a title", [](json& p) { p["windows"][0]["title"] = "a\n[Window09]"; }, "cannot be written"},
      {"too many gauges",
       [](json& p) {
         // Copies of the second window's first gauge are appended until the panel passes its gauge
         // cap.
         for (int i = 0; i < 250; ++i) p["windows"][1]["gauges"].push_back(p["windows"][1]["gauges"][0]);
       },
       "more than 256 gauges"},
      {"no windows", [](json& p) { p["windows"] = json::array(); }, "1 to 64 windows"},
  };
  // Each case changes a fresh copy of `before`, so a case never inherits an earlier case's change.
  for (const auto& bad : cases) {
    json layout = before;
    bad.change(layout);
    const ApiResponse answer = Put(layout);
    EXPECT_EQ(answer.status, 400) << bad.what;
    EXPECT_NE(answer.body.find(bad.fault), std::string::npos) << bad.what << ": " << answer.body;
    // A refusal is whole: the layout reads back unchanged and the host still holds its eight
    // gauges, so no gauge was loaded or unloaded by half of a layout.
    EXPECT_EQ(Get(), before) << bad.what;
    EXPECT_EQ(session_.GetHost().Gauges().size(), 8u) << bad.what;
  }
  // A body that is valid JSON but not a layout object is refused as well.
  EXPECT_EQ(Put(json::array()).status, 400);
  session_.Step(0);
  // The picture matches and the file is byte for byte the same: a refused PUT neither redraws
  // differently nor writes the file.
  EXPECT_TRUE(session_.Picture()->rgba == picture);
  EXPECT_EQ(Slurp(file_), original);
}

TEST_F(PanelApiTest, ALayoutActsAtOnceAndTheRestKeepTheirState) {
  json layout = Get();
  // Returns the host's gauge object for a module, or null. The pointer comparison further down is
  // how the test shows that a kept gauge is the same object, with its state, and not a rebuilt
  // one.
  const auto loaded = [&](const std::string& module) -> const Gauge* {
    for (const auto& gauge : session_.GetHost().Gauges())
      if (gauge->Module() == module) return gauge.get();
    return nullptr;
  };
  const Gauge* kept = loaded("Orkelo");
  // The rear seat's airspeed joins the front window; the switch goes.
  layout["windows"][0]["gauges"][0]["x"] = 500;
  // The push comes before the erase: the copied gauge is appended at index 7, erasing index 6
  // removes the switch, and the copy moves down to index 6. The answer checks exactly that index.
  layout["windows"][0]["gauges"].push_back(layout["windows"][1]["gauges"][0]);
  layout["windows"][0]["gauges"].back()["x"] = 700;
  layout["windows"][0]["gauges"].erase(6);
  // With the second window emptied, the moved gauge's module is still loaded because the first
  // window now uses it.
  layout["windows"][1]["gauges"] = json::array();
  const ApiResponse answer = Put(layout);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(loaded("Orkelo"), kept);
  std::set<std::string> modules;
  for (const auto& gauge : session_.GetHost().Gauges()) modules.insert(gauge->Module());
  // The erased switch's module is no longer among the host's gauges.
  EXPECT_FALSE(modules.contains("Nimbel"));
  EXPECT_TRUE(modules.contains("Belvix"));
  EXPECT_EQ(json::parse(answer.body)["windows"][0]["gauges"][6]["module"], "Belvix");
}

// The live views keep pictures and renderers made for the panel they showed:
// after a new layout each is made again, at the new size, and drawn whole as
// the session itself draws the new panel.
TEST_F(PanelApiTest, ViewsAreMadeAgainForANewLayout) {
  LiveViews views;
  const ViewBox before = WholePicture(session_.Width(), session_.Height());
  session_.Step(0);
  // A first draw makes the view's picture and renderer for the old panel.
  views.Draw(session_, {{before, false}});
  // Exactly one view must be held after each draw, so views of the old layout are replaced and do
  // not pile up. The returned whole frame is null unless the view was drawn whole.
  const auto drawn = [&](const ViewBox& box) {
    const auto frames = views.Draw(session_, {{box, false}});
    EXPECT_EQ(views.Count(), 1U);
    return frames.at(box).whole;
  };

  json layout = Get();
  layout["windows"][0]["gauges"][0]["x"] = 500;
  layout["windows"][0]["gauges"].erase(6);  // its plug-in is unloaded
  ASSERT_EQ(Put(layout).status, 200);
  // The box is unchanged, yet the view is still drawn whole, because the layout behind it changed.
  const auto same_size = drawn(before);
  ASSERT_NE(same_size, nullptr) << "a view of the old panel is drawn whole again";
  EXPECT_TRUE(same_size->rgba == session_.Picture()->rgba);

  layout = Get();
  // Widening window 0 by 40 widens the whole picture by 40, which is checked next.
  layout["windows"][0]["width"] = layout["windows"][0]["width"].get<int>() + 40;
  ASSERT_EQ(Put(layout).status, 200);
  const ViewBox after = WholePicture(session_.Width(), session_.Height());
  ASSERT_EQ(after.width, before.width + 40);
  const auto wider = drawn(after);
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(wider->width, after.width);
  EXPECT_TRUE(wider->rgba == session_.Picture()->rgba);
}

TEST_F(PanelApiTest, SavedPanelsReadBackToTheSamePicture) {
  const std::string original = Slurp(file_);
  json layout = Get();
  // Changing gauge 2's x to 420 is expected to show up in the saved gauge02 line.
  layout["windows"][0]["gauges"][2]["x"] = 420;
  ASSERT_EQ(Put(layout).status, 200);
  session_.Step(0);

  ASSERT_EQ(editor_.Handle(session_, "POST", "panel/save", "{}")->status, 200);
  const std::string saved = Slurp(file_);
  EXPECT_NE(saved.find("gauge02=Orkelo!Variometer Halvard, 420, 222, 280\n"), std::string::npos);
  EXPECT_NE(saved.find("gauge04=Tarsen!Lastiko , 112, 494, 140\n"), std::string::npos);
  // The new x has as many digits as the old one, so the same size means nothing but that number
  // was rewritten. The next line checks that the file's comments survive.
  EXPECT_EQ(saved.size(), original.size());  // one digit for another, nothing else
  EXPECT_NE(saved.find("// Top row: airspeed, variometer, altimeter."), std::string::npos);

  // Saving under a new name makes a sibling folder with the same panel.cfg and also copies the
  // background images beside it.
  const auto as = editor_.Handle(session_, "POST", "panel/save", R"({"as": "seat-two"})");
  ASSERT_EQ(as->status, 200) << as->body;
  EXPECT_EQ(Slurp(panels_.Path() / "seat-two" / "panel.cfg"), saved);
  EXPECT_EQ(Slurp(panels_.Path() / "seat-two" / "rear.png"), Slurp(panels_.Path() / "glider" / "rear.png"));

  // One host to a process: the saved file is read back into the same session.
  const auto edited = session_.Picture()->rgba;
  // The saved file is parsed and loaded into this session; drawing it must reproduce the edited
  // picture.
  session_.ReplacePanel(ReadPanelConfig(panels_.Path() / "seat-two" / "panel.cfg"));
  session_.Step(0);
  EXPECT_TRUE(session_.Picture()->rgba == edited) << "the saved panel draws as the edited one";

  // Names that leave the folder, are absolute, start with a dot or are empty are all refused with
  // 409.
  for (const char* name : {R"({"as": "../out"})", R"({"as": "/tmp/x"})", R"({"as": ".hidden"})", R"({"as": ""})"})
    EXPECT_EQ(editor_.Handle(session_, "POST", "panel/save", name)->status, 409) << name;
  // A link to another place is refused as a target, as is a folder that has a directory where
  // panel.cfg would be.
  fs::create_symlink("/tmp", panels_.Path() / "linked");
  EXPECT_EQ(editor_.Handle(session_, "POST", "panel/save", R"({"as": "linked"})")->status, 409);
  fs::create_directory(panels_.Path() / "odd");
  fs::create_directory(panels_.Path() / "odd" / "panel.cfg");
  EXPECT_EQ(editor_.Handle(session_, "POST", "panel/save", R"({"as": "odd"})")->status, 409);

  const json panels = json::parse(editor_.Handle(session_, "GET", "panels", "")->body)["panels"];
  // Only real folders that hold a panel.cfg are listed, so the link and the odd folder are left
  // out.
  ASSERT_EQ(panels.size(), 2u);  // glider and seat-two: neither the link nor the folder without a panel
  EXPECT_EQ(panels[0]["name"], "glider");
  EXPECT_TRUE(panels[0]["served"]);
}

TEST_F(PanelApiTest, AnotherPanelOfTheFolderIsOpenedInPlaceAndSavedFromThenOn) {
  fs::copy(DefaultPanel().parent_path().parent_path() / "rear-seat", panels_.Path() / "rear");
  const std::string rear = Slurp(panels_.Path() / "rear" / "panel.cfg");
  fs::create_symlink(panels_.Path() / "glider", panels_.Path() / "linked");
  fs::create_directory(panels_.Path() / "empty");
  fs::create_directory(panels_.Path() / "broken");
  // This panel names a module that does not exist, so opening it is refused with 400 and not 404.
  std::ofstream(panels_.Path() / "broken" / "panel.cfg") << "[Window00]\nsize_mm=300,300\ngauge00=Nowhere!X, 0, 0\n";

  const json before = Get();
  const struct {
    const char* body;
    int status;
  } refused[] = {
      {R"({"name": "../glider"})", 400}, {R"({"name": ""})", 400},       {R"({"name": 7})", 400},
      {R"({"name": "rear", "x": 1})", 400}, {R"({"name": "nowhere"})", 404}, {R"({"name": "linked"})", 404},
      {R"({"name": "empty"})", 404},     {R"({"name": "broken"})", 400},
  };
  // After every refused open, the layout still reads back unchanged.
  for (const auto& [body, status] : refused) {
    const auto answer = editor_.Handle(session_, "POST", "panel/open", body);
    EXPECT_EQ(answer->status, status) << body << ": " << answer->body;
    EXPECT_EQ(Get(), before) << body << " changed nothing";
  }

  const auto opened = editor_.Handle(session_, "POST", "panel/open", R"({"name": "rear"})");
  ASSERT_EQ(opened->status, 200) << opened->body;
  // The rear panel has one square window, so the whole picture becomes square.
  EXPECT_EQ(session_.Width(), session_.Height()) << "the rear seat's square window alone";
  json layout = Get();
  ASSERT_EQ(layout["windows"].size(), 1u);
  layout["windows"][0]["gauges"][0]["x"] = 20;
  ASSERT_EQ(Put(layout).status, 200);
  ASSERT_EQ(editor_.Handle(session_, "POST", "panel/save", "{}")->status, 200);
  std::string expected = rear;
  // ", 30, 30, 260" is 13 characters, so exactly that text is swapped for its x=20 version.
  expected.replace(expected.find(", 30, 30, 260"), 13, ", 20, 30, 260");
  // After an open, a plain save writes the opened panel's file and not the glider's.
  EXPECT_EQ(Slurp(panels_.Path() / "rear" / "panel.cfg"), expected);
  const json panels = json::parse(editor_.Handle(session_, "GET", "panels", "")->body)["panels"];
  // Only the opened panel is reported as served.
  for (const auto& panel : panels) EXPECT_EQ(panel["served"], panel["name"] == "rear") << panel;
}

// A session with default options has no panel file, so a save without "as" is refused with 409 and
// its message names the "as" field.
TEST(PanelApiBuiltIn, TheBuiltInPanelIsSavedOnlyUnderANewName) {
  LiveSession session(SessionOptions{}, 0);
  PanelEditor editor(session);
  const auto answer = editor.Handle(session, "POST", "panel/save", "{}");
  EXPECT_EQ(answer->status, 409);
  EXPECT_NE(answer->body.find("\"as\""), std::string::npos);
  const json gauges = json::parse(editor.Handle(session, "GET", "gauges", "")->body)["gauges"];
  EXPECT_EQ(gauges.size(), 8u);
  const auto thumbnail = editor.Handle(session, "GET", "gauges/Belvan.png", "");
  EXPECT_EQ(thumbnail->type, "image/png");
  EXPECT_EQ(editor.Handle(session, "GET", "gauges/Other.png", "")->status, 404);
  // The editor gives no response at all for "state".
  EXPECT_FALSE(editor.Handle(session, "GET", "state", ""));
}

}  // namespace
}  // namespace glidepanel
