// The smallest C++ program that prints a line: the yardstick for start-up.
#include <unistd.h>

int main() { return write(1, "1.3.0\n", 6) == 6 ? 0 : 1; }
