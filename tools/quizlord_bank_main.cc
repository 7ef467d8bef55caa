// quizlord-bank: the sysop's tool for question banks (the commands are in tools/bank_tool.h).
#include <iostream>
#include <random>

#include "tools/bank_tool.h"

int main(int argc, char** argv) {
  // Each import places the right answers afresh, so that no two boards share one pattern.
  std::random_device device;
  return RunBankTool(argc, argv, device(), std::cout, std::cerr);
}
