#pragma once

class QWidget;

namespace ravlen {

// Keeps the controls of a form placed on a fixed grid where their "anchors" property says
// ("left,top,right,bottom" or a part of it; unset means left and top): an anchored edge keeps
// its distance to the same edge of the parent when the parent is resized; a control anchored
// on both opposite edges stretches. Call once, after the form is set up and before it is shown.
void KeepAnchors(QWidget* form);

}  // namespace ravlen
