#include "animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace glidepanel {

namespace {

// Frames drawn but not yet encoded, at most: enough to ride out a frame that
// takes the encoder longer than usual, few enough to stay small in memory.
constexpr std::size_t kMaxWaiting = 3;

// A frame as drawn (premultiplied 0xAARRGGBB, rows packed) and its place.
struct Drawn {
  std::vector<std::uint32_t> pixels;
  int number = 0;
};

}  // namespace

// The encoder runs on a thread of its own: Add hands it a copy of the frame
// and returns while the next one is drawn. Frames are encoded one by one in
// the order given, with the same calls as on one thread, so the file's bytes
// are the same.
struct AnimationWriter::Encoder {
  WebPAnimEncoder* animation = nullptr;
  WebPConfig config{};
  WebPPicture picture{};  // one frame's straight ARGB, reused
  std::FILE* file = nullptr;
  int frame_ms = 1;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Drawn> waiting;                  // for the thread, oldest first
  std::vector<std::vector<std::uint32_t>> spare;  // buffers it is done with
  std::string fault;                          // the first failure, for Add and Finish to report
  bool closing = false;                       // no more frames: finish those waiting, then end
  bool abandoned = false;                     // the animation is dropped: end at once
  std::thread thread;

  ~Encoder() {
    Stop(true);
    if (animation != nullptr) WebPAnimEncoderDelete(animation);
    WebPPictureFree(&picture);
    if (file != nullptr) std::fclose(file);
  }

  void Start() { thread = std::thread([this] { Run(); }); }

  // Ends the thread, after the waiting frames unless `abandon`.
  void Stop(bool abandon) {
    {
      const std::lock_guard lock(mutex);
      closing = true;
      abandoned = abandoned || abandon;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  void Run() {
    for (;;) {
      Drawn frame;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return abandoned || closing || !waiting.empty(); });
        if (abandoned || waiting.empty()) return;
        frame = std::move(waiting.front());
        waiting.pop_front();
      }
      changed.notify_all();
      std::string failure = fault.empty() ? Encode(frame) : "";
      const std::lock_guard lock(mutex);
      if (fault.empty()) fault = std::move(failure);
      spare.push_back(std::move(frame.pixels));
    }
  }

  // pixman keeps premultiplied words, WebP wants straight ones in the same
  // order. A panel is opaque almost everywhere, where the two agree; only the
  // rest needs dividing by alpha.
  std::string Encode(const Drawn& frame) {
    const auto width = static_cast<std::size_t>(picture.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
      const std::uint32_t* in = frame.pixels.data() + y * width;
      std::uint32_t* out = picture.argb + y * static_cast<std::size_t>(picture.argb_stride);
      for (std::size_t x = 0; x < width; ++x) out[x] = in[x] >> 24 == 0xFF ? in[x] : Unpremultiplied(in[x]);
    }
    if (WebPAnimEncoderAdd(animation, &picture, frame.number * frame_ms, &config) != 0) return "";
    return "cannot encode frame " + std::to_string(frame.number + 1) + ": " + WebPAnimEncoderGetError(animation);
  }
};

AnimationWriter::AnimationWriter(std::filesystem::path path, int width, int height, int frame_ms, AnimationSettings settings)
    : path_(std::move(path)),
      partial_(path_.string() + ".partial"),
      width_(width),
      height_(height),
      frame_ms_(frame_ms),
      encoder_(std::make_unique<Encoder>()) {
  if (width < 1 || height < 1 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    Fail("a frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is beyond what WebP holds");
  if (frame_ms < 1) Fail("the frame duration must be at least 1 ms, not " + std::to_string(frame_ms));

  Encoder& e = *encoder_;
  if (WebPConfigInit(&e.config) == 0 || WebPPictureInit(&e.picture) == 0) Fail("the WebP library does not match its headers");
  e.config.quality = settings.quality;
  e.config.method = settings.method;
  if (WebPValidateConfig(&e.config) == 0)
    Fail("quality " + std::to_string(settings.quality) + " and method " + std::to_string(settings.method) + " are not valid encoder settings");

  WebPAnimEncoderOptions options;
  if (WebPAnimEncoderOptionsInit(&options) == 0) Fail("the WebP library does not match its headers");
  options.kmin = settings.kmin;
  options.kmax = settings.kmax;
  options.allow_mixed = settings.allow_mixed ? 1 : 0;
  e.animation = WebPAnimEncoderNew(width, height, &options);
  if (e.animation == nullptr) Fail("cannot start the encoder");

  e.picture.use_argb = 1;
  e.picture.width = width;
  e.picture.height = height;
  if (WebPPictureAlloc(&e.picture) == 0) Fail("cannot allocate a frame");

  e.file = std::fopen(partial_.c_str(), "wb");
  if (e.file == nullptr) Fail(std::string("cannot write the animation: ") + std::strerror(errno));
  e.frame_ms = frame_ms;
  e.Start();
}

AnimationWriter::~AnimationWriter() {
  if (finished_) return;
  encoder_.reset();  // closes the partial file before it goes
  std::error_code ignored;
  std::filesystem::remove(partial_, ignored);
}

void AnimationWriter::Fail(const std::string& fault) { throw std::runtime_error(path_.string() + ": " + fault); }

void AnimationWriter::Add(const Canvas& frame) {
  if (finished_) Fail("a frame added after the animation was finished");
  if (frame.Width() != width_ || frame.Height() != height_)
    Fail("frame " + std::to_string(frames_ + 1) + " is " + std::to_string(frame.Width()) + " x " + std::to_string(frame.Height()) +
         " pixels, the animation " + std::to_string(width_) + " x " + std::to_string(height_));
  if (frames_ >= INT_MAX / frame_ms_ - 1) Fail("too many frames for the animation's millisecond timestamps");

  Encoder& e = *encoder_;
  Drawn drawn;
  {
    std::unique_lock lock(e.mutex);
    e.changed.wait(lock, [&e] { return e.waiting.size() < kMaxWaiting || !e.fault.empty(); });
    if (!e.fault.empty()) Fail(e.fault);
    if (!e.spare.empty()) {
      drawn.pixels = std::move(e.spare.back());
      e.spare.pop_back();
    }
  }
  const auto width = static_cast<std::size_t>(width_);
  drawn.pixels.resize(width * static_cast<std::size_t>(height_));
  const std::uint32_t* source = pixman_image_get_data(frame.Image());
  const auto stride = static_cast<std::size_t>(pixman_image_get_stride(frame.Image()) / 4);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y)
    std::copy_n(source + y * stride, width, drawn.pixels.data() + y * width);
  drawn.number = frames_;
  {
    const std::lock_guard lock(e.mutex);
    e.waiting.push_back(std::move(drawn));
  }
  e.changed.notify_all();
  ++frames_;
}

void AnimationWriter::Finish() {
  if (finished_) Fail("the animation was finished twice");
  finished_ = true;
  try {
    Write();
  } catch (...) {
    encoder_.reset();
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
    throw;
  }
}

void AnimationWriter::Write() {
  if (frames_ == 0) Fail("an animation needs at least one frame");
  Encoder& e = *encoder_;
  e.Stop(false);
  if (!e.fault.empty()) Fail(e.fault);
  // The closing call without a picture gives the last frame its duration.
  WebPData data;
  WebPDataInit(&data);
  if (WebPAnimEncoderAdd(e.animation, nullptr, frames_ * frame_ms_, nullptr) == 0 || WebPAnimEncoderAssemble(e.animation, &data) == 0)
    Fail(std::string("cannot assemble the animation: ") + WebPAnimEncoderGetError(e.animation));
  const bool written = std::fwrite(data.bytes, 1, data.size, e.file) == data.size;
  const int write_error = errno;
  WebPDataClear(&data);
  const bool closed = std::fclose(e.file) == 0;
  const int close_error = errno;
  e.file = nullptr;
  if (!written || !closed) Fail(std::string("cannot write the animation: ") + std::strerror(written ? close_error : write_error));
  std::error_code error;
  std::filesystem::rename(partial_, path_, error);
  if (error) Fail("cannot rename the finished animation into place: " + error.message());
}

}  // namespace glidepanel
