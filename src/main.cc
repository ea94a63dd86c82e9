// Placeholder entry point until the host layer lands.
int main() { return 0; }
