#include "prompt.h"
#include "runflow.h"

int main(int argc, char** argv) {
  skarnwell::initPromptTexts(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  return skarnwell::run(argc, argv);
}
