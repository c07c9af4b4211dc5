// The program: nothing. Tests call the board support by symbol.
int main() { return 0; }
