// Ignores its arguments and returns 0 at once, starting nothing.
int Main(int, char**) { return 0; }
