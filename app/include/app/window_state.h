#pragma once

// What the window looked like when it was last used: its size, whether it
// was maximised, and the editor's zoom. Kept in one small JSON file of the
// store directory,
//
//   {"width": 900, "height": 700, "maximized": false, "zoom": 1.2}
//
// replaced whole at every change, off the caller's path (see
// state_files.h). A value that is missing,
// of the wrong type or out of range reads as its default, and a file that
// cannot be read or parsed is ignored (and logged): a damaged file must
// never keep the window from opening.

#include <mutex>
#include <optional>

#include "app/state_files.h"

namespace app {

struct WindowGeometry {
  int width = 800;
  int height = 600;
  bool maximized = false;
};

class WindowState {
 public:
  static constexpr const char* kFileName = "window.json";
  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 3.0;

  // Reads the file now. The files outlive the state; without a store
  // behind them nothing is kept.
  explicit WindowState(StateFiles& files);

  WindowGeometry geometry();
  double zoom();
  void setGeometry(WindowGeometry geometry);
  // A zoom out of range is brought back into it.
  void setZoom(double zoom);

 private:
  void save();  // the caller holds mu_

  StateFiles& files_;
  std::mutex mu_;
  WindowGeometry geometry_;
  double zoom_ = 1.0;
};

}  // namespace app
