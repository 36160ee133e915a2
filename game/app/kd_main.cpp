// Entry of the game on the game fiber. Until the game application stands,
// this is a small platform demo that opens nothing and ends on quit.
int main() { return 0; }
