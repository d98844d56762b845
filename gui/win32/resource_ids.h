#pragma once

// The resources of ravlen.rc, for the program and the code that loads them.
#define RAVLEN_ICON_APP 1
#define RAVLEN_ICON_CONNECT 101
#define RAVLEN_ICON_DISCONNECT 102
