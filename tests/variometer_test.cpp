// The variometer Orkelo through the bench host: the averaged climb pointer and its
// sampling clock, the controls and their mouse areas, and the state file
// TQ-417.DAT that every initialize and every lever or knob click rewrites.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "Orkelo";
constexpr const char* kStateFile = "TQ-417.DAT";
constexpr std::uint32_t kClimbId = 65;

// Places in the element chain.
constexpr int kResetSwitch = 1;
constexpr int kRangeLever = 2;
constexpr int kSKnob = 3;
constexpr int kVKnob = 4;
constexpr int kClimbPointer = 5;

// Points inside the controls' mouse areas (face pixels), and their list index.
struct Control {
  int x;
  int y;
  int area;  // index in the module's mouse list; -1 for no area
};
constexpr Control kReset{49, 90, 1};
constexpr Control kRangeUp{199, 70, 2};
constexpr Control kRangeDown{199, 90, 3};
constexpr Control kSDown{189, 160, 4};
constexpr Control kSUp{209, 160, 5};
constexpr Control kVDown{189, 192, 6};
constexpr Control kVUp{209, 192, 7};
constexpr Control kSharedKnobColumn{199, 160, 5};  // both S halves touch column 199
constexpr Control kBetweenKnobs{190, 177, -1};     // the row between the S and V boxes
constexpr Control kOutside{20, 230, -1};

// A held vertical speed of 359 makes every average a whole number: the k-th sample
// from an empty history averages (k + 1) * 359 / 359.
constexpr double kHeldClimb = 359.0;
constexpr std::uint32_t kSampleGap = 101;  // the shortest gap that samples

std::optional<std::string> ReadFile(const fs::path& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test runs the host in a fresh working directory, where the module puts
// its state file, and returns to the old one afterwards. The directory lies in
// memory where it can: one case rewrites the file over a hundred thousand times,
// and a disk file system makes each truncating rewrite wait for the disk.
fs::path ScratchRoot() {
  const fs::path memory = "/dev/shm";
  return fs::is_directory(memory) ? memory : fs::temp_directory_path();
}

class Variometer : public ::testing::Test {
 protected:
  Variometer() : old_dir_(fs::current_path()) {
    std::string pattern = (ScratchRoot() / "orkelo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::current_path(dir_);
  }

  ~Variometer() override {
    host_.reset();
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  Host& Start(std::uint32_t start_tick = 0) {
    HostOptions options;
    options.start_tick = start_tick;
    host_.emplace(options, &trace_);
    host_->SetVariable(kClimbId, kHeldClimb);
    host_->Load(kModule);
    return *host_;
  }

  Host& host() { return *host_; }

  // One update of the gauge after `ms` of virtual time; the pointer's value.
  double ClimbAfter(std::uint32_t ms) {
    host_->Advance(ms);
    host_->Update(kModule);
    return LastValue(kClimbPointer).Number("value");
  }

  TraceEvent LastValue(int element) const {
    const auto values = trace_.OfType("value", kModule);
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      if (it->Number("element") == element) return *it;
    throw std::runtime_error("no value event for element " + std::to_string(element));
  }

  const ElementPicture& Picture(int element) { return host_->GaugeOf(kModule).Elements().at(element).picture; }

  void Click(const Control& control) { host_->Click(kModule, control.x, control.y); }

  // Several samples of the held climb, 101 ms apart.
  void Sample(int count) {
    for (int i = 0; i < count; ++i) ClimbAfter(kSampleGap);
  }

  std::size_t LookupCalls() const {
    std::size_t count = 0;
    for (const auto& call : trace_.OfType("call", kModule))
      if (call.Text("service") == "LookupVariable") ++count;
    return count;
  }

  MemoryTrace trace_;

 private:
  fs::path old_dir_;
  fs::path dir_;
  std::optional<Host> host_;
};

// Names each instance of a table after its case, and prints the case by name.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.name;
  }
};

template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::string StateFile(int range, const char* s_knob, const char* v_knob) {
  return std::to_string(range) + "\n" + s_knob + "\n" + v_knob + "\n";
}

// ---------------------------------------------------------------------------
// The gauge as it comes up.

TEST_F(Variometer, StartsAtRestWithTheNarrowRangeAndPublishesIt) {
  Start();
  EXPECT_EQ(ReadFile(kStateFile), StateFile(1, "000000", "000000"));

  host().Update(kModule);
  EXPECT_EQ(Picture(kResetSwitch).state, 1);  // tilted lever, no restart pending
  EXPECT_EQ(Picture(kRangeLever).state, 1);   // lever down, 5 m/s
  EXPECT_EQ(Picture(kSKnob).angle, 0.0);
  EXPECT_EQ(Picture(kVKnob).angle, 0.0);
  EXPECT_EQ(LastValue(kClimbPointer).Number("value"), 0.0);
  EXPECT_EQ(Picture(kClimbPointer).offset_y, 0.0);

  std::vector<std::string> services;
  for (const auto& call : trace_.OfType("call", kModule)) services.push_back(call.Text("service"));
  const std::vector<std::string> expected{"QueryElements",     "InstallElements",    "InstallMouseAreas",
                                          "RegisterMouseAreas", "InitializeVariable", "InitializeElements",
                                          "UpdateElements"};
  EXPECT_EQ(services, expected);
  EXPECT_EQ(trace_.OfType("call", kModule)[4].Number("variable"), kClimbId);
}

// ---------------------------------------------------------------------------
// When the pointer samples: more than 100 ms after the last sample (or after
// load), measured on a 32-bit clock that wraps.

struct TimingStep {
  std::uint32_t advance;  // ms since the previous call
  double climb;           // what the pointer shows then
};

struct TimingCase {
  const char* name;
  std::uint32_t start_tick;
  std::vector<TimingStep> steps;
};

class SampleTiming : public Variometer, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SampleTiming, SamplesOnlyAfterMoreThan100Ms) {
  Start(GetParam().start_tick);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const TimingStep& step = GetParam().steps[i];
    EXPECT_EQ(ClimbAfter(step.advance), step.climb) << "step " << i;
  }
}

constexpr std::uint32_t kHalfClock = 0x80000000u;

INSTANTIATE_TEST_SUITE_P(
    Variometer, SampleTiming,
    ::testing::Values(
        TimingCase{"WithinTheFirst100MsAfterLoad", 0, {{100, 0.0}, {1, 2.0}}},
        TimingCase{"ExactlyAndJustOver100MsAfterASample", 0, {{101, 2.0}, {100, 2.0}, {1, 3.0}, {0, 3.0}}},
        // The host's tick count wraps between the samples; the module's clock does not.
        TimingCase{"AcrossTheHostTickWrap", 0xFFFFFF60u, {{101, 2.0}, {100, 2.0}, {1, 3.0}}},
        // The module's own clock runs past 2^32 ms: a sample just after the wrap.
        TimingCase{"AcrossTheModuleClockWrap",
                   0,
                   {{kHalfClock - 1, 2.0}, {kHalfClock - 49, 3.0}, {100, 3.0}, {1, 4.0}, {101, 5.0}}},
        // A gap longer than half the clock's range still counts as elapsed time.
        TimingCase{"AfterAGapOfMoreThanHalfTheClock", 0, {{101, 2.0}, {kHalfClock + 5, 3.0}, {100, 3.0}}}),
    CaseName{});

// ---------------------------------------------------------------------------
// Filling the history from empty: the k-th sample of a held climb c averages
// (k + 1) * c / 359, up to 358 * c / 359 from the 357th sample on; the 10 m/s
// range halves every average.

struct FillingCase {
  const char* name;
  std::vector<Control> before;  // clicks at load
  int earlier_samples;          // samples of another climb before the restart
  double factor;
};

class Filling : public Variometer, public ::testing::WithParamInterface<FillingCase> {};

TEST_P(Filling, EachSampleAddsOne359thUntilTheHistoryIsFull) {
  Start();
  for (const Control& control : GetParam().before) Click(control);
  if (GetParam().earlier_samples > 0) {
    host().SetVariable(kClimbId, -5000.0);
    Sample(GetParam().earlier_samples);
    host().SetVariable(kClimbId, kHeldClimb);
    Click(kReset);
  }
  const double factor = GetParam().factor;
  for (int k = 1; k <= 360; ++k) {
    const double expected = (k <= 357 ? k + 1 : 358) * factor;
    ASSERT_EQ(ClimbAfter(kSampleGap), expected) << "sample " << k;
  }
  EXPECT_EQ(ClimbAfter(50), 358 * factor);  // between samples: the kept average
}

INSTANTIATE_TEST_SUITE_P(Variometer, Filling,
                         ::testing::Values(FillingCase{"FromLoad", {}, 0, 1.0},
                                           FillingCase{"FromLoadInTheWideRange", {kRangeUp}, 0, 0.5},
                                           FillingCase{"AfterARestartOfAFullHistory", {}, 400, 1.0}),
                         CaseName{});

// ---------------------------------------------------------------------------
// The restart switch empties the history at the pointer's next update, but a
// new average appears only with the next sample.

struct RestartCase {
  const char* name;
  std::uint32_t gap;            // from the last sample to the update after the click
  double at_restart;            // the pointer at that update
};

class Restart : public Variometer, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(Restart, ClearsTheHistoryAtTheNextUpdate) {
  Start();
  Sample(10);  // average 11.0
  Click(kReset);
  EXPECT_EQ(ReadFile(kStateFile), StateFile(1, "000000", "000000"));

  EXPECT_EQ(ClimbAfter(GetParam().gap), GetParam().at_restart);
  // The switch was read before the pointer in that update: it shows the pending restart once.
  EXPECT_EQ(Picture(kResetSwitch).state, 0);
  EXPECT_EQ(ClimbAfter(kSampleGap), GetParam().at_restart == 2.0 ? 3.0 : 2.0);
  EXPECT_EQ(Picture(kResetSwitch).state, 1);
}

INSTANTIATE_TEST_SUITE_P(Variometer, Restart,
                         ::testing::Values(RestartCase{"UpdateWithoutSampleKeepsTheOldAverage", 50, 11.0},
                                           RestartCase{"UpdateWithSampleStartsAfresh", kSampleGap, 2.0}),
                         CaseName{});

// ---------------------------------------------------------------------------
// The range lever: the history keeps unhalved samples, and a change shows at
// the next sample, not at the click.

struct RangeCase {
  const char* name;
  std::vector<Control> before;
  Control change;
  int lever_state;  // 0 up, 1 down
  double before_factor;
  double after_factor;
};

class RangeChange : public Variometer, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeChange, TakesEffectAtTheNextSample) {
  const RangeCase& c = GetParam();
  Start();
  for (const Control& control : c.before) Click(control);
  Sample(10);
  EXPECT_EQ(LastValue(kClimbPointer).Number("value"), 11.0 * c.before_factor);

  Click(c.change);
  EXPECT_EQ(ClimbAfter(50), 11.0 * c.before_factor);
  EXPECT_EQ(Picture(kRangeLever).state, c.lever_state);
  EXPECT_EQ(ClimbAfter(51), 12.0 * c.after_factor);
}

INSTANTIATE_TEST_SUITE_P(Variometer, RangeChange,
                         ::testing::Values(RangeCase{"NarrowToWideHalves", {}, kRangeUp, 0, 1.0, 0.5},
                                           RangeCase{"WideToNarrowDoubles", {kRangeUp}, kRangeDown, 1, 0.5, 1.0}),
                         CaseName{});

// ---------------------------------------------------------------------------
// The limit of +-768 applies to what the pointer shows; the average behind it
// is kept whole, so the pointer leaves the limit as soon as the average is back.

struct ClampCase {
  const char* name;
  double climb;      // one sample from empty: the average is 2 * climb / 359
  double shown;      // the pointer
  double next;       // after a further sample of 0: climb / 359
};

class Clamp : public Variometer, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, LimitsTheShownValueOnly) {
  const ClampCase& c = GetParam();
  Start();
  host().SetVariable(kClimbId, c.climb);
  EXPECT_EQ(ClimbAfter(kSampleGap), c.shown);
  EXPECT_DOUBLE_EQ(Picture(kClimbPointer).offset_y, c.shown * -0.1);
  host().SetVariable(kClimbId, 0.0);
  EXPECT_EQ(ClimbAfter(kSampleGap), c.next);
}

INSTANTIATE_TEST_SUITE_P(Variometer, Clamp,
                         ::testing::Values(ClampCase{"ExactlyTheUpperLimit", 137856.0, 768.0, 384.0},
                                           ClampCase{"ExactlyTheLowerLimit", -137856.0, -768.0, -384.0},
                                           ClampCase{"JustAboveTheLimit", 137945.75, 768.0, 384.25},
                                           ClampCase{"FarBelowTheLimit", -161550.0, -768.0, -450.0}),
                         CaseName{});

// ---------------------------------------------------------------------------
// The pointer samples the vertical speed through its own module-level record,
// once per sample; the value the host puts into the slider's record is unused.

TEST_F(Variometer, SamplesTheVerticalSpeedItselfNotThroughThePointersRecord) {
  Start();
  // Point the slider's own record at another variable with a different value.
  auto& pointer = reinterpret_cast<Slider&>(*host().GaugeOf(kModule).Elements().at(kClimbPointer).element);
  pointer.y.variable.identifier = 61;
  host().SetVariable(61, 100000.0);

  const std::size_t at_load = LookupCalls();
  EXPECT_EQ(ClimbAfter(kSampleGap), 2.0);
  EXPECT_EQ(LookupCalls(), at_load + 1);
  EXPECT_EQ(trace_.OfType("call", kModule).back().Number("variable"), kClimbId);

  // Between samples nothing is looked up, and a new vertical speed waits for the next sample.
  host().SetVariable(kClimbId, 718.0);
  EXPECT_EQ(ClimbAfter(50), 2.0);
  EXPECT_EQ(LookupCalls(), at_load + 1);
  EXPECT_EQ(ClimbAfter(51), 5.0);  // (2 * 718 + 359) / 359
  EXPECT_EQ(LookupCalls(), at_load + 2);
}

// ---------------------------------------------------------------------------
// kill, install and initialize start from the state the module has: settings,
// history and average survive, and initialize publishes the kept settings.

TEST_F(Variometer, KillAndReinstallKeepTheSettingsAndTheAverage) {
  Start();
  for (const Control& control : {kRangeUp, kSUp, kSUp, kSUp, kVDown, kVDown}) Click(control);
  Sample(20);  // wide range: 21 / 2
  EXPECT_EQ(LastValue(kClimbPointer).Number("value"), 10.5);

  host().Kill(kModule);
  WriteFile(kStateFile, "stale\n");
  host().Install(kModule);
  host().Initialize(kModule);
  EXPECT_EQ(ReadFile(kStateFile), StateFile(2, "000030", "-00020"));

  EXPECT_EQ(ClimbAfter(50), 10.5);
  EXPECT_EQ(Picture(kRangeLever).state, 0);
  EXPECT_EQ(Picture(kSKnob).angle, 30.0);
  EXPECT_EQ(Picture(kVKnob).angle, 340.0);
  EXPECT_EQ(ClimbAfter(51), 11.0);  // the 21st sample of the same history
}

// ---------------------------------------------------------------------------
// Clicks: each of the seven areas does its one thing; the lever halves and the
// knobs rewrite the state file, the restart switch and misses leave it alone.

struct ClickStep {
  Control control;
  std::int32_t cursor;
  const char* file;  // the state file after the click; null: untouched
};

struct ClickCase {
  const char* name;
  std::vector<ClickStep> steps;
  int range_state;  // range lever picture after the clicks
  double s_setting;  // knob settings in degrees, as the value routines give them
  double v_setting;
};

class Clicks : public Variometer, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Clicks, ChangeTheControlsAndRewriteTheStateFile) {
  const ClickCase& c = GetParam();
  Start();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const ClickStep& step = c.steps[i];
    SCOPED_TRACE("click " + std::to_string(i));
    constexpr const char* kStale = "stale\n";
    WriteFile(kStateFile, kStale);
    const std::size_t clicks_before = trace_.OfType("click", kModule).size();

    Click(step.control);
    EXPECT_EQ(ReadFile(kStateFile), step.file != nullptr ? step.file : kStale);

    const auto clicks = trace_.OfType("click", kModule);
    const auto hit = host().GaugeOf(kModule).Mouse().ChildAt(step.control.x, step.control.y, kMouseLeftSingle);
    if (step.control.area < 0) {
      EXPECT_EQ(clicks.size(), clicks_before);
      EXPECT_FALSE(hit.has_value());
    } else {
      ASSERT_EQ(clicks.size(), clicks_before + 1);
      EXPECT_EQ(clicks.back().Number("area"), step.control.area);
      EXPECT_EQ(clicks.back().Number("returned"), clicks.back().Number("flags"));
      ASSERT_TRUE(hit.has_value());
      EXPECT_EQ(hit->child->cursor, step.cursor);
    }
    host().Hover(kModule, step.control.x, step.control.y);
    EXPECT_EQ(trace_.OfType("tooltip", kModule).back().Number("tooltip"), 0xA306);
  }
  host().Update(kModule);
  EXPECT_EQ(Picture(kRangeLever).state, c.range_state);
  EXPECT_EQ(LastValue(kSKnob).Number("value"), c.s_setting);
  EXPECT_EQ(LastValue(kVKnob).Number("value"), c.v_setting);
  EXPECT_EQ(Picture(kSKnob).angle, NormalizeDegrees(c.s_setting));
  EXPECT_EQ(Picture(kVKnob).angle, NormalizeDegrees(c.v_setting));
}

const char* const kNarrowZero = "1\n000000\n000000\n";
const char* const kWideZero = "2\n000000\n000000\n";

INSTANTIATE_TEST_SUITE_P(
    Variometer, Clicks,
    ::testing::Values(
        ClickCase{"RangeUpTwiceRewritesTheSameLines",
                  {{kRangeUp, kCursorUpArrow, kWideZero}, {kRangeUp, kCursorUpArrow, kWideZero}},
                  0, 0.0, 0.0},
        ClickCase{"RangeUpThenDown",
                  {{kRangeUp, kCursorUpArrow, kWideZero}, {kRangeDown, kCursorDownArrow, kNarrowZero}},
                  1, 0.0, 0.0},
        ClickCase{"RangeUpAndTwoStepsOfS",
                  {{kRangeUp, kCursorUpArrow, kWideZero},
                   {kSUp, kCursorUpArrow, "2\n000010\n000000\n"},
                   {kSUp, kCursorUpArrow, "2\n000020\n000000\n"}},
                  0, 20.0, 0.0},
        ClickCase{"FourStepsBackOnVGoNegative",
                  {{kVDown, kCursorDownArrow, "1\n000000\n-00010\n"},
                   {kVDown, kCursorDownArrow, "1\n000000\n-00020\n"},
                   {kVDown, kCursorDownArrow, "1\n000000\n-00030\n"},
                   {kVDown, kCursorDownArrow, "1\n000000\n-00040\n"}},
                  1, 0.0, -40.0},
        ClickCase{"SBackAndVForward",
                  {{kSDown, kCursorDownArrow, "1\n-00010\n000000\n"},
                   {kVUp, kCursorUpArrow, "1\n-00010\n000010\n"}},
                  1, -10.0, 10.0},
        ClickCase{"SharedColumnBelongsToTheRightHalfOnly",
                  {{kSharedKnobColumn, kCursorUpArrow, "1\n000010\n000000\n"}},
                  1, 10.0, 0.0},
        ClickCase{"RestartSwitchWritesNothing", {{kReset, kCursorUpArrow, nullptr}}, 1, 0.0, 0.0},
        ClickCase{"BetweenTheKnobsAndOutsideNothingHappens",
                  {{kBetweenKnobs, kCursorNone, nullptr}, {kOutside, kCursorNone, nullptr}},
                  1, 0.0, 0.0}),
    CaseName{});

// ---------------------------------------------------------------------------
// Holding the button: the knob halves step on at the host's repeat rate, the
// lever halves act once.

struct HoldCase {
  const char* name;
  Control control;
  int count;  // handler calls the host asks for
  int calls;  // handler calls made
  const char* file;
  double s_setting;
  double v_setting;
};

class Hold : public Variometer, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(Hold, RepeatsOnlyOnTheKnobs) {
  const HoldCase& c = GetParam();
  Start();
  host().Hold(kModule, c.control.x, c.control.y, c.count);

  const auto clicks = trace_.OfType("click", kModule);
  ASSERT_EQ(clicks.size(), static_cast<std::size_t>(c.calls));
  EXPECT_EQ(static_cast<std::uint32_t>(clicks.front().Number("flags")), kMouseLeftSingle);
  EXPECT_EQ(static_cast<std::uint32_t>(clicks.back().Number("flags")),
            c.calls > 1 ? kMouseLeftSingle | kMouseRepeat : kMouseLeftSingle);
  for (const auto& click : clicks) ASSERT_EQ(click.Number("returned"), click.Number("flags"));
  EXPECT_EQ(ReadFile(kStateFile), c.file);

  host().Update(kModule);
  EXPECT_EQ(LastValue(kSKnob).Number("value"), c.s_setting);
  EXPECT_EQ(LastValue(kVKnob).Number("value"), c.v_setting);
  EXPECT_EQ(Picture(kSKnob).angle, NormalizeDegrees(c.s_setting));
}

INSTANTIATE_TEST_SUITE_P(
    Variometer, Hold,
    ::testing::Values(HoldCase{"SKnobFullTurnReturnsTheMark", kSUp, 36, 36, "1\n000360\n000000\n", 360.0, 0.0},
                      HoldCase{"VKnobBackwards", kVDown, 5, 5, "1\n000000\n-00050\n", 0.0, -50.0},
                      HoldCase{"SettingWiderThanSixDigits", kSUp, 123456, 123456, "1\n1234560\n000000\n",
                               1234560.0, 0.0},
                      HoldCase{"RangeLeverActsOnce", kRangeUp, 5, 1, "2\n000000\n000000\n", 0.0, 0.0}),
    CaseName{});

// ---------------------------------------------------------------------------
// A state file that cannot be written never stops a click: the setting changes
// all the same, and the next write that can go through shows it.

enum class Obstacle {
  kDirectory,   // a directory holds the name: neither open succeeds
  kFullDevice,  // the name leads to /dev/full: the open works, the write fails
  kNoTruncate,  // a file that may grow but not shrink: rewriting fails, appending works
};

struct FileFailureCase {
  const char* name;
  Obstacle obstacle;
  bool from_load;        // the obstacle is there before the module loads
  const char* observed;  // what the name shows after a click on the S knob
};

class FileFailure : public Variometer, public ::testing::WithParamInterface<FileFailureCase> {
 protected:
  ~FileFailure() override {
    if (memory_file_ >= 0) close(memory_file_);
  }

  void Place(Obstacle obstacle) {
    fs::remove(kStateFile);
    switch (obstacle) {
      case Obstacle::kDirectory:
        fs::create_directory(kStateFile);
        break;
      case Obstacle::kFullDevice:
        fs::create_symlink("/dev/full", kStateFile);
        break;
      case Obstacle::kNoTruncate: {
        // Root may write anything, but a memory file sealed against shrinking
        // refuses the truncation of a rewrite even to root.
        memory_file_ = memfd_create("orkelo-state", MFD_ALLOW_SEALING);
        ASSERT_GE(memory_file_, 0);
        const std::string earlier = "earlier\n";
        ASSERT_EQ(write(memory_file_, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
        ASSERT_EQ(fcntl(memory_file_, F_ADD_SEALS, F_SEAL_SHRINK), 0);
        fs::create_symlink("/proc/self/fd/" + std::to_string(memory_file_), kStateFile);
        break;
      }
    }
  }

  std::string Observe() const {
    if (fs::is_symlink(kStateFile) && fs::read_symlink(kStateFile) == "/dev/full") return "link to /dev/full";
    if (fs::is_directory(kStateFile)) return fs::is_empty(kStateFile) ? "empty directory" : "directory with entries";
    if (memory_file_ >= 0) {
      std::string text(64, '\0');
      const ssize_t size = pread(memory_file_, text.data(), text.size(), 0);
      text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
      return text;
    }
    return ReadFile(kStateFile).value_or("no file");
  }

 private:
  int memory_file_ = -1;
};

TEST_P(FileFailure, SkipsOrAppendsAndKeepsTheSetting) {
  const FileFailureCase& c = GetParam();
  if (c.from_load) Place(c.obstacle);
  Start();
  if (!c.from_load) Place(c.obstacle);
  ASSERT_FALSE(HasFatalFailure());

  Click(kSUp);
  EXPECT_EQ(Observe(), c.observed);
  host().Update(kModule);
  EXPECT_EQ(LastValue(kSKnob).Number("value"), 10.0);

  fs::remove(kStateFile);
  Click(kSUp);
  EXPECT_EQ(ReadFile(kStateFile), "1\n000020\n000000\n");
}

INSTANTIATE_TEST_SUITE_P(
    Variometer, FileFailure,
    ::testing::Values(FileFailureCase{"NameTakenByADirectory", Obstacle::kDirectory, false, "empty directory"},
                      FileFailureCase{"NameTakenByADirectoryFromLoad", Obstacle::kDirectory, true, "empty directory"},
                      FileFailureCase{"WriteFails", Obstacle::kFullDevice, false, "link to /dev/full"},
                      FileFailureCase{"RewriteRefusedAppends", Obstacle::kNoTruncate, false,
                                      "earlier\n1\n000010\n000000\n"}),
    CaseName{});

}  // namespace
}  // namespace glidepanel
