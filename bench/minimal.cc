// A minimal C++ program that prints a line, linked like tplforge: the
// yardstick for start-up time.
#include <iostream>

int main() { std::cout << "1.3.0\n"; }
