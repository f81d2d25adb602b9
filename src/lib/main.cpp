/*
 * Hands control to km::run and returns its result as exit code.
 */
#include "lib/run.h"

int main() { return km::run(); }
