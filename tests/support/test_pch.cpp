// The translation unit that builds the tests' shared precompiled header; the
// program itself is never linked.
int main() { return 0; }
