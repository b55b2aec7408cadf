// The program's entry point.
#include "src/lib/run.hpp"

int main() { tesmor::run(); }
