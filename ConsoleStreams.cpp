/*
 * Each rdbuf(buffer) call returns the buffer it replaces, which the destructor puts back.
 */
#include "ConsoleStreams.h"

#include <iostream>

ConsoleStreams::ConsoleStreams(std::streambuf* buffer)
    : input_(std::cin.rdbuf(buffer)), output_(std::cout.rdbuf(buffer)) {
  std::cin.tie(nullptr);
}

ConsoleStreams::~ConsoleStreams() {
  std::cin.rdbuf(input_);
  std::cout.rdbuf(output_);
  // std::cin is tied to std::cout by default.
  std::cin.tie(&std::cout);
}
