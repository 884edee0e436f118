// VELMODE, the launcher: writes the mode file and runs VELMORAN.
#include "launcher/launcher.h"

int main(int argc, char** argv) { return vel::launcher::run(argc, argv); }
