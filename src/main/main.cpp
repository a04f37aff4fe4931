#include "main/startup.hpp"

int main() {
  // The feature modules plug their managed state and command bodies in here.
  return quorin::run_application(quorin::SetupHooks{});
}
