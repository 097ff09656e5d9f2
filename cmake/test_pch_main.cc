// The test targets' precompiled header is built with this program's options.
int main() { return 0; }
