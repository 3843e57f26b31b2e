// The engine executable: everything happens behind the program entry.
int Main(int argc, char** argv);

int main(int argc, char** argv) { return Main(argc, argv); }
