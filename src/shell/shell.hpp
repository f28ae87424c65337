// The program shell: paints the screen, runs the entry form and the calculations menu in their loop.
#pragma once

namespace varnok {
int runShell();
}
