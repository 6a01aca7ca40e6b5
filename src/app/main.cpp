// The zufra executable: counts the cells a walk enters. Takes no arguments.

#include <cstdio>

#include "app/driver.hpp"

int main() { return zufra::exit_code(zufra::run_driver(stderr)); }
