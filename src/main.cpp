// varnok: analyses one fourfold table of counts on an 80x25 text screen.
#include "shell/shell.hpp"

int main() { return varnok::runShell(); }
