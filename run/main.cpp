/*
 * Entry point: passes the arguments to lorvaneMain and returns its exit status.
 */
#include "run/lorvaneMain.h"

int main(int argc, char** argv) { return lorvaneMain(argc, argv); }
