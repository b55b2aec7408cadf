#include "src/lib/run.hpp"

int main() { tesmor::run(); }
