// The baseline of bench/start_time.sh: a C++ program that does nothing.
int main() { return 0; }
