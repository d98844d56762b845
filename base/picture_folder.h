#pragma once

#include <string>

namespace ravlen {

// The folder where one run keeps the contact pictures that it reads: a folder of its own in the
// user's temporary folder, readable by the user only, made when the first picture needs it.
// Ending the object removes the pictures in it ("Ravlen*.jpg") and the folder, and nothing
// else: two runs at once, or a run and a window, never remove each other's pictures.
class PictureFolder {
 public:
  // parent: where the folder is made, ending with the path separator.
  explicit PictureFolder(std::string parent);
  PictureFolder();  // in the user's temporary folder
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  // The folder, ending with the path separator; made on the first call. Throws EOleException
  // with the reason when it cannot be made.
  const std::string& Path();

  // Removes the pictures and the folder now; a later Path() makes a new one. Failures are
  // ignored: a picture that cannot be removed stays.
  void RemovePictures();

  // Leaves the pictures in place when the object ends: a read whose output names them.
  void Keep() { kept_ = true; }

 private:
  std::string parent_;
  std::string path_;
  bool kept_ = false;
};

}  // namespace ravlen
