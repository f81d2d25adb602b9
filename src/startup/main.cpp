/*
 * Hands the process to km::run and returns its result as exit code.
 */
#include "startup/run.h"

int main() { return km::run(); }
