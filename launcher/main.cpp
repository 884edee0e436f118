// VELMODE, the launcher: writes the mode file and runs VELMORAN.
int main() { return 0; }
