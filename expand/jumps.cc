#include "expand/expand.h"

namespace {

std::string directStore;
std::string inverseStore;

std::string_view lowered(std::string& store) {
  for (char& c : store) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return store;
}

}  // namespace

std::string_view directJump(std::string_view condition) {
  directStore.assign("j");
  directStore.append(condition);
  return lowered(directStore);
}

std::string_view inverseJump(std::string_view condition) {
  if (condition == "PE") return "jpo";
  if (condition == "PO") return "jpe";
  // Only a leading upper-case N is a negation to take away.
  if (!condition.empty() && condition[0] == 'N') {
    inverseStore.assign("j");
    inverseStore.append(condition.substr(1));
  } else {
    inverseStore.assign("jn");
    inverseStore.append(condition);
  }
  return lowered(inverseStore);
}
