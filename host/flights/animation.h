// The panel in motion: frames drawn by the renderer, encoded one at a time into
// an animated WebP that every browser plays in an <img>. The encoder keeps only
// the compressed frames, and each frame after the first is stored as the
// rectangle that changed, so a long flight of a mostly still panel stays small.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "render.h"

namespace glidepanel {

struct AnimationSettings {
  float quality = 75.0f;  // lossy quality, 0 to 100
  // 0 (fastest) to 6 (smallest file). On the glider panel, 2 makes the file
  // a quarter smaller than 0 for a third more time; 3 and up take twice as
  // long again and save under a tenth.
  int method = 2;
  // Key frames, which a player can show without the frames before them, come
  // no closer than kmin and no further apart than kmax frames; kmax 0 makes
  // none after the first. Near kmax the encoder tries each frame both ways:
  // a key frame every 9 to 17 frames costs half again the time and a quarter
  // more file, and a browser playing the loop from its start needs none.
  int kmin = 0;
  int kmax = 0;
  // Lets the encoder store a frame losslessly where that comes out smaller;
  // costs a second encoding of every frame and gained nothing on the panel.
  bool allow_mixed = false;
};

class AnimationWriter {
 public:
  // Every frame is width x height and shows for frame_ms. The file is opened
  // now, as PATH.partial, so an unwritable place fails before any frame is
  // drawn. Throws std::runtime_error naming the file.
  AnimationWriter(std::filesystem::path path, int width, int height, int frame_ms, AnimationSettings settings = {});
  // Without Finish, nothing is left behind: the partial file is removed.
  ~AnimationWriter();
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Encodes one frame. Throws std::runtime_error naming the file when the
  // canvas has another size or the encoder fails.
  void Add(const Canvas& frame);
  // Assembles the animation, writes it and renames it to PATH; once only.
  // Throws std::runtime_error naming the file when there are no frames or the
  // file cannot be written, and removes the partial file then.
  void Finish();

  int Frames() const { return frames_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  struct Encoder;

  void Write();
  [[noreturn]] void Fail(const std::string& fault);

  std::filesystem::path path_;
  std::filesystem::path partial_;
  int width_;
  int height_;
  int frame_ms_;
  int frames_ = 0;
  bool finished_ = false;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace glidepanel
