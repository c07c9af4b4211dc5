// The test image's program: nothing. Tests call the library by symbol.
int main() { return 0; }
