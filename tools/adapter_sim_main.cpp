// Stub, replaced by the simulator program.
int main() { return 0; }
