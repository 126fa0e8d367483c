#include "animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace glidepanel {

struct AnimationWriter::Encoder {
  WebPAnimEncoder* animation = nullptr;
  WebPConfig config{};
  WebPPicture picture{};  // one frame's straight ARGB, reused
  std::FILE* file = nullptr;

  ~Encoder() {
    if (animation != nullptr) WebPAnimEncoderDelete(animation);
    WebPPictureFree(&picture);
    if (file != nullptr) std::fclose(file);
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

  // pixman keeps premultiplied 0xAARRGGBB words, WebP wants straight ones in
  // the same order. A panel is opaque almost everywhere, where the two agree;
  // only the rest needs dividing by alpha, which Canvas::At does.
  Encoder& e = *encoder_;
  const std::uint32_t* source = pixman_image_get_data(frame.Image());
  const auto source_stride = static_cast<std::size_t>(pixman_image_get_stride(frame.Image()) / 4);
  const auto target_stride = static_cast<std::size_t>(e.picture.argb_stride);
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* in = source + static_cast<std::size_t>(y) * source_stride;
    std::uint32_t* out = e.picture.argb + static_cast<std::size_t>(y) * target_stride;
    for (int x = 0; x < width_; ++x) out[x] = in[x] >> 24 == 0xFF ? in[x] : frame.At(x, y);
  }
  if (WebPAnimEncoderAdd(e.animation, &e.picture, frames_ * frame_ms_, &e.config) == 0)
    Fail("cannot encode frame " + std::to_string(frames_ + 1) + ": " + WebPAnimEncoderGetError(e.animation));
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
