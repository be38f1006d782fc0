/*
 * Hands the command line and standard streams to BrawTool::run and exits with its status.
 */
#include "tools/braw/braw_tool.h"

int main(int argc, char** argv) { return BrawTool::run(argc, argv, stdout, stderr); }
