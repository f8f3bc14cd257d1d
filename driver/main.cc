/*
 * Hands the process's arguments to runCommandLine and exits with its result.
 */
#include "driver/driver.h"

int main(int argc, char** argv) {
  return runCommandLine(argc, argv);
}
